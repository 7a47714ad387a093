// The FTDI path on a fake sysfs tree whose tty node is a pty, so the latency-timer rules and the
// log lines of the FTDI open run against real files and a real line.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "transport/transport_test_support.h"

namespace kova3::testing {
namespace {

namespace fs = std::filesystem;

class FtdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    sysfs_ = data_.File("sys");
    dev_ = data_.File("dev");
    fs::create_directories(sysfs_ + "/bus/usb-serial/drivers/ftdi_sio");
    fs::create_directories(dev_);
    hooks_.sysfs_root = sysfs_;
    hooks_.dev_root = dev_;
    hooks_.counter = [this] { return counter_; };
    hooks_.counter_frequency = 10000000;
  }
  // An FTDI tty whose node is the peer's pty, named COMn in ports.cfg.
  void AddDevice(const std::string& tty, int com, const std::string& latency) {
    fs::create_directories(sysfs_ + "/bus/usb-serial/drivers/ftdi_sio/" + tty);
    fs::create_directories(sysfs_ + "/bus/usb-serial/devices/" + tty);
    if (!latency.empty()) std::ofstream(LatencyFile(tty)) << latency;
    fs::create_symlink(peer_.SlavePath(), dev_ + "/" + tty);
    data_.MapPort(com, dev_ + "/" + tty);
  }
  std::string LatencyFile(const std::string& tty) const {
    return sysfs_ + "/bus/usb-serial/devices/" + tty + "/latency_timer";
  }
  std::vector<std::string> Events(CorvaneCom& com, const std::string& log) {
    com.LogFileClose();
    return Entries(ReadLog(log));
  }

  TempDataDir data_;
  PtyPeer peer_;
  std::string sysfs_;
  std::string dev_;
  std::int64_t counter_ = 0;
  TransportHooks hooks_;
};

TEST_F(FtdiTest, ADeviceWithALongLatencyTimerIsSetTo1AndOpenedAsFtdi) {
  AddDevice("ttyUSB3", 36, "16\n");
  CorvaneCom com(hooks_);
  const std::string log = data_.File("f.log");
  com.LogFileOpen(log);
  com.PortOpen("COM36");
  EXPECT_TRUE(com.IsFTDI());
  EXPECT_EQ(ReadFileBytes(LatencyFile("ttyUSB3")), "1\n");
  peer_.Send("k");
  EXPECT_EQ(com.CharReadRaw(2000), 'k');
  const auto events = Events(com, log);
  const std::vector<std::string> expected = {
      " EVENT:Opening COM port \\\\.\\COM36",
      " EVENT:Extracting FTDI info list",
      " EVENT:...1 FTDI ports detected",
      " EVENT:... FTDI logical port 0 initially defined as com port -1",
      " EVENT:... FTDI logical port 0 redefined as com port 36",
      " EVENT:Opened FTDI logical port 0 as COM36 since lantency timer was set to 16.",
      " EVENT:Set baud rate to 9600",
  };
  ASSERT_GE(events.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 7), expected);
  com.PortClose();
  EXPECT_FALSE(com.IsFTDI());
}

TEST_F(FtdiTest, ADeviceWhoseTimerIsNotChangedIsOpenedAsAPlainPortAndSaysWhy) {
  struct Case {
    const char* name;
    const char* timer;          // contents of the latency timer file
    bool timerIsAFolder;        // neither readable nor writable as a number
    const char* expectedEvent;  // the reason the log gives
  } cases[] = {
      {"already at 1 ms", "1\n", false,
       " EVENT:Latency timer on FTDI Logical port 0 is set to 1.  Will open as a normal COM port."},
      {"timer cannot be set", "", true,
       " EVENT:Could not set the latency timer of FTDI logical port 0 to 1 ms (Is a directory).  "
       "Will open as a normal COM port."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(LatencyFile("ttyUSB0"));
    fs::remove(dev_ + "/ttyUSB0");
    AddDevice("ttyUSB0", 33, c.timer);
    if (c.timerIsAFolder) fs::create_directories(LatencyFile("ttyUSB0"));
    CorvaneCom com(hooks_);
    const std::string log =
        data_.File(std::string("f-") + (c.timerIsAFolder ? "dir" : "1ms") + ".log");
    com.LogFileOpen(log);
    com.PortOpen("COM33");
    EXPECT_FALSE(com.IsFTDI());
    EXPECT_TRUE(com.PortIsOpen());
    const auto events = Events(com, log);
    EXPECT_NE(std::find(events.begin(), events.end(), c.expectedEvent), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(),
                        " EVENT:Not FTDI port -- trying to open as true COM port \\\\.\\COM33"),
              events.end());
  }
}

