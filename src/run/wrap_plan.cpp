#include "run/wrap_plan.h"

#include "config/parameter_set.h"
#include "controller/controller_driver.h"

namespace kova3 {

void RoundMicroSteps() {
  if (BoardKind == 1) return;
  std::int16_t& msps = Params().MicroStepsPerStep;
  for (const std::int16_t supported : {16, 8, 4, 2}) {
    if (msps >= supported) {
      msps = supported;
      return;
    }
  }
  msps = 1;
}

}  // namespace kova3
