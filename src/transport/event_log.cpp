// The event log: time-stamped entries in a UTF-16LE file (or on the console), stamped from the
// monotonic counter so that entries are ordered and spaced to a tenth of a millisecond although
// the wall clock they are written against moves in whole seconds.
#include <sys/utsname.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <fstream>
#include <sstream>

#include "common/error.h"
#include "common/file_error.h"
#include "common/text_encoding.h"
#include "transport/ansi_text.h"
#include "transport/corvane_com.h"

namespace kova3 {
namespace {

std::string DateTimeText(std::int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  ::localtime_r(&t, &local);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

// Memory figures of the machine, in the shape of the log header.
struct MemoryStatus {
  std::uint64_t total_phys = 0;
  std::uint64_t avail_phys = 0;
  std::uint32_t load = 0;
  std::uint64_t total_page = 0;
  std::uint64_t avail_page = 0;
  std::uint64_t total_virtual = 0;
  std::uint64_t avail_virtual = 0;
  std::uint64_t avail_extended = 0;
};

// /proc/meminfo gives the physical memory and the commit limit (the counterpart of a page file:
// what may be promised to processes). The virtual address space is the user half of the 48-bit
// address space less what this process has mapped.
MemoryStatus ReadMemoryStatus() {
  MemoryStatus m;
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t kb = 0;
  std::string unit;
  std::uint64_t commit_limit = 0;
  std::uint64_t committed = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    ls.imbue(std::locale::classic());
    if (!(ls >> key >> kb)) continue;
    if (key == "MemTotal:") m.total_phys = kb * 1024;
    if (key == "MemAvailable:") m.avail_phys = kb * 1024;
    if (key == "CommitLimit:") commit_limit = kb * 1024;
    if (key == "Committed_AS:") committed = kb * 1024;
  }
  if (m.total_phys > 0) {
    m.load = static_cast<std::uint32_t>((m.total_phys - std::min(m.avail_phys, m.total_phys)) *
                                        100 / m.total_phys);
  }
  m.total_page = commit_limit;
  m.avail_page = commit_limit > committed ? commit_limit - committed : 0;
  m.total_virtual = std::uint64_t{1} << 47;
  std::ifstream status("/proc/self/status");
  while (std::getline(status, line)) {
    std::istringstream ls(line);
    ls.imbue(std::locale::classic());
    if ((ls >> key >> kb) && key == "VmSize:") {
      const std::uint64_t used = kb * 1024;
      m.avail_virtual = used < m.total_virtual ? m.total_virtual - used : 0;
    }
  }
  return m;
}

std::string Grouped(std::uint64_t whole) {
  std::string digits = std::to_string(whole);
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// n / unit with thousands grouped and exactly two decimals, rounded to the nearest hundredth
// (halves up), computed in integers so that no locale or float formatting enters.
std::string Scaled(std::uint64_t n, unsigned shift) {
  const std::uint64_t unit = std::uint64_t{1} << shift;
  std::uint64_t whole = n >> shift;
  const std::uint64_t rest = n & (unit - 1);
  // hundredths = round(rest * 100 / unit); rest < 2^30 keeps rest * 100 * 2 inside 64 bits.
  std::uint64_t hundredths = (rest * 200 / unit + 1) / 2;
  if (hundredths >= 100) {
    ++whole;
    hundredths -= 100;
  }
  char frac[32];
  std::snprintf(frac, sizeof frac, ".%02u", static_cast<unsigned>(hundredths));
  return Grouped(whole) + frac;
}

std::string LogFileOpenError(const std::string& name, int e) {
  return "Cannot open the log file <" + name + ">: " + SystemErrorText(e);
}

}  // namespace

std::string CorvaneCom::FormatMemorySize(std::uint64_t n) {
  if (n < 1024) return std::to_string(n) + " bytes";
  if (n >= (std::uint64_t{1} << 30)) return Scaled(n, 30) + " Gb";
  if (n >= (std::uint64_t{1} << 20)) return Scaled(n, 20) + " Mb";
  return Scaled(n, 10) + " Kb";
}

bool CorvaneCom::LogWrite(const std::string& utf8) {
  if (log_stream_ == nullptr) return false;
  std::string bytes = log_console_ ? utf8 : Utf16ToLeBytes(Utf8ToUtf16(utf8));
  log_bytes_ += static_cast<std::int64_t>(bytes.size());
  if (std::fwrite(bytes.data(), 1, bytes.size(), log_stream_) != bytes.size()) {
    GiveUpLog(errno, "Cannot write the log");
    return false;
  }
  return true;
}

void CorvaneCom::GiveUpLog(int errnoValue, const std::string& what) {
  // The first failure is the one the operator needs; later ones only repeat it.
  if (!log_failure_) {
    const std::string name = log_console_ ? std::string("CON") : log_path_;
    log_failure_ = KovaError(FileErrorNumber(errnoValue, name), "CorvaneCom.EventLog",
                             what + " <" + name + ">: " + SystemErrorText(errnoValue) +
                                 "; the program goes on without this log");
  }
  // What the stream still buffers cannot reach the disk either: closing may fail again, and the
  // file keeps what was written before the failure.
  if (log_stream_ != nullptr && !log_console_) std::fclose(log_stream_);
  log_stream_ = nullptr;
  log_console_ = false;
  current_log_type_ = 0;
  record_open_ = false;
  record_ = LogRecord{};
  repeats_.Clear();
}

std::optional<KovaError> CorvaneCom::TakeLogFailure() {
  std::optional<KovaError> failure;
  failure.swap(log_failure_);
  return failure;
}

void CorvaneCom::LogFileOpen(const std::string& strFileName) {
  LogFileClose();
  const std::string upper = AsciiUpper(strFileName);
  if (upper == "CON" || upper == "CON:") {
    log_stream_ = stdout;
    log_console_ = true;
    log_path_.clear();
  } else {
    // The name is opened as given (file names are case-sensitive here); only the checks for the
    // console and the exact-time suffix ignore case.
    std::FILE* f = std::fopen(strFileName.c_str(), "ab");
    if (f == nullptr) {
      const int e = errno;
      throw KovaError(FileErrorNumber(e, strFileName), "CorvaneCom.LogFileOpen",
                      LogFileOpenError(strFileName, e));
    }
    log_stream_ = f;
    log_console_ = false;
    log_path_ = strFileName;
    log_bytes_ = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) log_bytes_ = std::ftell(f);
    if (log_bytes_ == 0) {
      static const unsigned char kBom[2] = {0xFF, 0xFE};
      std::fwrite(kBom, 1, 2, f);
      log_bytes_ = 2;
    }
  }
  record_open_ = false;
  repeats_.Clear();
  exact_time_ = upper.size() >= 13 && upper.compare(upper.size() - 13, 13, "EXACTTIME.LOG") == 0;
  const MemoryStatus m = ReadMemoryStatus();
  current_log_type_ = kLogEvent;
  LogFileWriteTime(kLogEvent, "LOG FILE OPENED AT " + DateTimeText(WallSeconds()) +
                                  ".  Time tick frequency is " +
                                  std::to_string(counter_frequency_));
  const std::string name = GetWindowsName();
  const std::string version = GetWindowsCurrentVersion();
  const std::string build = GetWindowsBuild();
  LogFileWriteTime(kLogEvent,
                   "Windows information: " + name + ", version=" + version + ", build=" + build);
  LogFileWriteTime(kLogEvent, "  Physical memory: Total=" + FormatMemorySize(m.total_phys) +
                                  ", available=" + FormatMemorySize(m.avail_phys) + " (" +
                                  std::to_string(m.load) + "% in use)");
  LogFileWriteTime(kLogEvent, "  Virtual memory: Total=" + FormatMemorySize(m.total_virtual) +
                                  ", available=" + FormatMemorySize(m.avail_virtual));
  LogFileWriteTime(kLogEvent, "  Page file: Total=" + FormatMemorySize(m.total_page) +
                                  ", available=" + FormatMemorySize(m.avail_page));
  LogFileWriteTime(kLogEvent,
                   "  Available extended page file:" + FormatMemorySize(m.avail_extended));
}

void CorvaneCom::LogFileClose() {
  if (current_log_type_ == 0) return;
  LogFileWriteTime(kLogEvent, "LOG FILE CLOSED");
  FinishRecord();
  std::string rest;
  repeats_.Flush(rest);
  WriteOut(rest);
  if (current_log_type_ == 0) return;  // given up while closing
  current_log_type_ = 0;
  std::FILE* f = log_stream_;
  const bool console = log_console_;
  if (f == nullptr) return;
  if (console) {
    std::fflush(f);
  } else if (std::fclose(f) != 0) {
    // The last entries did not reach the disk: the same failure as a write that fails.
    log_stream_ = nullptr;
    GiveUpLog(errno, "Cannot close the log");
  }
  log_stream_ = nullptr;
  log_console_ = false;
}

std::string CorvaneCom::StampText(std::int64_t count) const {
  std::int64_t ticks = count - creation_count_;
  if (ticks < 0) ticks = 0;
  const std::int64_t whole = ticks / counter_frequency_;
  const std::int64_t rem = ticks % counter_frequency_;
  std::string text = DateTimeText(base_time_ + whole);
  char frac[32];
  if (exact_time_) {
    const std::int64_t us =
        static_cast<std::int64_t>(static_cast<__int128>(rem) * 1000000 / counter_frequency_);
    std::snprintf(frac, sizeof frac, ".%06" PRId64, us % 1000000);
  } else {
    const std::int64_t tenths =
        static_cast<std::int64_t>(static_cast<__int128>(rem) * 10000 / counter_frequency_);
    std::snprintf(frac, sizeof frac, ".%04" PRId64, tenths % 10000);
  }
  return text + frac;
}

void CorvaneCom::SetLogMaxBytes(std::int64_t bytes) {
  log_max_bytes_ = std::max<std::int64_t>(bytes, std::int64_t{1} << 20);
}

void CorvaneCom::BeginEntry(std::int32_t idLogType, std::int64_t now) {
  bool begins = true;
  if (record_open_ && idLogType != kLogEvent) {
    // Bytes queued after a reply begin the next exchange; the flush and the reply belong to the
    // bytes queued before them.
    begins = !record_.exchange || (idLogType == kLogQueued && record_received_);
  }
  if (begins) {
    FinishRecord();
    record_open_ = true;
    record_received_ = false;
    record_ = LogRecord{};
    record_.exchange = idLogType != kLogEvent;
    record_.first = now;
  }
  record_.last = now;
  record_type_ = 0;
}

void CorvaneCom::AppendToRecord(std::int32_t idLogType, const std::string& text) {
  if (idLogType != record_type_) {
    record_.key += '\x1F';
    record_.key += std::to_string(idLogType);
    record_.key += ':';
    record_type_ = idLogType;
  }
  if (idLogType == kLogReceived) record_received_ = true;
  record_.key += text;
}

void CorvaneCom::FinishRecord() {
  if (!record_open_) return;
  record_open_ = false;
  std::string out;
  repeats_.Add(std::move(record_), out);
  record_ = LogRecord{};
  WriteOut(out);
}

void CorvaneCom::WriteOut(const std::string& utf8) {
  if (utf8.empty() || log_stream_ == nullptr) return;
  if (!LogWrite(utf8)) return;
  // A record is on disk once it is written: a crash loses at most the record in progress (and a
  // count of repetitions not yet reported).
  if (std::fflush(log_stream_) != 0) {
    GiveUpLog(errno, "Cannot write the log");
    return;
  }
  if (!log_console_ && log_bytes_ >= log_max_bytes_) RotateLog();
}

void CorvaneCom::RotateLog() {
  const std::string old = log_path_ + ".1";
  const std::int64_t size = log_bytes_;
  // One older file is kept; the one before it goes. A log that cannot be moved aside is given up
  // rather than begun again over itself, which would lose what it holds.
  if (std::rename(log_path_.c_str(), old.c_str()) != 0) {
    GiveUpLog(errno, "Cannot continue the log in a new file");
    return;
  }
  std::fclose(log_stream_);
  log_stream_ = nullptr;
  std::FILE* f = std::fopen(log_path_.c_str(), "wb");
  if (f == nullptr) {
    GiveUpLog(errno, "Cannot continue the log in a new file");
    return;
  }
  log_stream_ = f;
  static const unsigned char kBom[2] = {0xFF, 0xFE};
  std::fwrite(kBom, 1, 2, f);
  log_bytes_ = 2;
  LogWrite("\r\n" + StampText(Counter()) + ":  EVENT:LOG FILE CONTINUED FROM " + old + " (" +
           std::to_string(size) + " BYTES)");
}

void CorvaneCom::LogFileWriteTime(std::int32_t idLogType, const std::string& strExtraData) {
  if (current_log_type_ == 0) return;
  const std::int64_t now = Counter();
  BeginEntry(idLogType, now);
  entry_start_count_ = now;
  std::string text = "\r\n" + StampText(now) + ": ";
  current_log_type_ = idLogType;
  switch (idLogType) {
    case kLogEvent:
      text += " EVENT:";
      break;
    case kLogReceived:
      text += " RCVD:";
      break;
    case kLogSent:
      text += " SENT:";
      break;
    case kLogQueued:
      text += " QUEUED:";
      break;
    default:
      text += " UNKNOWN(" + std::to_string(idLogType) + "):";
      break;
  }
  text += strExtraData;
  record_.text += text;
  AppendToRecord(idLogType, strExtraData);
  // An event is whole when written, and goes out at once: an error report is on disk before the
  // error is raised.
  if (idLogType == kLogEvent) FinishRecord();
}

void CorvaneCom::LogFileWriteString(std::int32_t idLogType, const std::string& strExtraData) {
  if (current_log_type_ == 0) return;
  const std::int64_t now = Counter();
  if (idLogType != current_log_type_ || now - entry_start_count_ >= millisecond_ticks_) {
    LogFileWriteTime(idLogType, strExtraData);
  } else if (!record_open_) {
    WriteOut(strExtraData);  // more text for an event already written
  } else {
    record_.text += strExtraData;
    AppendToRecord(idLogType, strExtraData);
  }
}

void CorvaneCom::LogFileWriteChar(std::int32_t idLogType, unsigned char ch) {
  if (current_log_type_ == 0) return;
  if (idLogType != current_log_type_ || (idLogType == kLogReceived && exact_time_)) {
    LogFileWriteTime(idLogType, "");
  }
  std::string shown;
  if (ch >= 32 && ch <= 126) {
    shown.assign(1, static_cast<char>(ch));
  } else {
    static const char kHex[] = "0123456789ABCDEF";
    shown = {'(', '0', 'x', kHex[ch >> 4], kHex[ch & 15], ')'};
  }
  if (!record_open_) {
    WriteOut(shown);
    return;
  }
  record_.text += shown;
  AppendToRecord(idLogType, shown);
}

}  // namespace kova3
