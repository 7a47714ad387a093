// Motion generation: each line of the wrap plan becomes one controller move (split into segments
// when it is too long for one command), sent through the machine facade, and is recorded in the
// distance ring so that the run status window shows what the machine has reached rather than what
// is being queued.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "run/run_progress.h"
#include "run/wrap_plan.h"

namespace kova3 {

// A move's longer component above this is sent as segments of at most kSegmentSteps: the board
// takes at most that many micro steps per axis in one delta command.
inline constexpr std::int32_t kLongestSingleMove = 2047;
inline constexpr std::int32_t kSegmentSteps = 2046;

extern std::int32_t zLastRate;  // fastest-motor rate of the last move sent
extern double TapeTotal;        // real distance of every move sent in the run, micro steps

// The distance ring: entries 0 to RingLast (= 2 x QueueCapacity); the entry after the newest
// always repeats the newest. Each entry also keeps the move's place in the whole plan, for the
// progress the run status window shows.
struct DistanceEntry {
  double distance = 0;
  std::int16_t layer = 0;
  std::int16_t wrap = 0;
  std::int32_t layersDone = 0;  // layers of the run finished before this move's layer
  PlanPlace place;
  // The layer and wrap the run window shows for this move. The logged layer and wrap above are
  // the plan's counters as they stand, which after a layer's last wrap (an interval line) and
  // after the last line (the stop sequence) are one past the end; the window shows the wrap line
  // the move belongs to instead, so that its figures never pass the plan.
  std::int16_t shownLayer = 0;
  std::int16_t shownWrap = 0;
};
// The connected machine's queue figures (machine/machine.h); 0 while none is connected.
std::int16_t QueueCapacity();
std::int16_t QueueInUse();

extern std::vector<DistanceEntry> DistanceRing;
extern std::int16_t RingLast;
extern std::int16_t idNextDistance;
extern std::int16_t LastShownNext;   // idNextDistance at the last extraction; -1 after preparation
extern std::int16_t LastShownQueue;  // QueueInUse() at the last extraction

// The place in the plan of the line being queued (run_progress.h); the stop sequence's moves keep
// the place of the last line, whose motion they end.
extern PlanPlace QueuedPlace;

// Re-creates the ring for the current QueueCapacity (all zero, entry 0 distance 0 layer 0).
void ResetDistanceRing();

// What a line becomes on the board: the axis distances rounded to whole micro steps (halves to
// even), the rate of the faster axis that gives the line its rate, and the tape it lays (taken
// from the X distance alone). A line of no length (both distances exactly 0) is not sent.
struct LineFigures {
  bool empty = false;
  double roundX = 0;
  double roundY = 0;
  double fastExact = 0;
  double fastRounded = 0;
  double real = 0;
};
LineFigures FiguresOf(const PlanLine& line, double slopeFactor);
// True when the rounded distances and the (negated) rate fit the board's 32-bit commands.
bool DistancesFit(const LineFigures& f);
bool RateFits(const LineFigures& f);

// The segments a move is sent as: each(sx, sy) for every segment in order, until it returns
// false. A move whose longer component is at most kLongestSingleMove is one segment; a longer one
// is cut into equal parts of at most kSegmentSteps (differing by at most one micro step per axis,
// the last taking what is left).
template <typename Each>
void SplitMove(std::int32_t lX, std::int32_t lY, Each&& each) {
  const std::int64_t absX = lX < 0 ? -static_cast<std::int64_t>(lX) : lX;
  const std::int64_t absY = lY < 0 ? -static_cast<std::int64_t>(lY) : lY;
  const std::int64_t longest = absX < absY ? absY : absX;
  if (longest <= kLongestSingleMove) {
    each(lX, lY);
    return;
  }
  std::int64_t n = longest / kSegmentSteps + 1;
  std::int64_t leftX = lX;
  std::int64_t leftY = lY;
  while (n > 0) {
    const auto sx = static_cast<std::int32_t>(n == 1 ? leftX : leftX / n);
    const auto sy = static_cast<std::int32_t>(n == 1 ? leftY : leftY / n);
    if (!each(sx, sy)) return;
    leftX -= sx;
    leftY -= sy;
    --n;
  }
}

// One line of the plan to the board: nothing while the run is aborting; a line of no length is
// logged and skipped; a line beyond the board's range raises (see plan_check.h).
void SendLine(const PlanLine& line);

// The run's sink: each line goes to the board as it is generated, with its layer and wrap
// recorded for the display; the plan's notes go to the run log. A line that lays no wrap (an
// interval or clean-up line) is recorded with wrap 0: the wrap the plan's loop left behind is one
// past the last of its group.
class MotionSink : public PlanSink {
 public:
  void Line(const PlanLine& line) override;
  void LayerStart(std::int16_t layer, double zAScaled) override;
  void Note(const std::string& text) override;
};
// One move, in segments when longer than kLongestSingleMove; fastRate in micro steps per second.
void SendMove(std::int32_t lX, std::int32_t lY, std::int32_t fastRate, double realDistance);

// Logs and raises (error 40, "Kova3.LineMove") a line that would send what, beyond the board's
// range, naming where the line comes from (LineOutOfRangeText, run/plan_check.h).
void RaiseLineOutOfRange(const PlanLine& line, const std::string& what);
void InsertDistance(double distance, std::int16_t layer, std::int16_t wrap);
// The same, with the layer and wrap the window is to show for the move (DistanceEntry).
void InsertDistance(double distance, std::int16_t layer, std::int16_t wrap, std::int16_t shownLayer,
                    std::int16_t shownWrap);
std::int16_t ReachedEntryIndex();
double ExtractDistance();
std::int16_t ExtractLayer();
std::int16_t ExtractWrap();
// The place in the plan of the move the machine has reached (not logged).
PlanPlace ExtractPlace();
// The layer and wrap the window shows for the move reached (DistanceEntry::shownLayer/shownWrap),
// read beside ExtractLayer and ExtractWrap without logging.
std::pair<std::int16_t, std::int16_t> ExtractShownLayerAndWrap();

// The tape reached in feet, or meters when DSU is set, with one decimal ("83.3").
// The tape figure as the run status window shows it: one decimal, thousands grouped, with the
// operator's regional decimal point and group separator ("1,234.5", "1.234,5").
std::string TapeFigureText(double value);
void ShowTapeTotal();
// The ring entry the run status window last showed as reached (its tape and layers done): what
// the run's record gives for a run that ended before its plan did. It outlives the reset of the
// ring at the end of the run.
const DistanceEntry& LastShownReached();
void ShowLayerAndWrap();
void UpdateRunDisplay();

}  // namespace kova3
