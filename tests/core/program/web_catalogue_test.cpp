#include "core/collection/container_programs.h"
#include "core/program/web_catalogue.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/collection/container_builders.h"
#include "core/collection/directory_scan.h"
#include "core/collection/row_program.h"
#include "core/program/screen.h"
#include "core/program/zx81_characters.h"
#include "core/program/zx81_font.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary
namespace fs = std::filesystem;

// A PNG file's pixels as 0 (white) and 1 (anything darker), with its size.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

Decoded DecodePng(const std::string& path) {
  Decoded decoded;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return decoded;
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> gray(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, gray.data(), 0, nullptr)) return decoded;
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  for (const std::uint8_t g : gray) decoded.pixels.push_back(g < 128 ? 1 : 0);
  return decoded;
}

// A program whose listing and screen hold what a page must show as the ZX81 does: inverse
// letters, a block graphic, the pound sign and a quote.
std::vector<std::uint8_t> ShowcaseImage() {
  PImage p;
  const std::vector<std::uint8_t> inverseAb = {0x26 | 0x80, 0x27 | 0x80};
  p.lines = {{10, Concat({{kZxRem}, inverseAb, {kZxGraphic, 0x0C, kZxQuote}, Zx("<A>B")})},
             {20, SaveStatement("SHOW")}};
  p.display = FullDisplay({Concat({Zx("HI "), {0x8D}}), {kZxGraphic, 0x07}});
  return p.Build();
}

// Every href and src of the site's pages, as the file it names.
std::set<std::string> Links(const fs::path& site) {
  std::set<std::string> targets;
  const std::regex link(R"re((?:href|src)="([^"#]*)(#[^"]*)?")re");
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    if (entry.path().extension() != ".html") continue;
    const std::string text = ReadTextFile(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
      targets.insert(fs::weakly_canonical(entry.path().parent_path() / (*it)[1].str()).string());
    }
  }
  return targets;
}

std::string AllText(const fs::path& site) {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    if (entry.path().extension() == ".html") all += ReadTextFile(entry.path());
  }
  return all;
}

class WebCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(source_ / "sub");
    WriteFile(source_ / "show.p", ShowcaseImage());
    WriteFile(source_ / "sub/frog.p", ProgramImage("FROG"));
    WriteFile(source_ / "Tapes.t81", T81File({{"CRUSH", ProgramImage("CRUSH")}}));
    ScanOptions options;
    options.lookInside = true;
    options.recursive = true;
    std::vector<ScanWarning> warnings;
    std::string error;
    ASSERT_TRUE(ScanFolder(db_, source_.Path(), true, options, warnings, error)) << error;
    DatabaseItem hostile;
    hostile.fields[kDosName] = "<script>alert(1)</script>.p";
    hostile.fields[kZxName] = "\x1b]0;PWNED\x07";
    hostile.fields[kComments] = "Tom & \"Jerry\" 'quoted'";
    db_.AppendItem(std::move(hostile));
    options_.readProgram = [](const DatabaseItem& row, std::vector<std::uint8_t>& bytes, std::string& error) {
      return ReadRowProgram(row.origin, bytes, error);
    };
  }

  TempDir source_;
  TempDir site_;
  WorkingDatabase db_;
  WebCatalogueOptions options_;
};

TEST_F(WebCatalogue, GivesEveryRowOnceWithLinksThatResolve) {
  options_.entriesPerPage = 2;
  const WebCatalogueResult result = WriteWebCatalogue(db_, site_.Path(), options_);
  ASSERT_TRUE(result.ok) << result.error;
  const int rows = db_.ItemCount();
  ASSERT_EQ(rows, 5);  // show.p, sub/frog.p, Tapes.t81 and its CRUSH, the imported row
  EXPECT_EQ(result.programs, 5U);
  EXPECT_EQ(result.pages, 3U);

  // Each row stands once in the index pages, in list order, and has its page.
  std::string entries;
  for (const char* page : {"index.html", "index-2.html", "index-3.html"}) entries += ReadTextFile(site_ / page);
  const std::regex entry(R"re(<li id="r(\d+)">)re");
  std::vector<int> numbers;
  for (std::sregex_iterator it(entries.begin(), entries.end(), entry), end; it != end; ++it) {
    numbers.push_back(std::stoi((*it)[1].str()));
  }
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5}));
  for (int position = 1; position <= rows; ++position) {
    const std::string dosName = HtmlText(db_.Item(position).fields[kDosName]);
    EXPECT_NE(entries.find(">" + dosName + "</a></h2>"), std::string::npos) << dosName;
  }
  // A program's page leads back to the index page that lists it.
  EXPECT_NE(ReadTextFile(site_ / "programs/00003.html").find("href=\"../index-2.html#r00003\""), std::string::npos);

  for (const std::string& target : Links(site_.Path())) {
    EXPECT_TRUE(fs::is_regular_file(target)) << target;
    EXPECT_EQ(target.rfind(fs::canonical(site_.Path()).string() + "/", 0), 0U) << target << " lies outside the site";
  }
}

