#include "config/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace kova3 {
namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

AtomicFile::~AtomicFile() {
  Discard();
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

int AtomicFile::Open(const std::string& path) {
  Discard();
  path_ = path;
  // A directory cannot be replaced by a file; say so now rather than at the rename.
  const int probe = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (probe >= 0) {
    ::close(probe);
    return EISDIR;
  }
  // Replacing by rename needs only the folder's permission, so the file's own is checked here: a
  // file nobody may write to (the operator's way of protecting a shell) or that this user may not
  // write to is refused as opening it for writing would be, and a file that is replaced keeps its
  // permissions.
  mode_t mode = 0;
  bool keepMode = false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if ((st.st_mode & 0222) == 0) return EACCES;
    if (::access(path.c_str(), W_OK) != 0) return errno;
    mode = st.st_mode & 07777;
    keepMode = true;
  }
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate =
        path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
    // 0666 less the umask, as a plain create would give, so the replaced file keeps ordinary
    // permissions.
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temp_path_ = std::move(candidate);
      if (keepMode && ::fchmod(fd_, mode) != 0) {
        const int error = errno;
        Discard();
        return error;
      }
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int AtomicFile::Commit(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  int error = WriteAll(fd_, bytes);
  if (error == 0 && ::fsync(fd_) != 0) error = errno;
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error == 0 && ::rename(temp_path_.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) {
    Discard();
    return error;
  }
  temp_path_.clear();
  // Make the rename itself durable; a folder that cannot be synced changes nothing for the caller.
  const int dirFd = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return 0;
}

int WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFile file;
  const int error = file.Open(path);
  return error != 0 ? error : file.Commit(bytes);
}

}  // namespace kova3
