// Both controller drivers, through the machine, answered by whatever the fuzzer makes the board
// say. A reply the firmware would never send may raise the transport's or the driver's error, and
// nothing else.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/error.h"
#include "config/parameter_set.h"
#include "fuzz/fuzz_support.h"
#include "machine/driver_machine.h"
#include "machine/four_axis/four_axis_machine.h"
#include "machine/make_machine.h"
#include "machine/millrun_driver.h"
#include "machine/two_axis/two_axis_machine.h"
#include "transport/corvane_com.h"
#include "transport/fake_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kova3;
  static fuzz::FuzzWorld world;
  if (size == 0) return 0;
  // Time moves only when a driver waits, so the idle wait's limits run out at once.
  std::int64_t now = 0;
  const DriverClock clock{[&now] { return now; }, [&now](std::int64_t ms) { now += ms; }};
  testing::FakeWorld line;
  line.line->Queue(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  CorvaneCom com(line.Hooks());
  const std::int32_t kind = (data[0] & 1) != 0 ? kFourAxisBoard : kTwoAxisBoard;
  const std::function<void(Machine&)> operations[] = {
      [](Machine& m) {
        ParameterSet p;
        m.ResetBoard(p);
      },
      [](Machine& m) { m.IdleWait(250); },
      [](Machine& m) { m.LastQueueCount(); },
      [](Machine& m) { m.SetRunRate(1000); },
      [](Machine& m) { m.SetStopOKRate(100); },
      [](Machine& m) { m.SetRampRate(500); },
      [](Machine& m) { m.SetRequestedBinaryDeltaLocation(-2046, 0); },
      [](Machine& m) { m.SetRequestedBinaryDeltaLocation(2047, 1); },
      [](Machine& m) { m.GoToCurrentRequestedLocation(); },
      [](Machine& m) { m.ReportLimitSwitches(); },
      [](Machine& m) { m.ReportLatchedData(); },
      [](Machine& m) { m.ReportSlewSwitches(); },
      [](Machine& m) { m.ReportNumericSingleValue(5); },
      [](Machine& m) { m.SetIOPorts(21); },
      [](Machine& m) { m.ReportBoardConfiguration(); },
      [](Machine& m) { static_cast<DriverMachine&>(m).ReportBoardSerialNumber(); },
      [](Machine& m) { m.PauseMotors(); },
      [](Machine& m) { m.ResumeMotors(); },
      [](Machine& m) { m.StopMotors(); },
  };
  std::unique_ptr<Machine> machine;
  try {
    com.PortOpen("COM5");
    machine = MakeMachine(kind, com);
    if (kind == kFourAxisBoard) {
      static_cast<FourAxisMachine&>(*machine).Driver().SetClock(clock);
    } else {
      static_cast<TwoAxisMachine&>(*machine).Driver().SetClock(clock);
    }
  } catch (const KovaError&) {
  }
  if (machine) {
    // The first byte's upper bits pick where in the list the conversation starts.
    const std::size_t n = std::size(operations);
    for (std::size_t k = 0; k < n; ++k) {
      try {
        operations[(k + (data[0] >> 1)) % n](*machine);
      } catch (const KovaError&) {
      }
    }
  }
  machine.reset();
  return 0;
}