TEST_F(WebCatalogue, ScreensAreTheProgramsPicturesAndPlaceholdersSayWhy) {
  ASSERT_TRUE(WriteWebCatalogue(db_, site_.Path(), options_).ok);
  const std::string index = ReadTextFile(site_ / "index.html");
  for (const auto& file : fs::directory_iterator(site_ / "screens")) {
    const Decoded png = DecodePng(file.path().string());
    EXPECT_EQ(png.width, kScreenWidth) << file.path();
    EXPECT_EQ(png.height, kScreenHeight) << file.path();
  }
  // The loose program's screen, pixel for pixel.
  const ScreenReading reading = ReadScreen(ShowcaseImage());
  ASSERT_TRUE(reading.screen);
  // The match refers into the page's text, which must outlive it.
  const std::string page = ReadTextFile(site_ / "programs/00001.html");  // show.p
  static const std::regex img(R"re(src="\.\./(screens/[0-9a-f]{16}\.png)")re");
  std::smatch src;
  std::regex_search(page, src, img);
  ASSERT_FALSE(src.empty());
  EXPECT_EQ(DecodePng(site_ / src[1].str()).pixels, ScreenPixels(*reading.screen));

  // The imported row has no bytes: the placeholder, with the reason as its title.
  const std::string imported = ReadTextFile(site_ / "programs/00005.html");
  EXPECT_NE(imported.find("src=\"../screens/none.png\""), std::string::npos);
  EXPECT_NE(imported.find("title=\"the row was not scanned from a file\""), std::string::npos);
  EXPECT_NE(imported.find("No listing: the row was not scanned from a file."), std::string::npos);
}

TEST_F(WebCatalogue, RunningScreensStandBesideTheSavedOnesAndLeadTheIndex) {
  // A running screen for the rows whose program can be read: a diagonal, and the outcome
  // with a character a page must escape.
  std::vector<std::uint8_t> diagonal(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0);
  for (int i = 0; i < kScreenHeight; ++i) diagonal[static_cast<std::size_t>(i * kScreenWidth + i)] = 1;
  std::size_t asked = 0;
  options_.runningScreen = [&](const DatabaseItem& row) -> std::optional<RunningScreen> {
    ++asked;
    // As the runner: a tape's own row has no program to run.
    if (IsContainerRow(row)) return std::nullopt;
    return RunningScreen{diagonal, "Stopped with the report 0/10 <after> 1.00 seconds.", true};
  };
  ASSERT_TRUE(WriteWebCatalogue(db_, site_.Path(), options_).ok);
  EXPECT_EQ(asked, 4u) << "every row whose bytes were read: not the imported one";
  const std::string page = ReadTextFile(site_ / "programs/00001.html");
  static const std::regex images(R"re(src="\.\./(screens/[0-9a-f]{16}\.png)")re");
  std::vector<std::string> shown;
  for (std::sregex_iterator it(page.begin(), page.end(), images), end; it != end; ++it) shown.push_back((*it)[1].str());
  ASSERT_EQ(shown.size(), 2u) << page;
  EXPECT_EQ(DecodePng(site_ / shown[0]).pixels, ScreenPixels(*ReadScreen(ShowcaseImage()).screen));
  EXPECT_EQ(DecodePng(site_ / shown[1]).pixels, diagonal);
  EXPECT_NE(page.find("<figcaption>Running screen: Stopped with the report 0/10 &lt;after&gt; 1.00 seconds.</figcaption>"),
            std::string::npos);
  // What it needs: its bytes (a small BASIC program, no code in its REM) and the run.
  EXPECT_NE(page.find("<p class=\"needs\">Needs: 1K, hi-res</p>"), std::string::npos) << page;
  // The index shows the running screen of show.p, and the saved one of the imported row.
  const std::string index = ReadTextFile(site_ / "index.html");
  EXPECT_NE(index.find("alt=\"Running screen of show.p\""), std::string::npos);
  EXPECT_EQ(index.find("Running screen of Tapes.t81\""), std::string::npos);
}

