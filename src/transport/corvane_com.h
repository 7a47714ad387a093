// CorvaneCom: the one transport object of the program. It owns the serial line to the controller
// board (plain tty or FTDI tty), frames commands and responses, keeps the table of boards and their
// routes, identifies the board by its copyright text, writes the event log and raises the numbered
// errors of the transport and the drivers.
//
// Text is UTF-8 everywhere in this interface; the board speaks Windows-1252 bytes, converted at the
// line. Errors are kova3::KovaError, raised through ErrRaise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/window_system.h"
#include "transport/byte_port.h"
#include "transport/log_repeats.h"

namespace kova3 {

// What the transport reaches outside the process. Every field left empty takes the real thing;
// tests replace the clock, the port or the sysfs tree.
struct TransportHooks {
  BytePortMaker make_port;                // default: the termios back end
  std::function<std::int64_t()> counter;  // performance counter; default: monotonic nanoseconds
  std::int64_t counter_frequency = 0;     // ticks per second of `counter`; 0 = 1e9
  std::function<std::int64_t()>
      wall_seconds;                 // wall clock, whole seconds since 1970; default time()
  std::function<void()> yield;      // gives up the processor once in busy waits
  std::string sysfs_root = "/sys";  // where the FTDI devices and latency timers live
  std::string dev_root = "/dev";    // where their tty nodes live
  // The data folder whose ports.cfg maps COM numbers to devices, asked at each read of it;
  // default: TransportDataDirectory() (port_map.h).
  std::function<std::string()> data_directory;
  // The window system whose messages DispatchWindowsPendingMessages pumps (not owned); default:
  // none, nothing to pump.
  WindowSystem* window_system = nullptr;
};

// Status values of the framing operations.
inline constexpr std::int32_t kStatusDone = 0;      // response ended with "*"
inline constexpr std::int32_t kStatusTimeout = -1;  // a character wait ran out
inline constexpr std::int32_t kStatusTilde = 9;     // response ended with "~"

// Result codes of PortOpenAndTest.
inline constexpr std::int32_t kTestFound = 0;
inline constexpr std::int32_t kTestNoOpen = 1;
inline constexpr std::int32_t kTestNoAnswer = 2;
inline constexpr std::int32_t kTestNoCopyright = 3;

// Log entry types.
inline constexpr std::int32_t kLogEvent = 1;
inline constexpr std::int32_t kLogReceived = 2;
inline constexpr std::int32_t kLogSent = 3;
inline constexpr std::int32_t kLogQueued = 4;

class CorvaneCom {
 public:
  explicit CorvaneCom(TransportHooks hooks = {});
  ~CorvaneCom();
  CorvaneCom(const CorvaneCom&) = delete;
  CorvaneCom& operator=(const CorvaneCom&) = delete;

  // --- boards, routes and local switches
  std::int32_t AddBoard(const std::string& strLongCommands, std::int32_t lReqIdleWait,
                        const std::string& strRoute);
  void DefineBoard(std::int32_t idBoard, const std::string& strLongCommands,
                   std::int32_t lReqIdleWait, const std::string& strRoute);
  void MayConnectToBoard(std::int32_t idBoard);
  void SetMaxBoardCount(std::int32_t cNewMaxBoards);
  void SetRoute(const std::string& strRoute);
  void SetFlushChar(unsigned char ch);
  void SetLongCommands(const std::string& strLetters);
  std::int32_t IdleTime() const { return idle_time_; }
  void SetIdleTime(std::int32_t msec);
  bool VerboseResponse() const;
  void SetVerboseResponse(bool f);
  void FlushRoute();
  // The wait limit of FlushRoute for a line speed and a route length, in milliseconds.
  static std::int32_t FlushRouteWait(std::int32_t baud, std::size_t route_length);

  // --- keep-awake, log switches
  std::int32_t AutoAwakeFlags() const { return auto_awake_flags_; }
  void SetAutoAwakeFlags(std::int32_t flags) { auto_awake_flags_ = flags; }
  bool BlockCharWriteLog() const { return block_char_write_log_; }
  void SetBlockCharWriteLog(bool f) { block_char_write_log_ = f; }

