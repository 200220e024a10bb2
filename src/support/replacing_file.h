// ReplacingFile: an output file that takes the place of the file at a path only
// once it has been written completely, so that a write that fails (a full disk,
// a file size limit, an exception) leaves the path as it was: an existing file
// keeps its bytes and a new path gets no file.
//
// The new contents go into a file of a unique name beside the target, made
// exclusively, with the old file's permission bits (or those a plain create
// gives), and are renamed over the target on Commit; a file that was not
// committed is removed when the object goes. A symbolic link stays a link: the
// file it leads to is the one replaced, or made when the link dangles.
//
// Where a replacement would change more than the contents, the target is
// written in place as a plain open would: something that is not a regular file
// (a device, a pipe), a file with more than one name, a file whose owner the
// new one cannot be given, and a folder in which no file can be made.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace oxa {
namespace util {

class ReplacingFile {
 public:
  // Opens the output for `path`; is_open() tells whether that worked.
  explicit ReplacingFile(const std::string& path);
  // Removes the new file unless it was committed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool is_open() const { return stream_.is_open(); }
  // Whether nothing was opened because not even an empty file beside the
  // target found room: the disk is full.
  bool out_of_room() const { return out_of_room_; }
  std::ofstream& stream() { return stream_; }

  // Closes the stream and, when all of it has been written, puts the new file
  // in the target's place. False when a write, the close or the renaming
  // failed; the target is then as it was unless it was written in place.
  bool Commit();

 private:
  enum class Outcome { kOpened, kNoRoom, kNotPossible };

  // Makes the new file beside `target`, gives it the old file's owner and
  // permission bits when there is one, and opens the stream on it.
  Outcome OpenBeside(const std::string& target, const struct stat* old_status);
  // Closes what is open and removes the new file if it is still there.
  void Discard() noexcept;

  std::string target_;
  // The new file's name while it is not in the target's place; empty when the
  // target is written in place.
  std::string temporary_;
  bool out_of_room_ = false;
  std::ofstream stream_;
};

}  // namespace util
}  // namespace oxa