TEST_F(WebCatalogue, ListingsShowWhatTheMachineShowsAndEveryTextIsEscaped) {
  ASSERT_TRUE(WriteWebCatalogue(db_, site_.Path(), options_).ok);
  const std::string page = ReadTextFile(site_ / "programs/00001.html");
  // REM, inverse AB, a graphic, the pound, a quote, then text that would be markup.
  const std::string line = "<pre class=\"listing\">  10 REM <span class=\"inv\">AB</span>" +
                           std::string(ZX81UnicodeText(kZxGraphic)) + "\u00A3&quot;&lt;A&gt;B\n";
  EXPECT_NE(page.find(line), std::string::npos) << page;

  const std::string all = AllText(site_.Path());
  EXPECT_EQ(all.find("<script"), std::string::npos);
  EXPECT_NE(all.find("&lt;script&gt;alert(1)&lt;/script&gt;.p"), std::string::npos);
  EXPECT_EQ(all.find('\x1b'), std::string::npos);
  EXPECT_NE(all.find("\\x1B]0;PWNED\\x07"), std::string::npos);
  EXPECT_NE(all.find("Tom &amp; &quot;Jerry&quot; &#39;quoted&#39;"), std::string::npos);
  // Where rows came from is told from the scanned folder down, never from the machine's root.
  EXPECT_EQ(all.find(source_.Path()), std::string::npos);
  EXPECT_NE(all.find("<dt>From</dt><dd>sub/frog.p</dd>"), std::string::npos);
  EXPECT_NE(all.find("<dt>From</dt><dd>Tapes.t81 &gt; program 1</dd>"), std::string::npos);
}

// The whole corpus, as a collector would publish it: every row once, every link found, every
// screen a 256 x 192 PNG that is the program's own picture.
TEST(WebCatalogueCorpus, EveryRowOnceEveryScreenItsProgramsPicture) {
  const std::string corpus = BRANNOC_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  WorkingDatabase db;
  ScanOptions options;
  options.recursive = true;
  options.lookInside = true;
  std::vector<ScanWarning> warnings;
  std::string error;
  ASSERT_TRUE(ScanFolder(db, corpus, true, options, warnings, error)) << error;
  TempDir site;
  WebCatalogueOptions web;
  web.readProgram = [](const DatabaseItem& row, std::vector<std::uint8_t>& bytes, std::string& why) {
    return ReadRowProgram(row.origin, bytes, why);
  };
  const WebCatalogueResult result = WriteWebCatalogue(db, site.Path(), web);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.programs, static_cast<std::size_t>(db.ItemCount()));

  std::string entries;
  for (std::size_t page = 1; page <= result.pages; ++page) {
    entries += ReadTextFile(site / (page == 1 ? std::string("index.html") : "index-" + std::to_string(page) + ".html"));
  }
  const std::regex entry(R"re(<li id="r(\d+)">)re");
  int expected = 1;
  for (std::sregex_iterator it(entries.begin(), entries.end(), entry), end; it != end; ++it) {
    EXPECT_EQ(std::stoi((*it)[1].str()), expected++);
  }
  EXPECT_EQ(expected - 1, db.ItemCount());
  for (const std::string& target : Links(site.Path())) EXPECT_TRUE(fs::is_regular_file(target)) << target;
  EXPECT_EQ(AllText(site.Path()).find(corpus), std::string::npos) << "an absolute path of the machine";

  // Each program's page shows the PNG of its own screen.
  const std::regex img(R"re(src="\.\./(screens/[0-9a-f]{16}\.png)")re");
  int checked = 0;
  for (int position = 1; position <= db.ItemCount(); ++position) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadRowProgram(db.Item(position).origin, bytes, why)) continue;
    const ScreenReading reading = ReadScreen(bytes);
    if (!reading.screen) continue;
    char name[32];
    std::snprintf(name, sizeof name, "programs/%05d.html", position);
    const std::string page = ReadTextFile(site / name);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page, m, img)) << name;
    const Decoded png = DecodePng(site / m[1].str());
    ASSERT_EQ(png.width, kScreenWidth);
    ASSERT_EQ(png.height, kScreenHeight);
    EXPECT_EQ(png.pixels, ScreenPixels(*reading.screen)) << name;
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

