#include "core/program/retroarch_export.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/audit/audit.h"
#include "core/collection/container_builders.h"
#include "core/collection/directory_scan.h"
#include "core/machine/program_runner.h"
#include "core/machine/zx81_rom.h"
#include "core/tape_audio/tape_encoder.h"
#include "core/zx81/crc32.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Crc(const Bytes& bytes) { return Crc32Update(0, bytes.data(), bytes.size()); }

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

struct Item {
  std::string path;
  std::string label;
  std::uint32_t crc = 0;
};

// The playlist's items as Python's json module reads them, after tests/tools/playlist_fields.py
// checked every field RetroArch needs; false and what it said when it cannot read them.
bool ReadBackWithPython(const std::string& playlist, std::vector<Item>& items, std::string& output) {
  const std::string script = std::string(BRANNOC_TEST_DATA_DIR) + "/../tools/playlist_fields.py";
  FILE* pipe = ::popen(("python3 '" + script + "' '" + playlist + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  if (::pclose(pipe) != 0) return false;
  std::istringstream lines(output);
  for (std::string path, label, crc; lines >> path >> label >> crc;) {
    items.push_back({FromHex(path), FromHex(label), static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16))});
  }
  return true;
}

// A member's bytes, read with libarchive itself.
Bytes ZipMemberBytes(const std::string& zip, const std::string& member) {
  Bytes bytes;
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  if (archive_read_open_filename(a, zip.c_str(), 10240) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
      if (member != archive_entry_pathname(entry)) continue;
      bytes.resize(static_cast<std::size_t>(archive_entry_size(entry)));
      archive_read_data(a, bytes.data(), bytes.size());
      break;
    }
  }
  archive_read_free(a);
  return bytes;
}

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

const std::string kHopGame = "Hop: <The> \"Frog\" & Co?|*/`\\";

// A collection of every kind of place a program comes from, scanned as the user would,
// and audited against a catalogue that knows two of its programs.
class RetroArchExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string games = dir_ / "games";
    fs::create_directories(games);
    WriteFile(games + "/frog.p", frog_);
    WriteFile(games + "/frog2.p", ProgramImage("FROG", 30));
    WriteFile(games + "/odd.81", ProgramImage("ODD"));
    WriteFile(games + "/caf\xE9.p", ProgramImage("CAFE"));
    WriteFile(games + "/notes.txt", std::string_view("not a program"));
    WriteFile(games + "/pack.zip", ZipFile({{"sub/hop.p", hop_}, {"readme.txt", Bytes{'h', 'i'}}}));
    WriteFile(games + "/outer.zip", ZipFile({{"inner.zip", ZipFile({{"deep.p", deep_}})}}));
    WriteFile(games + "/tape.p81", P81File({{"LOADER", ProgramImage("LOADER")}, {"MAIN", main_}}));
    const std::vector<SoundProgramSource> recorded = {{TapeNameCodes("REC1"), rec1_, "REC1"},
                                                      {TapeNameCodes("REC2"), rec2_, "REC2"}};
    TapeSoundFormat format;
    format.sampleRate = 22050;
    format.leadSilence = 1;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(WriteTapeSound(games + "/song.wav", recorded, warnings, error, format)) << error;

    ScanOptions options;
    options.lookInside = true;
    std::vector<ScanWarning> scanWarnings;
    ASSERT_TRUE(ScanFolder(db_, games, false, options, scanWarnings, error)) << error;
    Catalogue catalogue;
    catalogue.roms = {{kHopGame, "", "hop.p", hop_.size(), Crc(hop_), {}},
                      {"Tape Game", "", "main.p", main_.size(), Crc(main_), {}}};
    audit_ = RunAudit(db_, std::move(catalogue));
    ASSERT_EQ(audit_.HaveCount(), 2u);
  }

  TempDir dir_;
  WorkingDatabase db_;
  AuditResult audit_;
  const Bytes frog_ = ProgramImage("FROG");
  const Bytes hop_ = ProgramImage("HOP");
  const Bytes deep_ = ProgramImage("DEEP");
  const Bytes main_ = ProgramImage("MAIN");
  const Bytes rec1_ = ProgramImage("REC1");
  const Bytes rec2_ = ProgramImage("REC2");
};

