// Recordings of tapes (.wav, .flac) as containers: their programs become rows as a tape's
// do, and what could not be read is a warning that says where in the recording.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/collection/container_builders.h"
#include "core/collection/row_program.h"
#include "core/collection/scan_file.h"
#include "core/tape_audio/tape_signal.h"
#include "core/tape_audio/tape_sound_synth.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary
using Bytes = std::vector<std::uint8_t>;

constexpr int kRate = 22050;

ScanOptions Inside(std::string patterns = "*.*") {
  ScanOptions options;
  options.lookInside = true;
  options.patterns = std::move(patterns);
  return options;
}

std::vector<std::string> DosNames(const FileScan& scan) {
  std::vector<std::string> names;
  for (const DatabaseItem& row : scan.rows) names.push_back(row.fields[kDosName]);
  return names;
}

std::vector<std::string> WarningTexts(const FileScan& scan) {
  std::vector<std::string> texts;
  for (const ScanWarning& warning : scan.warnings) texts.push_back(warning.Where() + ": " + warning.message);
  return texts;
}

// The next program starts on a whole tenth of a second after a second of silence, so that
// its time reads the same however the decoder places it within a millisecond.
void ProgramOnTenth(tapesynth::Content& content, const Bytes& name, const Bytes& image, const std::set<std::size_t>& damaged = {}) {
  content.Silence(std::ceil(content.length * 10 + 1e-6) / 10 - content.length);
  content.Program(name, image, 1.0, damaged);
}

Bytes SoundBytes(const TempDir& dir, const tapesynth::Content& content, int format) {
  tapesynth::Playback play;
  play.rate = kRate;
  const std::string path = dir / "made.sound";
  EXPECT_TRUE(tapesynth::WriteSound(path, tapesynth::Play(content, play), kRate, format));
  std::ifstream in(path, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::remove(path.c_str());
  return bytes;
}

DatabaseItem LooseRow(const TempDir& dir, const std::string& fileName, const Bytes& image) {
  WriteFile(dir / fileName, image);
  return ScanFile({FolderOrigin(dir.Path()), fileName}, ScanOptions{}).rows.at(0);
}

TEST(SoundContainer, RecordedProgramsGetRowsAsLooseFilesDo) {
  const TempDir dir;
  const TempDir loose;
  const std::vector<NamedImage> programs = {{"CRUSH", ProgramImage("CRUSH")}, {"REVENGE", ProgramImage("REVENGE", 30)}};
  tapesynth::Content content;
  for (const NamedImage& program : programs) ProgramOnTenth(content, TapeName(program.name), program.image);
  content.Silence(0.5);
  const struct {
    std::string file;
    int format;
  } cases[] = {{"Side A.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}, {"SIDE B.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}};
  for (const auto& c : cases) {
    WriteFile(dir / c.file, SoundBytes(dir, content, c.format));
    const FileScan scan = ScanFile({FolderOrigin(dir.Path()), c.file}, Inside());
    EXPECT_EQ(WarningTexts(scan), std::vector<std::string>{}) << c.file;
    EXPECT_EQ(DosNames(scan), (std::vector<std::string>{c.file, c.file + " (CRUSH).p", c.file + " (REVENGE).p"}));
    ASSERT_EQ(scan.rows.size(), 3U) << c.file;
    for (std::size_t i = 0; i < programs.size(); ++i) {
      const DatabaseItem& inner = scan.rows[i + 1];
      const DatabaseItem same = LooseRow(loose, programs[i].name + ".P", programs[i].image);
      for (const int column : {kZxName, kLength, kCrc32Files, kCrc32Basic, kComments}) {
        EXPECT_EQ(inner.fields[column], same.fields[column]) << c.file << ", column " << column;
      }
      EXPECT_EQ(inner.origin.Path(), dir / c.file);
      EXPECT_EQ(inner.origin.Place(),
                "program " + std::to_string(i + 1) + " at " + SoundTimeText(content.programStarts[i]));
      Bytes bytes;
      std::string error;
      ASSERT_TRUE(ReadRowProgram(inner.origin, bytes, error)) << c.file << ": " << error;
      EXPECT_EQ(bytes, programs[i].image) << c.file;
    }
    EXPECT_EQ(DosNames(ScanFile({FolderOrigin(dir.Path()), c.file}, ScanOptions{})), std::vector<std::string>{c.file})
        << "without the option, one row per file";
  }
}

// Doubtful bits are told at the program, stretches that were no program at the recording,
// each with its time; of one kind only the first few, then a count.
TEST(SoundContainer, DoubtfulBitsAndRejectedStretchesAreWarningsWithTimes) {
  const TempDir dir;
  tapesynth::Content content;
  const std::vector<std::string> names = {"A", "B", "C", "D", "E"};
  // Bit 8 * 40 + 3 lies in the image, past the name of one code.
  for (const std::string& name : names) ProgramOnTenth(content, TapeName(name), ProgramImage(name), {8 * 40 + 3});
  const Bytes frog = ProgramImage("FROG");
  ProgramOnTenth(content, TapeName("FROG"), Bytes(frog.begin(), frog.begin() + 80));
  content.Silence(1.0);
  WriteFile(dir / "Worn.wav", SoundBytes(dir, content, SF_FORMAT_WAV | SF_FORMAT_PCM_16));

  const FileScan scan = ScanFile({FolderOrigin(dir.Path()), "Worn.wav"}, Inside());
  ASSERT_EQ(scan.rows.size(), 1 + names.size()) << "a program with a doubtful bit still gives its row";
  const std::string path = dir / "Worn.wav";
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < 3; ++i) {
    expected.push_back(path + " > program " + std::to_string(i + 1) + " at " + SoundTimeText(content.programStarts[i]) +
                       ": 1 doubtful bit, at " + SoundTimeText(content.BitTime(i, 8 * 40 + 3)));
  }
  const std::vector<std::string> got = WarningTexts(scan);
  ASSERT_EQ(got.size(), 5U) << ::testing::PrintToString(got);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3), expected);
  EXPECT_EQ(got[3].rfind(path + ": " + SoundTimeText(content.programStarts[5]) + " to ", 0), 0U) << got[3];
  EXPECT_NE(got[3].find("cut short"), std::string::npos) << got[3];
  EXPECT_EQ(got[4], path + ": and 2 more: doubtful bits");
}