TEST_F(WebCatalogue, PagesPassTidy) {
  if (std::system("tidy -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "tidy is not installed";
  ASSERT_TRUE(WriteWebCatalogue(db_, site_.Path(), options_).ok);
  for (const char* page : {"index.html", "programs/00001.html", "programs/00002.html", "programs/00005.html"}) {
    const std::string report = site_ / "tidy.txt";
    const std::string command = "tidy -q -e '" + (site_ / page) + "' >'" + report + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << page << ":\n" << ReadTextFile(report);
  }
}

TEST_F(WebCatalogue, RefusesALinkInPlaceOfItsFolders) {
  TempDir elsewhere;
  ASSERT_EQ(::symlink(elsewhere.Path().c_str(), (site_ / "programs").c_str()), 0);
  const WebCatalogueResult result = WriteWebCatalogue(db_, site_.Path(), options_);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("programs: not a folder"), std::string::npos) << result.error;
  EXPECT_TRUE(fs::is_empty(elsewhere.Path()));

  // A link in a page's place is replaced by the page, its target left alone.
  fs::remove(site_ / "programs");
  fs::create_directory(site_ / "programs");
  WriteFile(elsewhere / "target.html", std::string_view("mine"));
  ASSERT_EQ(::symlink((elsewhere / "target.html").c_str(), (site_ / "programs/00001.html").c_str()), 0);
  EXPECT_TRUE(WriteWebCatalogue(db_, site_.Path(), options_).ok);
  EXPECT_EQ(ReadTextFile(elsewhere / "target.html"), "mine");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(site_ / "programs/00001.html")));
}

// What stands in the place of the site's files is replaced, never written into: a hard
// link to a file elsewhere keeps that file as it was, a FIFO is never opened (nothing
// waits on it). The user's own files beside the site are left alone.
TEST_F(WebCatalogue, ReplacesWhatStandsThereWithoutWritingIntoIt) {
  TempDir elsewhere;
  WriteFile(elsewhere / "style.css", std::string_view("mine"));
  WriteFile(elsewhere / "page.html", std::string_view("mine too"));
  fs::create_directory(site_ / "programs");
  fs::create_hard_link(elsewhere / "style.css", site_ / "style.css");
  fs::create_hard_link(elsewhere / "page.html", site_ / "programs/00001.html");
  ASSERT_EQ(::mkfifo((site_ / "index.html").c_str(), 0644), 0);
  WriteFile(site_ / "notes.txt", std::string_view("the user's"));
  WriteFile(site_ / "programs/draft.html", std::string_view("the user's"));
  ASSERT_TRUE(WriteWebCatalogue(db_, site_.Path(), options_).ok);
  EXPECT_EQ(ReadTextFile(elsewhere / "style.css"), "mine");
  EXPECT_EQ(ReadTextFile(elsewhere / "page.html"), "mine too");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(site_ / "index.html")));
  EXPECT_NE(ReadTextFile(site_ / "index.html").find("<ol class=\"entries\">"), std::string::npos);
  EXPECT_EQ(ReadTextFile(site_ / "notes.txt"), "the user's");
  EXPECT_EQ(ReadTextFile(site_ / "programs/draft.html"), "the user's");
}

// An export over an earlier, larger one leaves exactly its own site beside the user's
// files; one that fails leaves the earlier site whole, and no staging folder.
TEST_F(WebCatalogue, LeavesExactlyItsSiteOrTheEarlierOneWhole) {
  WorkingDatabase many;
  for (int i = 0; i < 12; ++i) many.AppendItem(db_.Item(1 + i % db_.ItemCount()));
  options_.entriesPerPage = 3;
  ASSERT_TRUE(WriteWebCatalogue(many, site_.Path(), options_).ok);
  EXPECT_TRUE(fs::exists(site_ / "index-4.html"));
  EXPECT_TRUE(fs::exists(site_ / "programs/00012.html"));
  WriteFile(site_ / "notes.txt", std::string_view("the user's"));
  const auto files = [&] {
    std::vector<std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(site_.Path())) {
      if (entry.is_regular_file()) all.push_back(fs::relative(entry.path(), site_.Path()).string());
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> larger = files();

  // Stopped half-way, as a full disk would stop it: the earlier site stands as it was.
  WebCatalogueOptions stopping = options_;
  stopping.progress = [](std::uint64_t done, std::uint64_t) { return done < 3; };
  EXPECT_FALSE(WriteWebCatalogue(db_, site_.Path(), stopping).ok);
  EXPECT_EQ(files(), larger);

  ASSERT_TRUE(WriteWebCatalogue(db_, site_.Path(), options_).ok);
  const std::vector<std::string> smaller = files();
  EXPECT_EQ(std::count_if(smaller.begin(), smaller.end(), [](const std::string& f) { return f.rfind("programs/", 0) == 0; }),
            db_.ItemCount());
  EXPECT_FALSE(fs::exists(site_ / "index-3.html"));
  EXPECT_FALSE(fs::exists(site_ / "programs/00012.html"));
  EXPECT_TRUE(fs::exists(site_ / "notes.txt"));
  for (const auto& entry : fs::directory_iterator(site_.Path())) {
    EXPECT_NE(entry.path().filename().string().rfind(".brannoc-export-", 0), 0u) << entry.path();
  }
}

}  // namespace
}  // namespace brannoc
