/*
 * Tests for the save path that writes a working database to a DAT file, and optionally a settings
 * file, through a prompt that the tests record. CheckSaveTarget sorts a path into missing,
 * writable or protected before anything is written. SaveDatabaseAs then asks before overwriting,
 * tells about protected or unwritable targets, and reports values it had to rewrite. It also
 * reports progress on long writes, a behaviour shared with the Logiqx XML export. The last test
 * runs a save in a forked child under a file-size limit, to check that a failure halfway leaves
 * the old files untouched.
 */
#include "core/dat/save_database.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "core/dat/datainfos.h"
#include "core/dat/logiqx_xml.h"
#include "dat_test_support.h"

namespace brannoc::testing {
namespace {

// Builds one file of each kind in a fresh folder: plain, hidden by a leading dot, mode 0444, a
// directory, a symlink to the plain file and a symlink to nothing.
TEST(CheckSaveTarget, ProtectedFilesAreHiddenReadOnlyOrNotRegular) {
  TempDir dir;
  WriteBytes(dir.File("plain.dat"), "x");
  WriteBytes(dir.File(".hidden.dat"), "x");
  WriteBytes(dir.File("readonly.dat"), "x");
  ::chmod(dir.File("readonly.dat").c_str(), 0444);
  ::mkdir(dir.File("folder.dat").c_str(), 0755);
  ::symlink("plain.dat", dir.File("link.dat").c_str());
  ::symlink("nowhere.dat", dir.File("dangling.dat").c_str());
  const struct {
    const char* name;
    SaveTarget expected;
  } cases[] = {
      {"missing.dat", SaveTarget::Missing},     {"plain.dat", SaveTarget::Writable},
      {".hidden.dat", SaveTarget::Protected},   {"readonly.dat", SaveTarget::Protected},
      {"folder.dat", SaveTarget::Protected},    {"link.dat", SaveTarget::Writable},
      {"dangling.dat", SaveTarget::Protected},
  };
  // A link that resolves to a plain file counts as writable like its target, while the dangling
  // link counts as protected rather than missing.
  for (const auto& c : cases) EXPECT_EQ(CheckSaveTarget(dir.File(c.name)), c.expected) << c.name;
}

TEST(SaveDatabaseAs, WritesSettingsAndDatFile) {
  TempDir dir;
  const std::string dat = dir.File("new.dat");
  const std::string ini = dir.File("Datainfos.ini");
  RecordingPrompt prompt;
  const SaveOutcome outcome = SaveDatabaseAs(dat, ini, DefaultDatCredits(), RowsOfSize(2), prompt);
  EXPECT_EQ(outcome.status, SaveStatus::Saved);
  EXPECT_TRUE(outcome.settingsWritten);
  // The target did not exist, so no overwrite question is asked and nothing is told.
  EXPECT_TRUE(prompt.confirmed.empty());  // a new file needs no question
  EXPECT_TRUE(prompt.told.empty());
  // The 11 bytes are the 9-character section header followed by CR LF, so the settings file starts
  // with the credits section.
  EXPECT_EQ(ReadBytes(ini).substr(0, 11), "[CREDITS]\r\n");
  EXPECT_NE(ReadBytes(dat).find("[GAMES]\r\n\xAC" "GAME\xAC"), std::string::npos);
}

// A long write tells how far it got every 16,384 rows and once all are written; the file
// holds every row whichever the format.
TEST(SaveDatabaseAs, LongWritesTellTheirProgress) {
  using Progress = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    const char* name;
    // Wraps both writers in one signature so the same progress and row-count checks run on the DAT
    // writer and the XML export.
    std::function<SaveOutcome(const std::string&, const WorkingDatabase&, UserPrompt&, const WriteProgress&)> save;
    std::string rowMark;  // what each row's record holds once
  };
  const Case cases[] = {
      {"DAT",
       [](const std::string& path, const WorkingDatabase& db, UserPrompt& prompt, const WriteProgress& progress) {
         // The empty settings path keeps this case to the DAT file alone.
         return SaveDatabaseAs(path, "", DefaultDatCredits(), db, prompt, progress);
       },
       "\xAC" "GAME.P\xAC"},
      {"Logiqx XML",
       [](const std::string& path, const WorkingDatabase& db, UserPrompt& prompt, const WriteProgress& progress) {
         return ExportLogiqxXmlAs(path, DefaultDatCredits(), db, prompt, progress);
       },
       "<rom name=\"GAME.P\""},
  };
  for (const Case& c : cases) {
    // Zero rows, fewer rows than one step, and enough rows for two full steps plus a remainder.
    for (const int rows : {0, 100, 40000}) {
      TempDir dir;
      const std::string path = dir.File("out");
      RecordingPrompt prompt;
      Progress told;
      const SaveOutcome outcome = c.save(path, RowsOfSize(rows), prompt, [&](std::uint64_t done, std::uint64_t total) {
        told.emplace_back(done, total);
      });
      EXPECT_EQ(outcome.status, SaveStatus::Saved) << c.name;
      // With 40000 rows, progress comes at 16384 and 32768, then once at 40000; 100 rows never
      // reach a step, so only the final call is made; 0 rows make no call.
      const Progress expected = rows == 0 ? Progress{} : rows == 100 ? Progress{{100, 100}}
                                                                     : Progress{{16384, 40000}, {32768, 40000}, {40000, 40000}};
      EXPECT_EQ(told, expected) << c.name << " " << rows;
      const std::string written = ReadBytes(path);
      std::size_t marks = 0;
      // Counts the mark from one past each hit, so each row's record is counted once and the count
      // must equal the row count.
      for (std::size_t at = written.find(c.rowMark); at != std::string::npos; at = written.find(c.rowMark, at + 1)) ++marks;
      EXPECT_EQ(marks, static_cast<std::size_t>(rows)) << c.name;
    }
  }
}

TEST(SaveDatabaseAs, ExistingFileIsOverwrittenOnlyAfterTheQuestion) {
  TempDir dir;
  const std::string dat = dir.File("old.dat");
  // The same file is restored to "old" before each answer, so both runs start from an existing
  // target.
  for (const bool answer : {false, true}) {
    WriteBytes(dat, "old");
    RecordingPrompt prompt(answer);
    const SaveOutcome outcome = SaveDatabaseAs(dat, "", DefaultDatCredits(), RowsOfSize(1), prompt);
    ASSERT_EQ(prompt.confirmed.size(), 1u);
    EXPECT_EQ(prompt.confirmed[0].first, "This exist...");
    EXPECT_EQ(prompt.confirmed[0].second, " This file already exist.\r\nDo you want overwrite it ?");
    // Declining returns ChooseAgain and leaves the file as it was; accepting saves over it.
    EXPECT_EQ(outcome.status, answer ? SaveStatus::Saved : SaveStatus::ChooseAgain);
    EXPECT_EQ(ReadBytes(dat) == "old", !answer);
  }
}

TEST(SaveDatabaseAs, ProtectedTargetIsToldAndNothingIsWritten) {
  TempDir dir;
  const std::string dat = dir.File("readonly.dat");
  const std::string ini = dir.File("Datainfos.ini");
  WriteBytes(dat, "old");
  ::chmod(dat.c_str(), 0444);
  RecordingPrompt prompt;
  const SaveOutcome outcome = SaveDatabaseAs(dat, ini, DefaultDatCredits(), RowsOfSize(1), prompt);
  EXPECT_EQ(outcome.status, SaveStatus::ChooseAgain);
  // The overwrite question is still asked once for an existing file, even though it is protected.
  EXPECT_EQ(prompt.confirmed.size(), 1u);
  EXPECT_EQ(prompt.told, (std::vector<RecordingPrompt::Message>{
                             {"File error:",
                              "This datafile is a protected file (Read only or hiden...)\r\nPlease modify its attribute.",
                              MessageIcon::Error}}));
  EXPECT_EQ(ReadBytes(dat), "old");
  // Neither the settings file nor any other file was created beside the protected one.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"readonly.dat"});
}

TEST(SaveDatabaseAs, ProtectedSettingsFileIsKeptSilently) {
  TempDir dir;
  const std::string dat = dir.File("new.dat");
  const std::string ini = dir.File("Datainfos.ini");
  WriteBytes(ini, "[CREDITS]\r\nauthor=Old\r\n");
  ::chmod(ini.c_str(), 0444);
  RecordingPrompt prompt;
  DatCredits credits = DefaultDatCredits();
  credits.author = "New";
  const SaveOutcome outcome = SaveDatabaseAs(dat, ini, credits, RowsOfSize(1), prompt);
  EXPECT_EQ(outcome.status, SaveStatus::Saved);
  // A read-only settings file is neither rewritten nor reported, yet the new credits still reach
  // the DAT file.
  EXPECT_FALSE(outcome.settingsWritten);
  EXPECT_TRUE(prompt.told.empty());
  EXPECT_EQ(ReadBytes(ini), "[CREDITS]\r\nauthor=Old\r\n");
  EXPECT_NE(ReadBytes(dat).find("author=New\r\n"), std::string::npos);
}

TEST(SaveDatabaseAs, ValuesWrittenOtherwiseAreToldOnceTheFileIsWritten) {
  TempDir dir;
  const std::string dat = dir.File("changed.dat");
  WorkingDatabase db = RowsOfSize(2);
  // Seven rows whose names hold the field separator, and whose last field holds a line break,
  // become rows 3 to 9 after the two rows already in db.
  for (int i = 1; i <= 7; ++i) AppendRow(db, {"N" + std::to_string(i) + "\u00AC.P", "N", "1", "00000000", "", "c\nd"});
  // An eighth row named with a character outside Windows-1252.
  AppendRow(db, {"\u65E5.P", "J", "1", "00000000", "", ""});
  DatCredits credits = DefaultDatCredits();
  credits.author = "\u00AC";

  // Told after the file is in place, never before.
  class CheckingPrompt : public RecordingPrompt {
   public:
    explicit CheckingPrompt(std::string path) : path_(std::move(path)) {}
    void Tell(const std::string& title, const std::string& text, MessageIcon icon) override {
      // Fails if the message comes before the file holds the rewritten first name, with the
      // separator turned into "_".
      EXPECT_NE(ReadBytes(path_).find("\xAC" "N1_.P\xAC"), std::string::npos);
      RecordingPrompt::Tell(title, text, icon);
    }

   private:
    std::string path_;
  } prompt(dat);
  const SaveOutcome outcome = SaveDatabaseAs(dat, "", credits, db, prompt);
  EXPECT_EQ(outcome.status, SaveStatus::Saved);
  // The seven separator rows plus the one that cannot be encoded give eight changed rows.
  EXPECT_EQ(outcome.changes.rows.size(), 8u);
  ASSERT_EQ(prompt.told.size(), 1u);
  EXPECT_EQ(prompt.told[0].title, "Saved with changes");
  EXPECT_EQ(prompt.told[0].icon, MessageIcon::Information);
  // Only the first five names are listed, with their row numbers; the remaining three are summed
  // up as "and 3 more".
  EXPECT_EQ(prompt.told[0].text,
            "8 rows were saved otherwise than the database holds, since a DAT file cannot hold their text as it "
            "stands:\r\n"
            "    N1\u00AC.P (row 3)\r\n    N2\u00AC.P (row 4)\r\n    N3\u00AC.P (row 5)\r\n"
            "    N4\u00AC.P (row 6)\r\n    N5\u00AC.P (row 7)\r\n    and 3 more.\r\n"
            "The credits were saved otherwise than typed.\r\n"
            "In the file: the field separator \"\u00AC\" written as \"_\"; line breaks written as blanks; "
            "characters that Windows-1252 cannot hold written as \"?\".");

  // Nothing to tell for values a DAT file holds as they stand, or when nothing was written.
  RecordingPrompt quiet;
  EXPECT_EQ(SaveDatabaseAs(dir.File("plain.dat"), "", DefaultDatCredits(), RowsOfSize(3), quiet).changes.Any(),
            false);
  RecordingPrompt failing;
  // The folder does not exist, so the write fails: no changes are reported and the only message is
  // the file error.
  const SaveOutcome failed = SaveDatabaseAs(dir.File("no/such.dat"), "", credits, db, failing);
  EXPECT_EQ(failed.status, SaveStatus::Failed);
  EXPECT_FALSE(failed.changes.Any());
  ASSERT_EQ(failing.told.size(), 1u);
  EXPECT_EQ(failing.told[0].title, "File error:");
  EXPECT_TRUE(quiet.told.empty());
}

TEST(SaveDatabaseAs, SettingsFolderIsCreatedWhenMissing) {
  TempDir dir;
  // Two folder levels under the temporary folder are missing and must be made.
  const std::string ini = dir.File("config/brannoc/Datainfos.ini");
  RecordingPrompt prompt;
  const SaveOutcome outcome = SaveDatabaseAs(dir.File("new.dat"), ini, DefaultDatCredits(), RowsOfSize(1), prompt);
  EXPECT_EQ(outcome.status, SaveStatus::Saved);
  EXPECT_TRUE(outcome.settingsWritten);
  EXPECT_TRUE(prompt.told.empty());
  EXPECT_EQ(ReadBytes(ini).substr(0, 11), "[CREDITS]\r\n");
}

TEST(SaveDatabaseAs, SettingsFileThatCannotBeWrittenIsToldAndTheDatFileStillWritten) {
  TempDir dir;
  // The settings file's folder cannot be made: a file stands where it should be.
  WriteBytes(dir.File("config"), "not a folder");
  const std::string ini = dir.File("config/Datainfos.ini");
  const std::string dat = dir.File("new.dat");
  RecordingPrompt prompt;
  const SaveOutcome outcome = SaveDatabaseAs(dat, ini, DefaultDatCredits(), RowsOfSize(1), prompt);
  EXPECT_EQ(outcome.status, SaveStatus::Saved);
  EXPECT_FALSE(outcome.settingsWritten);
  ASSERT_EQ(prompt.told.size(), 1u);
  EXPECT_EQ(prompt.told[0].title, "File error:");
  // The message is the settings path, CR LF and the system text for ENOTDIR, since "config" is a
  // file rather than a folder.
  EXPECT_EQ(prompt.told[0].text, ini + "\r\n" + std::strerror(ENOTDIR));
  EXPECT_EQ(prompt.told[0].icon, MessageIcon::Error);
  // The DAT file is still written in full, and the file standing in the way is left as it was.
  EXPECT_EQ(ReadBytes(dat).substr(0, 9), "[CREDITS]");
  EXPECT_EQ(ReadBytes(dir.File("config")), "not a folder");
}

TEST(SaveDatabaseAs, WritesThroughASymbolicLink) {
  TempDir dir;
  WriteBytes(dir.File("real.dat"), "old");
  ::symlink("real.dat", dir.File("link.dat").c_str());
  RecordingPrompt prompt;
  EXPECT_EQ(SaveDatabaseAs(dir.File("link.dat"), "", DefaultDatCredits(), RowsOfSize(1), prompt).status,
            SaveStatus::Saved);
  struct stat st {};
  ASSERT_EQ(::lstat(dir.File("link.dat").c_str(), &st), 0);
  // lstat shows the link itself is still a symlink and was not replaced by a regular file.
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The new content reached the file the link points to.
  EXPECT_EQ(ReadBytes(dir.File("real.dat")).substr(0, 9), "[CREDITS]");
}

// Runs a save in a child process whose files may not grow beyond `limit` bytes; gives
// the child's outcome: its status and what it was told.
std::pair<SaveOutcome, std::vector<RecordingPrompt::Message>> SaveWithFileSizeLimit(
    const std::string& dat, const std::string& ini, rlim_t limit, const WorkingDatabase& db) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  // The child applies the limit only to itself, saves, sends a text report down the pipe and
  // leaves with _exit.
  if (child == 0) {
    ::close(pipeFds[0]);
    // Past the limit a write fails with EFBIG instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits both equal limit, so no file the child writes can grow past it.
    const rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
    RecordingPrompt prompt;
    const SaveOutcome outcome = SaveDatabaseAs(dat, ini, DefaultDatCredits(), db, prompt);
    // One line each for the status as a number, the settings flag as 0 or 1 and the error text,
    // then a title line and a text line for each message told.
    std::string report = std::to_string(static_cast<int>(outcome.status)) + "\n" +
                         std::to_string(outcome.settingsWritten) + "\n" + outcome.error + "\n";
    for (const auto& message : prompt.told) report += message.title + "\n" + message.text + "\n";
    (void)!::write(pipeFds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[4096];
  // Reads until end of file, which comes once the child has exited and its write end is closed.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);

  std::istringstream lines(report);
  std::string statusLine, settingsLine, title, text;
  SaveOutcome outcome;
  std::getline(lines, statusLine);
  std::getline(lines, settingsLine);
  std::getline(lines, outcome.error);
  // The status comes back as the integer the child wrote, cast back to the enum.
  outcome.status = static_cast<SaveStatus>(std::stoi(statusLine));
  outcome.settingsWritten = settingsLine == "1";
  std::vector<RecordingPrompt::Message> told;
  while (std::getline(lines, title) && std::getline(lines, text)) {
    std::string rest;  // the message text holds one CR LF
    std::getline(lines, rest);
    // getline drops the newline but keeps the CR, so adding "\n" back rebuilds the CR LF. The icon
    // is not sent, so each message is taken as an error.
    told.push_back({title, text + "\n" + rest, MessageIcon::Error});
  }
  return {outcome, told};
}

TEST(SaveDatabaseAs, SaveFailingHalfWayLeavesThePreviousFilesAsTheyWere) {
  TempDir dir;
  const std::string dat = dir.File("catalogue.dat");
  const std::string ini = dir.File("Datainfos.ini");
  // Old files small enough to be written under the limit, new ones far over it.
  std::string oldDat = "[CREDITS]\r\nold\r\n";
  const std::string oldIni = "[CREDITS]\r\nauthor=Old\r\n";
  WriteBytes(dat, oldDat);
  WriteBytes(ini, oldIni);

  // 100000 rows in about 8 MB, well past the 3 MiB limit used below.
  const WorkingDatabase big = RowsOfSize(100000);  // about 8 MB, written in several pieces
  // 3u << 20 is 3145728 bytes, enough for the small settings file but not for the DAT file.
  const auto [outcome, told] = SaveWithFileSizeLimit(dat, ini, 3u << 20, big);
  EXPECT_EQ(outcome.status, SaveStatus::Failed);
  EXPECT_EQ(outcome.error, "File too large");
  EXPECT_TRUE(outcome.settingsWritten);  // the settings file is small enough
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].title, "File error:");
  // The message names the DAT path and the error text; the old DAT content is kept.
  EXPECT_EQ(told[0].text, dat + "\r\nFile too large");
  EXPECT_EQ(ReadBytes(dat), oldDat);
  // No leftover file remains beside the two originals after the failed write.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Datainfos.ini", "catalogue.dat"}));

  // A settings file that cannot be written either stays as it was; both failures are told.
  WriteBytes(ini, oldIni);
  // A 10-byte limit is smaller than either file, so the settings write fails as well.
  const auto [second, secondTold] = SaveWithFileSizeLimit(dat, ini, 10, big);
  EXPECT_EQ(second.status, SaveStatus::Failed);
  EXPECT_FALSE(second.settingsWritten);
  ASSERT_EQ(secondTold.size(), 2u);
  EXPECT_EQ(secondTold[0].text, ini + "\r\nFile too large");
  // The settings failure is told first, then the DAT failure; both old files keep their content.
  EXPECT_EQ(secondTold[1].text, dat + "\r\nFile too large");
  EXPECT_EQ(ReadBytes(ini), oldIni);
  EXPECT_EQ(ReadBytes(dat), oldDat);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Datainfos.ini", "catalogue.dat"}));
}

}  // namespace
}  // namespace brannoc::testing
