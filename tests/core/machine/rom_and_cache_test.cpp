// The user's ROM: which files are taken, where an installed emulator's is found, how the
// desktop program's choice is read; and the cache of runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/collection/container_builders.h"
#include "core/machine/program_runner.h"
#include "core/machine/run_cache.h"
#include "core/machine/zx81_rom.h"
#include "core/zx81/crc32.h"
#include "core/zx81/test_files.h"

namespace brannoc {
namespace {

using testing::TempDir;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class RomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rom_ = ReadBytes(BRANNOC_ROM_PATH);
    if (rom_.size() != kZX81RomSize) GTEST_SKIP() << "no ZX81 ROM at " << BRANNOC_ROM_PATH;
  }
  std::vector<std::uint8_t> rom_;
  TempDir dir_;
};

TEST_F(RomTest, OnlyTheKnownEditionsAreTaken) {
  std::vector<std::uint8_t> changed = rom_;
  changed[0x1000] ^= 0xFF;
  const std::string changedCrc = CrcText(BufferCrc32(changed));
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool taken;
    std::string saying;  // in the message of a refused file
  };
  const std::vector<Case> cases = {
      {rom_, true, ""},
      {changed, false, "CRC-32 " + changedCrc + ", which is no ZX81 ROM (known: 4B1DD6EB, FCBBD617, 522C37B8)"},
      {std::vector<std::uint8_t>(rom_.begin(), rom_.begin() + 4096), false, "4096 bytes; a ZX81 ROM has 8192"},
      {{}, false, "0 bytes"},
  };
  for (const Case& c : cases) {
    const RomReading reading = CheckZX81Rom(c.bytes, "rom");
    EXPECT_EQ(reading.rom.has_value(), c.taken) << c.saying;
    if (c.taken) {
      EXPECT_EQ(reading.rom->crc, 0x4B1DD6EBu);
    } else {
      EXPECT_NE(reading.error.find(c.saying), std::string::npos) << reading.error;
    }
  }
}

TEST_F(RomTest, FileOrZipFileOfRomsAndNothingElse) {
  testing::WriteFile(dir_ / "zx81.rom", rom_);
  testing::WriteFile(dir_ / "zx81.zip", testing::ZipFile({{"readme.txt", {'h', 'i'}}, {"zx81.rom", rom_}}));
  testing::WriteFile(dir_ / "other.zip", testing::ZipFile({{"spectrum.rom", std::vector<std::uint8_t>(16384, 1)}}));
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);

  EXPECT_TRUE(ReadZX81Rom(dir_ / "zx81.rom").rom);
  const RomReading zipped = ReadZX81Rom(dir_ / "zx81.zip");
  ASSERT_TRUE(zipped.rom);
  EXPECT_EQ(zipped.rom->source, dir_ / "zx81.zip" + " > zx81.rom");
  EXPECT_NE(ReadZX81Rom(dir_ / "other.zip").error.find("none of them 8192 bytes"), std::string::npos);
  // A FIFO is refused at once, never waited on.
  EXPECT_NE(ReadZX81Rom(dir_ / "fifo").error.find("not a regular file"), std::string::npos);
  EXPECT_FALSE(ReadZX81Rom(dir_ / "missing").rom);
}

TEST_F(RomTest, FoundWhereAnInstalledEmulatorKeepsIt) {
  const ScopedEnv home("HOME", dir_.Path());
  const ScopedEnv config("XDG_CONFIG_HOME", dir_ / "config");
  std::filesystem::create_directories(dir_ / ".mame/roms");
  // Nothing there yet (the system's own places may hold one; this checks the user's).
  const std::vector<std::string> places = ZX81RomPlaces(dir_.Path(), dir_ / "config");
  EXPECT_EQ(places.front(), dir_ / ".mame/roms/zx81.zip");
  EXPECT_NE(std::find(places.begin(), places.end(), dir_ / "config/retroarch/system/zx81.rom"), places.end());

  testing::WriteFile(dir_ / ".mame/roms/zx81.zip", testing::ZipFile({{"zx81.rom", rom_}}));
  const std::optional<ZX81Rom> found = FindInstalledZX81Rom();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->source, dir_ / ".mame/roms/zx81.zip > zx81.rom");
}

