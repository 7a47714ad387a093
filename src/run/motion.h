// Motion generation: each line of the wrap plan becomes one controller move (split into segments
// when it is too long for one command), sent through the machine facade, and is recorded in the
// distance ring so that the run status window shows what the machine has reached rather than what
// is being queued.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova3 {

// A move's longer component above this is sent as segments of at most kSegmentSteps: the board
// takes at most that many micro steps per axis in one delta command.
inline constexpr std::int32_t kLongestSingleMove = 2047;
inline constexpr std::int32_t kSegmentSteps = 2046;

extern std::int32_t zLastRate;  // fastest-motor rate of the last move sent
extern double TapeTotal;        // real distance of every move sent in the run, micro steps

// The distance ring: entries 0 to RingLast (= 2 x QueueCapacity); the entry after the newest
// always repeats the newest.
struct DistanceEntry {
  double distance = 0;
  std::int16_t layer = 0;
  std::int16_t wrap = 0;
};
extern std::vector<DistanceEntry> DistanceRing;
extern std::int16_t RingLast;
extern std::int16_t idNextDistance;
extern std::int16_t LastShownNext;   // idNextDistance at the last extraction; -1 after preparation
extern std::int16_t LastShownQueue;  // cQueInUse at the last extraction

// Re-creates the ring for the current QueueCapacity (all zero, entry 0 distance 0 layer 0).
void ResetDistanceRing();

// One line of the plan: x, y in micro steps (unrounded), rate a parameter rate before RateScale.
void LineMove(double x, double y, double rate);
// One move, in segments when longer than kLongestSingleMove; fastRate in micro steps per second.
void SendMove(std::int32_t lX, std::int32_t lY, std::int32_t fastRate, double realDistance);

void InsertDistance(double distance, std::int16_t layer, std::int16_t wrap);
std::int16_t ReachedEntryIndex();
double ExtractDistance();
std::int16_t ExtractLayer();
std::int16_t ExtractWrap();

// The tape reached in feet, or meters when DSU is set, with one decimal ("83.3").
// The tape figure as the run status window shows it: one decimal, thousands grouped ("1,234.5").
std::string TapeFigureText(double value);
void ShowTapeTotal();
void ShowLayerAndWrap();
void UpdateRunDisplay();

}  // namespace kova3
