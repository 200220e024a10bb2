// ReplacingFile: POSIX calls for writing a file beside its target and renaming
// it over the target.
#include "support/replacing_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace oxa {
namespace util {
namespace {

// The longest chain of symbolic links followed, as the kernel's own limit.
constexpr int kMaxLinks = 40;

// Follows `path` through symbolic links to the name of the file they lead to,
// which need not exist: a dangling link names the file that writing through it
// would make. `status` is that file's and `exists` tells whether there is one.
// False when this cannot be told (a lookup that fails for another reason than
// a missing last name, a chain too long).
bool FollowLinks(std::string& path, struct stat& status, bool& exists) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    if (lstat(path.c_str(), &status) != 0) {
      exists = false;
      return errno == ENOENT;
    }
    if (!S_ISLNK(status.st_mode)) {
      exists = true;
      return true;
    }
    char buffer[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return false;
    std::string target(buffer, static_cast<size_t>(length));
    // A relative link is read from the folder that holds it.
    const size_t slash = path.rfind('/');
    if (target[0] != '/' && slash != std::string::npos) target.insert(0, path, 0, slash + 1);
    path = std::move(target);
  }
  return false;
}

// Whether the existing file could be opened for writing, as writing it in
// place would: a file that may not be written is not replaced either.
bool Writable(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Six letters or digits for a file name; uniqueness comes from the exclusive
// create, so a clock reading serves where no random bits can be had.
std::string NameSuffix() {
  static std::atomic<uint64_t> calls{0};
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    bits = (static_cast<uint64_t>(now.tv_sec) << 30) ^ static_cast<uint64_t>(now.tv_nsec) ^
           (static_cast<uint64_t>(getpid()) << 40) ^ (++calls * 0x9E3779B97F4A7C15u);
  }
  static const char kCharacters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(6, '0');
  for (char& character : suffix) {
    character = kCharacters[bits % 62];
    bits /= 62;
  }
  return suffix;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path) {
  std::string target = path;
  struct stat status {};
  bool exists = false;
  bool beside = FollowLinks(target, status, exists);
  // A rename would put a regular file in place of a device or pipe, part a
  // file from its other names, or replace a file that may not be written.
  if (beside && exists) {
    beside = S_ISREG(status.st_mode) && status.st_nlink == 1 && Writable(target);
  }
  if (beside) {
    const Outcome outcome = OpenBeside(target, exists ? &status : nullptr);
    // Out of room for even an empty file, nothing is opened: writing in place
    // would empty the old file and then fail as well.
    out_of_room_ = outcome == Outcome::kNoRoom;
    if (outcome != Outcome::kNotPossible) return;
  }
  stream_.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
}

ReplacingFile::~ReplacingFile() { Discard(); }

ReplacingFile::Outcome ReplacingFile::OpenBeside(const std::string& target,
                                                 const struct stat* old_status) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string prefix = folder + "." + target.substr(folder.size()) + ".";
  // Made exclusively under a fresh name; mode 0666 gives a new file the bits
  // a plain create gives (the umask applied), which mkstemp's 0600 would not.
  std::string name;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    name = prefix + NameSuffix();
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return errno == ENOSPC || errno == EDQUOT ? Outcome::kNoRoom : Outcome::kNotPossible;
  // The owner first: changing it may clear set-user-ID bits that the mode then
  // sets again.
  bool same = true;
  if (old_status != nullptr) {
    struct stat made {};
    same = fstat(fd, &made) == 0;
    if (same && (made.st_uid != old_status->st_uid || made.st_gid != old_status->st_gid)) {
      same = fchown(fd, old_status->st_uid, old_status->st_gid) == 0;
    }
    same = same && fchmod(fd, old_status->st_mode & 07777) == 0;
  }
  close(fd);
  try {
    temporary_ = std::move(name);
    if (same) stream_.open(temporary_, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!stream_.is_open()) {
      Discard();
      return Outcome::kNotPossible;
    }
    target_ = target;
  } catch (...) {
    Discard();
    throw;
  }
  return Outcome::kOpened;
}

bool ReplacingFile::Commit() {
  stream_.close();
  if (stream_.fail()) return false;
  if (temporary_.empty()) return true;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  temporary_.clear();
  return true;
}

void ReplacingFile::Discard() noexcept {
  if (stream_.is_open()) stream_.close();
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace util
}  // namespace oxa
