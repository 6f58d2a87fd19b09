#include "core/audit/audit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/audit/audit_test_support.h"
#include "core/collection/directory_scan.h"
#include "core/dat/dat_format.h"
#include "core/dat/logiqx_xml.h"
#include "core/user_prompt.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary

class SilentPrompt : public UserPrompt {
 public:
  std::optional<std::string> Ask(const std::string&, const std::string&, const std::string&) override { return {}; }
  void Tell(const std::string& title, const std::string& text, MessageIcon) override { told.push_back(title + text); }
  bool Confirm(const std::string&, const std::string&) override { return false; }
  std::vector<std::string> told;
};

// The audit's lines as brannoc-cli prints them, without the escapes.
std::vector<std::string> Lines(const AuditResult& audit) {
  std::vector<std::string> lines;
  for (std::size_t r = 0; r < audit.found.size(); ++r) {
    const CatalogueRom& rom = audit.catalogue.roms[r];
    lines.push_back(audit.found[r] ? "have " + rom.game + " " + rom.name + " " + audit.found[r]->dosName
                                   : "missing " + rom.game + " " + rom.name);
  }
  for (const AuditedRow& row : audit.unknown) lines.push_back("unknown " + row.dosName);
  return lines;
}

class Audit : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "extra.p", ProgramImage("EXTRA"));
    WriteFile(dir_ / "frog.p", ProgramImage("FROG"));
    WriteFile(dir_ / "frog2.p", ProgramImage("FROG"));
    WriteFile(dir_ / "Tapes.t81", T81File({{"CRUSH", ProgramImage("CRUSH")}}));
    WriteFile(dir_ / "toad.p", ProgramImage("TOAD"));
    ScanOptions options;
    options.lookInside = true;
    std::vector<ScanWarning> warnings;
    std::string error;
    ASSERT_TRUE(ScanFolder(db_, dir_.Path(), true, options, warnings, error)) << error;
  }

  AuditResult AuditAgainst(const std::vector<RomLine>& roms) {
    WriteFile(catalogues_ / "catalogue.dat", LogiqxCatalogue(roms));
    Catalogue catalogue;
    SilentPrompt prompt;
    EXPECT_TRUE(ReadCatalogue(catalogues_ / "catalogue.dat", catalogue, prompt));
    return RunAudit(db_, std::move(catalogue));
  }

  TempDir dir_;
  TempDir catalogues_;
  WorkingDatabase db_;
};

// Have, missing and unknown, with programs found only inside a tape, and a ROM whose size
// and CRC-32 match a row whose bytes give another SHA-1.
TEST_F(Audit, HaveMissingUnknown) {
  const std::vector<std::uint8_t> frog = ProgramImage("FROG");
  const std::vector<std::uint8_t> crush = ProgramImage("CRUSH");
  const AuditResult audit = AuditAgainst({
      {"Frog", "Frog.p", frog, Md5Of(frog)},
      {"Crush", "Crush.p", crush, "", Sha1Of(crush)},
      {"Toad", "Toad.p", ProgramImage("TOAD"), "", std::string(40, '0')},
      {"Lost", "Lost.p", ProgramImage("LOST")},
  });
  EXPECT_FALSE(audit.cancelled);
  EXPECT_EQ(Lines(audit), (std::vector<std::string>{
                              "have Frog Frog.p frog.p",
                              "have Crush Crush.p Tapes.t81 (CRUSH).p",
                              "missing Toad Toad.p",
                              "missing Lost Lost.p",
                              "unknown extra.p",
                              "unknown Tapes.t81",
                              "unknown toad.p",
                          }));
  EXPECT_EQ(audit.HaveCount(), 2U);
  EXPECT_EQ(audit.MissingCount(), 2U);
  // The tape's own row stays among the unknown rows, for the moves, but is not told.
  EXPECT_EQ(audit.UnknownCount(), 2U);
  for (const AuditedRow& row : audit.unknown) EXPECT_EQ(row.container, row.dosName == "Tapes.t81") << row.dosName;
}

