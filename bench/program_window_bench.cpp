// Opening the program window on a 16K program: the window built, the row shown, the window
// shown and painted once (grabbed), on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "core/user_prompt.h"
#include "gui/program_window.h"
#include "bench_images.h"

namespace {

class SilentPrompt : public brannoc::UserPrompt {
 public:
  std::optional<std::string> Ask(const std::string&, const std::string&, const std::string&) override { return {}; }
  void Tell(const std::string&, const std::string&, brannoc::MessageIcon) override {}
  bool Confirm(const std::string&, const std::string&) override { return false; }
};

brannoc::gui::ProgramRow SixteenKRow() {
  brannoc::gui::ProgramRow row;
  row.fields = {"big.p", "BIG", "16000", "01234567", "89ABCDEF", "BIG (16Kb)"};
  row.bytes = SixteenKProgram();
  return row;
}

void BM_OpenWindowOn16KProgram(benchmark::State& state) {
  SilentPrompt prompt;
  const brannoc::gui::ProgramRow row = SixteenKRow();
  for (auto _ : state) {
    brannoc::gui::FrmProgram window(prompt);
    window.ShowRow(row);
    window.show();
    QPixmap painted = window.grab();
    benchmark::DoNotOptimize(painted);
  }
}
BENCHMARK(BM_OpenWindowOn16KProgram)->Unit(benchmark::kMillisecond);

void BM_FollowTo16KProgram(benchmark::State& state) {
  SilentPrompt prompt;
  const brannoc::gui::ProgramRow row = SixteenKRow();
  brannoc::gui::FrmProgram window(prompt);
  window.show();
  for (auto _ : state) {
    window.ShowRow(row);
    QPixmap painted = window.grab();
    benchmark::DoNotOptimize(painted);
  }
}
BENCHMARK(BM_FollowTo16KProgram)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
