// Both controller drivers, through the facade, answered by whatever the fuzzer makes the board
// say. A reply the firmware would never send may raise the transport's or the driver's error, and
// nothing else.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/error.h"
#include "fuzz/fuzz_support.h"
#include "machine/controller_driver.h"
#include "machine/millrun_driver.h"
#include "transport/corvane_com.h"
#include "transport/fake_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kova3;
  static fuzz::FuzzWorld world;
  if (size == 0) return 0;
  // Time moves only when a driver waits, so the idle wait's limits run out at once.
  std::int64_t now = 0;
  SetDriverClock({[&now] { return now; }, [&now](std::int64_t ms) { now += ms; }});
  testing::FakeWorld line;
  line.line->Queue(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  CorvaneCom com(line.Hooks());
  BoardKind = (data[0] & 1) != 0 ? 1 : 2;
  const std::function<void()> operations[] = {
      [] { ResetBoard(); },
      [] { IdleWait(250); },
      [] { LastQueueCount(); },
      [] { SetRunRate(1000); },
      [] { SetStopOKRate(100); },
      [] { SetRampRate(500); },
      [] { SetRequestedBinaryDeltaLocation(-2046, 0); },
      [] { SetRequestedBinaryDeltaLocation(2047, 1); },
      [] { GoToCurrentRequestedLocation(); },
      [] { ReportLimitSwitches(); },
      [] { ReportLatchedData(); },
      [] { ReportSlewSwitches(); },
      [] { ReportNumericSingleValue(5); },
      [] { SetIOPorts(21); },
      [] { ReportBoardConfiguration(); },
      [] { ReportBoardSerialNumber(); },
      [] { PauseMotors(); },
      [] { ResumeMotors(); },
      [] { StopMotors(); },
  };
  try {
    com.PortOpen("COM5");
    CreateControllerDriver(com);
  } catch (const KovaError&) {
  }
  if (HaveControllerDriver()) {
    // The first byte's upper bits pick where in the list the conversation starts.
    const std::size_t n = std::size(operations);
    for (std::size_t k = 0; k < n; ++k) {
      try {
        operations[(k + (data[0] >> 1)) % n]();
      } catch (const KovaError&) {
      }
    }
  }
  ReleaseControllerDriver();
  SetDriverClock({});
  return 0;
}