// A row without a file (imported or typed in) matches by size and CRC-32 alone: its bytes
// cannot tell otherwise. A ROM without a CRC-32 matches nothing.
TEST_F(Audit, RowsWithoutBytesMatchBySizeAndCrc) {
  const std::vector<std::uint8_t> lost = ProgramImage("LOST");
  DatabaseItem imported;
  imported.fields[kDosName] = "LOST.P";
  imported.fields[kLength] = std::to_string(lost.size());
  imported.fields[kCrc32Files] = ReferenceCrcText(lost);
  db_.AppendItem(std::move(imported));
  const AuditResult audit = AuditAgainst({{"Lost", "Lost.p", lost, "", std::string(40, '0')}});
  EXPECT_EQ(Lines(audit).front(), "have Lost Lost.p LOST.P");

  Catalogue noCrc;
  noCrc.roms.push_back({"Frog", "", "Frog.p", ProgramImage("FROG").size(), std::nullopt, {}});
  EXPECT_EQ(RunAudit(db_, noCrc).HaveCount(), 0U);
}

// A folder of catalogues is one catalogue: its *.dat and *.xml files in order of name,
// hidden files and other names left out.
TEST_F(Audit, AFolderOfCataloguesIsOne) {
  const std::vector<std::uint8_t> frog = ProgramImage("FROG");
  WriteFile(catalogues_ / "b.XML", LogiqxCatalogue({{"B", "b.p", ProgramImage("TOAD")}}));
  WriteFile(catalogues_ / "a.dat", LogiqxCatalogue({{"A", "a.p", frog}}));
  WriteFile(catalogues_ / ".hidden.dat", LogiqxCatalogue({{"H", "h.p", frog}}));
  WriteFile(catalogues_ / "notes.txt", LogiqxCatalogue({{"N", "n.p", frog}}));
  Catalogue catalogue;
  SilentPrompt prompt;
  ASSERT_TRUE(ReadCatalogue(catalogues_.Path(), catalogue, prompt));
  EXPECT_EQ(catalogue.files, (std::vector<std::string>{catalogues_ / "a.dat", catalogues_ / "b.XML"}));
  const AuditResult audit = RunAudit(db_, std::move(catalogue));
  EXPECT_EQ(Lines(audit)[0], "have A a.p frog.p");
  EXPECT_EQ(Lines(audit)[1], "have B b.p toad.p");
}

TEST_F(Audit, ACatalogueThatCannotBeReadIsTold) {
  Catalogue catalogue;
  SilentPrompt prompt;
  EXPECT_FALSE(ReadCatalogue(catalogues_ / "missing.dat", catalogue, prompt));
  ASSERT_EQ(prompt.told.size(), 1U);
  EXPECT_NE(prompt.told[0].find("not found"), std::string::npos);
}

