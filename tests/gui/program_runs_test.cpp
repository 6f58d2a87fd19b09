// Runs off the window's thread: the queue that runs them and hands their results back.

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <deque>
#include <thread>

#include "core/database/row_origin.h"
#include "core/machine/program_runner.h"
#include "core/machine/zx81_rom.h"
#include "dialog_test_doubles.h"
#include "gui/app_settings.h"
#include "gui/commands.h"
#include "gui/database_model.h"
#include "gui/dialog_controls.h"
#include "gui/dialog_prompt.h"
#include "gui/file_dialogs.h"
#include "gui/file_list_view.h"
#include "gui/main_window.h"
#include "gui/program_runs.h"
#include "gui/program_window.h"
#include "gui/screen_gallery.h"

using namespace brannoc;
using namespace brannoc::gui;
using namespace Qt::StringLiterals;
using test_doubles::Child;
using test_doubles::RecordingPrompt;
using test_doubles::ScriptedFileDialog;
using test_doubles::StdPath;

namespace {

}  // namespace

class ProgramRunsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs go to threads of the queue's own and come back on the window's thread, the newest
  // request first; of the waiting ones only the newest are kept (cells scrolled away), a
  // request asked for again becomes the newest, and a clear drops what waits and what runs.
  void runQueueRunsTheNewestRequestsFirst() {
    QObject receiver;
    std::vector<std::uint64_t> done;
    bool onReceiverThread = true;
    RunQueue queue(
        &receiver,
        [&](std::uint64_t key, RowRun run) {
          onReceiverThread = onReceiverThread && QThread::currentThread() == receiver.thread();
          QCOMPARE(run.error, std::to_string(key));
          done.push_back(key);
        },
        1, 3);
    const auto runner = std::make_shared<const ProgramRunner>(ZX81Rom{}, RunSettings{}, nullptr);
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    const auto job = [](std::uint64_t key) {
      return [key](const ProgramRunner&) { return RowRun{std::nullopt, std::to_string(key), false}; };
    };
    queue.Request(1, runner, [&](const ProgramRunner&) {
      started = true;
      while (!release) std::this_thread::yield();
      return RowRun{std::nullopt, "1", false};
    });
    QTRY_VERIFY(started.load());
    for (std::uint64_t key = 2; key <= 6; ++key) queue.Request(key, runner, job(key));
    queue.Request(4, runner, job(4));
    queue.Request(1, runner, job(1));  // under way: not asked twice
    QCOMPARE(queue.Pending(), 4U);    // 1 under way; 4, 6, 5 waiting
    release = true;
    QTRY_COMPARE(done.size(), 4U);
    QCOMPARE(done, (std::vector<std::uint64_t>{1, 4, 6, 5}));
    QVERIFY(onReceiverThread);
    QCOMPARE(queue.Pending(), 0U);

    release = false;
    started = false;
    done.clear();
    queue.Request(7, runner, [&](const ProgramRunner&) {
      started = true;
      while (!release) std::this_thread::yield();
      return RowRun{std::nullopt, "7", false};
    });
    QTRY_VERIFY(started.load());
    queue.Request(8, runner, job(8));
    queue.Clear();
    queue.Request(9, runner, job(9));
    release = true;
    QTRY_COMPARE(done.size(), 1U);
    QTest::qWait(50);
    QCOMPARE(done, std::vector<std::uint64_t>{9});
  }
};

QTEST_MAIN(ProgramRunsTest)
#include "program_runs_test.moc"
