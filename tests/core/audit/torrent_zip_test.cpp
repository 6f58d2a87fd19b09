#include "core/audit/torrent_zip.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/audit/audit_test_support.h"
#include "core/audit/rebuild.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary

struct ReadMember {
  std::string name;
  std::vector<std::uint8_t> bytes;
  bool operator==(const ReadMember&) const = default;
};

// The members of a zip as libarchive reads them, in the order stored; a name it cannot
// give is "?".
std::vector<ReadMember> ReadBack(std::span<const char> zip) {
  std::vector<ReadMember> members;
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  EXPECT_EQ(archive_read_open_memory(a, zip.data(), zip.size()), ARCHIVE_OK) << archive_error_string(a);
  archive_entry* entry = nullptr;
  while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
    const char* name = archive_entry_pathname_utf8(entry);
    ReadMember member{name != nullptr ? name : "?", {}};
    char chunk[4096];
    for (la_ssize_t got = 0; (got = archive_read_data(a, chunk, sizeof chunk)) > 0;) {
      member.bytes.insert(member.bytes.end(), chunk, chunk + got);
    }
    members.push_back(std::move(member));
  }
  archive_read_free(a);
  return members;
}

std::vector<ReadMember> ReadBack(const std::string& zip) { return ReadBack(std::span<const char>(zip)); }