TEST_F(FtdiTest, OtherDevicesAreMappedOnceAndSkipped) {
  AddDevice("ttyUSB1", 40, "16\n");
  PtyPeer other;
  data_.MapPort(41, other.SlavePath());
  CorvaneCom com(hooks_);
  const std::string log = data_.File("f.log");
  com.LogFileOpen(log);
  com.PortOpen("COM41");
  com.PortOpen("COM41");  // within two seconds: the list is not rebuilt
  counter_ += 20000001;   // more than two seconds later it is
  com.PortOpen("COM41");
  EXPECT_FALSE(com.IsFTDI());
  EXPECT_EQ(ReadFileBytes(LatencyFile("ttyUSB1")), "16\n") << "another port's timer was changed";
  const auto events = Events(com, log);
  auto count = [&](const std::string& e) { return std::count(events.begin(), events.end(), e); };
  EXPECT_EQ(count(" EVENT:Extracting FTDI info list"), 2);
  EXPECT_EQ(count(" EVENT:... FTDI logical port 0 initially defined as com port -1"), 2);
  EXPECT_EQ(count(" EVENT:... FTDI logical port 0 initially defined as com port 40"), 1);
  EXPECT_EQ(count(" EVENT:... FTDI logical port 0 redefined as com port 40"), 2);
}

TEST_F(FtdiTest, AScanLongerThanTwoSecondsBuildsTheListOnce) {
  // Each attempt comes 1.5 s after the one before, so the whole scan takes 4.5 s but no two
  // attempts are more than two seconds apart: the list is built once and the learned COM number
  // is kept for the later attempts.
  AddDevice("ttyUSB1", 40, "16\n");
  PtyPeer other;
  data_.MapPort(41, other.SlavePath());
  CorvaneCom com(hooks_);
  const std::string log = data_.File("f.log");
  com.LogFileOpen(log);
  for (int attempt = 0; attempt < 4; ++attempt) {
    com.PortOpen("COM41");
    counter_ += 15000000;
  }
  const auto events = Events(com, log);
  auto count = [&](const std::string& e) { return std::count(events.begin(), events.end(), e); };
  EXPECT_EQ(count(" EVENT:Extracting FTDI info list"), 1);
  EXPECT_EQ(count(" EVENT:... FTDI logical port 0 initially defined as com port -1"), 1);
  EXPECT_EQ(count(" EVENT:... FTDI logical port 0 initially defined as com port 40"), 3);
  EXPECT_EQ(count(" EVENT:... FTDI logical port 0 redefined as com port 40"), 1);
}

TEST_F(FtdiTest, NoDriverFolderMeansNoFtdiPorts) {
  fs::remove_all(sysfs_);
  PtyPeer other;
  data_.MapPort(7, other.SlavePath());
  CorvaneCom com(hooks_);
  const std::string log = data_.File("f.log");
  com.LogFileOpen(log);
  com.PortOpen("COM7");
  const auto events = Events(com, log);
  EXPECT_EQ(events[2], " EVENT:...0 FTDI ports detected");
  EXPECT_EQ(events[3], " EVENT:... No FTDI ports: request ignored");
}

}  // namespace
}  // namespace kova3::testing
