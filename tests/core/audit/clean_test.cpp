#include "core/audit/clean.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/audit/audit_test_support.h"
#include "core/collection/directory_scan.h"
#include "core/visible_text.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary

namespace fs = std::filesystem;

// What each step told, by the path the file stood at: where it went, or "stays: " and why.
using Told = std::map<std::string, std::string>;

MoveStepCallback Recorder(Told& told) {
  return [&told](const MoveStep& step) {
    EXPECT_EQ(told.count(step.from), 0U) << "told twice: " << step.from;
    told[step.from] = step.moved ? step.to : "stays: " + step.why;
    return true;
  };
}

std::vector<std::uint8_t> Bytes(const std::string& path) {
  const std::string text = ReadTextFile(path);
  return {text.begin(), text.end()};
}

CatalogueRom Rom(std::string game, const std::vector<std::uint8_t>& bytes) {
  return {game, "", game + ".p", bytes.size(), ReferenceCrc(bytes.data(), bytes.size()), {}};
}

AuditResult ScanAndAudit(const std::vector<std::string>& roots, std::vector<CatalogueRom> roms) {
  WorkingDatabase db;
  ScanOptions options;
  options.recursive = true;
  options.lookInside = true;
  for (const std::string& root : roots) {
    std::vector<ScanWarning> warnings;
    std::string error;
    EXPECT_TRUE(ScanFolder(db, root, true, options, warnings, error)) << error;
  }
  Catalogue catalogue;
  catalogue.roms = std::move(roms);
  return RunAudit(db, std::move(catalogue));
}

