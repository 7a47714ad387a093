/*
 * Tests the per-program text dictionaries: the built-in English table, how lookups choose between
 * selected entries, default entries and English, and loading language files in several encodings.
 * A loaded file fills the selected entries and records its name in ResourceFileName. A refused or
 * missing file clears those entries or reports through the host's log, reports and the fake window
 * system's boxes. The DictionaryTest helpers write language files into the fixture's temporary
 * folder and return their paths. RecordingCaption stands in for a control whose caption is set
 * from a resource.
 */
#include "config/dictionaries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text_encoding.h"
#include "config/config_fixture.h"

namespace kova3 {
namespace {

using testing::ConfigFixture;
using testing::ProgramExit;
using testing::WriteBytes;

// Adds two writers that put a language file into the fixture's folder and return its path. Callers
// always pass UTF-8, and each writer converts it to the encoding it is testing.
class DictionaryTest : public ConfigFixture {
 protected:
  // A language file in UTF-16LE with a byte-order mark, CR LF line ends.
  std::string WriteUtf16(const std::string& name, const std::string& utf8) {
    const std::string path = dir_ + "/" + name;
    WriteBytes(path, "\xFF\xFE" + Utf16ToLeBytes(Utf8ToUtf16(utf8)));
    return path;
  }
  std::string WriteAnsi(const std::string& name, const std::string& utf8) {
    const std::string path = dir_ + "/" + name;
    // Utf8ToAnsi converts the text to the single-byte code page, and no byte-order mark is
    // written.
    WriteBytes(path, Utf8ToAnsi(utf8));
    return path;
  }
};

TEST_F(DictionaryTest, EnglishTableHoldsTheProgramsTexts) {
  // Pairs of resource id and expected English text, sampled across the ranges the program's
  // windows use.
  const std::pair<int, const char*> texts[] = {
      {100, "KOVA3"},
      {101, "&Save This Shell"},
      {111, "Current shell:"},
      {204, "&Exit"},
      {305, "&Show Resource IDs"},
      {400, "KOVA3 Shell Options"},
      {414, "Alternate Layers:"},
      {500, "E&xit"},
      {504, "FAILED TO FIND BOARD"},
      {505, "KOVA3"},
      {608,
       "The system has detected that the switches as shown on this dialog are currently closed "
       "(actuated).  Please open them so that the code can proceed."},
      {700, "KOVA3 Running..."},
      {713, "<shell data not saved>"},
      {801, "Available KOVA3 Models (*.cf)"},
      {802, "KOVA3 Files (*.cfg, *.fin)"},
      {805, "You have not yet selected a KOVA3 Model."},
      {808, "Missing KOVA3 Model"},
      {812, "...Hex error code ="},
      {815,
       "Could not locate your common documents directory! Please reinstall KOVA3 while logged in "
       "as an administrator."},
      {817, "Could not create your KOVA3 data directory"},
      {819, "Requested Language file is not properly formatted"},
      {820, "Wrap:"},
      {821, "must be >= 0"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(texts_.ResourceText(id), text) << id;
  // The captions and messages of the windows, 100-827; the texts of 900 on belong to what the
  // program says beyond them (lost contact, run states, ports tried, form checks).
  std::size_t windowTexts = 0;
  // The keys of English() are decimal strings, so stoi turns each one back into its id, and the
  // comparison adds 1 for every id below 900.
  for (const auto& entry : texts_.English()) windowTexts += std::stoi(entry.first) < 900;
  // The expected count is 98. Adding or removing any English text below 900 changes it.
  EXPECT_EQ(windowTexts, 12u + 5u + 6u + 15u + 9u + 9u + 14u + 28u);
  EXPECT_FALSE(texts_.ResourceText(507).empty());
  EXPECT_FALSE(texts_.ResourceText(508).empty());

  host_.programName = "WRAPPER";  // composed when the table is built
  // The table has not been rebuilt yet, so the old name is still in the text.
  EXPECT_EQ(texts_.ResourceText(808), "Missing KOVA3 Model");
  texts_.BuildEnglishDictionary();
  EXPECT_EQ(texts_.ResourceText(808), "Missing WRAPPER Model");
}

TEST_F(DictionaryTest, LookupOrderAndMissingIds) {
  // Defaults and Selected start empty, so only these entries come from them. 103 falls through
  // both to English. 999 and -5 have no entry anywhere, so each gives its id between question
  // marks.
  SetDictionaryEntry(texts_.Defaults(), "101", "Default save");
  SetDictionaryEntry(texts_.Defaults(), "102", "Default edit");
  SetDictionaryEntry(texts_.Selected(), "101", "Selected save");
  EXPECT_EQ(texts_.ResourceText(101), "Selected save");
  EXPECT_EQ(texts_.ResourceText(102), "Default edit");
  EXPECT_EQ(texts_.ResourceText(103), "E&xit Program");
  EXPECT_EQ(texts_.ResourceText(999), "?999?");
  EXPECT_EQ(texts_.ResourceText(-5), "?-5?");
  // Setting an existing key replaces its text rather than adding a second entry, so Selected still
  // holds one entry.
  SetDictionaryEntry(texts_.Selected(), "101", "Replaced");
  EXPECT_EQ(texts_.ResourceText(101), "Replaced");
  EXPECT_EQ(texts_.Selected().size(), 1u);
}

TEST_F(DictionaryTest, ComposedTextShowsIdsOnRequestAndLogsEveryCharacter) {
  // With ShowResourceIds off, the text sits between the leader and trailer exactly as given.
  EXPECT_EQ(texts_.ComposeResourceText(500, "<", ">"), "<E&xit>");
  Params().ShowResourceIds = true;
  // Clearing the log here isolates the lines that composing writes.
  log_.clear();
  // With ShowResourceIds on, the id and a colon go in front of the text, all inside parentheses. A
  // leader stays outside them, as in COM3: (100:KOVA3).
  EXPECT_EQ(texts_.ComposeResourceText(500, "", ""), "(500:E&xit)");
  EXPECT_EQ(texts_.ComposeResourceText(100, "COM3: ", ""), "COM3: (100:KOVA3)");
  EXPECT_EQ(texts_.ComposeResourceText(999, "", ""), "(999:?999?)");
  Params().ShowResourceIds = false;
  log_.clear();
  // Composing logs one line holding the id and the whole text, then one line per character with
  // its code point in decimal. For example a is 97, é is 233 and € is 8364, so characters are
  // counted as code points, not as UTF-8 bytes.
  SetDictionaryEntry(texts_.Selected(), "504", "é€");
  EXPECT_EQ(texts_.ComposeResourceText(504, "a", ""), "aé€");
  EXPECT_EQ(log_, (std::vector<std::string>{"Loaded Resource 504:aé€", "...(a)==>97",
                                            "...(é)==>233", "...(€)==>8364"}));
}

TEST_F(DictionaryTest, Utf16FileLoadsWithCommasAndReplacements) {
  // The header may carry blanks around it, and each later line is an id, a comma and a text. Lines
  // with a non-numeric id, no comma, an empty id or nothing at all are logged and skipped. The ids
  // 2.5 and 3.5 become 2 and 4, which fits rounding halves to the even neighbour. 40000 is out of
  // range.
  const std::string path = WriteUtf16("es.lng",
                                      "  KOVA3RESOURCES  \r\n"
                                      "101,Guardar esta carcasa\r\n"
                                      "102 , Save, now \r\n"
                                      "x,Text\r\n"
                                      "103\r\n"
                                      ",104\r\n"
                                      "\r\n"
                                      "2.5,two\r\n"
                                      "3.5,four\r\n"
                                      "40000,far\r\n"
                                      "102,Editar\r\n");
  // 0 means the file loaded.
  EXPECT_EQ(texts_.LoadSelectedLanguage(path), 0);
  EXPECT_EQ(texts_.ResourceText(101), "Guardar esta carcasa");
  EXPECT_EQ(texts_.ResourceText(102), "Editar");  // a later line replaces an earlier one
  EXPECT_EQ(texts_.ResourceText(103), "E&xit Program");
  EXPECT_EQ(texts_.ResourceText(2), "two");
  EXPECT_EQ(texts_.ResourceText(4), "four");
  // Four ids remain selected: 101, 102, 2 and 4.
  EXPECT_EQ(texts_.Selected().size(), 4u);
  EXPECT_EQ(Params().ResourceFileName, path);
  EXPECT_TRUE(windows_.boxes.empty());
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(LogFrom("Attempting to open external resource file " + path, 20),
            (std::vector<std::string>{
                "Attempting to open external resource file " + path,
                "Line 2: Resource 101=",
                "Guardar esta carcasa",
                "Line 3: Resource 102=",
                "Save, now",
                "Line 4: Not a resource line. Text=x,Text",
                "Line 5: Not a resource line. Text=103",
                "Line 6: Not a resource line. Text=,104",
                "Line 7: Not a resource line. Text=",
                "Line 8: Resource 2=",
                "two",
                "Line 9: Resource 4=",
                "four",
                "Line 10: Resource ID out of range. Text=40000,far",
                "Line 11: Resource 102=",
                "Editar",
                "11 text lines processed",
            }));
}

// The file has no byte-order mark. It still loads, and both of its lines count.
TEST_F(DictionaryTest, AnsiFileLoadsOnTheSecondAttempt) {
  const std::string path =
      WriteAnsi("fr.lng", "KOVA3RESOURCES\r\n101,Enregistrer la coquille é\r\n");
  EXPECT_EQ(texts_.LoadSelectedLanguage(path), 0);
  EXPECT_EQ(texts_.ResourceText(101), "Enregistrer la coquille é");
  EXPECT_TRUE(Logged("2 text lines processed"));
  EXPECT_TRUE(windows_.boxes.empty());
  EXPECT_TRUE(reports_.empty());
}

TEST_F(DictionaryTest, LanguageFilesLoadInEveryEncodingAnEditorSaves) {
  const std::string text =
      "KOVA3RESOURCES\r\n101,Enregistrer la coquille é\r\n102,Łuska – 20 €\r\n";
  // swapped exchanges the bytes of each pair, turning little-endian UTF-16 into big-endian. An odd
  // last byte stays where it is.
  auto swapped = [](std::string bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
  };
  const std::string le = Utf16ToLeBytes(Utf8ToUtf16(text));
  struct Case {
    const char* name;
    std::string bytes;
    const char* text102;
  } cases[] = {
      {"UTF-8", text, "Łuska – 20 €"},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + text, "Łuska – 20 €"},
      {"UTF-16LE with byte-order mark", "\xFF\xFE" + le, "Łuska – 20 €"},
      {"UTF-16LE without", le, "Łuska – 20 €"},
      {"UTF-16BE with byte-order mark", "\xFE\xFF" + swapped(le), "Łuska – 20 €"},
      {"UTF-16BE without", swapped(le), "Łuska – 20 €"},
      {"Windows-1252", Utf8ToAnsi(text), "?uska – 20 €"},  // the code page has no Ł
  };
  // Every case writes and loads the same path, so the checks show that each encoding decodes to
  // the same UTF-8 texts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/lang.lng";
    WriteBytes(path, c.bytes);
    EXPECT_EQ(texts_.LoadSelectedLanguage(path), 0);
    EXPECT_EQ(texts_.ResourceText(101), "Enregistrer la coquille é");
    EXPECT_EQ(texts_.ResourceText(102), c.text102);
    EXPECT_EQ(Params().ResourceFileName, path);
  }
  EXPECT_TRUE(windows_.boxes.empty());
  EXPECT_TRUE(reports_.empty());
}

TEST_F(DictionaryTest, FileWithoutHeaderIsRefusedInBothEncodings) {
  // An old selected entry and an old file name are planted first, so the test can see that the
  // refusal clears both.
  SetDictionaryEntry(texts_.Selected(), "101", "old");
  Params().ResourceFileName = "/old.lng";
  // The header is in lower case and does not match KOVA3RESOURCES, so the file is refused with -1.
  const std::string path = WriteAnsi("bad.lng", "kova3resources\r\n101,Nope\r\n");
  EXPECT_EQ(texts_.LoadSelectedLanguage(path), -1);
  EXPECT_TRUE(texts_.Selected().empty());
  EXPECT_EQ(Params().ResourceFileName, "");
  EXPECT_TRUE(
      Logged("FAILED TO PARSE " + path + "-- contents are not valid for use as a resource file"));
  // One box shows text 819, then a line break, then the path.
  ASSERT_EQ(windows_.boxes.size(), 1u);
  EXPECT_EQ(windows_.boxes[0].text, "Requested Language file is not properly formatted\r\n" + path);
}

TEST_F(DictionaryTest, MissingAndEmptyFiles) {
  const std::string missing = dir_ + "/missing.lng";
  // The blanks around the name are trimmed before the file is opened. A missing file returns 1 and
  // gives one report numbered 53 with the system's text.
  EXPECT_EQ(texts_.LoadSelectedLanguage("  " + missing + "  "), 1);
  ExpectReport(0, "Failed to open " + missing + " as a resource file", 53,
               "No such file or directory");

  const std::string empty = WriteAnsi("empty.lng", "");
  // An empty file also returns 1 and is logged as empty.
  EXPECT_EQ(texts_.LoadSelectedLanguage(empty), 1);
  EXPECT_TRUE(Logged("Resource file " + empty + " is empty"));
  const std::string bomOnly = dir_ + "/bom.lng";
  WriteBytes(bomOnly, "\xFF\xFE");
  // A file holding only a byte-order mark also returns 1, yet it adds no report, so the count
  // stays at the one from the missing file.
  EXPECT_EQ(texts_.LoadSelectedLanguage(bomOnly), 1);
  EXPECT_EQ(reports_.size(), 1u);

  // A name of blanks only clears the selected entries and still returns 0.
  SetDictionaryEntry(texts_.Selected(), "101", "x");
  EXPECT_EQ(texts_.LoadSelectedLanguage("   "), 0);  // the Default Language action
  EXPECT_TRUE(texts_.Selected().empty());
}

TEST_F(DictionaryTest, BrokenUtf16AndBinaryGarbageNeverCrash) {
  // A lone high surrogate in a text, then an odd trailing byte.
  const std::string path = dir_ + "/broken.lng";
  std::string bytes = "\xFF\xFE" + Utf16ToLeBytes(u"KOVA3RESOURCES\r\n101,a");
  bytes += std::string("\x00\xD8", 2) + Utf16ToLeBytes(u"b\r\n") + "\x41";
  WriteBytes(path, bytes);
  EXPECT_EQ(texts_.LoadSelectedLanguage(path), 0);
  // The lone surrogate decodes to U+FFFD, whose UTF-8 bytes sit between a and b. The odd trailing
  // byte adds nothing to entry 101.
  EXPECT_EQ(texts_.ResourceText(101),
            "a\xEF\xBF\xBD"
            "b");

  std::string binary;
  // The 70000 bytes come from a fixed formula, so the file is the same on every run and has no
  // valid header. Loading it must return -1 and leave Selected empty.
  for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 7919) % 256));
  const std::string junk = dir_ + "/junk.lng";
  WriteBytes(junk, binary);
  EXPECT_EQ(texts_.LoadSelectedLanguage(junk), -1);
  EXPECT_TRUE(texts_.Selected().empty());
}

