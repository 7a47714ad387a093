// What the four-axis and the two-axis controller drivers have in common: the link to the transport,
// the board's route, the five ways a command goes out (immediate sequence, value command with motor
// selection, queued command, queued "-" variant, direct value), motor selection with its mask
// cache, the wait-response grammar, the idle wait and the queued-command handshake.
//
// The operations both firmwares have live here once, sent with the letters and query numbers of
// the driver's command table. Where the two firmwares differ the difference is a row of
// DriverProfile (command table, firmware names, error sources) or one of the few virtual hooks
// (how a reply is packed, which letter polls, how an idle synch failure reads, whether the
// extended commands go out), so KL4MMillrun and Millrun2D can be read side by side.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kova3 {

class CorvaneCom;

// The host clock of the drivers: the millisecond tick count the idle wait measures its limit on,
// and the sleep between polls (and of PauseNow on boards without a timed pause). Each driver has
// its own; tests give theirs one under their control.
struct DriverClock {
  std::function<std::int64_t()> now_ms;        // empty: monotonic milliseconds
  std::function<void(std::int64_t)> sleep_ms;  // empty: sleeps the calling thread
};

// The command letters and query numbers of one firmware family for the operations both families
// have (MillrunDriver sends them); the letters only one family knows stay in its driver.
struct CommandTable {
  std::string_view go;        // queued move to the requested location
  std::string_view pause;     // immediate pause
  std::string_view resume;    // restart after a pause
  std::string_view stop;      // immediate stop
  std::string_view run_rate;  // value commands, no motor
  std::string_view stop_ok_rate;
  std::string_view ramp_rate;
  std::string_view limit_enables;
  std::string_view latched;    // latched events, answered as a number
  std::string_view relay_set;  // direct values; "-" before the value queues them
  std::string_view relay_open;
  std::string_view relay_close;
  // The extended commands (the four-axis firmware's type 3 and the two-axis firmware).
  std::string_view eeprom;        // element, then value
  std::string_view eeprom_reset;  // the whole command
  std::string_view eeprom_save;
  std::string_view multi_vector;  // queued
  std::string_view pause_now;     // "-" before the value queues it
  std::string_view queued_rate;   // queued
  std::string_view encoder;       // queued, for the selected motor
  std::string_view a_to_d;        // answered as a number
  std::string_view baud;          // answered with the rate the board switched to
  std::string_view io_config;
  std::string_view next_element_id;
  std::string_view snapshot;      // which queue element the element queries report
  std::int32_t current_location;  // queries, per motor or of motor X
  std::int32_t io_config_query;
  std::int32_t limit_switches;
  std::int32_t encoder_location;
};

// A firmware name the driver accepts and the board type it stands for.
struct FirmwareName {
  std::string_view name;
  std::int32_t board_type;
};

// One firmware family's fixed facts.
struct DriverProfile {
  std::string_view class_name;              // first part of every error source
  std::span<const FirmwareName> firmwares;  // accepted copyright names, tried in this order
  std::string_view long_commands;           // command letters answered only after a motion wait
  std::string_view motor_letters;           // letters SelectMotor knows ...
  const std::int32_t* motor_bits;           // ... and the mask bit of each
  std::int32_t all_motors_mask;             // what a mask of 0 means
  std::string_view motor_select_cmd;        // letter that follows the mask
  // The source of the full-stop wait's errors. The four-axis driver's has always read
  // "KL4MRouter4D.IdleWaitForFullyStopped" in the logs; it stays so.
  std::string_view fully_stopped_source;
  CommandTable commands;
};

// Results of IdleWait.
inline constexpr std::int32_t kWaitIdle = 0;
inline constexpr std::int32_t kWaitMoving = 1;
inline constexpr std::int32_t kWaitMovingArc = 2;
inline constexpr std::int32_t kWaitPaused = 3;
inline constexpr std::int32_t kWaitStopped = 4;
inline constexpr std::int32_t kWaitTimedOut = -1;
// LastWaitType of a reply starting with an unknown letter, and of an empty reply.
inline constexpr std::int32_t kWaitUnknown = -1;
inline constexpr std::int32_t kWaitNoAnswer = -2;

// Error codes the drivers raise themselves (ErrRaise adds the error base).
inline constexpr std::int32_t kErrIdleSynch = 4;
inline constexpr std::int32_t kErrUnknownMotor = 5;
inline constexpr std::int32_t kErrOverflow = 6;
inline constexpr std::int32_t kErrPreTest = 8;
inline constexpr std::int32_t kErrNotRunning = 9;
inline constexpr std::int32_t kErrTypeMismatch = 13;

