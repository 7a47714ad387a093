// The wrap plan: the shell and machine parameters turned, layer by layer, into the ordered lines
// (pairs of axis distances in micro steps with a rate) that wrap one shell. The plan is not stored;
// each line goes to LineMove (motion.h) as it is generated, while the run proceeds.
#pragma once

#include <cstdint>

namespace kova3 {

// The two-axis board only knows full, half, quarter, eighth and sixteenth steps: on it (BoardKind
// other than 1) MICROSTEPSPERSTEP in the parameter set itself becomes 16, 8, 4, 2 or 1 (the largest
// of those not above it; 1 below 2). Nothing changes for the four-axis board.
void RoundMicroSteps();

// --- run constants, computed by PrepareRunConstants from the parameter set
extern double WheelFactor;                // 4 / WHEELDIAMETER
extern std::int32_t lStartStopRate;       // micro steps per second
extern std::int32_t lRampRate;            // micro steps per second squared
extern double RateScale;                  // multiplies every line rate (raised by a burnish pass)
extern double zA;                         // wrap distance of layer 1, micro steps
extern double InchesPerStep;              // tape inches per micro step
extern double PerLayerFraction;           // growth of the wrap distance per layer (run window)
extern double MainIntervalFraction;       //
extern double ThirdAxisFraction;          //
extern double ThirdAxisIntervalFraction;  //
extern double SlopeFactor;                // 1 / cos(wheel angle)
extern double PoleAdvanceFraction;        //

// --- run variables of the plan
extern std::int16_t CurrentLayer;          // layer being queued
extern std::int16_t CurrentWrap;           // wrap being queued within its group
extern double zAScaled;                    // wrap distance of the current layer
extern double zLayerPoleAdvance;           // pole-advance multiplier of the current layer
extern double zThisPoleAdvanceMultiplier;  // for the first line of the next wrap group

// Computes the run constants from the current parameter set and sets AlternateWrapCount to 0.
void PrepareRunConstants();
// Every layer of a full run (false) or of a burnish pass (true).
void RunLayers(bool burnish);
// The interval before layer n: the main interval, or the third-axis group when n is a multiple
// of 3.
void LayerInterval(std::int16_t layerNumber);
void MainInterval();
void ThirdAxisLayer();
void MainLayer();
void RunWraps(double a, double rateFirst, double rateSecond, std::int16_t count, bool alternate);

}  // namespace kova3
