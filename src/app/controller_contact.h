// Contact with the controller after start-up. A board whose line stops answering (cable pulled,
// power lost, adapter unplugged) is not an error the operator can act on from a number: the
// program says plainly which port and device it lost, keeps its windows usable without touching
// the line, and offers to reconnect to the same port without a restart.
#pragma once

#include <string>

#include "config/dictionaries.h"

namespace kova3 {

class Instance;

// True from the moment the line was found dead until a reconnect succeeds (or the next start).
bool ControllerContactLost(const Instance& instance);

// "COM5 (/dev/ttyUSB0)": the instance's port and the device it stands for; "COM5" when the
// number names no device.
std::string ControllerPortDescription(const Instance& instance);

// Texts with the port put in: "Lost contact with the controller on COM5 (/dev/ttyUSB0): check its
// cable and power" and the status line of a connected instance.
std::string LostContactText(Instance& instance);
std::string ConnectedText(Instance& instance);

// The line did not answer: the run log says when and where, the port is let go (so that a
// reconnect opens it afresh) and the instance counts as disconnected.
void MarkControllerContactLost(Instance& instance);
// Back to the connected state without touching the line (a fresh connection at start-up).
void ClearControllerContactLost(Instance& instance);

// Reopens the same port, identifies the board again and prepares it as at start-up. Returns ""
// when the controller is back (the run log says so), otherwise why not, for the operator; the
// instance then stays disconnected.
std::string ReconnectController(Instance& instance);

// The resource text of id with "%1" (and "%2") replaced.
std::string ResourceTextWith(Dictionaries& texts, int id, const std::string& first,
                             const std::string& second = {});

}  // namespace kova3
