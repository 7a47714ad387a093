// COM numbers to devices. The program, its command line (REQCOMPORT=n) and its file names keep the
// COM numbers the machine's operators know; on this system a number names a device through
// ports.cfg in the data directory (lines COMn=/dev/...), and numbers it does not name follow the
// default block mapping: COM1-32 /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31.
// A number mapped to an empty value has no device and is never opened, which keeps a scan away
// from other equipment on the machine.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace kova3 {

// The data directory where ports.cfg lives: what the installed provider returns (the program
// installs its DataDirectory at start-up), else $KOVA3_DATA_DIR when set, else the documents folder
// + "/KOVA3".
std::string TransportDataDirectory();
// Installs the provider (nullptr: back to the built-in rule).
void SetTransportDataDirectoryProvider(std::function<std::string()> provider);

// The entries of ports.cfg in the data directory (COM number -> device, possibly empty). A missing
// file gives an empty map; lines that are not COMn=... are ignored.
std::map<int, std::string> ReadPortsConfig();

// The device of a COM number under the given ports.cfg entries; empty when it has none.
std::string ComPortDevice(int com, const std::map<int, std::string>& config);

// The COM number (1-255) whose device is the same file as path, or -1.
int ComNumberForDevice(const std::string& path, const std::map<int, std::string>& config);

}  // namespace kova3