TEST_F(RetroArchExportTest, PlaylistNamesEveryProgramWhereRetroArchOpensIt) {
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string playlist = dir_ / "out/ZX81 games.lpl";
  fs::create_directories(dir_ / "out");
  const RetroArchExportResult result = ExportRetroArch(db_.Items(), &audit_, nullptr, {playlist, ""});
  ASSERT_TRUE(result.ok) << result.error;
  std::vector<Item> items;
  std::string output;
  ASSERT_TRUE(ReadBackWithPython(playlist, items, output)) << output;

  const std::string games = dir_ / "games";
  const std::string written = dir_ / "out/ZX81 games-programs/";
  // Label, then where it must lie and which bytes it must be.
  const std::map<std::string, std::pair<std::string, Bytes>> expected = {
      {"FROG (frog.p)", {games + "/frog.p", frog_}},
      {"FROG (frog2.p)", {games + "/frog2.p", ProgramImage("FROG", 30)}},
      {"ODD", {written + "ODD.p", ProgramImage("ODD")}},
      {"CAFE", {written + "CAFE.p", ProgramImage("CAFE")}},
      {kHopGame, {games + "/pack.zip#sub/hop.p", hop_}},
      {"DEEP", {written + "DEEP.p", deep_}},
      {"Tape Game", {games + "/tape.p81", ReadBytes(games + "/tape.p81")}},
      {"REC1", {written + "REC1.p", rec1_}},
      {"REC2", {written + "REC2.p", rec2_}},
  };
  std::set<std::string> labels;
  for (const Item& item : items) {
    EXPECT_TRUE(labels.insert(item.label).second) << "label twice: " << item.label;
    const auto found = expected.find(item.label);
    ASSERT_NE(found, expected.end()) << "no entry expected: " << item.label << " " << item.path;
    EXPECT_EQ(item.path, found->second.first) << item.label;
    const std::size_t hash = item.path.find('#');
    const Bytes bytes = hash == std::string::npos ? ReadBytes(item.path)
                                                  : ZipMemberBytes(item.path.substr(0, hash), item.path.substr(hash + 1));
    EXPECT_EQ(bytes, found->second.second) << item.path;
    EXPECT_EQ(item.crc, Crc(bytes)) << item.path;
  }
  EXPECT_EQ(labels.size(), expected.size()) << output;
  EXPECT_EQ(result.entries, expected.size());
  EXPECT_EQ(result.programsWritten, 5u);
}

TEST_F(RetroArchExportTest, ThumbnailsAreTheRunningAndTitleScreensUnderTheLabels) {
  const Bytes romBytes = ReadBytes(BRANNOC_ROM_PATH);
  if (romBytes.size() != kZX81RomSize) GTEST_SKIP() << "no ZX81 ROM at " << BRANNOC_ROM_PATH;
  RunSettings settings;
  settings.seconds = 0.5;
  const ProgramRunner runner(*CheckZX81Rom(romBytes, "rom").rom, settings, nullptr);
  const std::string thumbnails = dir_ / "thumbnails";
  std::size_t calls = 0;
  const RetroArchExportResult result = ExportRetroArch(db_.Items(), &audit_, &runner, {"", thumbnails},
                                                       [&calls](std::size_t done, std::size_t total) {
                                                         EXPECT_LE(done, total);
                                                         ++calls;
                                                         return true;
                                                       });
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.thumbnailsWritten, 18u);
  EXPECT_GE(calls, 18u);
  // Only thumbnails: no playlist, no programs written out.
  EXPECT_EQ(result.programsWritten, 0u);

  const std::string system = thumbnails + "/Sinclair - ZX 81";
  std::set<std::string> names;
  for (const char* kind : {"Named_Snaps", "Named_Titles"}) {
    for (const auto& file : fs::directory_iterator(system + "/" + kind)) {
      names.insert(std::string(kind) + "/" + file.path().filename().string());
      const Decoded png = DecodePng(file.path().string());
      EXPECT_EQ(png.width, 256) << file.path();
      EXPECT_EQ(png.height, 192) << file.path();
    }
  }
  EXPECT_EQ(names.size(), 18u);
  // RetroArch finds the label's thumbnail with & * / : ` " < > ? \ | as "_".
  EXPECT_EQ(names.count("Named_Snaps/Hop_ _The_ _Frog_ _ Co______.png"), 1u);
  EXPECT_EQ(names.count("Named_Titles/Hop_ _The_ _Frog_ _ Co______.png"), 1u);

  // The running screen is the run's picture.
  const auto frogRow = std::find_if(db_.Items().begin(), db_.Items().end(),
                                    [](const DatabaseItem& row) { return row.fields[kDosName] == "frog.p"; });
  ASSERT_NE(frogRow, db_.Items().end());
  const RowRun run = runner.RunRow(*frogRow);
  ASSERT_TRUE(run.run);
  EXPECT_EQ(DecodePng(system + "/Named_Snaps/FROG (frog.p).png").pixels, run.run->picture);
  EXPECT_EQ(DecodePng(system + "/Named_Titles/FROG (frog.p).png").pixels, run.run->titlePicture);
}

