#include "gui/program_runs.h"

#include <QMetaObject>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "gui/app_settings.h"

namespace brannoc::gui {

namespace {

// The queues' threads still working, of every queue.
std::mutex workersMutex;
std::condition_variable workersEnded;
int workers = 0;

}  // namespace

bool WaitForBackgroundRuns(std::chrono::milliseconds most) {
  std::unique_lock lock(workersMutex);
  return workersEnded.wait_for(lock, most, [] { return workers == 0; });
}

std::shared_ptr<RunCache> SharedRunCache() {
  static const std::shared_ptr<RunCache> cache = std::make_shared<RunCache>(RunCache::UserCachePath());
  return cache;
}

RunChoiceSignals& RunChoiceSignals::Instance() {
  static RunChoiceSignals instance;
  return instance;
}

RunnerChoice UserProgramRunner() {
  RunChoice choice = UserRunChoice();
  if (!choice.rom.rom) return {nullptr, choice.rom.error};
  return {std::make_shared<const ProgramRunner>(std::move(*choice.rom.rom), choice.settings, SharedRunCache()), {}};
}

RowRun RunShownProgram(const ProgramRunner& runner, const RowOrigin& origin, const std::vector<std::uint8_t>& bytes) {
  if (!origin.Empty()) {
    DatabaseItem row;
    row.origin = origin;
    return runner.RunRow(row);
  }
  RowRun result;
  result.run = runner.Run({DeckProgram{{}, bytes}}, 0);
  return result;
}

struct RunQueue::Shared {
  struct Request {
    std::uint64_t key = 0;
    std::shared_ptr<const ProgramRunner> runner;
    Job job;
  };

  std::mutex mutex;
  QObject* receiver = nullptr;  // none once the queue is gone
  Done done;
  unsigned threads = 1;
  unsigned working = 0;
  std::size_t most = 1;
  std::uint64_t epoch = 0;
  std::deque<Request> waiting;  // the newest first
  std::unordered_map<std::uint64_t, std::uint64_t> underWay;  // key, epoch of its request
};

RunQueue::RunQueue(QObject* receiver, Done done, unsigned threads, std::size_t most)
    : shared_(std::make_shared<Shared>()) {
  shared_->receiver = receiver;
  shared_->done = std::move(done);
  shared_->threads = std::max(1u, threads);
  shared_->most = std::max<std::size_t>(1, most);
}

RunQueue::~RunQueue() {
  const std::lock_guard lock(shared_->mutex);
  shared_->receiver = nullptr;
  shared_->waiting.clear();
}

void RunQueue::Request(std::uint64_t key, std::shared_ptr<const ProgramRunner> runner, Job job) {
  bool start = false;
  {
    const std::lock_guard lock(shared_->mutex);
    Shared& s = *shared_;
    if (const auto busy = s.underWay.find(key); busy != s.underWay.end() && busy->second == s.epoch) return;
    const auto same = std::find_if(s.waiting.begin(), s.waiting.end(), [key](const Shared::Request& r) { return r.key == key; });
    if (same != s.waiting.end()) s.waiting.erase(same);
    s.waiting.push_front({key, std::move(runner), std::move(job)});
    // Requests nobody looked at for longest go first: their cells were scrolled away.
    while (s.waiting.size() > s.most) s.waiting.pop_back();
    if (s.working < s.threads) {
      ++s.working;
      start = true;
    }
  }
  if (!start) return;
  {
    const std::lock_guard lock(workersMutex);
    ++workers;
  }
  std::thread([shared = shared_] { Work(shared); }).detach();
}

void RunQueue::Clear() {
  const std::lock_guard lock(shared_->mutex);
  shared_->waiting.clear();
  ++shared_->epoch;
}

void RunQueue::SetMost(std::size_t most) {
  const std::lock_guard lock(shared_->mutex);
  shared_->most = std::max<std::size_t>(1, most);
  while (shared_->waiting.size() > shared_->most) shared_->waiting.pop_back();
}

std::size_t RunQueue::Pending() const {
  const std::lock_guard lock(shared_->mutex);
  std::size_t underWay = 0;
  for (const auto& [key, epoch] : shared_->underWay) underWay += epoch == shared_->epoch ? 1 : 0;
  return shared_->waiting.size() + underWay;
}

void RunQueue::Work(const std::shared_ptr<Shared>& shared) {
  std::shared_ptr<const ProgramRunner> last;
  for (;;) {
    Shared::Request request;
    std::uint64_t epoch = 0;
    {
      const std::lock_guard lock(shared->mutex);
      if (shared->waiting.empty() || shared->receiver == nullptr) {
        --shared->working;
        break;
      }
      request = std::move(shared->waiting.front());
      shared->waiting.pop_front();
      epoch = shared->epoch;
      shared->underWay[request.key] = epoch;
    }
    RowRun run;
    try {
      run = request.job(*request.runner);
    } catch (const std::exception& e) {
      run = RowRun{std::nullopt, std::string("The program could not be run: ") + e.what()};
    }
    last = request.runner;
    const std::lock_guard lock(shared->mutex);
    if (const auto busy = shared->underWay.find(request.key); busy != shared->underWay.end() && busy->second == epoch) {
      shared->underWay.erase(busy);
    }
    if (shared->receiver == nullptr || epoch != shared->epoch) continue;
    // Posted under the lock: the queue, and with it the receiver, cannot go meanwhile; an
    // event still queued when the receiver goes is dropped with it.
    QMetaObject::invokeMethod(
        shared->receiver,
        [shared, epoch, key = request.key, run = std::move(run)]() mutable {
          std::unique_lock lock(shared->mutex);
          if (shared->receiver == nullptr || epoch != shared->epoch) return;
          const Done done = shared->done;
          lock.unlock();
          done(key, std::move(run));
        },
        Qt::QueuedConnection);
  }
  // Written once the work ran out, not after every run: a large cache takes a while.
  if (last) {
    std::string error;
    last->SaveCache(error);
  }
  const std::lock_guard lock(workersMutex);
  --workers;
  workersEnded.notify_all();
}

}  // namespace brannoc::gui
