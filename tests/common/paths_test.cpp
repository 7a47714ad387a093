/*
 * Checks the helpers that split a path into its file name, extension, base name and parent folder,
 * the one that swaps an extension, and CutAtNul, which keeps a string only up to its first NUL
 * byte. The table rows show that both "/" and "\" act as folder separators.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace kova3 {
namespace {

// The rows cover a trailing separator (empty name, the parent is the folder itself), a dot only in
// a folder name (no extension), two dots (only the last one counts), "/" as the parent of a root
// file, and the empty path.
TEST(PathHelpers, PartsOfPaths) {
  struct Case {
    const char* path;
    const char* name;
    const char* extension;
    const char* base;
    const char* parent;
  } cases[] = {
      {"/a/b/run.log", "run.log", "log", "run", "/a/b"},
      {"run.log", "run.log", "log", "run", ""},
      {"/a/b.c/shell", "shell", "", "shell", "/a/b.c"},
      {"/a/shell.tar.cfg", "shell.tar.cfg", "cfg", "shell.tar", "/a"},
      {"C:\\logs\\run.log", "run.log", "log", "run", "C:\\logs"},
      {"/a/b/", "", "", "", "/a/b"},
      {"/x.cfg", "x.cfg", "cfg", "x", "/"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(FileExtension(c.path), c.extension) << c.path;
    EXPECT_EQ(FileBaseName(c.path), c.base) << c.path;
    EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;
  }
  // ChangeExtension keeps the stem and adds a dot when there was none, so "noext" becomes
  // "noext.fin", and it replaces an upper-case "CFG" just the same.
  EXPECT_EQ(ChangeExtension("/shells/big.CFG", "fin"), "/shells/big.fin");
  EXPECT_EQ(ChangeExtension("/shells/noext", "fin"), "/shells/noext.fin");
  EXPECT_EQ(ChangeExtension("/big.cfg", "fin"), "/big.fin");
  EXPECT_EQ(ChangeExtension("big.cfg", "fin"), "big.fin");
}

TEST(CutAtNul, TextUpToTheFirstNul) {
  // The length argument keeps the bytes after the NUL inside the string; building it from the bare
  // literal would already stop at "abc".
  EXPECT_EQ(CutAtNul(std::string("abc\0def", 7)), "abc");
  EXPECT_EQ(CutAtNul(std::string("\0x", 2)), "");
  EXPECT_EQ(CutAtNul("plain"), "plain");
  EXPECT_EQ(CutAtNul(""), "");
}

}  // namespace
}  // namespace kova3
