#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/audit/audit_test_support.h"
#include "core/audit/fixdat.h"
#include "core/audit/rebuild.h"
#include "core/collection/directory_scan.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary

class NoPrompt : public UserPrompt {
 public:
  std::optional<std::string> Ask(const std::string&, const std::string&, const std::string&) override { return {}; }
  void Tell(const std::string&, const std::string&, MessageIcon) override {}
  bool Confirm(const std::string&, const std::string&) override { return false; }
};

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A collection of a loose program and a tape, audited against a catalogue that lists
// both, one of them twice under names that must be made safe, and two missing ROMs.
class FoundPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "frog.p", ProgramImage("FROG"));
    WriteFile(dir_ / "Demo.t81", T81File({{"CRUSH", ProgramImage("CRUSH")}}));
    ScanOptions options;
    options.lookInside = true;
    std::vector<ScanWarning> warnings;
    std::string error;
    ASSERT_TRUE(ScanFolder(db_, dir_.Path(), true, options, warnings, error));
    WriteFile(catalogues_ / "zx.dat", LogiqxCatalogue({
                                          {"Frog", "Frog (1981).p", ProgramImage("FROG")},
                                          {"Crush", "Crush.p", ProgramImage("CRUSH")},
                                          {"Crush", "../../Crush &amp; co.p", ProgramImage("CRUSH")},
                                          {"Lost &amp; found", "Lost.p", ProgramImage("LOST"), "", Sha1Of(ProgramImage("LOST"))},
                                          {"Lost &amp; found", "Lost2.p", ProgramImage("LOST2"), Md5Of(ProgramImage("LOST2"))},
                                      }));
    Catalogue catalogue;
    NoPrompt prompt;
    ASSERT_TRUE(ReadCatalogue(catalogues_ / "zx.dat", catalogue, prompt));
    audit_ = RunAudit(db_, std::move(catalogue));
  }

  std::vector<std::string> Rebuild(const std::string& into) {
    std::vector<std::string> steps;
    std::string error;
    EXPECT_TRUE(RebuildUnderCatalogueNames(audit_, into, [&](const RebuildStep& step) {
      const char* words[] = {"copy", "exists", "conflict", "unread"};
      steps.push_back(std::string(words[static_cast<int>(step.outcome)]) + " " + step.source + " [" + step.place + "] " +
                      step.target);
      return true;
    }, error)) << error;
    return steps;
  }

  TempDir dir_;
  TempDir catalogues_;
  TempDir out_;
  WorkingDatabase db_;
  AuditResult audit_;
};

