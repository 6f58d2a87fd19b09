// The desktop program with a catalogue of a million rows (two million with /2000000), step by
// step as a user works: import a DAT file, verify, delete 100,000 rows from a report, sort by
// each column, scroll, save, select 100,000 rows and sort them apart, delete them, delete all
// rows, import again and close the window. Each step reports its wall time, the main
// thread's processor time (on a busy machine the wall time also counts other processes), the
// longest time the event loop did not run (the window could not repaint; a step behind the
// waiting panel runs it when its bar moves), and the process's resident memory (VmRSS) after
// the step. The last counters give the peak (VmHWM) and the core's own heap for the import
// and the verification of the same file, without any window.
// Run one benchmark per process (--benchmark_filter), as the peak is the process's.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "core/dat/dat_format.h"
#include "core/dat/catalogue_import.h"
#include "core/dat/save_database.h"
#include "core/verify/verification_run.h"
#include "gui/commands.h"
#include "gui/database_model.h"
#include "gui/file_list_view.h"
#include "gui/main_window.h"
#include "gui/verify_window.h"

namespace {

using namespace brannoc;
using namespace brannoc::gui;

// Answers every question with its proposal and tells nothing; the first DOS-name question
// with "Use the proposal for all the rest", as a user facing thousands of them does.
class ProposalPrompt : public UserPrompt {
 public:
  std::optional<std::string> Ask(const std::string&, const std::string&, const std::string& answer) override {
    return answer;
  }
  SeriesAnswer AskSeries(const std::string&, const std::string&, const std::string& answer) override {
    return {answer, LaterAnswers::Proposal};
  }
  void Tell(const std::string&, const std::string&, MessageIcon) override {}
  bool Confirm(const std::string&, const std::string&) override { return true; }
};

// A field of /proc/self/status in MiB.
double StatusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string wanted = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(wanted, 0) == 0) return std::stod(line.substr(wanted.size())) / 1024.0;
  }
  return 0;
}

// Bytes allocated and not freed, large blocks included.
double HeapMiB() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

// The main thread's processor time: on a busy machine a step's wall time also counts the
// other processes.
double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Watches the event loop: a timer that asks to run every 10 ms runs only when the loop does,
// so the longest gap between its runs is the longest time the window could not repaint.
class LoopWatch {
 public:
  LoopWatch() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
    timer_.start();
    clock_.start();
  }
  void Start() {
    last_ = clock_.elapsed();
    start_ = last_;
    longest_ = 0;
    long_.clear();
  }
  // The stretches over a quarter of a second, each as its start and end in ms from the step's start.
  const std::vector<std::pair<qint64, qint64>>& LongStretches() const { return long_; }
  qint64 Stop() {
    Beat();
    return longest_;
  }

 private:
  void Beat() {
    const qint64 now = clock_.elapsed();
    longest_ = std::max(longest_, now - last_);
    if (now - last_ > 250) long_.emplace_back(last_ - start_, now - start_);
    last_ = now;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 start_ = 0;
  qint64 longest_ = 0;
  std::vector<std::pair<qint64, qint64>> long_;
};

class Steps {
 public:
  explicit Steps(benchmark::State& state) : state_(state) {}

  template <typename Step>
  void Run(const std::string& name, Step step) {
    QCoreApplication::processEvents();
    watch_.Start();
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = ThreadCpuSeconds();
    step();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    // The events the step left behind (a relayout, a repaint) belong to it.
    QCoreApplication::processEvents();
    const double frozen = static_cast<double>(watch_.Stop());
    state_.counters[name + "_s"] = seconds;
    state_.counters[name + "_cpu_s"] = cpu;
    state_.counters[name + "_frozen_ms"] = frozen;
    state_.counters[name + "_RSS_MiB"] = StatusMiB("VmRSS");
    std::fprintf(stderr, "%-16s %7.3f s  cpu %7.3f s  frozen %6.0f ms  RSS %7.1f MiB  heap %7.1f MiB\n", name.c_str(),
                 seconds, cpu, frozen, StatusMiB("VmRSS"), HeapMiB());
    for (const auto& [from, to] : watch_.LongStretches()) std::fprintf(stderr, "    no event loop from %lld to %lld ms\n", from, to);
  }

 private:
  benchmark::State& state_;
  LoopWatch watch_;
};

// The list drawn at steps + 1 places from its top to its bottom.
void ScrollThrough(QAbstractItemView& view, int steps = 100) {
  QScrollBar* bar = view.verticalScrollBar();
  for (int i = 0; i <= steps; ++i) {
    bar->setValue(bar->maximum() / steps * i);
    view.viewport()->repaint();
  }
}