// How long the answer to a move command may take (far above any real answer).
inline constexpr std::int32_t kMoveReplyLimitMs = 2000;

// Number text as the board and the operator write it: optional blanks, a sign, digits, an
// optional fraction. False for anything else (an empty text, hexadecimal, exponents).
bool ParseDecimal(std::string_view text, double& value);

class MillrunDriver {
 public:
  virtual ~MillrunDriver();
  MillrunDriver(const MillrunDriver&) = delete;
  MillrunDriver& operator=(const MillrunDriver&) = delete;

  // --- connection
  CorvaneCom* CorvaneRef() const { return corvane_; }
  // Stores the transport (not owned) and forgets the board id: the route must be defined again.
  void SetCorvaneRef(CorvaneCom* hNewLink);
  // Creates a transport of its own when none is held, opens and tests the port, defines the route.
  void CreateCorvaneConnection(const std::string& strComPort, const std::string& strRoute);
  void DefineRoute(const std::string& strRoute);
  void SelectThisBoard();
  std::int32_t BoardType() const { return board_type_; }

  // The host clock of this driver; a member left empty takes the real one.
  void SetClock(DriverClock clock);
  const DriverClock& Clock() const { return clock_; }

  bool AutoWaitOnMotionComplete() const { return auto_wait_; }
  void SetAutoWaitOnMotionComplete(bool fNewAutoComplete) { auto_wait_ = fNewAutoComplete; }
  void SetAddressMode(bool fIsAbsolute) { is_absolute_ = fIsAbsolute; }

  // --- operations both firmwares have (letters and queries from the profile's command table)
  // No board selection: the requested locations just sent selected it.
  void GoToCurrentRequestedLocation();
  void GoToCurrentRequestedLocationWithVectorLength(std::int32_t lVectorLength);
  void SetRequestedXLocation(std::int32_t lX);
  void SetRequestedYLocation(std::int32_t lY);
  void PauseMotors();
  void ResumeMotors();
  void StopMotors();
  void SetRunRate(std::int32_t lRunRate);
  void SetStopOKRate(std::int32_t lStopOKRate);
  void SetRampRate(std::int32_t lRampRate);
  void SetLimitSwitchEnables(std::int32_t fsLimitSwitchesToBlock);
  void BlockLimitSwitches(std::int32_t fsLimitSwitchesToBlock);
  std::int32_t ReportLatchedData();
  std::int32_t ReportLimitSwitches();
  std::int32_t ReportIOConfig();
  std::int32_t ReportCurrentLocation(const std::string& strWhichMotor);
  std::int32_t ReportCurrentX();
  std::int32_t ReportCurrentY();
  // Return the transport's status of the send.
  std::int32_t RelaySet(std::int32_t lRelayBits);
  std::int32_t RelayOpen(std::int32_t lRelayBits);
  std::int32_t RelayClose(std::int32_t lRelayBits);

  // --- extended commands: nothing is sent (a report answers 0) where SendsExtendedCommands is
  // false
  std::int32_t EEPromReadData(std::int32_t idWhichElement);
  void EEPromReset();
  void EEPromSaveCurrentSettings();
  void EEPromWriteData(std::int32_t idWhichElement, std::int32_t lValue);
  void StartMultiVectorSequence(std::int32_t lTotalLength);
  void PauseMotorsWithTTLRestart(std::int32_t lTTLRestartOptions, std::int32_t lidTTLPort);
  void QueuePause(std::int32_t lPauseInMicroseconds);
  void QueuePauseMotorsWithTTLRestart(std::int32_t lTTLRestartOptions, std::int32_t lidTTLPort);
  void QueueRateSet(std::int32_t lQueuedRate);
  void QueueRelaySet(std::int32_t lRelayBits);
  void QueueRelayOpen(std::int32_t lRelayBits);
  void QueueRelayClose(std::int32_t lRelayBits);
  std::int32_t ReportAToDValue(std::int32_t lIdChannel);
  std::int32_t ReportCurrentEncoderLocation(const std::string& strWhichMotor);
  void SetBoardBaudRate(std::int32_t lRate);
  void SetEncoderCoordinate(const std::string& strWhichMotor, std::int32_t lValue);
  void SetIOConfig(std::int32_t lIOConfig);
  void SetNextQueueElementLongID(std::int32_t lidNew);
  void SetReportQueueElementSnapshot(std::int32_t lQueueElement);

  // --- motor selection and queries
  void SelectMotor(const std::string& strWhichMotor);
  std::int32_t ReportNumericSingleValueForMotor(const std::string& strWhichMotor,
                                                std::int32_t lidWhich);
  std::int32_t ReportNumericSingleValue(std::int32_t lidWhich);
  // Whether the board's latest reply carried a value. A query whose reply did not (line noise in
  // place of the answer) returns the value of an earlier reply.
  bool LastAnswerHadValue() const;

