// A four-axis driver on the scripted line, identified as board type 1, 2 or 3.
#pragma once

#include <utility>

#include "machine/board_line.h"
#include "machine/four_axis/kl4m_millrun.h"

namespace kova3::testing {

// What the board says while the driver identifies it as `type`: the copyright, and for types 2
// and 3 the maximum rate query (which selects motor X).
inline Script FourAxisIdentification(int type) {
  switch (type) {
    case 1:
      return {{"-12?", CopyrightReply("KL4MMillrun 2.12")}};
    case 2:
      return {
          {"-12?", CopyrightReply("KL4MFifoMillstep 2.14")}, {"2M", "*"}, {"-20?", "X,-20,30000*"}};
    default:
      return {{"-12?", CopyrightReply("KL4MMillrun 5.01")}, {"2M", "*"}, {"-15?", "X,-15,60000*"}};
  }
}

class FourAxisBench {
 public:
  // type 0 leaves the board unidentified. The driver runs on clock (the real one when empty).
  explicit FourAxisBench(int type, DriverClock clock = {}) {
    driver.SetClock(std::move(clock));
    driver.SetCorvaneRef(&line.Com());
    if (type != 0) {
      line.Play(FourAxisIdentification(type));
      driver.ReportFirmwareVersion();
      EXPECT_TRUE(line.Done());
      EXPECT_EQ(driver.BoardType(), type);
    }
    line.Mark();
  }

  BoardLine line;
  KL4MMillrun driver;
};

}  // namespace kova3::testing