  // --- port layer
  std::int32_t BaudRate() const { return baud_rate_; }
  void BaudRateSelect(std::int32_t cbNewRate);
  void SetDefaultBaudRate(std::int32_t cbNewRate);
  std::int32_t CharRead(unsigned char& ch, std::int32_t cMSecMax);
  std::int32_t CharReadRaw(std::int32_t cMSecMax);
  void CharFlushWriteBuffer();
  void CharWrite(unsigned char ch);
  void FlushInput();
  void WaitForTransmitEmpty();
  bool IsFTDI() const { return is_ftdi_; }
  void PortClose();
  void PortMayOpenDefault();
  const std::string& PortName() const { return port_name_; }
  bool PortIsOpen() const { return port_ != nullptr; }
  void PortOpen(const std::string& strName);
  // A scan opens many ports in a row; between these two calls ports.cfg is read once, at the
  // first open that needs it, and its problems are logged once. Outside a scan every open reads it
  // afresh (the operator may have just fixed it). Calls nest.
  void BeginPortScan();
  void EndPortScan();
  // The folder whose ports.cfg the opens read (TransportHooks::data_directory).
  std::string PortsDataDirectory() const;
  // The device the last PortOpen tried on the plain path and the system's error number when it
  // could not be opened (ENODEV when the name stands for no device; 0 when it opened).
  const std::string& LastOpenDevice() const { return last_open_device_; }
  int LastOpenError() const { return last_open_error_; }

  // --- identification
  void CheckCopyright(const std::string& strFirmwareName, const std::string& strWhereFrom);
  std::string Copyright() const;
  void SetCopyright(const std::string& strText);
  std::string FirmwareNameFromCopyright() const;
  std::string FirmwareVersionFromCopyright() const;
  std::int32_t PortFindAndOpen(std::int32_t idStartAtPort, std::int32_t idMaxPort);
  std::int32_t PortOpenAndTest(const std::string& strTryPortName);
  void PortOpenAndTestWithException(const std::string& strTryPortName);
  std::int32_t WhichCopyright(const std::string& strFirmwareNames) const;

  // --- framing
  std::int32_t FastIdleTime() const { return fast_idle_time_; }
  void SetFastIdleTime(std::int32_t msec) { fast_idle_time_ = msec; }
  std::string LastCommaResult() const;
  // Whether the latest response had a line with a value (at least two fields). LastCommaResult
  // outlives a response without one, so a reply spoiled by line noise would otherwise hand the
  // caller the previous reply's value.
  bool LastResponseHadValue() const { return last_response_had_value_; }
  std::string LastResponse() const;
  static std::string LdgZero(std::int16_t wWord, std::int32_t cDigits);
  std::int32_t ReadToDone(std::int32_t cMSecMax);
  void ResultAdd(const std::string& strWhichMotor, const std::string& strItem,
                 const std::string& strData);
  std::string ResultGet(const std::string& strWhichMotor, const std::string& strItem) const;
  void StringWrite(const std::string& strBuffer);
  std::int32_t StringWriteCommand(const std::string& strBuffer, std::int32_t& cbWritten,
                                  std::int32_t cWaitForIdleTimeout);
  std::int32_t StringWriteCommandSequence(const std::string& strBuffer);
  void StringWriteData(std::int32_t lData);
  std::int32_t StringWriteDataThenSingleCommand(std::int32_t lData, const std::string& strCmd);

  // --- event log
  void LogFileClose();
  void LogFileOpen(const std::string& strFileName);
  void LogFileWriteChar(std::int32_t idLogType, unsigned char ch);
  void LogFileWriteString(std::int32_t idLogType, const std::string& strExtraData);
  void LogFileWriteTime(std::int32_t idLogType, const std::string& strExtraData);
  bool LogIsOpen() const { return current_log_type_ != 0; }
  // The size at which the log file is rotated: it is renamed with ".1" added (replacing an older
  // one) and a new file is begun, so that a log never takes more than about twice this much.
  // Values below 1 MiB are taken as 1 MiB.
  std::int64_t LogMaxBytes() const { return log_max_bytes_; }
  void SetLogMaxBytes(std::int64_t bytes);
  // A log file that cannot be written (a full disk, a device error) or continued at its cap is
  // given up: it is closed where it stands and logging stops until the next LogFileOpen, so that a
  // log never stops the machine or fails every later command. The first such failure is kept, for
  // the program to tell the operator once; taking it clears it.
  std::optional<KovaError> TakeLogFailure();

  // --- errors, message pumping, system
  [[noreturn]] void ErrRaise(std::int32_t idErrNumber, const std::string& strWhereFrom,
                             const std::string& strMsg);
  bool DispatchWindowsPendingMessages(bool fAll);
  std::int32_t PollKeepSystemAwake(std::int32_t fsAwakeFlags);
  std::string GetWindowsCurrentVersion();
  std::string GetWindowsName();
  std::string GetWindowsBuild();
  // On this platform the "registry" is a file of KEY=value lines (such as /etc/os-release): the
  // value of strValueName in the file strSubKey; lMainKey is not used. Empty when either is
  // missing.
  std::string RegGetValue(std::int32_t lMainKey, const std::string& strSubKey,
                          const std::string& strValueName);

  // Memory sizes as the log header writes them ("512 bytes", "15.87 Gb", "1,234.50 Mb").
  static std::string FormatMemorySize(std::uint64_t n);

