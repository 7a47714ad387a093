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
#include "run/run_session.h"
#include "run/wrap_plan.h"

namespace kova3 {

// A move's longer component above this is sent as segments of at most kSegmentSteps: the board
// takes at most that many micro steps per axis in one delta command.
inline constexpr std::int32_t kLongestSingleMove = 2047;
inline constexpr std::int32_t kSegmentSteps = 2046;

// Re-creates the session's distance ring (run_session.h) for the current QueueCapacity() (all zero,
// entry 0 distance 0 layer 0).
void ResetDistanceRing(RunSession& s);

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
void SendLine(RunSession& s, const PlanLine& line);

// The run's sink: each line goes to the board as it is generated, with its layer and wrap
// recorded for the display; the plan's notes go to the run log. A line that lays no wrap (an
// interval or clean-up line) is recorded with wrap 0: the wrap the plan's loop left behind is one
// past the last of its group.
class MotionSink : public PlanSink {
 public:
  explicit MotionSink(RunSession& session) : s_(session) {}
  void Line(const PlanLine& line) override;
  void LayerStart(std::int16_t layer, double zAScaled) override;
  void Note(const std::string& text) override;

 private:
  RunSession& s_;
};
// One move, in segments when longer than kLongestSingleMove; fastRate in micro steps per second.
void SendMove(RunSession& s, std::int32_t lX, std::int32_t lY, std::int32_t fastRate,
              double realDistance);

// Logs and raises (error 40, "Kova3.LineMove") a line that would send what, beyond the board's
// range, naming where the line comes from (LineOutOfRangeText, run/plan_check.h).
void RaiseLineOutOfRange(RunSession& s, const PlanLine& line, const std::string& what);
void InsertDistance(RunSession& s, double distance, std::int16_t layer, std::int16_t wrap);
// The same, with the layer and wrap the window is to show for the move (DistanceEntry).
void InsertDistance(RunSession& s, double distance, std::int16_t layer, std::int16_t wrap,
                    std::int16_t shownLayer, std::int16_t shownWrap);
std::int16_t ReachedEntryIndex(RunSession& s);
double ExtractDistance(RunSession& s);
std::int16_t ExtractLayer(RunSession& s);
std::int16_t ExtractWrap(RunSession& s);
// The place in the plan of the move the machine has reached (not logged).
PlanPlace ExtractPlace(RunSession& s);
// The layer and wrap the window shows for the move reached (DistanceEntry::shownLayer/shownWrap),
// read beside ExtractLayer and ExtractWrap without logging.
std::pair<std::int16_t, std::int16_t> ExtractShownLayerAndWrap(RunSession& s);

// The tape reached in feet, or meters when DSU is set, with one decimal ("83.3").
// The tape figure as the run status window shows it: one decimal, thousands grouped, with the
// operator's regional decimal point and group separator of store ("1,234.5", "1.234,5").
std::string TapeFigureText(const ParameterStore& store, double value);
void ShowTapeTotal(RunSession& s);
void ShowLayerAndWrap(RunSession& s);
void UpdateRunDisplay(RunSession& s);

}  // namespace kova3