TEST_F(DictionaryTest, ResourceFileNameFollowsTheLastValidFileWhicheverDictionary) {
  const std::string def = WriteAnsi("default.lng", "KOVA3RESOURCES\r\n102,Default edit\r\n");
  // Loading into Defaults sets ResourceFileName too, so the name follows whichever dictionary
  // loaded last.
  EXPECT_EQ(texts_.LoadResourceFile(texts_.Defaults(), def), 0);
  EXPECT_EQ(Params().ResourceFileName, def);

  const std::string sel = WriteAnsi("sel.lng", "KOVA3RESOURCES\r\n101,Selected save\r\n");
  // The RESOURCEFILE parameter line loads into Selected at once, and blanks around the equals sign
  // are ignored.
  store_.ApplyParameterLine("RESOURCEFILE = " + sel, false);  // loads at once
  EXPECT_EQ(Params().ResourceFileName, sel);
  EXPECT_EQ(texts_.ResourceText(101), "Selected save");
  EXPECT_EQ(texts_.ResourceText(102), "Default edit");

  // An empty name clears only Selected. 101 falls back to English while Defaults still supplies
  // 102.
  texts_.LoadSelectedLanguage("");
  EXPECT_EQ(texts_.ResourceText(101), "&Save This Shell");
  EXPECT_EQ(texts_.ResourceText(102), "Default edit");

  // ResetToEnglish also empties Defaults and clears the recorded file name.
  texts_.ResetToEnglish();
  EXPECT_EQ(texts_.ResourceText(102), "&Edit This Shell");
  EXPECT_EQ(Params().ResourceFileName, "");
}