TEST_F(RomTest, TheDesktopProgramsChoiceComesFirstThenInstalledOnes) {
  const ScopedEnv home("HOME", dir_.Path());
  const ScopedEnv config("XDG_CONFIG_HOME", dir_ / "config");
  std::filesystem::create_directories(dir_ / "config/brannoc");
  // A path with what the settings file would quote: blanks, a semicolon, a byte above 127.
  const std::string odd = dir_ / "my roms; \xE9t\xE9.rom";
  testing::WriteFile(odd, rom_);
  const std::string encoded = EncodeSettingPath(odd);
  EXPECT_EQ(encoded.find_first_of(" ;\xE9"), std::string::npos);
  EXPECT_EQ(DecodeSettingPath(encoded), odd);
  std::ofstream(dir_ / "config/brannoc/brannoc.ini") << "[General]\nrom=elsewhere\n\n[machine]\nrom=" << encoded
                                                     << "\nramKiB=16\n";
  EXPECT_EQ(RememberedRomPath(), odd);
  const RomReading chosen = ChooseZX81Rom("");
  ASSERT_TRUE(chosen.rom);
  EXPECT_EQ(chosen.rom->source, odd);

  // Given on the command line, a file that is no ROM is refused, whatever is remembered.
  testing::WriteFile(dir_ / "not.rom", {1, 2, 3});
  EXPECT_FALSE(ChooseZX81Rom(dir_ / "not.rom").rom);

  // Nothing remembered, nothing installed where this user keeps things: how to give one.
  std::filesystem::remove(dir_ / "config/brannoc/brannoc.ini");
  const RomReading none = ChooseZX81Rom("");
  if (!none.rom) {
    EXPECT_EQ(none.error, kNoRomText);
  }
}

ProgramRun SomeRun(int ink) {
  ProgramRun run;
  run.outcome = {RunKind::kStopped, "2", "30", 1.25};
  run.picture.assign(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, 0);
  for (int i = 0; i < ink; ++i) run.picture[static_cast<std::size_t>(i * 7)] = 1;
  ZX81Screen screen;
  screen.codes[5] = 0x26;
  screen.collapsed = true;
  run.screen.screen = screen;
  run.titlePicture = run.picture;
  run.titlePicture[1] = 1;
  run.titleSeconds = 0.75;
  run.hiRes = true;
  return run;
}