 private:
  struct Board {
    std::string route;  // Windows-1252 bytes
    unsigned char flush_char = 0;
    std::string long_commands;
    std::int32_t idle_wait = 0;
    bool verbose = false;
  };

  // Port layer.
  bool FtdiPortOpen();
  std::string DeviceForPortName();
  // ports.cfg's entries for the open under way (see BeginPortScan).
  const std::map<int, std::string>& PortsConfigForOpen();
  void PollAwake();
  std::int64_t Counter() const;
  std::int64_t WallSeconds() const;
  void Yield() const;

  // Framing.
  void ParseResponse();
  bool IsLongCommand(unsigned char upper) const;

  // Boards.
  void SendRoute();
  void InterpretSwitch(const std::string& strBuffer);

  // Identification.
  std::string CopyrightWord(bool fVersion) const;

  // Log.
  // False when nothing was written: no log open, or the write failed and the log was given up.
  bool LogWrite(const std::string& utf8);
  // The time stamp of an entry started at counter value count: "mm/dd/yyyy hh:mm:ss.ffff".
  std::string StampText(std::int64_t count) const;
  // Records: the entry of type idLogType about to start at counter value now either continues the
  // record in progress (the flush and the reply of an exchange) or ends it and begins another.
  void BeginEntry(std::int32_t idLogType, std::int64_t now);
  void AppendToRecord(std::int32_t idLogType, const std::string& text);
  void FinishRecord();
  void WriteOut(const std::string& utf8);
  void RotateLog();
  // Closes the log file after the write failure errnoValue and keeps the failure (GiveUpLog's
  // caller then returns without writing).
  void GiveUpLog(int errnoValue, const std::string& what);

  TransportHooks hooks_;

  // Port.
  std::unique_ptr<BytePort> port_;
  bool is_ftdi_ = false;
  std::string port_name_;    // "\\.\COM3" form, upper case
  std::string port_device_;  // what the name stands for, case kept ("COM3", "/dev/pts/4")
  std::string last_open_device_;
  int last_open_error_ = 0;
  std::int32_t baud_rate_ = 9600;
  std::int32_t extra_baud_rate_ = 0;
  unsigned char write_buffer_[256] = {};
  std::int32_t queued_count_ = 0;
  std::int32_t fast_idle_time_ = 1000;
  std::int32_t auto_awake_flags_ = 1;
  std::int64_t last_ftdi_attempt_ = 0;
  bool ftdi_attempted_ = false;
  std::int32_t ftdi_count_ = 0;
  std::vector<std::int32_t> ftdi_map_;
  std::vector<std::string> ftdi_ttys_;
  std::optional<std::map<int, std::string>> ports_config_;
  int port_scans_ = 0;

  // Framing (response texts are kept as the board's bytes).
  std::string last_response_;
  std::string last_comma_result_;
  bool last_response_had_value_ = false;
  std::string copyright_;
  std::map<std::string, std::string> results_;

  // Boards.
  std::vector<Board> boards_;
  std::int32_t max_board_id_ = 0;
  std::int32_t board_count_ = 0;
  std::int32_t current_board_ = 0;
  std::string route_;
  unsigned char flush_char_ = '0';
  std::string long_commands_;
  std::int32_t idle_time_ = 60000;

  // Log.
  std::FILE* log_stream_ = nullptr;
  bool log_console_ = false;
  std::int32_t current_log_type_ = 0;
  bool exact_time_ = false;
  bool block_char_write_log_ = false;
  std::int64_t counter_frequency_ = 0;
  std::int64_t creation_count_ = 0;
  std::int64_t entry_start_count_ = 0;
  std::int64_t millisecond_ticks_ = 0;
  std::int64_t base_time_ = 0;
  std::string log_path_;  // empty for the console
  std::int64_t log_max_bytes_ = std::int64_t{100} << 20;
  std::int64_t log_bytes_ = 0;  // size of the log file
  bool record_open_ = false;
  bool record_received_ = false;  // the exchange in progress has its reply (or part of it)
  std::int32_t record_type_ = 0;  // type of the latest entry of the record, for its key
  LogRecord record_;
  LogRepeats repeats_;
  std::optional<KovaError> log_failure_;  // given up, not yet taken
};

// One scan's hold on ports.cfg (CorvaneCom::BeginPortScan and EndPortScan) for the life of the
// object.
class PortScanScope {
 public:
  explicit PortScanScope(CorvaneCom& com) : com_(com) { com_.BeginPortScan(); }
  ~PortScanScope() { com_.EndPortScan(); }
  PortScanScope(const PortScanScope&) = delete;
  PortScanScope& operator=(const PortScanScope&) = delete;

 private:
  CorvaneCom& com_;
};

}  // namespace kova3
