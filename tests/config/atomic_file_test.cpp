#include "config/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "config/config_fixture.h"

namespace kova3 {
namespace {

using testing::ConfigFixture;
using testing::ReadBytes;
using testing::WriteBytes;

class AtomicFileTest : public ConfigFixture {
 protected:
  int EntriesIn(const std::string& folder) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      (void)e;
      ++n;
    }
    return n;
  }
};

TEST_F(AtomicFileTest, AbandonedWriteLeavesTheOldFileAndNoTemporary) {
  const std::string path = dir_ + "/p.cfg";
  WriteBytes(path, "old contents\r\n");
  {
    AtomicFile file;
    ASSERT_EQ(file.Open(path), 0);
    EXPECT_EQ(EntriesIn(dir_), 2);  // the old file and the temporary beside it
  }                                 // a crash between Open and Commit
  EXPECT_EQ(ReadBytes(path), "old contents\r\n");
  EXPECT_EQ(EntriesIn(dir_), 1);
}

TEST_F(AtomicFileTest, CommitReplacesWholeAndReportsFailures) {
  const std::string path = dir_ + "/p.cfg";
  WriteBytes(path, std::string(4096, 'x'));
  EXPECT_EQ(WriteFileAtomically(path, "new"), 0);
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::owner_read,
            std::filesystem::perms::owner_read);
  EXPECT_EQ(EntriesIn(dir_), 1);

  EXPECT_EQ(WriteFileAtomically(dir_ + "/missing/p.cfg", "x"), ENOENT);
  EXPECT_EQ(WriteFileAtomically(dir_, "x"), EISDIR);
  AtomicFile unopened;
  EXPECT_EQ(unopened.Commit("x"), EBADF);
}

TEST_F(AtomicFileTest, AWriteProtectedFileIsNotReplacedAndPermissionsSurviveASave) {
  namespace fs = std::filesystem;
  // A file with no write permission for anyone is one the operator protected: opening it for
  // writing fails, and the rename beside it must not get round that.
  const std::string locked = dir_ + "/locked.cfg";
  WriteBytes(locked, "kept\r\n");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  AtomicFile file;
  EXPECT_EQ(file.Open(locked), EACCES);
  EXPECT_EQ(WriteFileAtomically(locked, "new"), EACCES);
  EXPECT_EQ(ReadBytes(locked), "kept\r\n");
  EXPECT_EQ(EntriesIn(dir_), 1);

  // A replaced file keeps the permissions it had.
  const std::string shared = dir_ + "/shared.cfg";
  WriteBytes(shared, "old");
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::group_write;
  fs::permissions(shared, mode);
  EXPECT_EQ(WriteFileAtomically(shared, "new"), 0);
  EXPECT_EQ(ReadBytes(shared), "new");
  EXPECT_EQ(fs::status(shared).permissions(), mode);
}

}  // namespace
}  // namespace kova3