TEST(RunCache, KeepsRunsAcrossProcessesAndIgnoresWhatItCannotTrust) {
  TempDir dir;
  const std::string path = dir / "cache/brannoc/run-cache";
  const RunSettings settings;
  const std::vector<DeckProgram> tape = {{{0xA6}, {1, 2, 3}}};
  const RunKey key = MakeRunKey(tape, 0, 0x4B1DD6EB, settings);
  {
    RunCache cache(path);
    EXPECT_FALSE(cache.Find(key));
    cache.Remember(key, SomeRun(100));
    std::string error;
    ASSERT_TRUE(cache.Save(error)) << error;
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir / "cache/brannoc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  {
    RunCache cache(path);
    const std::optional<ProgramRun> found = cache.Find(key);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->outcome, SomeRun(100).outcome);
    EXPECT_EQ(found->picture, SomeRun(100).picture);
    ASSERT_TRUE(found->screen.screen);
    EXPECT_EQ(found->screen.screen->codes, SomeRun(100).screen.screen->codes);
    EXPECT_TRUE(found->screen.screen->collapsed);
  }
  // Whatever differs in what the run depends on gives another key.
  RunSettings longer = settings;
  longer.seconds = 20;
  RunSettings smaller = settings;
  smaller.ramKiB = 1;
  const std::vector<DeckProgram> renamed = {{{0xA7}, {1, 2, 3}}};
  for (const RunKey& other : {MakeRunKey(tape, 0, 0xFCBBD617, settings), MakeRunKey(tape, 0, 0x4B1DD6EB, longer),
                              MakeRunKey(tape, 0, 0x4B1DD6EB, smaller), MakeRunKey(renamed, 0, 0x4B1DD6EB, settings)}) {
    EXPECT_NE(other, key);
  }

  // A damaged file is ignored, and written anew.
  std::vector<std::uint8_t> bytes = ReadBytes(path);
  bytes[bytes.size() / 2] ^= 1;
  testing::WriteFile(path, bytes);
  {
    RunCache cache(path);
    EXPECT_FALSE(cache.Find(key));
    cache.Remember(key, SomeRun(5));
    std::string error;
    EXPECT_TRUE(cache.Save(error));
    EXPECT_TRUE(RunCache(path).Find(key));
  }

  // A cache file that is a symbolic link is neither read nor written through.
  testing::WriteFile(dir / "elsewhere", {'k', 'e', 'e', 'p'});
  std::filesystem::remove(path);
  std::filesystem::create_symlink(dir / "elsewhere", path);
  {
    RunCache cache(path);
    EXPECT_FALSE(cache.Find(key));
    EXPECT_FALSE(cache.Problem().empty());
    cache.Remember(key, SomeRun(5));
    std::string error;
    cache.Save(error);
  }
  EXPECT_EQ(ReadBytes(dir / "elsewhere"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
}

TEST(RunCache, DecodesOnlyWhatItEncoded) {
  const std::string bytes = RunCache::EncodeRun(SomeRun(50));
  ProgramRun back;
  ASSERT_TRUE(RunCache::DecodeRun(bytes, back));
  EXPECT_EQ(back.picture, SomeRun(50).picture);
  EXPECT_EQ(back.titlePicture, SomeRun(50).titlePicture);
  EXPECT_EQ(back.titleSeconds, 0.75);
  EXPECT_TRUE(back.hiRes);
  // A title that is the last picture is kept as a mark, and comes back as that picture.
  ProgramRun same = SomeRun(50);
  same.titlePicture = same.picture;
  same.hiRes = false;
  const std::string shorter = RunCache::EncodeRun(same);
  EXPECT_LT(shorter.size(), bytes.size());
  ASSERT_TRUE(RunCache::DecodeRun(shorter, back));
  EXPECT_EQ(back.titlePicture, same.picture);
  EXPECT_FALSE(back.hiRes);
  for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
    ProgramRun run;
    EXPECT_FALSE(RunCache::DecodeRun(std::string_view(bytes).substr(0, cut), run)) << cut;
  }
}

TEST_F(RomTest, RunnerTakesASecondLookFromTheCache) {
  TempDir cacheDir;
  const std::vector<std::uint8_t> simple = ReadBytes(std::string(BRANNOC_CORPUS_DIR) + "/ikjordan_picozx81/simple.p");
  if (simple.empty()) GTEST_SKIP() << "no corpus";
  RunSettings settings;
  settings.seconds = 1;
  const ZX81Rom rom = *CheckZX81Rom(rom_, "rom").rom;
  auto cache = std::make_shared<RunCache>(cacheDir / "run-cache");
  const ProgramRunner runner(rom, settings, cache);
  const ProgramRun first = runner.Run({{{}, simple}}, 0);
  const ProgramRun second = runner.Run({{{}, simple}}, 0);
  EXPECT_EQ(cache->GetCounts().found, 1u);
  EXPECT_EQ(cache->GetCounts().remembered, 1u);
  EXPECT_EQ(first.outcome, second.outcome);
  EXPECT_EQ(first.picture, second.picture);
}

}  // namespace
}  // namespace brannoc
