// ports.cfg: what a hand-written file gives, what is refused and said, and that a scan reads it
// once.
#include "transport/port_map.h"

#include <filesystem>
#include <fstream>

#include "transport/transport_test_support.h"

namespace kova3::testing {
namespace {

TEST(PortsConfig, HandWrittenLinesAndTheProblemsTheyGive) {
  const PortsConfig c = ParsePortsConfig(
      "\xEF\xBB\xBF"
      "COM7=/dev/ttyUSB3\r\n"       // 1: behind a byte-order mark
      "# the second machine\r\n"    // 2: a comment
      " com8 = /dev/ttyACM0 \r\n"   // 3: any case, blanks around
      "\r\n"                        // 4: empty
      "COM65=\r\n"                  // 5: never opened
      "COM0=/dev/null\r\n"          // 6: no such number
      "COM256=/dev/null\r\n"        // 7: no such number
      "ttyS0\r\n"                   // 8: no "="
      "COMX=/dev/x\r\n"             // 9: no number
      "; old entry\n"               // 10: a comment
      "COM7=/dev/serial/by-id/a\n"  // 11: a later line wins
      "PORT3=/dev/ttyS2");          // 12: not a COM number, no line end
  EXPECT_EQ(c.devices, (std::map<int, std::string>{
                           {7, "/dev/serial/by-id/a"}, {8, "/dev/ttyACM0"}, {65, ""}}));
  EXPECT_EQ(c.problems,
            (std::vector<std::string>{
                "ports.cfg line 6 is not COMn=device (n from 1 to 255): COM0=/dev/null",
                "ports.cfg line 7 is not COMn=device (n from 1 to 255): COM256=/dev/null",
                "ports.cfg line 8 is not COMn=device (n from 1 to 255): ttyS0",
                "ports.cfg line 9 is not COMn=device (n from 1 to 255): COMX=/dev/x",
                "ports.cfg line 12 is not COMn=device (n from 1 to 255): PORT3=/dev/ttyS2",
            }));
}

TEST(PortsConfig, AFileThatIsNoPortTableIsNotRead) {
  TempDataDir data;
  const std::string path = data.File("ports.cfg");
  EXPECT_TRUE(ReadPortsConfig(data.Path()).problems.empty());  // missing: nothing to say

  std::ofstream(path, std::ios::binary) << "COM3=/dev/ttyUSB9\r\n"
                                        << std::string(kMaxPortsConfigBytes, '#');
  PortsConfig c = ReadPortsConfig(data.Path());
  EXPECT_TRUE(c.devices.empty());
  EXPECT_EQ(c.problems, (std::vector<std::string>{
                            "ports.cfg not read (larger than 65536 bytes): every COM number has "
                            "its default device"}));

  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  c = ReadPortsConfig(data.Path());
  EXPECT_TRUE(c.devices.empty());
  EXPECT_EQ(c.problems, (std::vector<std::string>{"ports.cfg not read (not a regular file): every "
                                                  "COM number has its default device"}));
}

class PortsConfigScanTest : public FakeWorldTest {
 protected:
  void WritePorts(const std::string& text) {
    std::ofstream(data_.File("ports.cfg"), std::ios::binary | std::ios::trunc) << text;
  }
};

TEST_F(PortsConfigScanTest, AScanReadsTheFileOnceAndSaysWhatIsWrongOnce) {
  const std::string log = OpenLog();
  WritePorts(
      "\xEF\xBB\xBF"
      "COM7=/dev/first\r\nbad line\r\n");
  {
    const PortScanScope scan(*com_);
    com_->PortOpen("COM7");
    WritePorts("COM7=/dev/second\r\n");  // changed during the scan: the scan keeps what it read
    com_->PortOpen("COM7");
    com_->PortOpen("COM8");
  }
  com_->PortOpen("COM7");  // outside a scan every open reads the file
  EXPECT_EQ(world_.line->opened,
            (std::vector<std::string>{"/dev/first", "/dev/first", "/dev/ttyS7", "/dev/second"}));
  com_->LogFileClose();
  const auto events = Entries(ReadLog(log));
  EXPECT_EQ(std::count(events.begin(), events.end(),
                       " EVENT:ports.cfg line 2 is not COMn=device (n from 1 to 255): bad line"),
            1);
}

}  // namespace
}  // namespace kova3::testing