// Two scanned folders, one inside the other named as a root of its own, with subfolders;
// names that clash in the target folder, one already there; a name with a tab and a line
// break; a tape of unknown programs, two that hold a listed program (the audit names one
// of them) and one the catalogue lists whole. Moved out and back, with the original place
// of one file taken meanwhile.
TEST(Clean, MovesUnknownFilesOutAndBack) {
  TempDir a;
  TempDir b;
  TempDir dir;
  const std::string sub = a / "sub";
  fs::create_directories(sub);
  fs::create_directories(b / "deep/er");
  const std::string odd = "odd\tname\n.p";
  const std::map<std::string, std::vector<std::uint8_t>> files = {
      {a / "keep.p", ProgramImage("KEEP")},
      {a / "clash.p", ProgramImage("CLASH")},
      {a / odd, ProgramImage("ODD")},
      {a / "unknown.t81", T81File({{"JUNKA", ProgramImage("JUNKA")}, {"JUNKB", ProgramImage("JUNKB")}})},
      {a / "mixed.t81", T81File({{"JUNKC", ProgramImage("JUNKC")}, {"LISTED", ProgramImage("LISTED")}})},
      {a / "dup.t81", T81File({{"LISTED", ProgramImage("LISTED")}})},
      {a / "whole.t81", T81File({{"JUNKD", ProgramImage("JUNKD")}})},
      {sub + "/junk.p", ProgramImage("JUNK1")},
      {b / "junk.p", ProgramImage("JUNK2")},
      {b / "deep/er/x.p", ProgramImage("X")},
  };
  for (const auto& [path, bytes] : files) WriteFile(path, bytes);
  WriteFile(dir / "clash.p", std::string_view("was here first"));
  const AuditResult audit = ScanAndAudit({a.Path(), b.Path()}, {Rom("Keep", ProgramImage("KEEP")),
                                                                  Rom("Listed", ProgramImage("LISTED")),
                                                                  Rom("Whole", files.at(a / "whole.t81"))});

  Told told;
  std::string error;
  ASSERT_TRUE(MoveUnknownFiles(audit, {a.Path(), sub, b.Path()}, dir.Path(), Recorder(told), error)) << error;
  // The rows inside the tapes are no files of their own: a step per file, and only files.
  const Told movedTo = {
      {a / "clash.p", dir / "clash (2).p"},
      {a / odd, dir / odd},
      {a / "unknown.t81", dir / "unknown.t81"},
      {sub + "/junk.p", dir / "junk.p"},
      {b / "junk.p", dir / "junk (2).p"},
      {b / "deep/er/x.p", dir / "deep/er/x.p"},
  };
  ASSERT_EQ(told.size(), movedTo.size() + 2) << "whole.t81 is no unknown file";
  EXPECT_EQ(told[a / "mixed.t81"].find("stays: "), 0U);
  EXPECT_EQ(told[a / "dup.t81"].find("stays: "), 0U);
  for (const auto& [from, to] : movedTo) {
    EXPECT_EQ(told[from], to);
    EXPECT_FALSE(fs::exists(from)) << from;
    EXPECT_EQ(Bytes(to), files.at(from)) << to;
  }
  EXPECT_EQ(Bytes(a / "keep.p"), files.at(a / "keep.p"));
  for (const char* stays : {"mixed.t81", "dup.t81", "whole.t81"}) EXPECT_EQ(Bytes(a / stays), files.at(a / stays));
  EXPECT_EQ(ReadTextFile(dir / "clash.p"), "was here first");
  // One line per file, whatever its name holds.
  const std::string list = ReadTextFile(dir / kMovedListName);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 6);
  EXPECT_NE(list.find(VisibleText(a / odd) + "\todd\\tname\\n.p\n"), std::string::npos) << list;

  // Something else stands at one file's original place now.
  WriteFile(b / "deep/er/x.p", std::string_view("new"));
  Told back;
  ASSERT_TRUE(MoveBackFiles(dir.Path(), Recorder(back), error)) << error;
  ASSERT_EQ(back.size(), movedTo.size());
  for (const auto& [from, to] : movedTo) {
    if (from == b / "deep/er/x.p") continue;
    EXPECT_EQ(back[to], from);
    EXPECT_EQ(Bytes(from), files.at(from)) << from;
    EXPECT_FALSE(fs::exists(to)) << to;
  }
  EXPECT_NE(back[dir / "deep/er/x.p"].find("stays: "), std::string::npos);
  EXPECT_EQ(ReadTextFile(b / "deep/er/x.p"), "new");
  EXPECT_EQ(Bytes(dir / "deep/er/x.p"), files.at(b / "deep/er/x.p"));
  EXPECT_EQ(ReadTextFile(dir / "clash.p"), "was here first");
  EXPECT_EQ(ReadTextFile(dir / kMovedListName), b / "deep/er/x.p" + "\tdeep/er/x.p\n");

  // Once the way is free the last one goes back too, and the record with it.
  fs::remove(b / "deep/er/x.p");
  back.clear();
  ASSERT_TRUE(MoveBackFiles(dir.Path(), Recorder(back), error)) << error;
  EXPECT_EQ(back, (Told{{dir / "deep/er/x.p", b / "deep/er/x.p"}}));
  EXPECT_FALSE(fs::exists(dir / kMovedListName));
  EXPECT_FALSE(fs::exists(dir / "deep")) << "a folder left empty goes";
}

// A moved.tsv written by someone else names paths outside the folder: nothing outside it
// moves, and what stays in the folder keeps its line.
TEST(Clean, MovesNothingFromOutsideTheFolder) {
  TempDir outside;
  TempDir dir;
  WriteFile(outside / "victim.p", std::string_view("outside"));
  fs::create_directories(dir / "inner");
  WriteFile(dir / "inner/kept.p", std::string_view("inside"));
  ASSERT_EQ(::symlink(outside.Path().c_str(), (dir / "link").c_str()), 0);
  const std::string target = outside / "taken.p";
  const std::vector<std::string> lines = {
      target + "\t" + outside / "victim.p",
      target + "\t../" + fs::path(outside.Path()).filename().string() + "/victim.p",
      target + "\tinner/../../" + fs::path(outside.Path()).filename().string() + "/victim.p",
      target + "\tlink/victim.p",
      target + "\t\\x2Ftmp/victim.p",
      "relative/kept.p\tinner/kept.p",
      "no tab here",
  };
  std::string list;
  for (const std::string& line : lines) list += line + "\n";
  WriteFile(dir / kMovedListName, list);

  Told told;
  std::string error;
  ASSERT_TRUE(MoveBackFiles(dir.Path(), Recorder(told), error)) << error;
  for (const auto& [from, what] : told) EXPECT_NE(what.find("stays: "), std::string::npos) << from << ": " << what;
  EXPECT_EQ(ReadTextFile(outside / "victim.p"), "outside");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists("relative/kept.p"));
  EXPECT_EQ(ReadTextFile(dir / "inner/kept.p"), "inside");
  EXPECT_EQ(ReadTextFile(dir / kMovedListName), "relative/kept.p\tinner/kept.p\n");
}

