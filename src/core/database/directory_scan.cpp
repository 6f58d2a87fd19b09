#include "core/database/directory_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/zx81/binary_file_stream.h"
#include "core/zx81/crc32.h"
#include "core/zx81/paths.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

bool ReadWhole(int fd, std::vector<std::uint8_t>& buffer, std::string& error) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      return false;
    }
    if (n == 0) {
      error = "the file shrank while it was read";
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool FillRowFromFile(WorkingDatabase& db, int position, const std::string& path, std::string& error) {
  const std::string listedName = db.GetField(position, kDosName);
  // O_NONBLOCK: a FIFO put in place of a listed file must not stall the scan.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
    error = std::strerror(errno);
    // A file that cannot be opened may still show its length: keep what can be taken.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      const auto length = static_cast<std::uint64_t>(st.st_size);
      db.SetField(position, kLength, std::to_string(length));
      std::string comment(1, ' ');  // the empty ZX81 name, then the size class
      comment += SizeClassText(length);
      db.SetField(position, kComments, std::move(comment));
    }
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  const auto length = static_cast<std::uint64_t>(st.st_size);
  db.SetField(position, kLength, std::to_string(length));

  ZX81Analysis analysis;
  bool complete = true;
  if (length <= kMaxZX81ImageLength) {
    // One read serves both the analysis and the file CRC-32.
    std::vector<std::uint8_t> image(length);
    complete = ReadWhole(fd.Get(), image, error);
    if (complete) {
      // The analysis never looks at hidden files (FileExists does not find them).
      if (!IsHiddenName(listedName)) analysis = AnalyseZX81File(image, path);
      db.SetField(position, kCrc32Files, CrcText(BufferCrc32(image)));
    }
  } else {
    try {
      db.SetField(position, kCrc32Files, CrcText(FileCrc32(path)));
    } catch (const FileError& e) {
      error = e.what();
      complete = false;
    }
  }
  if (analysis.basicCrc) db.SetField(position, kCrc32Basic, *analysis.basicCrc);
  db.SetField(position, kZxName, analysis.name);
  db.SetField(position, kComments, analysis.name + " " + SizeClassText(length));
  return complete;
}

std::vector<ScanWarning> Scan_Rom_Path(WorkingDatabase& db, const std::string& scanDirectory,
                                       const std::vector<std::string>& listedNames, bool addToDatabase,
                                       const ScanProgress& progress) {
  std::vector<ScanWarning> warnings;
  if (!addToDatabase) db.ClearItems();
  db.Reserve(static_cast<std::size_t>(db.ItemCount()) + listedNames.size());
  std::size_t done = 0;
  for (const std::string& name : listedNames) {
    const int position = db.AppendItem(name);
    const std::string path = JoinPath(scanDirectory, name);
    std::string error;
    if (!FillRowFromFile(db, position, path, error)) warnings.push_back({path, error});
    if (progress) progress(++done, listedNames.size());
  }
  return warnings;
}

}  // namespace brannoc
