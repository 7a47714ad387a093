/*
 * Tests the parameter store. ApplyParameterLine folds the key of a KEY=value line to upper case
 * without blanks, then stores the value in the matching ParameterSet field, with clamping and
 * rounding that vary by field. SaveParameterFile writes a machine block and a shell block with CR
 * LF line ends and replaces the target file whole. LoadParameterFile reads a file back line by
 * line through the same apply step. Errors go to the host's reports and log, and failed dialog
 * checks go to the fake window system's boxes.
 */
#include "config/parameter_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "config/config_fixture.h"

namespace kova3 {
namespace {

using testing::ConfigFixture;
using testing::ReadBytes;
using testing::WriteBytes;

class ParameterLineTest : public ConfigFixture {};

// One case: a line, a pointer to the double field it should set, and the value that field should
// hold after the line is applied to a fresh set.
struct RealCase {
  const char* line;
  double ParameterSet::*field;
  double expected;
};

// Keys lose their blanks and fold to upper case, so Shell Diameter matches SHELLDIAMETER. Values
// also lose their blanks and are read as their longest leading number, so abc gives 0. A
// WheelDiameter at or below 0 becomes 4, and WheelAngle is clamped to the range 0 to 45.
TEST_F(ParameterLineTest, KeysFoldAndValuesReadAsTheLongestLeadingNumber) {
  const RealCase cases[] = {
      {"Shell Diameter = 6.25", &ParameterSet::ShellDiameter, 6.25},
      {"sd = 7.5", &ParameterSet::ShellDiameter, 7.5},
      {"Sd=7,5", &ParameterSet::ShellDiameter, 7.0},     // the reading stops at the comma
      {"SD=1 2.5", &ParameterSet::ShellDiameter, 12.5},  // blanks inside the value vanish
      {"SD=1.5E1", &ParameterSet::ShellDiameter, 15.0},
      {"SD=2e-1x", &ParameterSet::ShellDiameter, 0.2},
      {"SD=3E", &ParameterSet::ShellDiameter, 3.0},
      {"SD=.5", &ParameterSet::ShellDiameter, 0.5},
      {"SD=-4.", &ParameterSet::ShellDiameter, -4.0},
      {"SD=+9", &ParameterSet::ShellDiameter, 9.0},
      {"SD=&H1F", &ParameterSet::ShellDiameter, 31.0},
      {"SD=&hff", &ParameterSet::ShellDiameter, 255.0},
      {"SD=&O17", &ParameterSet::ShellDiameter, 15.0},
      {"SD=&HFFFFFFFFFF", &ParameterSet::ShellDiameter, 1099511627775.0},
      {"SD=abc", &ParameterSet::ShellDiameter, 0.0},
      {"SD=", &ParameterSet::ShellDiameter, 0.0},
      {"SD=1e-999", &ParameterSet::ShellDiameter, 0.0},
      {"req a over b=1", &ParameterSet::ShellDiameter, 6.0},  // REQAOVERB is no key
      {"REQA_OVER_B=11", &ParameterSet::PoleDiameter, 11.0},
      {"pd=12", &ParameterSet::PoleDiameter, 12.0},
      {"C_OVER_B=3", &ParameterSet::TapeSpacing, 3.0},
      {"BurnishScalePercent=15", &ParameterSet::BurnishRateIncreasePercent, 15.0},
      {"THIRDRATEINTERVAL=90", &ParameterSet::ThirdAxisRateCleanup, 90.0},
      {"a_scale_adjust_per_layer=4", &ParameterSet::AScaleAdjustPerLayer, 4.0},
      {"Start Stop Rate=7", &ParameterSet::StartStopRate, 7.0},
      {"RR=250.5", &ParameterSet::RampRate, 250.5},
      {"TASIP=1e2", &ParameterSet::ThirdAxisScaleIntervalPercent, 100.0},
      {"WHEELDIAMETER=0", &ParameterSet::WheelDiameter, 4.0},
      {"WheelDiameter=-2", &ParameterSet::WheelDiameter, 4.0},
      {"WheelDiameter=3.5", &ParameterSet::WheelDiameter, 3.5},
      {"WA=60", &ParameterSet::WheelAngle, 45.0},
      {"WA=-10", &ParameterSet::WheelAngle, 0.0},
      {"WHEELANGLE=45", &ParameterSet::WheelAngle, 45.0},
      {"wheel angle=12.5", &ParameterSet::WheelAngle, 12.5},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh set, so a value left by the previous case cannot pass as this
    // case's result.
    Params() = ParameterSet{};
    store_.ApplyParameterLine(c.line, false);
    EXPECT_EQ(Params().*c.field, c.expected) << c.line;
    // A zero must be +0.0. signbit is needed to check that because -0.0 compares equal to 0.0.
    if (c.expected == 0) {
      EXPECT_FALSE(std::signbit(Params().*c.field)) << c.line;
    }
  }
}

TEST_F(ParameterLineTest, MinusZeroReadsAsPlainZero) {
  store_.ApplyParameterLine("SD=-0", false);
  EXPECT_EQ(Params().ShellDiameter, 0.0);
  EXPECT_FALSE(std::signbit(Params().ShellDiameter));
}

// The same shape as RealCase, for the 16-bit integer fields.
struct IntegerCase {
  const char* line;
  std::int16_t ParameterSet::*field;
  std::int16_t expected;
};

TEST_F(ParameterLineTest, IntegersFlagsAndRoundedCounts) {
  // Counts such as TLC round down, so -2.1 gives -3. DSU and AutoCloseRunWindow turn negatives
  // into 1 and values above 2 into 2, while CHAININTERVALTECHNIQUE turns both kinds into 1. TARC
  // and PAVP keep their defaults of 3 and 10 when the rounded value leaves int16.
  const IntegerCase cases[] = {
      // the integer window: floor, and 0 outside -32767 < n < 32767
      {"TLC=40000", &ParameterSet::TotalLayerCount, 0},
      {"TLC=32767", &ParameterSet::TotalLayerCount, 0},
      {"TLC=32766.9", &ParameterSet::TotalLayerCount, 32766},
      {"TLC=-32767", &ParameterSet::TotalLayerCount, 0},
      {"TLC=-32766.5", &ParameterSet::TotalLayerCount, -32767},
      {"TLC=2.9", &ParameterSet::TotalLayerCount, 2},
      {"TLC=-2.1", &ParameterSet::TotalLayerCount, -3},
      {"TotalLayerCount=&HFFFFFFFFFF", &ParameterSet::TotalLayerCount, 0},
      {"MSPS=8", &ParameterSet::MicroStepsPerStep, 8},
      {"Micro Steps Per Step=32", &ParameterSet::MicroStepsPerStep, 32},
      {"BLC=3", &ParameterSet::BurnishLayerCount, 3},
      {"BURNISHLAYERCOUNT=4", &ParameterSet::BurnishLayerCount, 4},
      {"MRC=7", &ParameterSet::MainRepeatCount, 7},
      {"MAINREPEATCOUNT=9", &ParameterSet::MainRepeatCount, 9},
      {"LayerPattern=2", &ParameterSet::LayerPattern, 2},
      {"MotorCurrentMA=1500", &ParameterSet::MotorCurrentMA, 1500},
      {"MMD=3581", &ParameterSet::MMD, 3581},
      // flags 0-2
      {"DSU=-1", &ParameterSet::ShowDistanceAsMeters, 1},
      {"DSU=7", &ParameterSet::ShowDistanceAsMeters, 2},
      {"DSU=1", &ParameterSet::ShowDistanceAsMeters, 1},
      {"AutoCloseRunWindow=0", &ParameterSet::AutoCloseRunWindow, 0},
      {"AUTOCLOSERUNWINDOW=-0.5", &ParameterSet::AutoCloseRunWindow, 1},
      {"CHAININTERVALTECHNIQUE=5", &ParameterSet::ChainIntervalTechnique, 1},
      {"CHAININTERVALTECHNIQUE=-1", &ParameterSet::ChainIntervalTechnique, 1},
      {"CHAININTERVALTECHNIQUE=2", &ParameterSet::ChainIntervalTechnique, 2},
      {"CHAININTERVALTECHNIQUE=0", &ParameterSet::ChainIntervalTechnique, 0},
      // halves to the even neighbour
      {"TARC=2.5", &ParameterSet::ThirdAxisRepeatCount, 2},
      {"TARC=3.5", &ParameterSet::ThirdAxisRepeatCount, 4},
      {"TARC=2.51", &ParameterSet::ThirdAxisRepeatCount, 3},
      {"ThirdAxisRepeatCount=-2.5", &ParameterSet::ThirdAxisRepeatCount, -2},
      {"TARC=32767.4", &ParameterSet::ThirdAxisRepeatCount, 32767},
      {"TARC=-32768.5", &ParameterSet::ThirdAxisRepeatCount, -32768},
      {"TARC=40000", &ParameterSet::ThirdAxisRepeatCount, 3},  // outside int16: unchanged
      {"TARC=32767.5", &ParameterSet::ThirdAxisRepeatCount, 3},
      {"PAVP=0.5", &ParameterSet::PoleAdvancePercent, 0},
      {"PAVP=1.5", &ParameterSet::PoleAdvancePercent, 2},
      {"POLEADVANCEPERCENT=-40000", &ParameterSet::PoleAdvancePercent, 10},
  };
  for (const auto& c : cases) {
    Params() = ParameterSet{};
    store_.ApplyParameterLine(c.line, false);
    EXPECT_EQ(Params().*c.field, c.expected) << c.line;
  }
}

TEST_F(ParameterLineTest, TextKeysPortKeysAndTheResourceIdSwitch) {
  // Model and LogFile lose every blank, while LastFileLoaded loses only the blanks at its ends.
  store_.ApplyParameterLine("Model = Big Machine 2", false);
  EXPECT_EQ(Params().Model, "BigMachine2");
  store_.ApplyParameterLine("LastFileLoaded=  /shells/my shell.cfg  ", false);
  EXPECT_EQ(Params().LastFileLoaded, "/shells/my shell.cfg");
  store_.ApplyParameterLine("LOGFILE=/var/log/run .log", false);
  EXPECT_EQ(Params().LogFile, "/var/log/run.log");
  EXPECT_EQ(Params().LogMaxMB, 100);
  // LogMaxMB rounds down and is raised to at least 1.
  for (const auto& [line, mb] : {std::pair{"LOGMAXMB=250", 250}, std::pair{"LogMaxMB=2.9", 2},
                                 std::pair{"LOGMAXMB=0", 1}, std::pair{"LOGMAXMB=-7", 1}}) {
    store_.ApplyParameterLine(line, false);
    EXPECT_EQ(Params().LogMaxMB, mb) << line << ": the run log always has a cap";
  }
  EXPECT_EQ(Params().SwitchPollMs, 50);
  // SwitchPollMs rounds down and is clamped to the range 0 to 1000.
  for (const auto& [line, ms] :
       {std::pair{"SWITCHPOLLMS=0", 0}, std::pair{"SwitchPollMs=120", 120},
        std::pair{"SWITCHPOLLMS=-1", 0}, std::pair{"SWITCHPOLLMS=5000", 1000}}) {
    store_.ApplyParameterLine(line, false);
    EXPECT_EQ(Params().SwitchPollMs, ms) << line;
  }

  // COMPORT is applied only when the second argument is true. Here the port stays empty and its
  // title is the bare separator.
  store_.ApplyParameterLine("COMPORT=COM9", false);  // command line, shell and model files
  EXPECT_EQ(Params().ComPort, "");
  EXPECT_EQ(Params().ComPortTitle, ": ");
  store_.ApplyParameterLine("ComPort=COM 4", true);  // the instance's own parameter file
  EXPECT_EQ(Params().ComPort, "COM4");
  EXPECT_EQ(Params().ComPortTitle, "COM4: ");
  // REQCOMPORT is accepted from any source. It rounds 3.7 down to 3, then sets the port to COM3
  // and updates the title.
  store_.ApplyParameterLine("REQCOMPORT=3.7", false);
  EXPECT_EQ(Params().ReqComPort, 3);
  EXPECT_EQ(Params().ComPort, "COM3");
  EXPECT_EQ(Params().ComPortTitle, "COM3: ");

  // 1.9 rounds down to 1 and turns the ids on, while 2 turns them off.
  store_.ApplyParameterLine("DISPLAYRESOURCEID=1.9", false);
  EXPECT_TRUE(Params().ShowResourceIds);
  store_.ApplyParameterLine("DISPLAYRESOURCEID=2", false);
  EXPECT_FALSE(Params().ShowResourceIds);
}

TEST_F(ParameterLineTest, EachAppliedLineIsLoggedAndMalformedLinesAreNot) {
  // A line with nothing before a leading equals sign, no equals sign at all, or only equals signs
  // is dropped with no log line.
  for (const char* ignored : {"=5", "SD", "", "====", "=", "\x01\x02\xff"}) {
    store_.ApplyParameterLine(ignored, false);
  }
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(Params().ShellDiameter, 6.0);

  // The log shows the folded key and the value with its blanks removed, so "  sd = 7 . 5 " logs
  // SD=7.5. Unknown keys are logged too, and only the first equals sign splits the key from the
  // value.
  store_.ApplyParameterLine("  sd = 7 . 5 ", false);
  store_.ApplyParameterLine("NOSUCHKEY= a b ", false);
  store_.ApplyParameterLine("SD==3", false);  // the value is "=3", which reads 0
  store_.ApplyParameterLine("  =6", false);   // "=" is not first: an empty key, logged, nothing set
  EXPECT_EQ(log_, (std::vector<std::string>{"   Parsing SD=7.5", "   Parsing NOSUCHKEY=ab",
                                            "   Parsing SD==3", "   Parsing =6"}));
  // SD==3 set ShellDiameter last, and its value "=3" has no leading number, so it reads as 0.
  EXPECT_EQ(Params().ShellDiameter, 0.0);
}

TEST_F(ParameterLineTest, KeysAreUpperCasedBeyondAsciiToo) {
  // Keys from an ANSI file or the command line may hold accented letters; upper-casing covers them
  // like the plain letters, so the logged key is the folded one.
  store_.ApplyParameterLine("Café Größe=1", false);
  store_.ApplyParameterLine("\xC3\xBF\xD1\x8F\xCF\x89=2", false);  // ÿ, Cyrillic ya, Greek omega
  store_.ApplyParameterLine(std::string("s\xFF d=3"), false);      // a malformed byte stays
  EXPECT_EQ(log_, (std::vector<std::string>{"   Parsing CAFÉGRÖßE=1",
                                            "   Parsing \xC5\xB8\xD0\xAF\xCE\xA9=2",
                                            "   Parsing S\xFF"
                                            "D=3"}));
  // None of these folded keys is SD, so ShellDiameter keeps its default of 6.
  EXPECT_EQ(Params().ShellDiameter, 6.0);
}

TEST_F(ParameterLineTest, ANumberBeyondARealSkipsTheLineWithALogLine) {
  // A value beyond the double range skips the whole line and logs a Skipped line in place of the
  // Parsing one, so both fields keep their default of 6.
  store_.ApplyParameterLine("SD=1e999", false);
  store_.ApplyParameterLine("TLC=-1E+400", false);
  EXPECT_EQ(Params().ShellDiameter, 6.0);
  EXPECT_EQ(Params().TotalLayerCount, 6);
  EXPECT_EQ(log_, (std::vector<std::string>{"   Skipped SD=1e999: number out of range",
                                            "   Skipped TLC=-1E+400: number out of range"}));
}

TEST_F(ParameterLineTest, TextKeysTakeTheirTextEvenWhenItStartsLikeAHugeNumber) {
  // Only keys that hold a number care about its range; a name is a name.
  store_.ApplyParameterLine("MODEL=1e999x", false);
  store_.ApplyParameterLine("LOGFILE=9e9999.log", false);
  // 400 nines would be out of range as a number, yet this text key takes the whole value.
  store_.ApplyParameterLine("LastFileLoaded=" + std::string(400, '9') + ".cfg", false);
  store_.ApplyParameterLine("NOSUCHKEY=1e999", false);
  EXPECT_EQ(Params().Model, "1e999x");
  EXPECT_EQ(Params().LogFile, "9e9999.log");
  EXPECT_EQ(Params().LastFileLoaded, std::string(400, '9') + ".cfg");
  EXPECT_EQ(log_,
            (std::vector<std::string>{"   Parsing MODEL=1e999x", "   Parsing LOGFILE=9e9999.log",
                                      "   Parsing LASTFILELOADED=" + std::string(400, '9') + ".cfg",
                                      "   Parsing NOSUCHKEY=1e999"}));
}

TEST_F(ParameterLineTest, DefaultsResetTheirBlockOnly) {
  ParameterSet& p = Params();
  // Fields from both blocks, and the fields that stay with the caller, are changed before the
  // defaults are loaded.
  p.ShellDiameter = 9;
  p.WheelAngle = 10;
  p.MicroStepsPerStep = 4;
  p.RampRate = 1;
  p.Model = "M1";
  p.MotorCurrentMA = 700;
  p.LastFileLoaded = "/x.cfg";
  store_.SetComPort("COM5");

  // Machine defaults reset fields such as MSPS and RR but leave the shell block alone.
  store_.LoadMachineDefaults();
  EXPECT_EQ(p.MicroStepsPerStep, 16);
  EXPECT_EQ(p.RampRate, 500.0);
  EXPECT_EQ(p.ShellDiameter, 9.0);
  // What Main sets itself survives the defaults: loading a model keeps port, model and shell.
  EXPECT_EQ(p.Model, "M1");
  EXPECT_EQ(p.MotorCurrentMA, 700);
  EXPECT_EQ(p.LastFileLoaded, "/x.cfg");
  EXPECT_EQ(p.ComPortTitle, "COM5: ");

  // Shell defaults restore the shell values. This includes a WheelAngle of -25, which is outside
  // the 0 to 45 range that a parsed angle is clamped to.
  store_.LoadShellDefaults();
  EXPECT_EQ(p.ShellDiameter, 6.0);
  EXPECT_EQ(p.WheelAngle, -25.0);
}

TEST_F(ParameterLineTest, CommandLineSplitsAtEverySingleBlank) {
  // SetCommandLine joins the arguments with single blanks, so the empty argument becomes a double
  // blank. ParseCommandLine splits at every blank again and applies each piece as a non-instance
  // line. The empty piece is then dropped, and b, which has no equals sign, is ignored without a
  // log line.
  store_.SetCommandLine({"SD=5", "", "REQCOMPORT=3", "COMPORT=COM9", "MODEL=a", "b"});
  EXPECT_EQ(store_.CommandLine(), "SD=5  REQCOMPORT=3 COMPORT=COM9 MODEL=a b");
  store_.ParseCommandLine();
  EXPECT_EQ(Params().ShellDiameter, 5.0);
  EXPECT_EQ(Params().ReqComPort, 3);
  EXPECT_EQ(Params().ComPort, "COM3");  // COMPORT is not taken from the command line
  EXPECT_EQ(Params().Model, "a");       // a value with blanks cannot be given
  EXPECT_EQ(log_, (std::vector<std::string>{"   Parsing SD=5", "   Parsing REQCOMPORT=3",
                                            "   Parsing COMPORT=COM9", "   Parsing MODEL=a"}));
}

class ParameterFileTest : public ConfigFixture {
 protected:
  // The data folder must exist so that saves to the host's parameter file, which lives inside it,
  // can succeed.
  void SetUp() override {
    ConfigFixture::SetUp();
    std::filesystem::create_directory(data_dir_);
  }
  std::string ParameterFile() const { return host_.parameterFile; }
};

// The default machine block as saved. Number keys use their short or mixed spellings, text keys
// have empty values, and CR LF ends every line.
const char kDefaultMachineBlock[] =
    "AutoCloseRunWindow=1\r\nComPort=\r\nCHAININTERVALTECHNIQUE=1\r\nDSU=0\r\nLastFileLoaded=\r\n"
    "Model=\r\nMSPS=16\r\nSSR=5\r\nRR=500\r\nResourceFile=\r\nWheelDiameter=4\r\n"
    "MotorCurrentMA=1000\r\n";
// The default shell block: 22 lines in file order, with no WA line while the angle is at its
// default.
const char kDefaultShellBlock[] =
    "ASAPL=10\r\nBLC=2\r\nBRIP=10\r\nDSF=10.78125\r\nMISP=26.2\r\nMRC=12\r\nMRFL=387\r\n"
    "MRSI=387\r\nMRSL=327\r\nPAVP=10\r\nPD=10.59\r\nSD=6\r\nTARC=3\r\nTARFL=238\r\n"
    "TASIP=6.23529\r\nTARSL=179\r\nTASP=87.65\r\nTLC=6\r\nTRI=100\r\nTRS=10\r\nTS=2.4\r\n"
    "LayerPattern=0\r\n";

TEST_F(ParameterFileTest, SavesBothBlocksInTheirOrderWithCrLf) {
  // An empty name with mask 0 writes both blocks to the host's parameter file.
  store_.SaveParameterFile("", 0);
  EXPECT_EQ(ReadBytes(ParameterFile()), std::string(kDefaultMachineBlock) + kDefaultShellBlock);
  // Number lines are logged, text lines are not.
  EXPECT_TRUE(Logged("AutoCloseRunWindow=1"));
  EXPECT_TRUE(Logged("DSF=10.78125"));
  EXPECT_FALSE(Logged("ComPort="));
  EXPECT_FALSE(Logged("Model="));
}

TEST_F(ParameterFileTest, BlockMaskSelectsTheBlocks) {
  const std::string path = dir_ + "/shell.cfg";
  // Bit 1 selects the machine block and bit 2 the shell block. A mask with neither bit writes
  // both, so 4 writes both and 6 writes only the shell block.
  struct Case {
    std::int16_t mask;
    std::string expected;
  } cases[] = {
      {1, kDefaultMachineBlock},
      {2, kDefaultShellBlock},
      {3, std::string(kDefaultMachineBlock) + kDefaultShellBlock},
      {4, std::string(kDefaultMachineBlock) + kDefaultShellBlock},  // neither bit: both
      {6, kDefaultShellBlock},
  };
  for (const auto& c : cases) {
    Params().LastFileLoaded.clear();  // a named save makes the file the last one loaded
    store_.SaveParameterFile(path, c.mask);
    EXPECT_EQ(ReadBytes(path), c.expected) << c.mask;
  }
}

TEST_F(ParameterFileTest, ShellBlockHas22LinesWithoutAngleAnd23WithIt) {
  const std::string path = dir_ + "/shell.cfg";
  // Counts line feeds, and there is one per CR LF line.
  auto lines = [&] {
    const std::string text = ReadBytes(path);
    return std::count(text.begin(), text.end(), '\n');
  };
  store_.SaveParameterFile(path, 2);
  EXPECT_EQ(lines(), 22);
  for (const char* angle : {"WA=60", "WA=-10"}) {
    store_.ApplyParameterLine(angle, false);
    store_.SaveParameterFile(path, 2);
    EXPECT_EQ(lines(), 23) << angle;
  }
  // The WA line sits between TS and LayerPattern. The earlier WA=-10 was saved as 0 because
  // parsing clamped it.
  EXPECT_NE(ReadBytes(path).find("TS=2.4\r\nWA=0\r\nLayerPattern=0\r\n"), std::string::npos);
  store_.ApplyParameterLine("WA=60", false);
  store_.SaveParameterFile(path, 2);
  EXPECT_NE(ReadBytes(path).find("TS=2.4\r\nWA=45\r\nLayerPattern=0\r\n"), std::string::npos);
}

TEST_F(ParameterFileTest, RoundTripKeepsEveryValueAndTheTexts) {
  ParameterSet& p = Params();
  // These values need more than 15 digits, an exponent or the largest double, and the texts are
  // not ASCII, so the save and load must reproduce each one exactly.
  p.ShellDiameter = 0.1 + 0.2;
  p.PoleDiameter = 1e-7;
  p.TapeSpacing = 123456789012345.0;
  p.DistScaleFactor = 2.0 / 3.0;
  p.RampRate = 1e20;
  p.TotalLayerCount = -5;
  p.WheelAngle = 12.5;
  p.StartStopRate = std::numeric_limits<double>::max();
  p.Model = "Café-1";
  p.LastFileLoaded = "/home/ola/Dokumenty/Łuski/mała.cfg";
  p.ResourceFileName = "/home/ola/Документы/русский.lng";
  p.MotorCurrentMA = 750;
  store_.SetComPort("COM7");
  store_.SaveParameterFile("", 0);
  const std::string text = ReadBytes(ParameterFile());
  // Values typed with up to 15 digits keep their old form; others get the digits they need.
  for (const char* line :
       {"SD=0.30000000000000004\r\n", "PD=1E-07\r\n", "TS=123456789012345\r\n",
        "DSF=0.6666666666666666\r\n", "RR=1E+20\r\n", "SSR=1.7976931348623157E+308\r\n",
        "TLC=-5\r\n", "WA=12.5\r\n", "Model=Café-1\r\n", "ComPort=COM7\r\n",
        "LastFileLoaded=/home/ola/Dokumenty/Łuski/mała.cfg\r\n",
        "ResourceFile=/home/ola/Документы/русский.lng\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }

  // The set is cleared, the defaults are reloaded and the file is read back. p still refers to the
  // store's set, because assignment replaces its contents, not the object itself.
  Params() = ParameterSet{};
  store_.LoadDefaults();
  store_.LoadParameterFile("");
  EXPECT_EQ(p.ShellDiameter, 0.1 + 0.2);
  EXPECT_EQ(p.DistScaleFactor, 2.0 / 3.0);
  EXPECT_EQ(p.StartStopRate, std::numeric_limits<double>::max());
  EXPECT_EQ(p.PoleDiameter, 1e-7);
  EXPECT_EQ(p.TapeSpacing, 123456789012345.0);
  EXPECT_EQ(p.RampRate, 1e20);
  EXPECT_EQ(p.TotalLayerCount, -5);
  EXPECT_EQ(p.WheelAngle, 12.5);
  EXPECT_EQ(p.Model, "Café-1");
  EXPECT_EQ(p.LastFileLoaded, "/home/ola/Dokumenty/Łuski/mała.cfg");
  // The language file it names is loaded again under its own name (here it does not exist).
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].title, "Failed to open /home/ola/Документы/русский.lng as a resource file");
  EXPECT_EQ(p.MotorCurrentMA, 750);
  EXPECT_EQ(p.ComPortTitle, "COM7: ");  // the instance's own file may set the port
}

TEST_F(ParameterFileTest, FilesOfEarlierVersionsInWindows1252StillRead) {
  // Earlier versions and Windows tools wrote names in Windows-1252; a line that is not UTF-8 is
  // read that way. A line that is UTF-8 is taken as it is, also in a file that has both.
  const std::string path = dir_ + "/old.cfg";
  // The Model line holds bytes that are not valid UTF-8, so it is read as Windows-1252, and its
  // blank disappears like any Model blank. The LastFileLoaded line is valid UTF-8 and is kept as
  // it is. The byte before 7.5 counts as a blank.
  WriteBytes(path,
             "Model=C:\\Mod\xE8"
             "les\\Grand \x80.cf\r\n"
             "LastFileLoaded=/shells/Gro\xC3\x9F.cfg\r\n"
             "SD=\xA0"
             "7.5\r\n");  // a no-break space in Windows-1252
  store_.LoadParameterFile(path);
  EXPECT_EQ(Params().Model, "C:\\Modèles\\Grand€.cf");
  EXPECT_EQ(Params().LastFileLoaded, "/shells/Groß.cfg");
  EXPECT_EQ(Params().ShellDiameter, 7.5);
}

TEST_F(ParameterFileTest, HandEditedLinesWithTabsNoBreakSpacesAndAByteOrderMark) {
  // Tabs and no-break spaces count as blanks in keys and values alike, and a UTF-8 byte-order mark
  // before the first key is skipped.
  struct Case {
    const char* name;
    std::string bytes;
    double ParameterSet::*field;
    double expected;
  } cases[] = {
      {"tabs around the equals sign", "SD\t=\t7.5\r\n", &ParameterSet::ShellDiameter, 7.5},
      {"tab before the key", "\tPD=3\r\n", &ParameterSet::PoleDiameter, 3.0},
      {"no-break spaces around the value",
       "TS=\xC2\xA0"
       "2.5\xC2\xA0\r\n",
       &ParameterSet::TapeSpacing, 2.5},
      {"no-break space inside the key",
       "Shell\xC2\xA0"
       "Diameter=8\r\n",
       &ParameterSet::ShellDiameter, 8.0},
      {"no-break space as a thousands gap",
       "RR=1\xC2\xA0"
       "250\r\n",
       &ParameterSet::RampRate, 1250.0},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBFSSR=9\r\n", &ParameterSet::StartStopRate, 9.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The defaults are reloaded before each case, so a value from the previous case cannot satisfy
    // the next one.
    store_.LoadDefaults();
    const std::string path = dir_ + "/edited.cfg";
    WriteBytes(path, c.bytes);
    store_.LoadParameterFile(path);
    EXPECT_EQ(Params().*c.field, c.expected);
  }
  // A file name keeps the tab inside it; only its ends are trimmed.
  WriteBytes(dir_ + "/edited.cfg", "LastFileLoaded=\t/a\tb.cfg\t\r\n");
  store_.LoadParameterFile(dir_ + "/edited.cfg");
  EXPECT_EQ(Params().LastFileLoaded, "/a\tb.cfg");
}

TEST_F(ParameterFileTest, NonFiniteValuesAreRefusedAndLoggedWithTheirLineNumber) {
  const std::string path = dir_ + "/nan.cfg";
  // NaN, infinities in several spellings and an overflow each skip only their own line, with a log
  // line that gives the line's number counting from 1. The blank third line still counts, and the
  // MODEL and TLC lines after them still apply.
  WriteBytes(path,
             "SD=NaN\r\nPD=inf\r\n\r\nTS=-Infinity\r\nTRS=1.#INF\r\nBLC=-1.#IND\r\n"
             "SSR=nan(0x1)\r\nRR=1e999\r\nMODEL=inf.cf\r\nTLC=9\r\n");
  store_.LoadParameterFile(path);
  // A default-constructed set supplies the expected values for the skipped fields.
  const ParameterSet fresh;
  EXPECT_EQ(Params().ShellDiameter, fresh.ShellDiameter);
  EXPECT_EQ(Params().PoleDiameter, fresh.PoleDiameter);
  EXPECT_EQ(Params().TapeSpacing, fresh.TapeSpacing);
  EXPECT_EQ(Params().TargetRateScale, fresh.TargetRateScale);
  EXPECT_EQ(Params().BurnishLayerCount, fresh.BurnishLayerCount);
  EXPECT_EQ(Params().StartStopRate, 5.0);
  EXPECT_EQ(Params().RampRate, 500.0);
  EXPECT_EQ(Params().Model, "inf.cf");  // a name is a name
  EXPECT_EQ(Params().TotalLayerCount, 9);
  for (const char* line : {
           "   Skipped SD=NaN: not a finite number (line 1)",
           "   Skipped PD=inf: not a finite number (line 2)",
           "   Skipped TS=-Infinity: not a finite number (line 4)",
           "   Skipped TRS=1.#INF: not a finite number (line 5)",
           "   Skipped BLC=-1.#IND: not a finite number (line 6)",
           "   Skipped SSR=nan(0x1): not a finite number (line 7)",
           "   Skipped RR=1e999: number out of range (line 8)",
       }) {
    EXPECT_TRUE(Logged(line)) << line;
  }
  // The command line has no line numbers.
  store_.ApplyParameterLine("SD=inf", false);
  EXPECT_TRUE(Logged("   Skipped SD=inf: not a finite number"));
}

TEST_F(ParameterFileTest, LineBreaksInTextFieldsCannotAddLinesToTheFile) {
  // A file name may hold a line break on this system; written as it is, its second half would be
  // read back as a line of its own and set a parameter.
  ParameterSet& p = Params();
  p.LastFileLoaded = "/shells/a\nSD=99\r\nTLC=1.cfg";
  p.Model = "M\rRR=1";
  p.ResourceFileName = "/lang/x\n.lng";
  // Mask 1 writes only the machine block, where these three text fields live. Each CR or LF inside
  // them is written as a question mark.
  store_.SaveParameterFile("", 1);
  EXPECT_EQ(ReadBytes(ParameterFile()),
            "AutoCloseRunWindow=1\r\nComPort=\r\nCHAININTERVALTECHNIQUE=1\r\nDSU=0\r\n"
            "LastFileLoaded=/shells/a?SD=99??TLC=1.cfg\r\nModel=M?RR=1\r\nMSPS=16\r\nSSR=5\r\n"
            "RR=500\r\nResourceFile=/lang/x?.lng\r\nWheelDiameter=4\r\nMotorCurrentMA=1000\r\n");
  // Reading the file back sets none of the embedded keys, so SD, TLC and RR keep their defaults.
  store_.LoadDefaults();
  store_.LoadParameterFile("");
  EXPECT_EQ(p.ShellDiameter, 6.0);
  EXPECT_EQ(p.TotalLayerCount, 6);
  EXPECT_EQ(p.RampRate, 500.0);
  EXPECT_EQ(p.LastFileLoaded, "/shells/a?SD=99??TLC=1.cfg");
}

// -25 is outside the clamp that parsing a WA line applies, and a default save writes no WA line,
// so this checks that the file sets no angle at all.
TEST_F(ParameterFileTest, DefaultAngleSurvivesSaveAndLoad) {
  store_.SaveParameterFile("", 0);
  store_.LoadDefaults();
  store_.LoadParameterFile("");
  EXPECT_EQ(Params().WheelAngle, -25.0);
}

TEST_F(ParameterFileTest, NamedFileBecomesTheLastFileAndClearsTheEditedMark) {
  const std::string shell = dir_ + "/a.cfg";
  // Lines end in CR LF, a bare LF, a bare CR or nothing, and all four are split. The ComPort line
  // is ignored because a named file is not the instance's own.
  WriteBytes(shell, "  SD = 5 \r\nComPort=COM9\r\nTLC=4\nTRS=3\rMSPS=8");
  store_.shellModified = true;
  store_.LoadParameterFile(shell);
  EXPECT_FALSE(store_.shellModified);
  EXPECT_EQ(Params().LastFileLoaded, shell);
  EXPECT_EQ(Params().ShellDiameter, 5.0);
  EXPECT_EQ(Params().TotalLayerCount, 4);
  EXPECT_EQ(Params().TargetRateScale, 3.0);
  EXPECT_EQ(Params().MicroStepsPerStep, 8);
  EXPECT_EQ(Params().ComPort, "");  // a shell file does not choose the port
  EXPECT_TRUE(windows_.boxes.empty());
  EXPECT_TRUE(reports_.empty());

  store_.shellModified = true;
  const std::string saved = dir_ + "/b.cfg";
  // The name is cut at the NUL, so the file written and recorded is b.cfg, and the trailing junk
  // is ignored.
  store_.SaveParameterFile(saved + std::string(1, '\0') + "junk", 2);
  EXPECT_FALSE(store_.shellModified);
  EXPECT_EQ(Params().LastFileLoaded, saved);
  EXPECT_NE(ReadBytes(saved).find("SD=5\r\n"), std::string::npos);
}

TEST_F(ParameterFileTest, MissingInstanceFileIsSilentMissingNamedFileIsReported) {
  // An empty name means the host's own file, which is absent here, and a missing instance file
  // makes no report.
  store_.LoadParameterFile("");
  EXPECT_TRUE(reports_.empty());

  const std::string missing = dir_ + "/none.cfg";
  // A failed named load must clear this previous value.
  Params().LastFileLoaded = "/previous.cfg";
  store_.LoadParameterFile(missing);
  EXPECT_EQ(reports_.size(), 1u);
  ExpectReport(0, "Trying to open parameters file " + missing, 53, "No such file or directory");
  EXPECT_EQ(Params().LastFileLoaded, "");
}

TEST_F(ParameterFileTest, FileThatCannotBeCreatedIsReportedAndNothingIsWritten) {
  // A save that cannot create its file keeps both LastFileLoaded and the edited mark, which a
  // successful named save would have changed.
  const std::string target = dir_ + "/no/such/folder/x.cfg";
  Params().LastFileLoaded = "/kept.cfg";
  store_.shellModified = true;
  store_.SaveParameterFile(target, 2);
  EXPECT_EQ(reports_.size(), 1u);
  ExpectReport(0, "Trying to create parameters file " + target, 76, "No such file or directory");
  EXPECT_EQ(Params().LastFileLoaded, "/kept.cfg");
  EXPECT_TRUE(store_.shellModified);

  // A folder in the way of the file is not replaced.
  const std::string folder = dir_ + "/folder.cfg";
  // A directory at the target path is reported with the system's directory error and left in
  // place.
  std::filesystem::create_directory(folder);
  store_.SaveParameterFile(folder, 0);
  EXPECT_EQ(reports_.size(), 2u);
  ExpectReport(1, "Trying to create parameters file " + folder, 75, "Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(ParameterFileTest, WriteProtectedShellFileIsReportedAndKept) {
  const std::string shell = dir_ + "/protected.cfg";
  WriteBytes(shell, "SD=7\r\n");
  // The file is readable by its owner only, so the save is refused with a report, and the old
  // contents and LastFileLoaded are kept.
  std::filesystem::permissions(shell, std::filesystem::perms::owner_read);
  Params().LastFileLoaded = "/kept.cfg";
  store_.SaveParameterFile(shell, 2);
  EXPECT_EQ(reports_.size(), 1u);
  ExpectReport(0, "Trying to create parameters file " + shell, 70, "Permission denied");
  EXPECT_EQ(ReadBytes(shell), "SD=7\r\n");
  EXPECT_EQ(Params().LastFileLoaded, "/kept.cfg");
}

TEST_F(ParameterFileTest, SaveReplacesTheOldFileWholeAndLeavesNoTemporaryFiles) {
  // The 100000-byte old file must be replaced whole, with no old bytes left past the new end, and
  // the data folder must end up holding just the one file.
  WriteBytes(ParameterFile(), std::string(100000, 'x'));
  store_.SaveParameterFile("", 0);
  EXPECT_EQ(ReadBytes(ParameterFile()), std::string(kDefaultMachineBlock) + kDefaultShellBlock);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir_)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(ParameterFileTest, GarbageNeverStopsTheRestOfTheFile) {
  std::string garbage = "SD=5\r\n";
  // Each bad line is skipped or zeroed without stopping the read. The key with a NUL inside is not
  // SD, and 10 MB of nines is out of range. 300 sevens and &HFFFFFFFFFF fall outside the integer
  // window and give 0, and -0 gives +0. The final BLC line, which has no line end, still applies.
  garbage += std::string("\x00\x01\xff\xfe=\x80\r\n", 8);
  garbage += "TLC=" + std::string(10 * 1024 * 1024, '9') + "\r\n";  // 10 MB: out of range
  garbage += "MRC=" + std::string(300, '7') + "\r\n";  // a real, beyond the integer window
  garbage += std::string("SD\x00=9\r\n", 7);           // the key holds a NUL
  garbage += "=====\r\n=\r\n\r\n\r\n";
  garbage += "TRS=1e999\r\nPD=-0\r\nMSPS=&HFFFFFFFFFF\r\n";
  garbage += std::string(5000, '\xff') + "\r\n";
  garbage += "BLC=3";
  const std::string path = dir_ + "/garbage.cfg";
  WriteBytes(path, garbage);
  store_.LoadParameterFile(path);
  EXPECT_EQ(Params().ShellDiameter, 5.0);
  EXPECT_EQ(Params().TotalLayerCount, 6);
  EXPECT_EQ(Params().MainRepeatCount, 0);
  EXPECT_EQ(Params().TargetRateScale, 10.0);
  EXPECT_EQ(Params().PoleDiameter, 0.0);
  EXPECT_EQ(Params().MicroStepsPerStep, 0);
  EXPECT_EQ(Params().BurnishLayerCount, 3);
  EXPECT_TRUE(Logged("   Skipped TRS=1e999: number out of range (line 10)"));
  EXPECT_TRUE(windows_.boxes.empty());
  EXPECT_TRUE(reports_.empty());
}

TEST_F(ParameterFileTest, DevicesAndPipesAreRefusedNotReadForever) {
  const std::string fifo = dir_ + "/pipe.cfg";
  // A FIFO with no writer blocks an open for reading, and /dev/zero never ends. Both must be
  // refused with one report and a cleared LastFileLoaded.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    reports_.clear();
    store_.LoadParameterFile(path);
    EXPECT_EQ(reports_.size(), 1u) << path;
    ExpectReport(0, "Trying to open parameters file " + path, 75, "Invalid argument");
    EXPECT_EQ(Params().LastFileLoaded, "");
  }
}

// The locale is restored before the checks run. TS=2,5 reads as 2 because files accept only a
// point as the decimal separator, whatever the locale.
TEST_F(ParameterFileTest, NumbersIgnoreACommaDecimalLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old != nullptr ? old : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine (localedef -i de_DE -f UTF-8)";
  }
  store_.ApplyParameterLine("SD=7.5", false);
  store_.ApplyParameterLine("TS=2,5", false);
  store_.SaveParameterFile("", 2);
  const std::string text = ReadBytes(ParameterFile());
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(Params().ShellDiameter, 7.5);
  EXPECT_EQ(Params().TapeSpacing, 2.0);
  EXPECT_NE(text.find("SD=7.5\r\n"), std::string::npos);
  EXPECT_NE(text.find("PD=10.59\r\n"), std::string::npos);
}

class ValueCheckTest : public ConfigFixture {};

TEST_F(ValueCheckTest, PositiveAndNotNegativeChecks) {
  // Each text goes through both checks, one for greater than 0 and one for at least 0. A failing
  // check shows one OK box titled with the port and program name. Its text is the label plus the
  // rule when the text is a number, or "not a number" when it does not parse whole.
  struct Case {
    const char* text;
    bool positiveFails;
    bool notNegativeFails;
    bool number;  // a text that is no number in the operator's format is named as such
  } cases[] = {
      {"1", false, false, true},    {" 2.5 ", false, false, true}, {"0", true, false, true},
      {"-1", true, true, true},     {"abc", true, true, false},    {"", true, true, false},
      {"1e999", true, true, false}, {"3x", true, true, false},     {"&H10", false, false, true},
      {"1e-3", false, false, true}, {"-0", true, false, true},     {"7,5", true, true, false},
  };
  Params().ComPort = "COM4";
  for (const auto& c : cases) {
    windows_.boxes.clear();
    EXPECT_EQ(store_.CheckPositive(c.text, "Speed:"), c.positiveFails) << c.text;
    EXPECT_EQ(store_.CheckNotNegative(c.text, "Pole Advance %"), c.notNegativeFails) << c.text;
    std::vector<std::string> expected;
    if (c.positiveFails)
      expected.push_back(c.number ? "Speed: must be > 0" : "Speed: not a number");
    if (c.notNegativeFails) {
      expected.push_back(c.number ? "Pole Advance % must be >= 0" : "Pole Advance % not a number");
    }
    for (const auto& box : windows_.boxes) EXPECT_EQ(box.title, "COM4: KOVA3") << c.text;
    std::vector<std::string> shown;
    for (const auto& box : windows_.boxes) {
      shown.push_back(box.text);
      EXPECT_EQ(box.buttons, MessageBoxButtons::kOk);
    }
    EXPECT_EQ(shown, expected) << c.text;
  }
}

TEST_F(ValueCheckTest, LabelledChecksLookTheLabelUpAndShowIdsWhenAsked) {
  // Labelled checks take their label from resource 407 or 414. With ShowResourceIds on, both the
  // label and the message show their ids, and a check that passes shows no box.
  EXPECT_TRUE(store_.CheckPositiveLabelled("0", 407));
  EXPECT_TRUE(store_.CheckNotNegativeLabelled("-1", 414));
  Params().ShowResourceIds = true;
  EXPECT_TRUE(store_.CheckPositiveLabelled("0", 407));
  EXPECT_FALSE(store_.CheckPositiveLabelled("3", 407));
  ASSERT_EQ(windows_.boxes.size(), 3u);
  EXPECT_EQ(windows_.boxes[0].text, "Shell diameter (inches): must be > 0");
  EXPECT_EQ(windows_.boxes[1].text, "Alternate Layers: must be >= 0");
  EXPECT_EQ(windows_.boxes[2].text, "(407:Shell diameter (inches):) (800:must be > 0)");
}

TEST_F(ValueCheckTest, RegionalDecimalPointIsTheDialogsOnly) {
  // The regional decimal point governs only dialog checks and ParseRegionalNumber. With a comma
  // set, 7,5 passes and 7.5 fails.
  store_.SetRegionalDecimalPoint(',');
  EXPECT_FALSE(store_.CheckPositive("7,5", "Speed:"));
  EXPECT_TRUE(store_.CheckPositive("7.5", "Speed:"));
  double v = 0;
  EXPECT_TRUE(store_.ParseRegionalNumber(" 7,25 ", v));
  EXPECT_EQ(v, 7.25);
  store_.ApplyParameterLine("SD=7,5", false);  // files keep "."
  EXPECT_EQ(Params().ShellDiameter, 7.0);
}

TEST_F(ValueCheckTest, TrackedSettersMarkOnlyRealChanges) {
  ParameterSet& p = Params();
  // Tracked setters set shellModified only when the value changes. SetIntegerTracked returns false
  // and changes nothing for a value outside int16, and returns true for any value inside it, even
  // one that is unchanged.
  store_.SetRealTracked(p.ShellDiameter, 6.0);
  EXPECT_TRUE(store_.SetIntegerTracked(p.TotalLayerCount, 6));
  EXPECT_FALSE(store_.shellModified);
  EXPECT_FALSE(store_.SetIntegerTracked(p.TotalLayerCount, 40000));
  EXPECT_FALSE(store_.SetIntegerTracked(p.TotalLayerCount, -32769));
  EXPECT_EQ(p.TotalLayerCount, 6);
  EXPECT_FALSE(store_.shellModified);
  EXPECT_TRUE(store_.SetIntegerTracked(p.TotalLayerCount, -32768));
  EXPECT_EQ(p.TotalLayerCount, -32768);
  EXPECT_TRUE(store_.shellModified);
  store_.shellModified = false;
  store_.SetRealTracked(p.ShellDiameter, 6.5);
  EXPECT_EQ(p.ShellDiameter, 6.5);
  EXPECT_TRUE(store_.shellModified);
}

}  // namespace
}  // namespace kova3
