#include "common/text_encoding.h"

#include <gtest/gtest.h>

namespace kova3 {
namespace {

TEST(TextEncoding, AnsiRoundTripsEveryByteThatHasACharacter) {
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(byte)), byte) << "byte " << b;
  }
  EXPECT_EQ(AnsiToUtf8("\xA9 2009"), "\xC2\xA9 2009");  // the copyright sign boards send
  EXPECT_EQ(AnsiToUtf8("\x80"), "\xE2\x82\xAC");        // euro sign of code page 1252
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");           // no such character in the code page
}

TEST(TextEncoding, Utf16HandlesSurrogatesAndBrokenInput) {
  EXPECT_EQ(Utf16ToUtf8(u"A\U0001F600"), "A\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToUtf16("A\xF0\x9F\x98\x80"), u"A\U0001F600");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");  // lone high surrogate
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");         // lone low surrogate
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");                              // truncated sequence
  EXPECT_EQ(Utf8ToUtf16("\xE0\x80\x80"), u"\uFFFD\uFFFD\uFFFD");          // overlong form
}

TEST(TextEncoding, LittleEndianBytesDropAnOddTrailingByte) {
  EXPECT_EQ(Utf16ToLeBytes(u"A\u20AC"), std::string("A\0\xAC\x20", 4));
  EXPECT_EQ(LeBytesToUtf16(std::string("A\0B", 3)), u"A");
  EXPECT_EQ(Utf8Length("a\xC2\xA9z"), 3u);
}

TEST(TextEncoding, FileTextIsUtf8UnlessItIsNotWellFormed) {
  struct Case {
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {"/home/ola/Dokumenty/\xC5\x81uski/ma\xC5\x82"
       "a.cfg",  // UTF-8 as this version writes it
       "/home/ola/Dokumenty/\xC5\x81uski/ma\xC5\x82"
       "a.cfg"},
      {"C:\\Caf\xE9\\shell.cfg", "C:\\Caf\xC3\xA9\\shell.cfg"},  // Windows-1252 of older files
      {"plain.cfg", "plain.cfg"},
      {"\xC3", "\xC3\x83"},  // a cut-off UTF-8 character: the whole text is 1252
      {"\xE0\x80\x80", "\xC3\xA0\xE2\x82\xAC\xE2\x82\xAC"},  // an overlong form is no UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(IsUtf8(c.bytes), std::string_view(c.bytes) == c.utf8);
    EXPECT_EQ(Utf8OrAnsiToUtf8(c.bytes), c.utf8);
  }
  EXPECT_EQ(WithoutUtf8Bom("\xEF\xBB\xBFSD=5"), "SD=5");
  EXPECT_EQ(WithoutUtf8Bom("SD=5\xEF\xBB\xBF"), "SD=5\xEF\xBB\xBF");
  EXPECT_EQ(WithoutUtf8Bom("\xEF\xBB"), "\xEF\xBB");
}

TEST(TextEncoding, AsciiUpperLeavesEveryOtherByteAsItIs) {
  EXPECT_EQ(AsciiUpper("kova3 c7.Ball.fin"), "KOVA3 C7.BALL.FIN");
  // UTF-8 names keep their bytes whatever the process locale: "mała.cfg".
  EXPECT_EQ(AsciiUpper("ma\xc5\x82"
                       "a.cfg"),
            "MA\xc5\x82"
            "A.CFG");
  EXPECT_EQ(AsciiUpper(""), "");
}

}  // namespace
}  // namespace kova3