std::uint32_t Le(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Members in an order of their own, names that sort apart only once lower-cased (A.p
// before _x.p as given, after it lower-cased), two that differ only in case, a "\",
// an empty member and one of many bytes.
std::vector<TorrentZipMember> MixedMembers() {
  return {
      {"b.P", ProgramImage("B")},
      {"same.p", Bytes("small")},
      {"_x.p", ProgramImage("X")},
      {"Same.p", Bytes("capital")},
      {"a/Z.p", CountingBytes(70000)},
      {"A.p", {}},
      {"dir\\in.p", ProgramImage("IN")},
  };
}

TEST(TorrentZip, MembersReadBackWholeInLowerCaseOrder) {
  std::string zip;
  std::string error;
  ASSERT_TRUE(MakeTorrentZip(MixedMembers(), zip, error)) << error;
  EXPECT_EQ(ReadBack(zip), (std::vector<ReadMember>{
                               {"_x.p", ProgramImage("X")},
                               {"A.p", {}},
                               {"a/Z.p", CountingBytes(70000)},
                               {"b.P", ProgramImage("B")},
                               {"dir/in.p", ProgramImage("IN")},
                               {"Same.p", Bytes("capital")},
                               {"same.p", Bytes("small")},
                           }));
  EXPECT_LT(zip.size(), 70000U) << "deflated";

  // The order they come in makes no difference to a byte.
  std::vector<TorrentZipMember> reversed = MixedMembers();
  std::reverse(reversed.begin(), reversed.end());
  std::string again;
  ASSERT_TRUE(MakeTorrentZip(reversed, again, error)) << error;
  EXPECT_EQ(again, zip);
}

// Every header field read from the bytes: the local headers one after another from the
// start, then the central directory, which the comment's CRC-32 covers, then its end.
TEST(TorrentZip, FixedHeadersAndTheCommentSealsTheDirectory) {
  const std::string cafe = "caf\xC3\xA9.p";     // é is in code page 437 (0x82)
  const std::string sun = "\xE6\x97\xA5.p";     // 日 is not
  const std::vector<TorrentZipMember> members = {{sun, ProgramImage("SUN")},
                                                 {"b.p", CountingBytes(1000)},
                                                 {cafe, ProgramImage("CAFE")}};
  const struct {
    std::string stored;
    std::uint32_t flags;
    const TorrentZipMember& member;
  } expected[] = {{"b.p", 2, members[1]}, {"caf\x82.p", 2, members[2]}, {sun, 0x802, members[0]}};
  std::string zip;
  std::string error;
  ASSERT_TRUE(MakeTorrentZip(members, zip, error)) << error;

  constexpr std::size_t kEnd = 22 + 22;
  ASSERT_GT(zip.size(), kEnd);
  const std::size_t end = zip.size() - kEnd;
  EXPECT_EQ(Le(zip, end, 4), 0x06054B50U);
  EXPECT_EQ(Le(zip, end + 4, 2), 0U);
  EXPECT_EQ(Le(zip, end + 6, 2), 0U);
  EXPECT_EQ(Le(zip, end + 8, 2), 3U);
  EXPECT_EQ(Le(zip, end + 10, 2), 3U);
  const std::uint32_t directorySize = Le(zip, end + 12, 4);
  const std::uint32_t directoryOffset = Le(zip, end + 16, 4);
  EXPECT_EQ(Le(zip, end + 20, 2), 22U);
  ASSERT_EQ(std::size_t{directoryOffset} + directorySize, end);
  const auto* directory = reinterpret_cast<const std::uint8_t*>(zip.data()) + directoryOffset;
  EXPECT_EQ(zip.substr(end + 22), "TORRENTZIPPED-" + ReferenceCrcText({directory, directorySize}));

  std::size_t central = directoryOffset;
  std::size_t local = 0;
  for (const auto& e : expected) {
    SCOPED_TRACE(e.stored);
    ASSERT_LT(central + 46, end);
    EXPECT_EQ(Le(zip, central, 4), 0x02014B50U);
    EXPECT_EQ(Le(zip, central + 4, 2), 0U) << "made by MS-DOS";
    const std::uint32_t size = Le(zip, central + 24, 4);
    const std::uint32_t packed = Le(zip, central + 20, 4);
    const std::size_t nameSize = Le(zip, central + 28, 2);
    EXPECT_EQ(Le(zip, central + 30, 2), 0U) << "extra field";
    EXPECT_EQ(Le(zip, central + 32, 2), 0U) << "comment";
    EXPECT_EQ(Le(zip, central + 34, 2), 0U) << "disk";
    EXPECT_EQ(Le(zip, central + 36, 2), 0U) << "internal attributes";
    EXPECT_EQ(Le(zip, central + 38, 4), 0U) << "external attributes";
    EXPECT_EQ(Le(zip, central + 42, 4), local) << "no gap, no data descriptor";
    EXPECT_EQ(zip.substr(central + 46, nameSize), e.stored);
    EXPECT_EQ(size, e.member.bytes.size());
    EXPECT_EQ(Le(zip, central + 16, 4), ReferenceCrc(e.member.bytes.data(), e.member.bytes.size()));

    ASSERT_LT(local + 30, directoryOffset);
    EXPECT_EQ(Le(zip, local, 4), 0x04034B50U);
    // From the version needed to the name's length, the local header is the central one's.
    const std::uint32_t fixed[][2] = {{20, 2}, {e.flags, 2}, {8, 2}, {0xBC00, 2}, {0x2198, 2}};
    std::size_t at = 0;
    for (const auto& [value, width] : fixed) {
      EXPECT_EQ(Le(zip, local + 4 + at, static_cast<int>(width)), value) << "local field at " << 4 + at;
      EXPECT_EQ(Le(zip, central + 6 + at, static_cast<int>(width)), value) << "central field at " << 6 + at;
      at += width;
    }
    EXPECT_EQ(zip.substr(local + 14, 14), zip.substr(central + 16, 14)) << "CRC-32, sizes and name length";
    EXPECT_EQ(Le(zip, local + 28, 2), 0U) << "extra field";
    EXPECT_EQ(zip.substr(local + 30, nameSize), e.stored);
    local += 30 + nameSize + packed;
    central += 46 + nameSize;
  }
  EXPECT_EQ(local, directoryOffset);
  EXPECT_EQ(central, end);

  // Read back, a name comes as UTF-8 where it is stored so.
  const TempDir dir;
  WriteFile(dir / "t.zip", std::string_view(zip));
  std::vector<ZipContent> contents;
  ASSERT_TRUE(ListZipContents(dir / "t.zip", contents, error)) << error;
  ASSERT_EQ(contents.size(), 3U);
  EXPECT_EQ(contents[0].name, "b.p");
  EXPECT_EQ(contents[2].name, sun);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(contents[i].regular);
    EXPECT_EQ(contents[i].size, expected[i].member.bytes.size());
    EXPECT_EQ(contents[i].crc, ReferenceCrc(expected[i].member.bytes.data(), expected[i].member.bytes.size()));
  }
}

TEST(TorrentZip, RefusesWhatAPlainZipCannotHold) {
  const struct {
    const char* what;
    std::vector<TorrentZipMember> members;
  } cases[] = {
      {"one name twice", {{"a.p", Bytes("1")}, {"b.p", {}}, {"a.p", Bytes("2")}}},
      {"one name twice, once with a backslash", {{"d/a.p", {}}, {"d\\a.p", {}}}},
      {"no name", {{"", Bytes("1")}}},
      {"a name longer than its field", {{std::string(65536, 'n'), {}}}},
      {"as many members as the Zip64 mark", std::vector<TorrentZipMember>(65535)},
  };
  for (const auto& c : cases) {
    std::string zip = "left over";
    std::string error;
    EXPECT_FALSE(MakeTorrentZip(c.members, zip, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_TRUE(zip.empty()) << c.what;
  }
}

TEST(TorrentZip, NamesInsideAndOfTheZip) {
  const struct {
    std::string rom, member;
  } members[] = {
      {"Disk/Crush.p", "Disk/Crush.p"},
      {"../../etc/passwd", "unnamed/unnamed/etc/passwd"},
      {"/abs//./olute.p", "abs/olute.p"},
      {"a\\b:c.p", "a_b_c.p"},
      {"dir/", "dir"},
      {"./.", "unnamed"},
      {"", "unnamed"},
      {".hidden/x.p", "_hidden/x.p"},
      {"tab\t/ x. /y.p", "tab_/x/y.p"},
      {std::string(300, 'x') + "/y.p", std::string(255, 'x') + "/y.p"},
  };
  for (const auto& c : members) EXPECT_EQ(CatalogueMemberName(c.rom), c.member) << c.rom;

  const struct {
    std::string game, zip;
  } games[] = {
      {"Frog", "Frog.zip"},
      {"Pair/Two", "Pair_Two.zip"},
      {"..", "unnamed.zip"},
      {"Lost & found.", "Lost & found.zip"},
      {std::string(300, 'x'), std::string(251, 'x') + ".zip"},
      {std::string(250, 'x') + "\xC3\xA9" + "yyy", std::string(250, 'x') + ".zip"},
      {std::string(250, 'x') + " ." + std::string(20, 'y'), std::string(250, 'x') + ".zip"},
  };
  for (const auto& c : games) EXPECT_EQ(CatalogueZipName(c.game), c.zip) << c.game;
}

// A collection audited against a catalogue of four games found and one missing: a game
// whose ROMs are a tape's program under names with folders, an unsafe step and a name
// that another ROM of the game takes first; a game whose second ROM's file is gone after
// the audit; names outside ASCII, one in code page 437 and one not.
class ZipRebuild : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "frog.p", ProgramImage("FROG"));
    WriteFile(dir_ / "Demo.t81", T81File({{"CRUSH", ProgramImage("CRUSH")}}));
    WriteFile(dir_ / "one.p", ProgramImage("ONE"));
    WriteFile(dir_ / "two.p", ProgramImage("TWO"));
    WriteFile(dir_ / "cafe.p", ProgramImage("CAFE"));
    WriteFile(dir_ / "sun.p", ProgramImage("SUN"));
    WriteFile(catalogues_ / "zx.dat", LogiqxCatalogue({
                                          {"Frog", "Frog (1981).p", ProgramImage("FROG")},
                                          {"Crush", "Crush.p", ProgramImage("CRUSH")},
                                          {"Crush", "./Crush.p", ProgramImage("CRUSH")},
                                          {"Crush", "Disk/Crush.p", ProgramImage("CRUSH")},
                                          {"Crush", "../Crush.p", ProgramImage("CRUSH")},
                                          {"Pair/Two", "Two.p", ProgramImage("TWO")},
                                          {"Pair/Two", "One.p", ProgramImage("ONE")},
                                          {"Caf\xC3\xA9", "Caf\xC3\xA9.p", ProgramImage("CAFE")},
                                          {"Caf\xC3\xA9", "\xE6\x97\xA5.p", ProgramImage("SUN")},
                                          {"Lost", "Lost.p", ProgramImage("LOST")},
                                      }));
    std::string error;
    ASSERT_TRUE(AuditFolder(dir_.Path(), catalogues_ / "zx.dat", audit_, error)) << error;
    std::filesystem::remove(dir_ / "two.p");
  }

  std::vector<std::string> Rebuild(const std::string& into) {
    std::vector<std::string> steps;
    std::string error;
    EXPECT_TRUE(RebuildIntoZips(audit_, into, [&](const RebuildStep& step) {
      const char* words[] = {"copy", "exists", "conflict", "unread"};
      steps.push_back(std::string(words[static_cast<int>(step.outcome)]) + " " +
                      std::filesystem::path(step.source).filename().string() + " [" + step.place + "] " +
                      std::filesystem::path(step.target).filename().string() + " > " + step.member +
                      (step.error.empty() ? "" : " (why)"));
      EXPECT_EQ(std::filesystem::path(step.target).parent_path(), std::filesystem::path(into));
      return true;
    }, error)) << error;
    return steps;
  }

  // Each step's outcome word with its zip, and the game's members as the first run tells.
  std::vector<std::string> Told(const std::string& frog, const std::string& crush, const std::string& pair,
                                const std::string& cafe) {
    return {
        frog + " frog.p [] Frog.zip > Frog (1981).p",
        crush + " Demo.t81 [program 1] Crush.zip > Crush.p",
        "conflict Demo.t81 [program 1] Crush.zip > Crush.p",
        crush + " Demo.t81 [program 1] Crush.zip > Disk/Crush.p",
        crush + " Demo.t81 [program 1] Crush.zip > unnamed/Crush.p",
        "unread two.p [] Pair_Two.zip > Two.p (why)",
        pair + " one.p [] Pair_Two.zip > One.p",
        cafe + " cafe.p [] Caf\xC3\xA9.zip > Caf\xC3\xA9.p",
        cafe + " sun.p [] Caf\xC3\xA9.zip > \xE6\x97\xA5.p",
    };
  }

  static std::vector<std::string> Zips() { return {"Caf\xC3\xA9.zip", "Crush.zip", "Frog.zip", "Pair_Two.zip"}; }

  static std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  TempDir catalogues_;
  TempDir out_;
  AuditResult audit_;
};