TEST(SoundContainer, RecordingsInArchivesSpendTheBudget) {
  const TempDir dir;
  tapesynth::Content content;
  ProgramOnTenth(content, TapeName("CRUSH"), ProgramImage("CRUSH"));
  ProgramOnTenth(content, TapeName("REVENGE"), ProgramImage("REVENGE", 30));
  content.Silence(0.5);
  const Bytes zip = ZipFile({{"tapes/Side B.flac", SoundBytes(dir, content, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)},
                             {"Frog.p", ProgramImage("FROG")}});
  WriteFile(dir / "Games.zip", zip);

  const FileScan scan = ScanFile({FolderOrigin(dir.Path()), "Games.zip"}, Inside());
  EXPECT_EQ(WarningTexts(scan), std::vector<std::string>{});
  EXPECT_EQ(DosNames(scan), (std::vector<std::string>{"Games.zip", "Games.zip (Side B).flac",
                                                      "Games.zip (Side B).flac (CRUSH).p",
                                                      "Games.zip (Side B).flac (REVENGE).p", "Games.zip (Frog).p"}));
  ASSERT_EQ(scan.rows.size(), 5U);
  EXPECT_EQ(scan.rows[3].origin.Place(), "tapes/Side B.flac > program 2 at " + SoundTimeText(content.programStarts[1]));
  Bytes bytes;
  std::string error;
  ASSERT_TRUE(ReadRowProgram(scan.rows[3].origin, bytes, error)) << error;
  EXPECT_EQ(bytes, ProgramImage("REVENGE", 30));

  EXPECT_EQ(DosNames(ScanFile({FolderOrigin(dir.Path()), "Games.zip"}, Inside("*.P"))),
            (std::vector<std::string>{"Games.zip", "Games.zip (Frog).p"}))
      << "members that the filter does not list are not looked into";

  ContainerBudget budget;
  budget.entries = 2;  // the member and one program
  const RowOrigin origin = FileOrigin(FolderOrigin(dir.Path()), "Games.zip");
  const FileScan spent = LookInside(ContainerKind::Archive, zip, origin, "Games.zip", Inside(), budget);
  EXPECT_EQ(DosNames(spent), (std::vector<std::string>{"Games.zip (Side B).flac", "Games.zip (Side B).flac (CRUSH).p"}));
  EXPECT_EQ(WarningTexts(spent),
            std::vector<std::string>{dir / "Games.zip > tapes/Side B.flac: more than 2 entries: the rest is left"});
}

TEST(SoundContainer, WhatIsNoRecordingKeepsItsRowAndWarns) {
  const TempDir dir;
  WriteFile(dir / "Junk.wav", CountingBytes(3000));
  WriteFile(dir / "Empty.flac", Bytes{});
  for (const std::string file : {"Junk.wav", "Empty.flac"}) {
    const FileScan scan = ScanFile({FolderOrigin(dir.Path()), file}, Inside());
    EXPECT_EQ(DosNames(scan), std::vector<std::string>{file});
    ASSERT_EQ(scan.warnings.size(), 1U) << file;
    EXPECT_EQ(scan.warnings[0].message.rfind("not a sound recording: ", 0), 0U) << scan.warnings[0].message;
  }
}

// A recording whose data stops before its header says keeps the programs it holds, and the
// scan warns of it even where it stops between two programs.
TEST(SoundContainer, ARecordingCutShortBetweenProgramsWarns) {
  const TempDir dir;
  tapesynth::Content content;
  ProgramOnTenth(content, TapeName("CRUSH"), ProgramImage("CRUSH"));
  const double cut = content.length + 0.5;
  ProgramOnTenth(content, TapeName("REVENGE"), ProgramImage("REVENGE", 30));
  content.Silence(0.5);
  const Bytes whole = SoundBytes(dir, content, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  WriteFile(dir / "Cut.wav", Bytes(whole.begin(), whole.begin() + 44 + static_cast<std::ptrdiff_t>(cut * kRate) * 2));

  const FileScan scan = ScanFile({FolderOrigin(dir.Path()), "Cut.wav"}, Inside());
  EXPECT_EQ(DosNames(scan), (std::vector<std::string>{"Cut.wav", "Cut.wav (CRUSH).p"}));
  EXPECT_EQ(WarningTexts(scan), std::vector<std::string>{dir / "Cut.wav" + ": the recording is damaged: cut short at " +
                                                         SoundTimeText(cut) + " of the " + SoundTimeText(content.length) +
                                                         " its header gives"});
}

}  // namespace
}  // namespace brannoc