// A symbolic link stays where it is, and so does what it points to; an audit stopped
// before its end moves nothing at all.
TEST(Clean, LeavesLinksAndStoppedAudits) {
  TempDir root;
  TempDir dir;
  WriteFile(root / "real.p", ProgramImage("REAL"));
  ASSERT_EQ(::symlink((root / "real.p").c_str(), (root / "link.p").c_str()), 0);
  const OriginLink folder = FolderOrigin(root.Path());
  AuditResult audit;
  audit.unknown = {{1, "link.p", "", "", FileOrigin(folder, "link.p"), nullptr}};
  Told told;
  std::string error;
  ASSERT_TRUE(MoveUnknownFiles(audit, {root.Path()}, dir.Path(), Recorder(told), error)) << error;
  ASSERT_EQ(told.size(), 1U);
  EXPECT_EQ(told[root / "link.p"].find("stays: "), 0U) << told[root / "link.p"];
  EXPECT_TRUE(fs::is_symlink(root / "link.p"));
  EXPECT_FALSE(fs::exists(dir / kMovedListName)) << "nothing moved, nothing recorded";

  audit.unknown = {{2, "real.p", "", "", FileOrigin(folder, "real.p"), nullptr}};
  audit.cancelled = true;
  told.clear();
  EXPECT_FALSE(MoveUnknownFiles(audit, {root.Path()}, dir.Path(), Recorder(told), error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(told.empty());
  EXPECT_TRUE(fs::exists(root / "real.p"));
}

// Across file systems the file is copied, flushed and named, with its permissions and
// time, and the original goes; the way back as well.
TEST(Clean, MovesAcrossFileSystems) {
  TempDir root;
  char pattern[] = "/dev/shm/brannoc-test-XXXXXX";
  struct stat here {};
  struct stat there {};
  if (::stat("/dev/shm", &there) != 0 || ::stat(root.Path().c_str(), &here) != 0 || here.st_dev == there.st_dev ||
      ::mkdtemp(pattern) == nullptr) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const std::string dir = pattern;
  const std::vector<std::uint8_t> bytes = ProgramImage("FAR");
  WriteFile(root / "far.p", bytes);
  ASSERT_EQ(::chmod((root / "far.p").c_str(), 0640), 0);
  const fs::file_time_type time = fs::last_write_time(root / "far.p") - std::chrono::hours(48);
  fs::last_write_time(root / "far.p", time);
  const AuditResult audit = ScanAndAudit({root.Path()}, {});

  Told told;
  std::string error;
  const bool moved = MoveUnknownFiles(audit, {root.Path()}, dir, Recorder(told), error);
  EXPECT_TRUE(moved) << error;
  EXPECT_EQ(told[root / "far.p"], dir + "/far.p");
  EXPECT_FALSE(fs::exists(root / "far.p"));
  EXPECT_EQ(Bytes(dir + "/far.p"), bytes);
  EXPECT_EQ(fs::status(dir + "/far.p").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::last_write_time(dir + "/far.p"), time);

  Told back;
  EXPECT_TRUE(MoveBackFiles(dir, Recorder(back), error)) << error;
  EXPECT_EQ(Bytes(root / "far.p"), bytes);
  EXPECT_EQ(fs::last_write_time(root / "far.p"), time);
  EXPECT_FALSE(fs::exists(dir + "/far.p"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace brannoc