  // --- wait responses
  std::int32_t LastQueueCount() const { return last_queue_count_; }
  std::int32_t LastWaitType() const { return last_wait_type_; }
  virtual std::string PackedLastResponse() = 0;
  std::int32_t ParseLastWaitResponse();
  // With fWaitForRoom false a full queue ends the wait at once (result -1) instead of polling on
  // until a place frees or lMaxWait has passed: one poll, for a caller that paces its own polls.
  std::int32_t IdleWait(std::int32_t lMaxWait, bool fWaitForRoom = true);
  void IdleWaitForFullyStopped();

 protected:
  explicit MillrunDriver(const DriverProfile& profile);

  CorvaneCom& Com() const;  // the transport; error when none is held
  std::string Source(std::string_view operation) const;
  [[noreturn]] void Raise(std::int32_t code, std::string_view operation,
                          const std::string& message) const;
  // Arithmetic on board values stays inside the signed 32-bit range or raises an overflow error
  // naming the operation, before anything is sent.
  std::int32_t Checked(std::int64_t value, std::string_view operation) const;
  std::int32_t CheckedRound(double value, std::string_view operation) const;
  // A number the board answered (LastCommaResult), as a 32-bit integer.
  std::int32_t AnswerAsInt32(std::string_view operation) const;
  // The transport's last reply without carriage returns and line feeds.
  std::string LastResponseWithoutLineEnds() const;
  // Reads a packed wait response into LastWaitType and LastQueueCount; returns the count.
  std::int32_t ParseWaitText(const std::string& packed);

  // The command forms.
  std::int32_t SendImmediate(const std::string& strCmd);
  std::int32_t SendMotorValueCommand(const std::string& strWhichMotor, std::int32_t lValue,
                                     const std::string& strCmd);
  std::int32_t SendValueCommand(std::int32_t lValue, const std::string& strCmd);
  std::int32_t SendDirectValue(std::int32_t lValue, const std::string& strCmd);
  void SendValueThenQueued(std::int32_t lValue, const std::string& strCmd);
  void SendQueuedVariant(std::int32_t lValue, const std::string& strCmd);
  void SendQueuedCommand(const std::string& strCmd);
  // Reads the board's answer to a command that moves the machine (a queued command, a two-byte
  // delta). The program sends one only after the board has reported room in its queue, so the
  // answer comes at once; the board's idle time (a minute for board 0) would leave the program
  // frozen, with Abort and the switches dead, behind a line that has died. A board that answers
  // nothing at all within kMoveReplyLimitMs is lost: error 4 naming the operation and what was
  // sent. Returns the status of the read otherwise.
  std::int32_t ReadMoveReply(std::string_view operation, const std::string& what);
  // The letter of a requested location: upper case absolute, lower case relative.
  std::string LocationLetter(char upper) const;

  // Identification through the transport: selects the board, asks for the copyright, checks it
  // against the profile's names and returns the board type of the name found. Raises when none.
  std::int32_t IdentifyFirmware();
  // "!": the board restarts and answers within 400 ms; when it does not, the port is reopened.
  void ResetLine();

  // --- hooks where the firmwares differ
  // Whether the board takes the extended commands (may identify the board first).
  virtual bool SendsExtendedCommands() = 0;
  // Letter of the idle poll.
  virtual std::string PollLetter() const = 0;
  // Whether a poll whose reply did not end normally is sent again at once.
  virtual bool ResendsFailedPoll() const = 0;
  // The reply the idle synch error quotes after a failed poll / after a normally ended reply.
  virtual std::string FailedPollMessage(const std::string& packed) const = 0;
  virtual std::string BadReplyMessage() const = 0;
  // What SendQueuedCommand does before it writes (select the board or rely on the last
  // selection) and after it has read (remember the letter for short replies).
  virtual void BeforeQueuedCommand() {}
  virtual void AfterQueuedCommand(const std::string& strCmd) { (void)strCmd; }
  virtual void AfterPoll() {}

  const DriverProfile& profile_;
  CorvaneCom* corvane_ = nullptr;
  std::unique_ptr<CorvaneCom> owned_corvane_;  // made by CreateCorvaneConnection only
  std::int32_t id_board_ = 0;
  std::int32_t board_type_ = 0;
  bool auto_wait_ = true;
  bool is_absolute_ = true;
  std::string motor_mask_;
  std::int32_t last_wait_type_ = 1;
  std::int32_t last_queue_count_ = 0;
  DriverClock clock_;
};

}  // namespace kova3