TEST_F(ZipRebuild, OneZipPerGameTheSameBytesOnEveryRunNeverReplaced) {
  const std::string first = out_ / "first";
  EXPECT_EQ(Rebuild(first), Told("copy", "copy", "copy", "copy"));
  EXPECT_EQ(FilesIn(first), Zips()) << "none for the missing game, no temporary file";
  EXPECT_EQ(ReadBack(ReadTextFile(first + "/Crush.zip")), (std::vector<ReadMember>{
                                                              {"Crush.p", ProgramImage("CRUSH")},
                                                              {"Disk/Crush.p", ProgramImage("CRUSH")},
                                                              {"unnamed/Crush.p", ProgramImage("CRUSH")},
                                                          }));
  EXPECT_EQ(ReadBack(ReadTextFile(first + "/Frog.zip")),
            (std::vector<ReadMember>{{"Frog (1981).p", ProgramImage("FROG")}}));
  EXPECT_EQ(ReadBack(ReadTextFile(first + "/Pair_Two.zip")), (std::vector<ReadMember>{{"One.p", ProgramImage("ONE")}}))
      << "written without the ROM that cannot be read";

  const std::string second = out_ / "second";
  EXPECT_EQ(Rebuild(second), Told("copy", "copy", "copy", "copy"));
  ASSERT_EQ(FilesIn(second), Zips());
  for (const std::string& zip : Zips()) EXPECT_EQ(ReadTextFile(second + "/" + zip), ReadTextFile(first + "/" + zip)) << zip;

  // Again into the first folder: each zip holds its game's ROMs already and stays as it
  // was, the names outside ASCII matched as stored.
  struct stat before {};
  ASSERT_EQ(::stat((first + "/Crush.zip").c_str(), &before), 0);
  EXPECT_EQ(Rebuild(first), Told("exists", "exists", "exists", "exists"));
  struct stat after {};
  ASSERT_EQ(::stat((first + "/Crush.zip").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(FilesIn(first), Zips());

  // Its source readable again, the game's zip now lacks a ROM: all of it a conflict.
  WriteFile(dir_ / "two.p", ProgramImage("TWO"));
  const std::vector<std::string> steps = Rebuild(first);
  ASSERT_EQ(steps.size(), 9U);
  EXPECT_EQ(steps[5], "conflict two.p [] Pair_Two.zip > Two.p");
  EXPECT_EQ(steps[6], "conflict one.p [] Pair_Two.zip > One.p");
}

// A file already under the zip's name: Exists only for a zip that holds exactly the
// game's ROMs, however it was zipped; a conflict for anything else; never replaced.
TEST_F(ZipRebuild, AnExistingZipIsLeftAlone) {
  const std::vector<std::uint8_t> frog = ProgramImage("FROG");
  const struct {
    const char* what;
    std::vector<std::uint8_t> file;
    const char* outcome;
  } cases[] = {
      {"the ROM deflated by another tool", ZipFile({{"Frog (1981).p", frog}}), "exists"},
      {"the ROM stored", ZipFile({{"Frog (1981).p", frog}}, false), "exists"},
      {"other bytes", ZipFile({{"Frog (1981).p", ProgramImage("TOAD")}}), "conflict"},
      {"another name", ZipFile({{"frog (1981).p", frog}}), "conflict"},
      {"a member more", ZipFile({{"Frog (1981).p", frog}, {"readme.txt", Bytes("hello")}}), "conflict"},
      {"no zip", frog, "conflict"},
      {"empty", {}, "conflict"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir into;
    WriteFile(into / "Frog.zip", c.file);
    const std::vector<std::string> steps = Rebuild(into.Path());
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps[0], std::string(c.outcome) + " frog.p [] Frog.zip > Frog (1981).p");
    EXPECT_EQ(ReadTextFile(into / "Frog.zip"), std::string(c.file.begin(), c.file.end()));
    EXPECT_EQ(FilesIn(into.Path()), Zips());
  }
}

}  // namespace
}  // namespace brannoc
