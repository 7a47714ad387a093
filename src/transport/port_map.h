// COM numbers to devices. The program, its command line (REQCOMPORT=n) and its file names keep the
// COM numbers the machine's operators know; on this system a number names a device through
// ports.cfg in the data directory (lines COMn=/dev/...), and numbers it does not name follow the
// default block mapping: COM1-32 /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31.
// A number mapped to an empty value has no device and is never opened, which keeps a scan away
// from other equipment on the machine.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kova3 {

// Where ports.cfg lives for a transport that is not given its data folder (TransportHooks):
// $KOVA3_DATA_DIR when set, else the documents folder + "/KOVA3". The program gives its transport
// its own data folder.
std::string TransportDataDirectory();

// ports.cfg is a few lines; anything much larger is not one and is not read.
inline constexpr std::size_t kMaxPortsConfigBytes = 64 * 1024;

struct PortsConfig {
  std::map<int, std::string> devices;  // COM number (1-255) -> device, possibly empty
  std::vector<std::string> problems;   // what was wrong with the file, one text each, for the log
};

// The entries of ports.cfg text: COMn=device lines (n from 1 to 255, the key in any case, blanks
// around key and device allowed; a later line for the same number wins). A UTF-8 byte-order mark
// is skipped; empty lines and lines starting with "#" or ";" are not entries. Every other line is
// left out and named in problems with its line number.
PortsConfig ParsePortsConfig(std::string_view text);

// ports.cfg of dataDirectory. A missing file gives no entries and no problem; a file that
// cannot be read or is larger than kMaxPortsConfigBytes gives no entries and says why.
PortsConfig ReadPortsConfig(const std::string& dataDirectory);

// The device of a COM number under the given ports.cfg entries; empty when it has none.
std::string ComPortDevice(int com, const std::map<int, std::string>& config);

// The COM number (1-255) whose device is the same file as path, or -1.
int ComNumberForDevice(const std::string& path, const std::map<int, std::string>& config);

}  // namespace kova3
