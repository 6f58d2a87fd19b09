#include "core/collection/scan_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace brannoc {

namespace {

// Hot in the page cache, the work is open, read, CRC and analysis: as many threads as
// cores keep them busy, and more than that makes the scan slower (on two cores, four
// threads take about twice as long as two). On a slow disk or a network mount a thread
// mostly waits for its read, so even a small machine keeps two reads in flight. Past
// eight, more gains little and only adds to what a cancel waits for.
constexpr unsigned kMinThreads = 2;
constexpr unsigned kMaxThreads = 8;

// Files scanned ahead of the caller, per thread: enough that a slow file, or a thread the
// system leaves waiting for a while, does not hold the others up.
constexpr std::size_t kLookAheadPerThread = 16;

}  // namespace

unsigned ScanPool::ThreadCount(const ScanOptions& options, std::size_t files) {
  const unsigned wanted =
      options.threads != 0 ? options.threads : std::clamp(std::thread::hardware_concurrency(), kMinThreads, kMaxThreads);
  return static_cast<unsigned>(std::min<std::size_t>(wanted, files));
}

ScanPool::ScanPool(const std::vector<ListedFile>& files, const ScanOptions& options)
    : files_(files), options_(options) {
  const unsigned count = ThreadCount(options, files.size());
  if (count <= 1) return;
  slots_.resize(count * kLookAheadPerThread);
  try {
    for (unsigned i = 1; i < count; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for still scan every file; with none the caller reads alone.
  }
}

ScanPool::~ScanPool() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  room_.notify_all();
  // The jthreads join here, each after the file it holds.
}

bool ScanPool::CanClaim() const { return claimed_ < files_.size() && claimed_ < taken_ + slots_.size(); }

void ScanPool::ScanClaimed(std::unique_lock<std::mutex>& lock) {
  const std::size_t index = claimed_++;
  lock.unlock();
  FileScan scan;
  std::exception_ptr error;
  try {
    scan = ScanFile(files_[index], options_);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  Slot& slot = slots_[index % slots_.size()];
  slot.scan = std::move(scan);
  slot.error = error;
  slot.ready = true;
  if (index == taken_) ready_.notify_one();
}

void ScanPool::Work() {
  std::unique_lock lock(mutex_);
  while (true) {
    room_.wait(lock, [this] { return stop_ || claimed_ == files_.size() || CanClaim(); });
    if (stop_ || claimed_ == files_.size()) return;
    ScanClaimed(lock);
  }
}

FileScan ScanPool::Next() {
  if (threads_.empty()) return ScanFile(files_[taken_++], options_);
  std::unique_lock lock(mutex_);
  Slot& slot = slots_[taken_ % slots_.size()];
  while (!slot.ready) {
    if (CanClaim()) ScanClaimed(lock);
    else ready_.wait(lock);
  }
  FileScan scan = std::move(slot.scan);
  const std::exception_ptr error = std::exchange(slot.error, nullptr);
  slot.ready = false;
  ++taken_;
  // A thread that found no room sleeps until half the look-ahead is free, and then wakes
  // for a run of files: woken for each file taken, it would spend more on waking than on a
  // file the cache gives at the cost of a stat.
  const bool wake = claimed_ < files_.size() && taken_ + slots_.size() - claimed_ == slots_.size() / 2;
  lock.unlock();
  if (wake) room_.notify_all();
  if (error) std::rethrow_exception(error);
  return scan;
}

}  // namespace brannoc
