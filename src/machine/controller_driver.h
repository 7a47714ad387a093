// The machine facade: the rest of the program reaches the controller only through these
// procedures. Each one calls the method of the same name on whichever driver fits the firmware
// found at start-up (the four-axis KL4MMillrun when BoardKind is 1, the two-axis Millrun2D
// otherwise) and, where the two firmwares differ, adapts arguments and results so that callers see
// one machine.
//
// Errors raised by a driver or the transport (kova3::KovaError) pass through unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace kova3 {

class CorvaneCom;
class KL4MMillrun;
class Millrun2D;

// 1: the four-axis driver is in use; any other value (2): the two-axis driver. Set by the port
// scan from the firmware it accepted; fixed for the life of the connection.
extern std::int32_t BoardKind;
// The controller's free queue places at idle after a reset (set by the run engine's connection
// step from LastQueueCount()).
extern std::int16_t QueueCapacity;
// Motion elements still queued: QueueCapacity - LastQueueCount(), refreshed after every
// GoToCurrentRequestedLocation() and every IdleWait().
extern std::int16_t cQueInUse;

// Creates the driver for BoardKind on the transport and switches its AutoWaitOnMotionComplete off
// (the two-axis driver identifies the board first). Replaces a driver created before.
void CreateControllerDriver(CorvaneCom& transport);
// Drops the driver (both references are cleared). Safe without a driver.
void ReleaseControllerDriver();
// True between CreateControllerDriver and ReleaseControllerDriver.
bool HaveControllerDriver();
// The driver objects themselves, nullptr when the other kind (or none) is in use.
KL4MMillrun* FourAxisDriver();
Millrun2D* TwoAxisDriver();

// --- motion and queue
void GoToCurrentRequestedLocation();           // queued "G"; refreshes cQueInUse
std::int32_t IdleWait(std::int32_t lMaxWait);  // 0 idle, 1/2 moving with room, 3 paused,
                                               // 4 stopped, -1 timed out; refreshes cQueInUse
// One poll of the board (the idle wait's answer without its wait for room: a full queue answers
// -1 at once); lMaxWait limits the reply as in IdleWait. Refreshes cQueInUse. The run engine's
// wait loop paces these polls itself.
std::int32_t PollQueue(std::int32_t lMaxWait);
std::int32_t LastQueueCount();  // free places in the last wait response
void PauseMotors();
void ResumeMotors();  // two-axis: RequestMotorRestart
void StopMotors();
void ResetBoard();  // two-axis: supported microsteps, microstep size, current
void SelectMotor(const std::string& strWhichMotor);
void SetAddressMode(bool fIsAbsolute);
void SetAutoWaitOnMotionComplete(bool fNewAutoComplete);
void SetRequestedBinaryDeltaLocation(std::int32_t lDelta, std::int32_t lidWhich);
void SetRunRate(std::int32_t lRunRate);
void SetStopOKRate(std::int32_t lStopOKRate);
void SetRampRate(std::int32_t lRampRate);

// --- inputs
std::int32_t ReportLimitSwitches();  // two-axis: bits 4 to 7 always set
std::int32_t ReportLatchedData();    // two-axis: 1023 when bit 4 is latched, else 0
std::int32_t ReportSlewSwitches();   // two-axis: ReportTTLValues AND 15
std::int32_t ReportNumericSingleValue(std::int32_t lidWhich);
std::int32_t ReportPulsePolarities();  // two-axis: 0, nothing sent

// --- outputs and settings
void SetIOPorts(std::int32_t fsNewBits);  // bits 0 to 4 are the lamps; two-axis: relay word
void SetIOPortDirections();
void SetPulsePolarities(std::int32_t lPulsePolarities);  // two-axis: nothing

// --- board configuration (for the log)
std::string ReportBoardConfiguration();
std::string ReportBoardSerialNumber();
std::string ReportMotorParameter27();
// a shifted right n places as an unsigned 32-bit value; n <= 0 returns a unchanged.
std::int32_t HighWord(std::int32_t a, std::int32_t n);
// The two-axis relay word for the facade's output bits 0 to 4 (other bits are dropped).
std::int32_t TwoAxisRelayWord(std::int32_t fsNewBits);

}  // namespace kova3