// A catalogue file of a folder that cannot be read is named, and the audit goes on with the
// others; a catalogue that fails alone keeps nothing, and the message says no such thing.
TEST_F(Audit, ABadFileOfAFolderIsNamedAndLeftOut) {
  WriteFile(catalogues_ / "a.dat", LogiqxCatalogue({{"A", "a.p", ProgramImage("FROG")}}));
  WriteFile(catalogues_ / "b.dat", std::string_view("[CREDITS]\r\nnot a catalogue at all\r\n"));
  Catalogue catalogue;
  SilentPrompt prompt;
  ASSERT_TRUE(ReadCatalogue(catalogues_.Path(), catalogue, prompt));
  EXPECT_EQ(catalogue.files, (std::vector<std::string>{catalogues_ / "a.dat"}));
  EXPECT_EQ(RunAudit(db_, std::move(catalogue)).HaveCount(), 1U);
  ASSERT_EQ(prompt.told.size(), 1U);
  EXPECT_NE(prompt.told[0].find(catalogues_ / "b.dat"), std::string::npos) << prompt.told[0];
  EXPECT_NE(prompt.told[0].find("The audit goes on without this file."), std::string::npos) << prompt.told[0];

  // Nothing of the folder can be read: that is the failure.
  std::filesystem::remove(catalogues_ / "a.dat");
  SilentPrompt none;
  EXPECT_FALSE(ReadCatalogue(catalogues_.Path(), catalogue, none));
  ASSERT_EQ(none.told.size(), 2U);
  EXPECT_NE(none.told.back().find("No catalogue file of the folder could be read."), std::string::npos);

  // An XML catalogue cut off after some of its ROMs: nothing of it is kept, nor said to be.
  std::string cut = LogiqxCatalogue({{"A", "a.p", ProgramImage("FROG")}, {"B", "b.p", ProgramImage("TOAD")}});
  cut.resize(cut.find("<game", cut.find("<game") + 1) + 20);
  WriteFile(catalogues_ / "cut.xml", cut);
  SilentPrompt single;
  EXPECT_FALSE(ReadCatalogue(catalogues_ / "cut.xml", catalogue, single));
  ASSERT_EQ(single.told.size(), 1U);
  EXPECT_EQ(single.told[0].find("kept"), std::string::npos) << single.told[0];
}

// The working database saved as a RomCenter DAT file and as its Logiqx twin, in one folder:
// the twin gives every ROM again, and each counts once.
TEST_F(Audit, ACatalogueAndItsTwinCountEachRomOnce) {
  ASSERT_TRUE(WriteDatFile(catalogues_ / "zx81.dat", DefaultDatCredits(), db_).ok);
  ASSERT_TRUE(WriteLogiqxXmlFile(catalogues_ / "zx81.xml", DefaultDatCredits(), db_).ok);
  Catalogue both;
  SilentPrompt prompt;
  ASSERT_TRUE(ReadCatalogue(catalogues_.Path(), both, prompt));
  EXPECT_EQ(both.files, (std::vector<std::string>{catalogues_ / "zx81.dat", catalogues_ / "zx81.xml"}));
  const std::string rows = std::to_string(db_.Items().size());
  EXPECT_EQ(prompt.told, (std::vector<std::string>{std::string(kCatalogueWarningTitle) + "zx81.xml: " + rows +
                                                   " ROMs given again by an earlier catalogue file: counted once"}));

  Catalogue one;
  SilentPrompt quiet;
  ASSERT_TRUE(ReadCatalogue(catalogues_ / "zx81.dat", one, quiet));
  EXPECT_TRUE(quiet.told.empty());
  const AuditResult audit = RunAudit(db_, std::move(both));
  EXPECT_EQ(audit.found.size(), db_.Items().size());
  EXPECT_EQ(Lines(audit), Lines(RunAudit(db_, std::move(one))));
}