void SelectRows(QAbstractItemView& view, int first, int last) {
  const QAbstractItemModel& model = *view.model();
  view.selectionModel()->select(QItemSelection(model.index(first, 0), model.index(last, model.columnCount() - 1)),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view.selectionModel()->setCurrentIndex(model.index(first, 0), QItemSelectionModel::NoUpdate);
}

void BM_MillionRowsInTheWindow(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("brannoc-window-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string datPath = (dir / "collection.dat").string();
  const std::string savedPath = (dir / "saved.dat").string();
  double coreBytesPerRow = 0;
  {
    const double before = HeapMiB();
    const WorkingDatabase db = bench::MakeCollection(rows);
    coreBytesPerRow = (HeapMiB() - before) * (1 << 20) / rows;
    if (!WriteDatFile(datPath, DefaultDatCredits(), db).ok) {
      state.SkipWithError("the DAT file could not be written");
      return;
    }
  }
  ::malloc_trim(0);
  ProposalPrompt prompt;
  // The core's own figures for the same steps, without a window: the heap after the import
  // and with the verification's result alive.
  double coreImportMiB = 0;
  double coreVerifyMiB = 0;
  {
    const double before = HeapMiB();
    WorkingDatabase db;
    ImportDataFile(datPath, db, prompt);
    coreImportMiB = HeapMiB() - before;
    const VerificationResult result = RunVerification(db, prompt);
    coreVerifyMiB = HeapMiB() - before;
  }
  ::malloc_trim(0);

  for (auto _ : state) {
    Steps steps(state);
    std::fprintf(stderr, "%d rows; RSS at start %.1f MiB\n", rows, StatusMiB("VmRSS"));
    auto window = std::make_unique<MainWindow>();
    WireCommands(*window);
    window->show();
    QCoreApplication::processEvents();
    FileListView& list = window->FileList();

    const auto import = [&] {
      window->RunBulkChange([&] {
        ImportDataFile(datPath, window->Database(), prompt,
                       [&](std::uint64_t done, std::uint64_t total) { window->ShowShare(done, total); });
      });
      window->RefreshItemCount();
    };
    steps.Run("import", import);

    {
      VerifyHooks hooks = MainWindowVerifyHooks(*window);
      hooks.prompt = &prompt;
      std::unique_ptr<Verify_database> verify;
      steps.Run("verify", [&] {
        verify = std::make_unique<Verify_database>(window->Database(), hooks, window.get());
        verify->Form_Load();
      });
      auto* report = verify->findChild<QTreeView*>(QStringLiteral("Report"));
      steps.Run("report_scroll", [&] { ScrollThrough(*report); });
      steps.Run("report_select", [&] { SelectRows(*report, 0, std::min(99999, report->model()->rowCount() - 1)); });
      steps.Run("report_delete", [&] {
        verify->findChild<QAction*>(QStringLiteral("PoPup_del"))->trigger();
      });
      steps.Run("verify_exit", [&] {
        verify->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        verify.reset();
      });
    }

    for (int column = 0; column < kColumnCount; ++column) {
      steps.Run("sort_" + std::to_string(column + 1), [&] { emit list.Header()->sectionClicked(column); });
    }
    steps.Run("scroll", [&] { ScrollThrough(list); });
    // As the save dialog runs it: behind the waiting panel, with its progress.
    steps.Run("save", [&] {
      SaveOutcome saved;
      window->RunLongRead([&](const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
        saved = SaveDatabaseAs(savedPath, {}, DefaultDatCredits(), window->Database(), prompt, progress);
      });
      if (saved.status != SaveStatus::Saved) state.SkipWithError("the save failed");
    });
    steps.Run("select_100k", [&] { SelectRows(list, 100000, 199999); });
    // The selected block is scattered over the list: a selection of many ranges.
    steps.Run("sort_selected", [&] { emit list.Header()->sectionClicked(kCrc32Files); });
    // Each drawing asks the selection about every cell shown: fewer places here.
    steps.Run("scroll_selected", [&] { ScrollThrough(list, 10); });
    steps.Run("backspace_100k", [&] { emit list.BackspacePressed(); });
    steps.Run("select_all", [&] { list.selectAll(); });
    steps.Run("backspace_all", [&] { emit list.BackspacePressed(); });
    steps.Run("import_again", import);
    steps.Run("close", [&] {
      window->close();
      window.reset();
    });
  }
  state.counters["peak_MiB"] = StatusMiB("VmHWM");
  state.counters["core_bytes_per_row"] = coreBytesPerRow;
  state.counters["core_import_MiB"] = coreImportMiB;
  state.counters["core_verify_MiB"] = coreVerifyMiB;
  std::fprintf(stderr, "core heap: %.1f MiB after the import, %.1f MiB with the verification; peak RSS %.1f MiB\n",
               coreImportMiB, coreVerifyMiB, StatusMiB("VmHWM"));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MillionRowsInTheWindow)->Arg(1000000)->Arg(2000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
