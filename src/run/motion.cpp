/*
 * Turns each plan line into a board move and keeps the run window in step with what the machine
 * has actually done. SendLine rounds the line's figures, refuses any that do not fit the board's
 * 32-bit commands, and passes the move to SendMove. SendMove sends the move as one delta command
 * or as segments, and after each command the board accepts it adds the tape laid to tapeTotal.
 * Each such total goes into the distance ring at next, so the entry the machine has reached lies
 * QueueInUse() entries behind next. The Extract and Show functions read that entry.
 */
#include "run/motion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/error.h"
#include "config/number_text.h"
#include "config/parameter_set.h"
#include "machine/machine.h"
#include "run/plan_check.h"
#include "run/queue_pacer.h"
#include "run/run_control.h"
#include "run/run_progress.h"
#include "run/run_record.h"
#include "run/run_state.h"
#include "run/run_status.h"
#include "run/run_windows.h"
#include "run/wrap_plan.h"

namespace kova3 {

namespace {

// Layers of the run finished before the layer now being queued.
std::int32_t LayersDoneBefore(RunSession& s) {
  // LayerStart counts a layer before any of its lines are queued, so begun includes the layer now
  // being queued; before the first layer this is 0.
  const std::int32_t begun = s.records.layersBegun;
  return begun > 0 ? begun - 1 : 0;
}

// One more motion command the board accepted, for the run's record.
void CountAcceptedMove(RunSession& s) {
  // A move is counted only while a record is in progress; with none, nothing is counted.
  if (RunRecord* r = s.records.InProgress()) ++r->moves;
}

// NaN and infinities fail here, and the bounds are compared as doubles, so a rounded value of
// exactly 2147483647 still fits.
bool FitsInt32(double v) {
  return std::isfinite(v) && v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// nearbyint rounds in the current rounding mode, which is halves to even by default.
std::string Whole(double v) {
  return FormatGeneralNumber(std::nearbyint(v));
}

// The ring is sized by PrepareController; a display before the first preparation still finds a
// (one-entry) ring.
void EnsureRing(RunSession& s) {
  // A ring that is not sized for the last value it holds is rebuilt, for example a default ring
  // with last 0 and no entries (size 0, not 1).
  if (s.ring.entries.size() != static_cast<std::size_t>(s.ring.last) + 1) ResetDistanceRing(s);
}

}  // namespace

void ResetDistanceRing(RunSession& s) {
  DistanceRing& ring = s.ring;
  // The ring holds 2 × capacity + 1 entries, for example 21 for a queue of 10, so that it can
  // cover every queued move plus the repeated newest entry; lastShownNext -1 means nothing has
  // been shown yet.
  ring.last = static_cast<std::int16_t>(2 * s.QueueCapacity());
  if (ring.last < 0) ring.last = 0;
  ring.entries.assign(static_cast<std::size_t>(ring.last) + 1, DistanceEntry{});
  ring.next = 0;
  ring.lastShownNext = -1;
  ring.entries[0].distance = 0;
  ring.entries[0].layer = 0;
  ring.entries[0].place = {};
  ring.entries[0].shownLayer = 0;
  ring.entries[0].shownWrap = 0;
  ring.shownLayer = 0;
  ring.shownWrap = 0;
}

LineFigures FiguresOf(const PlanLine& line, double slopeFactor) {
  LineFigures f;
  const double x = line.x;
  const double y = line.y;
  const double len = std::sqrt(x * x + y * y);
  // m is the longer axis. Giving that axis m·rate/len makes the whole line travel at rate; for
  // x=3, y=4, rate=100 this is len 5, m 4, fastExact 80.
  const double m = std::fabs(y) >= std::fabs(x) ? std::fabs(y) : std::fabs(x);
  // Both distances being 0 also makes len 0, so the check must come before the division below.
  if (m == 0) {
    f.empty = true;
    return f;
  }
  f.roundX = std::nearbyint(x);
  f.roundY = std::nearbyint(y);
  // The tape laid is the X distance alone, scaled by slopeFactor; Y adds nothing.
  f.real = std::fabs(x) * slopeFactor;
  f.fastExact = m * line.rate / len;
  f.fastRounded = std::nearbyint(f.fastExact);
  return f;
}

bool DistancesFit(const LineFigures& f) {
  return FitsInt32(f.roundX) && FitsInt32(f.roundY);
}

bool RateFits(const LineFigures& f) {
  // The rate is sent negated, so its negation must fit too.
  return FitsInt32(f.fastRounded) && f.fastRounded != std::numeric_limits<std::int32_t>::min();
}

void RaiseLineOutOfRange(RunSession& s, const PlanLine& line, const std::string& what) {
  // The text is logged before the throw, so the run log keeps it even if the caller drops the
  // error.
  const std::string text = LineOutOfRangeText(s.Params(), line, what);
  s.log.Line(text);
  throw KovaError(ErrorNumberForCode(40), "Kova3.LineMove", text);
}

void SendLine(RunSession& s, const PlanLine& line) {
  // The checks run in the order X, Y, rate. The first that fails raises before SendMove, so no
  // part of an out-of-range line reaches the board.
  if (s.runState == kRunStateAborting) return;
  const LineFigures f = FiguresOf(line, s.constants.SlopeFactor);
  if (f.empty) {
    s.log.Line("     Seek distance of 0 requested: ignoring....");
    return;
  }
  if (!FitsInt32(f.roundX))
    RaiseLineOutOfRange(s, line, "an X distance of " + FormatGeneralNumber(line.x));
  if (!FitsInt32(f.roundY))
    RaiseLineOutOfRange(s, line, "a Y distance of " + FormatGeneralNumber(line.y));
  if (!RateFits(f))
    RaiseLineOutOfRange(s, line, "a motor rate of " + FormatGeneralNumber(f.fastExact));
  const auto lX = static_cast<std::int32_t>(f.roundX);
  const auto lY = static_cast<std::int32_t>(f.roundY);
  const auto fast = static_cast<std::int32_t>(f.fastRounded);
  s.log.Line("     Line Delta X=" + std::to_string(lX) + ", Delta Y=" + std::to_string(lY) +
             ", Requested Rate=" + Whole(line.rate) +
             ", Fastest Motor rate=" + std::to_string(fast) + ", Real distance=" + Whole(f.real));
  SendMove(s, lX, lY, fast, f.real);
}

void MotionSink::Line(const PlanLine& line) {
  // The layer and wrap are set before SendLine because SendMove reads currentLayer, currentWrap
  // and ring.shown* when it records the distance. queuedPlace.wrap counts one wrap per first line,
  // so each wrap's second line shares its number.
  const bool wrapLine = line.kind == LineKind::kMainFirst || line.kind == LineKind::kMainSecond ||
                        line.kind == LineKind::kThirdAxisFirst ||
                        line.kind == LineKind::kThirdAxisSecond;
  if (line.kind == LineKind::kMainFirst || line.kind == LineKind::kThirdAxisFirst) {
    ++s_.queuedPlace.wrap;
  }
  s_.currentLayer = line.layer;
  s_.currentWrap = line.wrap;
  s_.ring.shownLayer = line.layer;
  s_.ring.shownWrap = wrapLine ? line.wrap : std::int16_t{0};
  SendLine(s_, line);
}

void MotionSink::LayerStart(std::int16_t, double) {
  // The wrap count restarts for each layer, and layersBegun rises before the layer's first line so
  // that LayersDoneBefore gives begun − 1.
  ++s_.records.layersBegun;
  ++s_.queuedPlace.layer;
  s_.queuedPlace.wrap = 0;
}

void MotionSink::Note(const std::string& text) {
  s_.log.Line(text);
}

namespace {

// Tells the wait loop's pacer how long the move just queued keeps the board busy: its longest axis
// at the rate of the fastest motor.
void NoteMoveQueued(RunSession& s, std::int64_t longest, std::int32_t fastRate) {
  const double rate = std::fabs(static_cast<double>(fastRate));
  // A rate of 0 gives 0 seconds rather than dividing by zero; a longest axis of 2000 at 1000 steps
  // per second gives 2 seconds.
  const double seconds = rate > 0 ? static_cast<double>(longest) / rate : 0.0;
  s.progress.Executed(
      s.pacer.MoveQueued(seconds, s.QueueInUse(), s.QueueCapacity(), s.Clock().now_ms()));
}

}  // namespace

void SendMove(RunSession& s, std::int32_t lX, std::int32_t lY, std::int32_t fastRate,
              double realDistance) {
  // A negative result from the idle wait ends the move with nothing sent and nothing recorded.
  if (PollWaitForMotorIdle(s, false) < 0) return;
  s.zLastRate = fastRate;
  // The magnitudes are taken in 64 bits so that a distance of INT32_MIN does not overflow.
  const std::int64_t absX = std::llabs(static_cast<std::int64_t>(lX));
  const std::int64_t absY = std::llabs(static_cast<std::int64_t>(lY));
  const std::int64_t longest = absX < absY ? absY : absX;
  // The rate is sent once per move, before its segments.
  s.MachineInUse().SetRunRate(-fastRate);
  // Axis 1 is X and axis 2 is Y. tapeTotal grows before InsertDistance, so the entry holds the
  // total once this move is done.
  if (longest <= kLongestSingleMove) {
    s.log.Line("     PATCH: works as a single move of lX=" + std::to_string(lX) +
               ", lY=" + std::to_string(lY));
    s.MachineInUse().SetRequestedBinaryDeltaLocation(lX, 1);
    s.log.Line("     ...Set of lX worked, trying lY)");
    s.MachineInUse().SetRequestedBinaryDeltaLocation(lY, 2);
    s.log.Line("     ...Set of lY worked, doing the motion)");
    s.MachineInUse().GoToCurrentRequestedLocation();
    CountAcceptedMove(s);
    NoteMoveQueued(s, longest, fastRate);
    s.tapeTotal = realDistance + s.tapeTotal;
    InsertDistance(s, s.tapeTotal, s.currentLayer, s.currentWrap, s.ring.shownLayer,
                   s.ring.shownWrap);
    UpdateRunDisplay(s);
    return;
  }
  // Too long for one delta command: equal segments, the last one taking what is left.
  const std::int64_t n = longest / kSegmentSteps + 1;
  const double segReal = realDistance / static_cast<double>(n);
  s.log.Line("     PATCH: Breaking the " + std::to_string(longest) + " length move up into " +
             std::to_string(n) + " segments, for total move of lX=" + std::to_string(lX) +
             ", lY=" + std::to_string(lY));
  SplitMove(lX, lY, [&](std::int32_t sx, std::int32_t sy) {
    // Returning false stops SplitMove. The segments already sent stay counted and recorded, and
    // the rest of the move is dropped.
    if (PollWaitForMotorIdle(s, false) < 0) return false;
    s.log.Line("     PATCH: Sending lX=" + std::to_string(sx));
    s.MachineInUse().SetRequestedBinaryDeltaLocation(sx, 1);
    s.log.Line("     PATCH: Sending lY=" + std::to_string(sy));
    s.MachineInUse().SetRequestedBinaryDeltaLocation(sy, 2);
    s.log.Line("     PATCH: Starting the motion...");
    s.MachineInUse().GoToCurrentRequestedLocation();
    CountAcceptedMove(s);
    NoteMoveQueued(s, std::max(std::llabs(std::int64_t{sx}), std::llabs(std::int64_t{sy})),
                   fastRate);
    s.log.Line("     ...Next segment: lX=" + std::to_string(sx) + ", lY=" + std::to_string(sy));
    s.tapeTotal = s.tapeTotal + segReal;
    InsertDistance(s, s.tapeTotal, s.currentLayer, s.currentWrap, s.ring.shownLayer,
                   s.ring.shownWrap);
    UpdateRunDisplay(s);
    return true;
  });
}

void InsertDistance(RunSession& s, double distance, std::int16_t layer, std::int16_t wrap) {
  InsertDistance(s, distance, layer, wrap, layer, wrap);
}

void InsertDistance(RunSession& s, double distance, std::int16_t layer, std::int16_t wrap,
                    std::int16_t shownLayer, std::int16_t shownWrap) {
  // The ring is checked first so that next and the index after it are valid. With last 20 and next
  // 20, the entry goes to 20, next wraps to 0, and entry 0 gets the copy.
  EnsureRing(s);
  DistanceRing& ring = s.ring;
  s.log.Line("Inserting distance " + FormatGeneralNumber(distance) + " on layer " +
             std::to_string(layer) + " wrap " + std::to_string(wrap) + " as entry " +
             std::to_string(ring.next));
  const DistanceEntry entry{distance,      layer,      wrap,     LayersDoneBefore(s),
                            s.queuedPlace, shownLayer, shownWrap};
  ring.entries[static_cast<std::size_t>(ring.next)] = entry;
  ring.next = static_cast<std::int16_t>(ring.next + 1);
  if (ring.next > ring.last) ring.next = 0;
  // The entry after the newest repeats the newest: with an empty queue that is what is shown.
  ring.entries[static_cast<std::size_t>(ring.next)] = entry;
}

namespace {
// The entry the machine has reached, with next the ring's next entry and inUse moves queued.
std::size_t RingIndexReached(const DistanceRing& ring, int next, int inUse) {
  const int last = ring.last;
  // For example, with last 20, next 3 and 5 moves in use, i is −2, which becomes 19.
  int i = next - inUse;
  if (i < 0) i = i + last + 1;
  // A queue count the ring cannot explain (a board reporting more free places than after its
  // reset makes QueueInUse negative) must still index inside the ring.
  if (i < 0 || i > last) i = ((i % (last + 1)) + last + 1) % (last + 1);
  return static_cast<std::size_t>(i);
}
}  // namespace

std::int16_t ReachedEntryIndex(RunSession& s) {
  // The next and queue count used here are saved so that ShowTapeTotal can find the same entry
  // again as lastShownReached.
  s.ring.lastShownNext = s.ring.next;
  s.ring.lastShownQueue = s.QueueInUse();
  return static_cast<std::int16_t>(RingIndexReached(s.ring, s.ring.next, s.QueueInUse()));
}

namespace {
std::string ExtractionTail(const RunSession& s, int i) {
  return " from entry " + std::to_string(i) + "; idNextDistance = " + std::to_string(s.ring.next) +
         ", cQueInUse = " + std::to_string(s.QueueInUse());
}
}  // namespace

double ExtractDistance(RunSession& s) {
  EnsureRing(s);
  const std::int16_t i = ReachedEntryIndex(s);
  const double v = s.ring.entries[static_cast<std::size_t>(i)].distance;
  s.log.Line("Extracting distance " + FormatGeneralNumber(v) + ExtractionTail(s, i));
  return v;
}

std::int16_t ExtractLayer(RunSession& s) {
  EnsureRing(s);
  const std::int16_t i = ReachedEntryIndex(s);
  const std::int16_t v = s.ring.entries[static_cast<std::size_t>(i)].layer;
  s.log.Line("Extracting layer " + std::to_string(v) + ExtractionTail(s, i));
  return v;
}

std::int16_t ExtractWrap(RunSession& s) {
  EnsureRing(s);
  const std::int16_t i = ReachedEntryIndex(s);
  const std::int16_t v = s.ring.entries[static_cast<std::size_t>(i)].wrap;
  s.log.Line("Extracting wrap " + std::to_string(v) + ExtractionTail(s, i));
  return v;
}

PlanPlace ExtractPlace(RunSession& s) {
  EnsureRing(s);
  // Read beside the figures: it neither logs nor counts as the display's extraction.
  return s.ring.entries[RingIndexReached(s.ring, s.ring.next, s.QueueInUse())].place;
}

std::pair<std::int16_t, std::int16_t> ExtractShownLayerAndWrap(RunSession& s) {
  EnsureRing(s);
  const DistanceEntry& e = s.ring.entries[RingIndexReached(s.ring, s.ring.next, s.QueueInUse())];
  return {e.shownLayer, e.shownWrap};
}

std::string TapeFigureText(const ParameterStore& store, double value) {
  if (!std::isfinite(value)) return "-";
  // One decimal, halves away from zero, thousands grouped, in the operator's regional format
  // (as the per-layer increase box shows its number): "1,234.5", "0.5", "-2.0"; "1.234,5".
  const double tenths = std::round(value * 10);
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(tenths));
  std::string whole(digits);
  while (whole.size() < 2) whole.insert(0, "0");
  const std::string fraction = whole.substr(whole.size() - 1);
  whole.erase(whole.size() - 1);
  std::string grouped;
  for (std::size_t k = 0; k < whole.size(); ++k) {
    // A separator goes before each digit that has a multiple of three digits after it; "1234567"
    // becomes "1,234,567".
    if (k > 0 && (whole.size() - k) % 3 == 0) grouped += store.RegionalGroupSeparator();
    grouped += whole[k];
  }
  return (tenths < 0 ? "-" : "") + grouped + store.RegionalDecimalPoint() + fraction;
}

void ShowTapeTotal(RunSession& s) {
  const double reached = ExtractDistance(s);
  // ExtractDistance has just noted where the ring and the queue stood.
  s.ring.lastShownReached =
      s.ring.entries[RingIndexReached(s.ring, s.ring.lastShownNext, s.ring.lastShownQueue)];
  // Steps times InchesPerStep gives inches, which are divided by 39.37 for meters or by 12 for
  // feet. For example, 1000 steps at 0.01 inch is 10 inches, which shows as 0.8 feet.
  double v = reached * s.constants.InchesPerStep;
  v = s.Params().ShowDistanceAsMeters != 0 ? v / 39.37 : v / 12;
  s.ui.RunStatus().SetText(RunStatusControl::kLblStepTotal, TapeFigureText(s.Store(), v));
}

void ShowLayerAndWrap(RunSession& s) {
  // The extractions log the plan's counters; the window shows the figures of the wrap line the
  // move belongs to.
  ExtractLayer(s);
  ExtractWrap(s);
  const auto [layer, wrap] = ExtractShownLayerAndWrap(s);
  // The labels show the layer and wrap the line was recorded to display, which is wrap 0 for a
  // line that lays no wrap, not the plan's counters just logged.
  s.ui.RunStatus().SetText(RunStatusControl::kLblLayerTotal, std::to_string(layer));
  s.ui.RunStatus().SetText(RunStatusControl::kLblWrapValue, std::to_string(wrap));
  ShowPlanProgress(s);
}

void UpdateRunDisplay(RunSession& s) {
  // Each part extracts again, so lastShownNext and lastShownQueue end up as the values ExtractWrap
  // saw; ShowTapeTotal has already used its own.
  ShowTapeTotal(s);
  ShowLayerAndWrap(s);
}

}  // namespace kova3
