#include "app/controller_contact.h"

#include <cstdlib>
#include <exception>

#include "app/instance.h"
#include "app/port_reasons.h"
#include "app/port_scan.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "machine/accepted_firmware.h"
#include "machine/make_machine.h"
#include "run/run_control.h"
#include "transport/corvane_com.h"
#include "transport/port_map.h"

namespace kova3 {
namespace {

std::string Replace(std::string text, const std::string& mark, const std::string& by) {
  for (std::size_t at = text.find(mark); at != std::string::npos;
       at = text.find(mark, at + by.size())) {
    text.replace(at, mark.size(), by);
  }
  return text;
}

// The COM number of "COM5"; 0 when the text is not one.
int ComNumber(const std::string& port) {
  if (port.size() < 4 || port.compare(0, 3, "COM") != 0) return 0;
  return std::atoi(port.c_str() + 3);
}

}  // namespace

std::string ResourceTextWith(Dictionaries& texts, int id, const std::string& first,
                             const std::string& second) {
  return Replace(Replace(texts.ComposeResourceText(id, {}, {}), "%1", first), "%2", second);
}

bool ControllerContactLost(const Instance& instance) {
  return instance.ContactLost();
}

std::string ControllerPortDescription(const Instance& instance) {
  const std::string& port = instance.Params().ComPort;
  const int n = ComNumber(port);
  // The device as the instance's transport maps the number (its data folder's ports.cfg).
  const CorvaneCom* com = instance.Transport();
  const std::string folder = com != nullptr ? com->PortsDataDirectory() : TransportDataDirectory();
  const std::string device =
      n > 0 ? ComPortDevice(n, ReadPortsConfig(folder).devices) : std::string();
  return device.empty() ? port : port + " (" + device + ")";
}

std::string LostContactText(Instance& instance) {
  return ResourceTextWith(instance.Texts(), 900, ControllerPortDescription(instance));
}

std::string ConnectedText(Instance& instance) {
  return ResourceTextWith(instance.Texts(), 902, ControllerPortDescription(instance));
}

void MarkControllerContactLost(Instance& instance) {
  if (!instance.ContactLost()) {
    instance.LogLine("Lost contact with the controller on " + ControllerPortDescription(instance));
  }
  instance.SetContactLost(true);
  // A line that no longer answers is let go: a reconnect opens the device afresh (an adapter
  // plugged in again is a new device node), and nothing else tries to talk through it meanwhile.
  if (instance.Transport() != nullptr) instance.Transport()->PortClose();
}

void ClearControllerContactLost(Instance& instance) {
  instance.SetContactLost(false);
}

std::string ReconnectController(Instance& instance) {
  CorvaneCom* com = instance.Transport();
  if (com == nullptr)
    return ResourceTextWith(instance.Texts(), 903, ControllerPortDescription(instance),
                            instance.Texts().ResourceText(936));
  const std::string& port = instance.Params().ComPort;
  instance.LogLine("Reconnecting to the controller on " + ControllerPortDescription(instance));
  com->PortClose();
  const int result = com->PortOpenAndTest(port);
  int kind = 0;
  if (result == kTestFound) {
    kind = AcceptedBoardKind(*com);
  }
  if (kind == 0) {
    const std::string reason = PortFailureReason(instance.Texts(), result,
                                                 result == kTestNoOpen ? com->LastOpenError() : 0);
    com->PortClose();
    instance.LogLine("Reconnect failed: " + reason);
    return ResourceTextWith(instance.Texts(), 903, ControllerPortDescription(instance), reason);
  }
  try {
    // The board may have been replaced or reset while it was away: it is identified and
    // prepared as at start-up (driver for its kind, reset, queue size, outputs off).
    instance.SetMachine(MakeMachine(kind, *com));
    PrepareController(instance.Run());
  } catch (const std::exception& e) {
    com->PortClose();
    instance.LogLine(std::string("Reconnect failed: ") + e.what());
    return ResourceTextWith(instance.Texts(), 903, ControllerPortDescription(instance),
                            instance.Texts().ResourceText(934));
  }
  instance.SetContactLost(false);
  instance.LogLine("Contact with the controller on " + ControllerPortDescription(instance) +
                   " regained");
  return {};
}

}  // namespace kova3
