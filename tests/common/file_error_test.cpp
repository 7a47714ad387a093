// The one table from errno to the runtime's file-error numbers, and the missing-folder rule.
#include "common/file_error.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kova3 {
namespace {

// Each row pairs an errno with the number FileErrorNumber must return. Several errnos share a
// number (EACCES, EPERM and EROFS all give 70), and anything unlisted, including the made-up
// 99999, falls to 75.
TEST(FileErrorNumber, MapsErrnoToTheRuntimeNumbers) {
  struct Case {
    int errno_value;
    int number;
  } cases[] = {
      {ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 70}, {EPERM, 70},  {EROFS, 70},        {ENOSPC, 61},
      {EDQUOT, 61}, {EIO, 57},     {EMFILE, 67}, {EEXIST, 58}, {ENAMETOOLONG, 52}, {EXDEV, 74},
      {EISDIR, 75}, {EFBIG, 75},   {EINVAL, 75}, {99999, 75},
  };
  for (const Case& c : cases) {
    // Names the errno of a failing row, since every row reports from the same line.
    SCOPED_TRACE(c.errno_value);
    EXPECT_EQ(FileErrorNumber(c.errno_value), c.number);
  }
}

TEST(FileErrorNumber, AMissingFolderOnThePathIsPathNotFound) {
  // mkdtemp fills in the XXXXXX in place, so pattern itself becomes the real folder used below and
  // removed at the end.
  char pattern[] = "/tmp/kova3-file-error-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  EXPECT_EQ(FileErrorNumber(ENOENT, dir + "/none.cfg"), 53);
  // Given a path, ENOENT becomes 76 when a folder on the way is missing and stays 53 when only the
  // file is: dir exists but dir/no does not, so this call gives 76.
  EXPECT_EQ(FileErrorNumber(ENOENT, dir + "/no/such/none.cfg"), 76);
  EXPECT_EQ(FileErrorNumber(ENOENT, "none.cfg"), 53);  // in the current folder
  EXPECT_EQ(FileErrorNumber(ENOENT, "/none.cfg"), 53);
  EXPECT_EQ(FileErrorNumber(EACCES, dir + "/no/such/none.cfg"), 70);  // only ENOENT is refined
  ::rmdir(pattern);
}

TEST(SystemErrorText, IsTheSystemsEnglishText) {
  EXPECT_EQ(SystemErrorText(ENOSPC), "No space left on device");
  EXPECT_EQ(SystemErrorText(EACCES), "Permission denied");
  EXPECT_EQ(SystemErrorText(99999), "Error 99999");
}

TEST(FileError, CarriesTheNumberTheSourceAndTheSystemsText) {
  // The path only chooses the number; the description is the system text alone.
  const KovaError error = FileError("WRAPPER", EACCES, "/tmp/x.cfg");
  EXPECT_EQ(error.number(), 70);
  EXPECT_EQ(error.source(), "WRAPPER");
  EXPECT_EQ(error.description(), SystemErrorText(EACCES));
  EXPECT_EQ(FileError("WRAPPER", ENOENT, "/tmp/no/such/folder/x.cfg").number(), 76);
}

}  // namespace
}  // namespace kova3
