// FTDI devices on this system: ttys bound to the ftdi_sio driver, with their latency timer in
// sysfs. The device list is the counterpart of the driver's device-info list; a device's logical
// number is its place in the list ordered by tty number.
#pragma once

#include <string>
#include <vector>

namespace kova3 {

// The tty names (ttyUSB0, ...) bound to ftdi_sio under sysfs_root, ordered by number. False when
// the driver's folder exists but cannot be read; no driver loaded is an empty list.
bool ListFtdiTtys(const std::string& sysfs_root, std::vector<std::string>& ttys);

// The latency timer of a tty in milliseconds; false when it cannot be read as a number.
bool ReadFtdiLatency(const std::string& sysfs_root, const std::string& tty, int& msec);

// Sets the latency timer; on failure why receives the system's reason.
bool WriteFtdiLatency(const std::string& sysfs_root, const std::string& tty, int msec,
                      std::string& why);

}  // namespace kova3
