#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brannoc {

// The outcome of writing a file: success, or the system's description of the failure.
struct WriteResult {
  bool ok = true;
  std::string error;

  static WriteResult Failure(std::string error) { return {false, std::move(error)}; }
};

// Where the bytes wait until Commit.
enum class TemporaryFile {
  // An unnamed file in the target's folder, which vanishes with the process however it
  // ends until Commit names it; a named one where the file system offers no unnamed files.
  UnnamedIfPossible,
  // Always a named one (only tests need this).
  Named,
};

// Writes a file so that a failure never leaves it half-written or emptied: the bytes go
// to a temporary file in the target's folder, which is flushed to the disk and then
// renamed over the target. Until Commit succeeds the target stays as it was; a writer
// destroyed without a successful Commit removes its temporary file. A named temporary
// file is also removed when the process is ended by SIGINT, SIGTERM or SIGHUP while it
// exists (where those signals have their default action).
//
// Only a process killed outright can leave a temporary file behind: a named one at any
// time, an unnamed one only between Commit giving it a name and renaming it (a link cannot
// replace a name, so that moment cannot be avoided). Its name, ".NAME.KEY-PID-N.tmp",
// tells the machine and PID namespace (TemporaryNameKey) and the process that made it, so
// that every Commit removes from its folder such files of this machine and namespace whose
// process no longer runs; files of other machines and of other names stay. Temporary
// names fit beside any valid target name.
//
// A target that is a symbolic link is written through: the file it points to is
// replaced and the link stays. A replaced file keeps its permission bits; a new one gets
// those of the process's umask.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path, TemporaryFile kind = TemporaryFile::UnnamedIfPossible);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Bytes appended here are written out in large pieces by Flush and Commit.
  std::string& Buffer() { return buffer_; }
  // Writes the buffer out once it holds a large piece; false after any failure.
  bool FlushIfFull();
  // Writes out the buffer, flushes the file to the disk and renames it over the target.
  WriteResult Commit();
  // As Commit, but the file takes the target's name only where no file has it: an existing
  // one is never replaced (existed is then set and the write fails).
  WriteResult CommitNew(bool& existed);

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  // Gives the temporary file a fresh name through create (false with errno set when it
  // fails), trying again while the name is taken.
  bool TakeName(const std::function<bool(const char* name)>& create);
  bool Flush();
  void Fail(int error);
  void Discard();

  std::string targetName_;  // in the target's folder
  int dirFd_ = -1;          // the target's folder
  std::string tempName_;    // the temporary file's name in that folder, once it has one
  bool named_ = false;      // the temporary file stands under tempName_
  int fd_ = -1;
  int cleanupSlot_ = -1;  // where the signal handler finds tempName_
  bool committed_ = false;
  std::string buffer_;
  std::string error_;
};

// The mark that temporary names carry to tell the machine and PID namespace that made them:
// a hash of the machine's id and of the namespace, the same in every version of the
// program, so that each clears away what another left. Empty where the machine has no id;
// temporary names then carry none, and no file is ever cleared away.
std::string TemporaryNameKey();
// The key for the given content of a machine-id file and inode of a PID namespace.
std::string TemporaryNameKey(std::string_view machineId, std::uint64_t pidNamespace);

// Writes bytes to path as AtomicFileWriter does.
WriteResult WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace brannoc