TEST_F(RetroArchExportTest, NothingIsWrittenThroughLinksOrOverProtectedFiles) {
  fs::create_directories(dir_ / "out");
  // A read-only playlist stays as it is, and nothing else is written.
  const std::string locked = dir_ / "out/locked.lpl";
  WriteFile(locked, std::string_view("mine"));
  ::chmod(locked.c_str(), 0444);
  RetroArchExportResult result = ExportRetroArch(db_.Items(), nullptr, nullptr, {locked, ""});
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("protected"), std::string::npos) << result.error;
  EXPECT_EQ(ReadTextFile(locked), "mine");
  EXPECT_FALSE(fs::exists(dir_ / "out/locked-programs"));

  // A link in the place of the programs' folder is no folder to write into.
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "out/linked-programs");
  result = ExportRetroArch(db_.Items(), nullptr, nullptr, {dir_ / "out/linked.lpl", ""});
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("not a folder"), std::string::npos) << result.error;
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
  EXPECT_FALSE(fs::exists(dir_ / "out/linked.lpl"));

  // A program file that is a link is left, and its entry leaves the playlist.
  fs::create_directories(dir_ / "out/games-programs");
  WriteFile(dir_ / "elsewhere/keep.p", std::string_view("keep"));
  fs::create_symlink(dir_ / "elsewhere/keep.p", dir_ / "out/games-programs/DEEP.p");
  result = ExportRetroArch(db_.Items(), nullptr, nullptr, {dir_ / "out/games.lpl", ""});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(ReadTextFile(dir_ / "elsewhere/keep.p"), "keep");
  EXPECT_EQ(result.entries, 8u);
  EXPECT_EQ(ReadTextFile(dir_ / "out/games.lpl").find("DEEP"), std::string::npos);
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_NE(result.warnings[0].find("DEEP.p: a symbolic link"), std::string::npos) << result.warnings[0];

  // Stopped, it leaves the playlist as it was.
  result = ExportRetroArch(db_.Items(), nullptr, nullptr, {dir_ / "out/stopped.lpl", ""},
                           [](std::size_t, std::size_t) { return false; });
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(fs::exists(dir_ / "out/stopped.lpl"));
}

TEST(RetroArchText, ThumbnailNamesAndJsonStrings) {
  EXPECT_EQ(RetroArchThumbnailName("A&B*C/D:E`F\"G<H>I?J\\K|L (1983) [!]"), "A_B_C_D_E_F_G_H_I_J_K_L (1983) [!].png");
  EXPECT_EQ(PlaylistProgramsFolder("/x/ZX81.LPL"), "/x/ZX81-programs");
  EXPECT_EQ(PlaylistProgramsFolder("/x/list"), "/x/list-programs");
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a \"quote\" and a \\", "\"a \\\"quote\\\" and a \\\\\""},
      {"tab\tline\nnul" + std::string(1, '\0') + "del\x7F", "\"tab\\u0009line\\u000Anul\\u0000del\\u007F\""},
      {"caf\xC3\xA9 \xE2\x96\x9B", "\"caf\xC3\xA9 \xE2\x96\x9B\""},
      {"caf\xE9 \xC3", "\"caf\xEF\xBF\xBD \xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.json;
}

}  // namespace
}  // namespace brannoc