// Records each caption it is offered and answers with accept. Repaint counts its calls, so a test
// can show that a refused caption is not repainted.
class RecordingCaption : public CaptionTarget {
 public:
  bool SetCaption(const std::string& caption) override {
    captions.push_back(caption);
    return accept;
  }
  void Repaint() override { ++repaints; }
  bool accept = true;
  std::vector<std::string> captions;
  int repaints = 0;
};

TEST_F(DictionaryTest, CaptionsAndMessagesGoThroughTheWindowSystem) {
  RecordingCaption control;
  // The caption is built as leader, text, trailer, and one repaint follows an accepted caption.
  texts_.SetResourceCaption(control, 101, "[", "]");
  EXPECT_EQ(control.captions, std::vector<std::string>{"[&Save This Shell]"});
  EXPECT_EQ(control.repaints, 1);

  // ShowResourceMessage puts the trailer after text 819 and shows only an OK button.
  texts_.ShowResourceMessage(819, "", "\r\n/x.lng");
  ASSERT_EQ(windows_.boxes.size(), 1u);
  EXPECT_EQ(windows_.boxes[0].text, "Requested Language file is not properly formatted\r\n/x.lng");
  EXPECT_EQ(windows_.boxes[0].buttons, MessageBoxButtons::kOk);

  control.accept = false;
  // A refused caption shows a box listing the resource id, leader, full caption and trailer on CR
  // LF separated lines. It then ends the program through the host, which throws, so no repaint
  // happens.
  EXPECT_THROW(texts_.SetResourceCaption(control, 101, "L", "T"), ProgramExit);
  ASSERT_EQ(windows_.boxes.size(), 2u);
  EXPECT_EQ(windows_.boxes[1].text,
            "Bad resource assignment for resource 101\r\nLeader text = L\r\nCaption text = "
            "L&Save This ShellT\r\nTrailer text = T");
  EXPECT_EQ(control.repaints, 1);
}

}  // namespace
}  // namespace kova3