TEST_F(FoundPrograms, FixdatHoldsTheMissingAndIsValid) {
  const std::string fixdat = out_ / "missing.xml";
  ASSERT_TRUE(WriteFixdat(fixdat, audit_, "2026-12-13").ok);
  std::ifstream in(fixdat);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<name>zx.dat (missing)</name>"), std::string::npos);
  EXPECT_NE(text.find("<game name=\"Lost &amp; found\">"), std::string::npos) << "one game for both its ROMs";
  EXPECT_EQ(text.find("<game name=\"Lost", text.find("<game name=\"Lost") + 1), std::string::npos);
  EXPECT_NE(text.find("<rom name=\"Lost.p\" size=\"" + std::to_string(ProgramImage("LOST").size()) + "\" crc=\""),
            std::string::npos);
  EXPECT_NE(text.find("sha1=\"" + Sha1Of(ProgramImage("LOST")) + "\""), std::string::npos);
  EXPECT_NE(text.find("md5=\"" + Md5Of(ProgramImage("LOST2")) + "\""), std::string::npos);
  EXPECT_EQ(text.find("Frog"), std::string::npos) << "nothing found is in it";
  EXPECT_EQ(text.find("Crush"), std::string::npos);

  const std::string dtd = BRANNOC_DTD_PATH;
  if (!std::filesystem::is_regular_file(dtd) || std::system("command -v xmllint >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xmllint or the DTD is not on this machine";
  }
  EXPECT_EQ(std::system(("xmllint --noout --nonet --dtdvalid '" + dtd + "' '" + fixdat + "'").c_str()), 0);

  // Read back as a catalogue, it lists exactly the missing ROMs.
  Catalogue back;
  NoPrompt prompt;
  ASSERT_TRUE(ReadCatalogue(fixdat, back, prompt));
  ASSERT_EQ(back.roms.size(), 2U);
  EXPECT_EQ(back.roms[1].digests.Md5Text(), Md5Of(ProgramImage("LOST2")));
}

// Found programs are copied under their catalogue names, an inner one as its .P bytes;
// nothing is replaced; a second run copies nothing; the sources stay as they were.
TEST_F(FoundPrograms, RebuildCopiesOnceAndNeverReplaces) {
  struct stat before {};
  ASSERT_EQ(::stat((dir_ / "Demo.t81").c_str(), &before), 0);
  const std::string into = out_ / "rebuilt";
  EXPECT_EQ(Rebuild(into), (std::vector<std::string>{
                               "copy " + dir_ / "frog.p" + " [] " + into + "/Frog (1981).p",
                               "copy " + dir_ / "Demo.t81" + " [program 1] " + into + "/Crush.p",
                               "copy " + dir_ / "Demo.t81" + " [program 1] " + into + "/_._.._Crush & co.p",
                           }));
  EXPECT_EQ(ReadBytes(into + "/Crush.p"), ProgramImage("CRUSH"));
  EXPECT_EQ(ReadBytes(into + "/Frog (1981).p"), ProgramImage("FROG"));

  WriteFile(into + "/Frog (1981).p", ProgramImage("OTHER"));
  EXPECT_EQ(Rebuild(into), (std::vector<std::string>{
                               "conflict " + dir_ / "frog.p" + " [] " + into + "/Frog (1981).p",
                               "exists " + dir_ / "Demo.t81" + " [program 1] " + into + "/Crush.p",
                               "exists " + dir_ / "Demo.t81" + " [program 1] " + into + "/_._.._Crush & co.p",
                           }));
  EXPECT_EQ(ReadBytes(into + "/Frog (1981).p"), ProgramImage("OTHER")) << "a conflict is left alone";
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(into)) written.push_back(entry.path().filename());
  EXPECT_EQ(written.size(), 3U) << "no temporary file is left";

  struct stat after {};
  ASSERT_EQ(::stat((dir_ / "Demo.t81").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(ReadBytes(dir_ / "frog.p"), ProgramImage("FROG"));
}

TEST(CatalogueFileName, NothingLeadsOutOfTheFolder) {
  const struct {
    std::string rom, file;
  } cases[] = {
      {"Frog (1981)(Cornsoft).p", "Frog (1981)(Cornsoft).p"},
      {"../../etc/passwd", "_._.._etc_passwd"},
      {"/abs/olute.p", "_abs_olute.p"},
      {"..", "unnamed"},
      {".", "unnamed"},
      {"", "unnamed"},
      {"a\\b:c*d?e\"f<g>h|i.p", "a_b_c_d_e_f_g_h_i.p"},
      {"tab\tnl\n.p", "tab_nl_.p"},
      {"bad\xFF.p", "bad_.p"},
      {"caf\xC3\xA9.p", "caf\xC3\xA9.p"},
      {" spaced .p.. ", "spaced .p"},
      {std::string(300, 'x') + ".tzx", std::string(251, 'x') + ".tzx"},
      // The C1 controls (the CSI a terminal acts on) as the C0 ones; no hidden files, so no
      // name of Brannoc's own temporary files either.
      {"csi\xC2\x9B" "2J.p", "csi_2J.p"},
      {"nel\xC2\x85.p", "nel_.p"},
      {".hidden.p", "_hidden.p"},
      {"..name.p", "_.name.p"},
      {".frog.p.01a2b3c4d5e6f708-123-1.tmp", "_frog.p.01a2b3c4d5e6f708-123-1.tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(CatalogueFileName(c.rom), c.file) << c.rom;
}

}  // namespace
}  // namespace brannoc
