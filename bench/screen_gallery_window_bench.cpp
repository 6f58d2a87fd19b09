// The screen gallery over a folder of 10,000 programs (each a file of its own with a full
// display), on the offscreen platform: the time to draw one page of screens scrolled to for
// the first time (each program read from its file, its screen decoded and scaled), the time
// to draw a page again from the cache, and the cache's size and the process's resident
// memory once every page was drawn.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_images.h"
#include "core/database/row_origin.h"
#include "core/user_prompt.h"
#include "gui/database_model.h"
#include "gui/screen_gallery.h"

namespace {

using namespace brannoc;
using namespace brannoc::gui;

constexpr int kRows = 10000;

class SilentPrompt : public UserPrompt {
 public:
  std::optional<std::string> Ask(const std::string&, const std::string&, const std::string&) override { return {}; }
  void Tell(const std::string&, const std::string&, MessageIcon) override {}
  bool Confirm(const std::string&, const std::string&) override { return false; }
};

double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// 10,000 programs, each with its own screen, in a folder of the system's temporary folder.
struct Collection {
  std::filesystem::path folder;
  WorkingDatabase db;

  Collection() {
    folder = std::filesystem::temp_directory_path() / ("brannoc-gallery-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::vector<std::uint8_t> image = SixteenKProgram();
    const std::size_t display = image.size() - 1 - 24 * 33;  // the first screen row's first byte
    const OriginLink link = FolderOrigin(folder.string());
    for (int i = 0; i < kRows; ++i) {
      std::vector<std::uint8_t> bytes = image;
      for (int k = 0; k < 8; ++k) bytes[display + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(0x1C + (i >> k) % 10);
      const std::string name = "P" + std::to_string(i) + ".P";
      std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
      DatabaseItem item;
      item.fields[kDosName] = name;
      item.origin = FileOrigin(link, name);
      db.AppendItem(std::move(item));
    }
  }
  ~Collection() { std::filesystem::remove_all(folder); }
};

Collection& Shared() {
  static Collection collection;
  return collection;
}

struct Gallery {
  SilentPrompt prompt;
  DatabaseModel model;
  QItemSelectionModel selection;
  ScreenGallery gallery;

  explicit Gallery(const QString& zoom) : model(Shared().db), selection(&model), gallery(prompt, {}) {
    gallery.SetSource(&model, &selection);
    auto* choice = gallery.findChild<QComboBox*>(QStringLiteral("Screens_Zoom"));
    choice->setCurrentIndex(choice->findText(zoom));
    gallery.resize(1000, 800);
    gallery.show();
    QApplication::processEvents();
  }

  // Scrolls one page on, back to the top after the last; true when it wrapped.
  bool NextPage() {
    QScrollBar* bar = gallery.Grid()->verticalScrollBar();
    const bool wrap = bar->value() >= bar->maximum();
    bar->setValue(wrap ? 0 : bar->value() + gallery.Grid()->viewport()->height());
    return wrap;
  }
};

void BM_GalleryFirstDrawOfAPage(benchmark::State& state) {
  Gallery g(state.range(0) == 1 ? QStringLiteral("1:1") : QStringLiteral("1:2"));
  ScreenThumbnails& thumbnails = g.gallery.Thumbnails();
  std::uint64_t reads = 0;
  std::int64_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every page is new: after the last one the cache starts empty again.
    if (g.NextPage()) thumbnails.Clear();
    const std::uint64_t before = thumbnails.Reads();
    state.ResumeTiming();
    g.gallery.Grid()->viewport()->repaint();
    reads += thumbnails.Reads() - before;
    ++pages;
  }
  state.counters["screens/page"] = static_cast<double>(reads) / static_cast<double>(std::max<std::int64_t>(pages, 1));
  state.counters["cache_MiB"] = static_cast<double>(thumbnails.Cost()) / (1 << 20);
  state.counters["budget_MiB"] = static_cast<double>(thumbnails.Budget()) / (1 << 20);
  state.counters["rss_MiB"] = ResidentMiB();
}
BENCHMARK(BM_GalleryFirstDrawOfAPage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_GalleryRedrawOfACachedPage(benchmark::State& state) {
  Gallery g(QStringLiteral("1:2"));
  g.gallery.Grid()->viewport()->repaint();
  for (auto _ : state) g.gallery.Grid()->viewport()->repaint();
  state.counters["rss_MiB"] = ResidentMiB();
}
BENCHMARK(BM_GalleryRedrawOfACachedPage)->Unit(benchmark::kMillisecond);

// Every page of the 10,000 rows drawn once: the cache ends at its bound, not at the size of
// all screens.
void BM_GalleryScrollThroughAll(benchmark::State& state) {
  Gallery g(QStringLiteral("1:1"));
  ScreenThumbnails& thumbnails = g.gallery.Thumbnails();
  for (auto _ : state) {
    thumbnails.Clear();
    g.gallery.Grid()->verticalScrollBar()->setValue(0);
    do {
      g.gallery.Grid()->viewport()->repaint();
    } while (!g.NextPage());
  }
  state.counters["cache_MiB"] = static_cast<double>(thumbnails.Cost()) / (1 << 20);
  state.counters["entries"] = thumbnails.Entries();
  state.counters["rss_MiB"] = ResidentMiB();
}
BENCHMARK(BM_GalleryScrollThroughAll)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Shared();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
