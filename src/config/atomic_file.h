// Files the program rewrites (the parameter file, shell, model and language files) are replaced
// whole: the new contents go to a temporary file in the same folder, are flushed to the disk and
// then renamed over the old name, so a crash or a full disk mid-save leaves the old file intact.
#pragma once

#include <string>
#include <string_view>

namespace kova3 {

// One replacement in two steps, so that a caller can report "cannot create" before it composes
// the contents: Open creates the temporary file, Commit writes, flushes and renames it. A file
// that is destroyed without a successful Commit removes its temporary file; the old file stays.
// An existing file that may not be written (no write permission for anyone, or none for this user)
// is refused at Open with EACCES, as a plain open for writing would be; a replaced file keeps its
// permissions.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // 0, or the errno of the failure.
  int Open(const std::string& path);
  int Commit(std::string_view bytes);

 private:
  void Discard();

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
};

// Open and Commit in one call: 0, or the errno of the step that failed.
int WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace kova3
