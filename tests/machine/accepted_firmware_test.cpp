// The table of accepted firmwares: the names the identification tries, in their order, and the
// board kind a board's copyright gets.
#include "machine/accepted_firmware.h"

#include <gtest/gtest.h>

#include "transport/corvane_com.h"

namespace kova3::testing {
namespace {

TEST(AcceptedFirmware, NamesInTheOrderTheIdentificationTriesThem) {
  // The longer name first: a board named "KL4MMillrunHalvex" also begins with "KL4MMillrun".
  EXPECT_EQ(AcceptedFirmwareNames(), "KL4MMillrunHalvex KL4MMillrun TZ2K20MillrunHalvex");
  EXPECT_FALSE(FirmwareVersionMatters(1));
  EXPECT_TRUE(FirmwareVersionMatters(2));
  EXPECT_FALSE(FirmwareVersionMatters(3));
  EXPECT_FALSE(FirmwareVersionMatters(0));
  EXPECT_FALSE(FirmwareVersionMatters(4));
}

TEST(AcceptedFirmware, BoardKindOfTheCopyrightTheTransportHolds) {
  struct Case {
    const char* copyright;
    int kind;
  };
  const Case cases[] = {
      {"KL4MMillrunHalvex 5.20 Copyright 2009", kFourAxisBoard},
      {"KL4MMillrunHalvex 2.01", kFourAxisBoard},  // any version of the named firmware
      {"KL4MMillrun 2.12", kFourAxisBoard},
      {"KL4MMillrun 2.10", kFourAxisBoard},
      {"KL4MMillrun 2.14", kFourAxisBoard},
      {"kl4mmillrun 2.13", kFourAxisBoard},  // names match whatever their case
      {"KL4MMillrun 2.15", 0},
      {"KL4MMillrun 5.04", 0},
      {"KL4MMillrun Copyright", 0},  // no version: "BETA"
      {"TZ2K20MillrunHalvex 1.07", kTwoAxisBoard},
      {"TZ2K20Millrun 1.05", 0},  // the plain two-axis firmware is driven only when named so
      {"dsPicMillrun2D 1.02", 0},
      {"KL4MFifoMillstep 2.12", 0},
      {"", 0},
  };
  CorvaneCom com;
  for (const Case& c : cases) {
    com.SetCopyright(c.copyright);
    EXPECT_EQ(AcceptedBoardKind(com), c.kind) << c.copyright;
  }
}

}  // namespace
}  // namespace kova3::testing