// Two entries are one ROM when game, name, size and CRC-32 are equal and no digest that
// both give differs; the ROM kept takes the digests either gives.
TEST_F(Audit, ARomGivenAgainIsKeptOnceWithTheDigestsOfBoth) {
  const std::vector<std::uint8_t> frog = ProgramImage("FROG");
  const std::vector<std::uint8_t> toad = ProgramImage("TOAD");
  const struct {
    const char* what;
    RomLine first;
    RomLine again;
    bool once;
  } cases[] = {
      {"all equal", {"Frog", "Frog.p", frog}, {"Frog", "Frog.p", frog}, true},
      {"MD5 from one, SHA-1 from the other", {"Frog", "Frog.p", frog, Md5Of(frog)}, {"Frog", "Frog.p", frog, "", Sha1Of(frog)}, true},
      {"MD5 differs", {"Frog", "Frog.p", frog, Md5Of(frog)}, {"Frog", "Frog.p", frog, Md5Of(toad)}, false},
      {"SHA-1 differs", {"Frog", "Frog.p", frog, "", Sha1Of(frog)}, {"Frog", "Frog.p", frog, Md5Of(frog), Sha1Of(toad)}, false},
      {"size and CRC-32 differ", {"Frog", "Frog.p", frog}, {"Frog", "Frog.p", toad}, false},
      {"game differs", {"Frog", "Frog.p", frog}, {"Toad", "Frog.p", frog}, false},
      {"name differs in case", {"Frog", "Frog.p", frog}, {"Frog", "FROG.P", frog}, false},
  };
  for (const auto& c : cases) {
    const TempDir folder;
    WriteFile(folder / "a.xml", LogiqxCatalogue({c.first}));
    WriteFile(folder / "b.xml", LogiqxCatalogue({c.again}));
    Catalogue catalogue;
    SilentPrompt prompt;
    ASSERT_TRUE(ReadCatalogue(folder.Path(), catalogue, prompt)) << c.what;
    ASSERT_EQ(catalogue.roms.size(), c.once ? 1U : 2U) << c.what;
    EXPECT_EQ(prompt.told.size(), c.once ? 1U : 0U) << c.what;
    const FileDigests& kept = catalogue.roms.front().digests;
    EXPECT_EQ(kept.Md5Text(), c.once && c.first.md5.empty() ? c.again.md5 : c.first.md5) << c.what;
    EXPECT_EQ(kept.Sha1Text(), c.once && c.first.sha1.empty() ? c.again.sha1 : c.first.sha1) << c.what;
  }

  // Repeats within one file are told apart from those of an earlier file.
  WriteFile(catalogues_ / "a.xml", LogiqxCatalogue({{"Frog", "Frog.p", frog}}));
  WriteFile(catalogues_ / "b.xml", LogiqxCatalogue({{"Frog", "Frog.p", frog}, {"Toad", "Toad.p", toad}, {"Toad", "Toad.p", toad}}));
  WriteFile(catalogues_ / "c.xml", LogiqxCatalogue({{"Lost", "Lost.p", ProgramImage("LOST")}, {"Lost", "Lost.p", ProgramImage("LOST")}}));
  Catalogue catalogue;
  SilentPrompt prompt;
  ASSERT_TRUE(ReadCatalogue(catalogues_.Path(), catalogue, prompt));
  EXPECT_EQ(Lines(RunAudit(db_, std::move(catalogue))),
            (std::vector<std::string>{"have Frog Frog.p frog.p", "have Toad Toad.p toad.p", "missing Lost Lost.p",
                                      "unknown extra.p", "unknown Tapes.t81", "unknown Tapes.t81 (CRUSH).p"}));
  const std::string warning = kCatalogueWarningTitle;
  EXPECT_EQ(prompt.told,
            (std::vector<std::string>{warning + "b.xml: 1 ROM given again by an earlier catalogue file and 1 within the file: counted once",
                                      warning + "c.xml: 1 ROM given again within the file: counted once"}));
}

TEST_F(Audit, ProgressCanStopIt) {
  std::vector<RomLine> roms;
  for (int i = 0; i < 5; ++i) roms.push_back({"Frog", "Frog" + std::to_string(i) + ".p", ProgramImage("FROG")});
  WriteFile(catalogues_ / "catalogue.dat", LogiqxCatalogue(roms));
  Catalogue catalogue;
  SilentPrompt prompt;
  ASSERT_TRUE(ReadCatalogue(catalogues_ / "catalogue.dat", catalogue, prompt));
  std::vector<std::size_t> told;
  const AuditResult audit = RunAudit(db_, catalogue, [&](std::size_t done, std::size_t total) {
    told.push_back(done * 10 + total);
    return done < 2;
  });
  EXPECT_TRUE(audit.cancelled);
  EXPECT_EQ(told, (std::vector<std::size_t>{5, 15, 25}));
}

}  // namespace
}  // namespace brannoc
