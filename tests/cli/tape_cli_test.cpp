// Sound recordings of tapes through brannoc-cli: looked into by scans, reported on by
// --tape-report, and written by --save-tape-audio.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "core/collection/container_builders.h"
#include "core/tape_audio/sound_file.h"
#include "core/tape_audio/tape_encoder.h"
#include "core/tape_audio/tape_signal.h"
#include "core/tape_audio/tape_sound_synth.h"

namespace brannoc::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Programs on whole tenths of a second, so that their times read the same however the
// decoder places them within a millisecond.
void ProgramOnTenth(tapesynth::Content& content, const Bytes& name, const Bytes& image, const std::set<std::size_t>& damaged = {}) {
  content.Silence(std::ceil(content.length * 10 + 1e-6) / 10 - content.length);
  content.Program(name, image, 1.0, damaged);
}

void WriteWav(const std::string& path, const tapesynth::Content& content) {
  ASSERT_TRUE(tapesynth::WriteSound(path, tapesynth::Play(content, {22050}), 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
}

TEST(TapeCli, ScansGiveRecordedProgramsTheirPlaceAndWarnWithTimes) {
  const TempDir dir;
  tapesynth::Content content;
  ProgramOnTenth(content, TapeName("CRUSH"), ProgramImage("CRUSH"), {8 * 10 + 2});
  ProgramOnTenth(content, TapeName("REVENGE"), ProgramImage("REVENGE", 30));
  content.Silence(0.5);
  WriteWav(dir / "Side A.wav", content);

  const CliRun run = RunCli({"--no-cache", "--inside", "--scan", dir.Path(), "--sources"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                "Side A.wav\t" + dir / "Side A.wav" + "\t",
                                "Side A.wav (CRUSH).p\t" + dir / "Side A.wav" + "\tprogram 1 at " + SoundTimeText(content.programStarts[0]),
                                "Side A.wav (REVENGE).p\t" + dir / "Side A.wav" + "\tprogram 2 at " +
                                    SoundTimeText(content.programStarts[1]),
                            }));
  EXPECT_EQ(run.err, "warning: " + dir / "Side A.wav" + " > program 1 at " + SoundTimeText(content.programStarts[0]) + ": 1 doubtful bit, at " +
                         SoundTimeText(content.BitTime(0, 8 * 10 + 2)) + "\n");
}

TEST(TapeCli, ReportTellsProgramsCopiesDoubtsAndProblems) {
  const TempDir dir;
  tapesynth::Content content;
  const Bytes frog = ProgramImage("FROG");
  Bytes other = frog;
  other[120] ^= 0x01;  // a byte of the BASIC line
  ProgramOnTenth(content, TapeName("FROG"), frog);
  ProgramOnTenth(content, TapeName("FROG"), other);
  ProgramOnTenth(content, TapeName("FROG"), frog);
  ProgramOnTenth(content, TapeName("TOAD"), ProgramImage("TOAD"), {8 * 10 + 2});
  ProgramOnTenth(content, TapeName("CUT"), Bytes(frog.begin(), frog.begin() + 80));
  content.Silence(1.0);
  WriteWav(dir / "Copies.wav", content);

  const CliRun run = RunCli({"--tape-report", dir / "Copies.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 11U) << run.out;
  EXPECT_EQ(Fields(lines[0]), (std::vector<std::string>{"recording", SoundTimeText(content.length), "22050", "1"}));
  const std::vector<std::string> names = {"FROG", "FROG", "FROG", "TOAD"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t at = i + 1;
    const std::vector<std::string> f = Fields(lines[at]);
    ASSERT_EQ(f.size(), 15U) << lines[at];
    EXPECT_EQ(f[0], "program");
    EXPECT_EQ(f[1], std::to_string(i + 1));
    EXPECT_EQ(f[2], SoundTimeText(content.programStarts[i])) << lines[at];
    EXPECT_EQ(f[4], names[i]);
    EXPECT_EQ(f[5], std::to_string(frog.size()));
    EXPECT_EQ(f[6], std::to_string(0x4009 + frog.size()));
    EXPECT_EQ(f[7], "ok");
    EXPECT_EQ(f[8], "ok");
    EXPECT_EQ(f[9], i == 3 ? "1" : "0");
    EXPECT_NEAR(std::stod(f[10]), 1.0, 0.01);
    EXPECT_NEAR(std::stod(f[11]), 0.5, 0.1);
    EXPECT_EQ(f[12], "1");
    EXPECT_EQ(f[13], "1");
    EXPECT_EQ(f[14], i == 3 ? "1" : "0");
  }
  EXPECT_EQ(Fields(lines[5]), (std::vector<std::string>{"doubtful", "4", SoundTimeText(content.BitTime(3, 8 * 10 + 2))}));
  // The doubtful bit is the third of the image's seventh byte (after the 4 of the name).
  EXPECT_EQ(lines[6], "unsure\t4\t1\t6");
  EXPECT_EQ(lines[7], "copies\t1\t2\tFROG\tdiffer\t1\t120");
  EXPECT_EQ(lines[8], "copies\t1\t3\tFROG\tagree");
  const std::vector<std::string> problem = Fields(lines[9]);
  ASSERT_EQ(problem.size(), 5U) << lines[9];
  EXPECT_EQ(problem[0], "problem");
  EXPECT_EQ(problem[1], SoundTimeText(content.programStarts[4]));
  EXPECT_EQ(problem[3], "cut short before E_LINE");
  EXPECT_EQ(lines[10], "summary\t4\t1\t1");

  const CliRun junk = RunCli({"--tape-report", dir / "missing.wav"});
  EXPECT_EQ(junk.status, 1);
  EXPECT_EQ(junk.err.rfind("Not a sound recording: " + dir / "missing.wav" + ": ", 0), 0U) << junk.err;
  EXPECT_EQ(junk.out, "");

  // A FIFO is refused at once, never waited on; a folder is told as one.
  ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  for (const auto& [name, why] : {std::pair<std::string, std::string>{"fifo.wav", "not a regular file"},
                                  std::pair<std::string, std::string>{"folder", "a folder, not a recording"}}) {
    const CliRun refused = RunCli({"--tape-report", dir / name});
    EXPECT_EQ(refused.status, 1) << name;
    EXPECT_EQ(refused.err, "Not a sound recording: " + dir / name + ": " + why + "\n") << name;
  }
}

// Corpus programs, one with a byte past E_LINE, and an imported row: the written recording
// gives back each program's bytes up to E_LINE under its ZX81 name; and the programs of that
// recording, scanned, are written again alike through their origin.
TEST(TapeCli, SavedRecordingReadsBackByteForByte) {
  const std::filesystem::path corpus(BRANNOC_CORPUS_DIR);
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const TempDir dir;
  const TempDir out;
  const std::vector<std::string> picked = {"SegHaxx_sz81/prog.p", "SegHaxx_sz81/saverom.p", "ikjordan_picozx81/1K/simple.p"};
  std::vector<Bytes> programs;
  for (std::size_t i = 0; i < picked.size(); ++i) {
    const Bytes bytes = ReadBytes(corpus / picked[i]);
    ASSERT_FALSE(bytes.empty()) << picked[i];
    WriteFile(dir / (std::to_string(i) + "_" + std::filesystem::path(picked[i]).filename().string()), bytes);
    programs.push_back(Bytes(bytes.begin(), bytes.begin() + ((bytes[11] | bytes[12] << 8) - 0x4009)));
  }
  const std::string wav = out / "all.wav";
  const CliRun run = RunCli({"--no-cache", "--scan", dir.Path(), "--import", BRANNOC_TEST_DATA_DIR "/dat/three_rows_tagged.dat",
                            "--save-tape-audio", wav, "--list"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 6U);
  std::size_t skipped = 0;
  for (const std::string& line : Lines(run.err)) {
    if (line.find("not written: The row was not read from a file") != std::string::npos) ++skipped;
    else EXPECT_EQ(line, "warning: 1_saverom.p: holds 1 byte past E_LINE; written up to E_LINE, as a ZX81 saves it");
  }
  EXPECT_EQ(skipped, 3U) << run.err;

  const SoundTape tape = ReadTapeSound(wav);
  ASSERT_EQ(tape.programs.size(), programs.size()) << tape.error;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    EXPECT_TRUE(tape.programs[i].image == programs[i]) << picked[i];
    EXPECT_EQ(tape.programs[i].doubtfulBitCount, 0U);
    const std::string zxName = Fields(rows[i])[1];
    const std::string dosName = Fields(rows[i])[0];
    EXPECT_EQ(tape.programs[i].nameCodes,
              TapeNameCodes(zxName.empty() ? dosName.substr(0, dosName.rfind('.')) : zxName))
        << picked[i];
  }

  const std::string again = out / "again.wav";
  const CliRun second = RunCli({"--no-cache", "--inside", "--scan", out.Path(), "--save-tape-audio", again});
  ASSERT_EQ(second.status, 0) << second.err;
  const SoundTape copy = ReadTapeSound(again);
  ASSERT_EQ(copy.programs.size(), programs.size()) << second.err;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    EXPECT_TRUE(copy.programs[i].image == programs[i]) << picked[i];
    EXPECT_EQ(copy.programs[i].nameCodes, tape.programs[i].nameCodes);
  }
}

}  // namespace
}  // namespace brannoc::testing
