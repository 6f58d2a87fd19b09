#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/collection/scan_file.h"

namespace brannoc {

// Scans a list of files on a few threads and hands their FileScans back one by one, in the
// list's order. The threads run at most a few files ahead of the caller, so memory stays
// flat however long the list; a caller that stops early leaves the rest unread (the files
// already in hand finish first). The caller is one of the threads: while the file it
// waits for is being read, it reads the next one itself. With one thread, or when no
// other can be started, it reads each file when its turn comes.
class ScanPool {
 public:
  ScanPool(const std::vector<ListedFile>& files, const ScanOptions& options);
  ~ScanPool();
  ScanPool(const ScanPool&) = delete;
  ScanPool& operator=(const ScanPool&) = delete;

  // The scan of the next file in the list, waiting for it; an exception thrown while it was
  // scanned comes out here. Call it at most once per file.
  FileScan Next();

  // The threads a scan with these options uses for this many files, the caller's included.
  static unsigned ThreadCount(const ScanOptions& options, std::size_t files);

 private:
  struct Slot {
    FileScan scan;
    std::exception_ptr error;
    bool ready = false;
  };

  // Whether a file may be handed out: one is left and the look-ahead has room.
  bool CanClaim() const;
  // Scans the next file and puts it in its slot; lock is held before and after, not during.
  void ScanClaimed(std::unique_lock<std::mutex>& lock);
  void Work();

  const std::vector<ListedFile>& files_;
  const ScanOptions& options_;
  std::mutex mutex_;
  std::condition_variable room_;   // a slot came free, or the pool stops
  std::condition_variable ready_;  // the file the caller waits for is scanned
  // Written only under mutex_, and the threads only start once it has its size.
  std::vector<Slot> slots_;        // file i goes to slot i % size: the look-ahead
  std::size_t claimed_ = 0;        // files handed to a thread so far
  std::size_t taken_ = 0;          // files handed back to the caller so far
  bool stop_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace brannoc
