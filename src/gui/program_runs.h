#pragma once

#include <QObject>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/database/row_origin.h"
#include "core/machine/program_runner.h"
#include "core/machine/run_cache.h"

namespace brannoc::gui {

// The runs kept in the user's cache folder, one table for the whole program: the windows
// and "Run every program" share it, so that a program run once is never run again.
std::shared_ptr<RunCache> SharedRunCache();

// Tells the windows that show runs when the ROM, the seconds or the RAM changed.
class RunChoiceSignals : public QObject {
  Q_OBJECT

 public:
  static RunChoiceSignals& Instance();

 signals:
  void Changed();
};

// A runner on the user's ROM and settings with the shared cache; none, and why, without a ROM.
struct RunnerChoice {
  std::shared_ptr<const ProgramRunner> runner;
  std::string error;
};
RunnerChoice UserProgramRunner();

// The program a window shows, run: through its origin (a tape's program plays on into the
// programs after it), or its bytes alone where it has no origin.
RowRun RunShownProgram(const ProgramRunner& runner, const RowOrigin& origin, const std::vector<std::uint8_t>& bytes);

// Runs programs on threads of its own, never the window's: the newest request first, at most
// threads at a time; of the requests still waiting only the most newest are kept. Each result
// is handed to done on the receiver's thread. After the last run of a busy spell the cache
// is written back. Requests and results of before a Clear are dropped; so are all, once the
// queue is gone (a run under way ends on its thread, unseen).
class RunQueue {
 public:
  using Job = std::function<RowRun(const ProgramRunner&)>;
  using Done = std::function<void(std::uint64_t key, RowRun run)>;

  RunQueue(QObject* receiver, Done done, unsigned threads, std::size_t most);
  ~RunQueue();
  RunQueue(const RunQueue&) = delete;
  RunQueue& operator=(const RunQueue&) = delete;

  // A request for a key that is waiting becomes the newest; one under way is not made twice.
  void Request(std::uint64_t key, std::shared_ptr<const ProgramRunner> runner, Job job);
  void Clear();
  void SetMost(std::size_t most);
  // Requests waiting or under way.
  std::size_t Pending() const;

 private:
  struct Shared;
  static void Work(const std::shared_ptr<Shared>& shared);
  std::shared_ptr<Shared> shared_;
};

// Waits, at most for most, until the threads of the queues have ended: the process ends
// once their runs under way are done and kept, not in the middle of one. False when some
// still work.
bool WaitForBackgroundRuns(std::chrono::milliseconds most);

}  // namespace brannoc::gui
