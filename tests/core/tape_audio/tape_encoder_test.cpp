#include "core/tape_audio/tape_encoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/tape_audio/sound_file.h"
#include "core/tape_audio/tape_sound_synth.h"

namespace brannoc {
namespace {

using tapesynth::Bytes;
using tapesynth::MakeImage;

TEST(TapeNameCodes, AreZX81CodesWithTheLastInverted) {
  const struct {
    const char* text;
    Bytes codes;
  } cases[] = {
      {"FROGGER", {0x2B, 0x37, 0x34, 0x2C, 0x2C, 0x2A, 0x37 | 0x80}},
      {"frog 2", {0x2B, 0x37, 0x34, 0x2C, 0x00, 0x1E | 0x80}},
      {"A", {0x26 | 0x80}},
      {"A\xC3\xA9_B", {0x26, 0x27 | 0x80}},  // what the ZX81 cannot write is left out
      {"", {}},
      {"__", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TapeNameCodes(c.text), c.codes) << c.text;
}

// The samples as the published signal has them: silence, then per bit a burst of 4 or 9
// pulses of 150 µs up and 150 µs down, then 1300 µs at rest.
TEST(TapeSoundWriter, SendsThePublishedSignal) {
  const Bytes image = MakeImage(120, 1);
  const Bytes name = TapeNameCodes("AB");
  TapeSoundFormat format;
  format.sampleRate = 48000;
  TapeSoundWriter writer(format);
  std::vector<float> samples;
  std::vector<std::string> warnings;
  ASSERT_TRUE(writer.Append({name, image, "AB"}, samples, warnings));
  EXPECT_TRUE(warnings.empty());

  std::vector<bool> bits;
  for (const auto byte : name)
    for (int b = 7; b >= 0; --b) bits.push_back((byte >> b) & 1);
  for (const auto byte : image)
    for (int b = 7; b >= 0; --b) bits.push_back((byte >> b) & 1);

  // Runs of equal sign: +, -, ... within a burst, 0 between.
  struct Run {
    int sign;
    std::size_t length;
  };
  std::vector<Run> runs;
  for (const float s : samples) {
    const int sign = s > 0 ? 1 : (s < 0 ? -1 : 0);
    if (runs.empty() || runs.back().sign != sign) runs.push_back({sign, 0});
    ++runs.back().length;
  }
  ASSERT_FALSE(runs.empty());
  ASSERT_EQ(runs[0].sign, 0);
  EXPECT_NEAR(runs[0].length / 48000.0, 5.0, 1.0 / 48000);
  std::size_t at = 1;
  for (std::size_t bit = 0; bit < bits.size(); ++bit) {
    const int pulses = bits[bit] ? 9 : 4;
    for (int p = 0; p < pulses; ++p) {
      ASSERT_LT(at + 1, runs.size());
      EXPECT_EQ(runs[at].sign, 1);
      EXPECT_NEAR(runs[at].length / 48000.0, 150e-6, 1.0 / 48000) << "bit " << bit;
      EXPECT_EQ(runs[at + 1].sign, -1);
      EXPECT_NEAR(runs[at + 1].length / 48000.0, 150e-6, 1.0 / 48000) << "bit " << bit;
      at += 2;
    }
    ASSERT_LT(at, runs.size());
    EXPECT_EQ(runs[at].sign, 0) << "bit " << bit;
    EXPECT_NEAR(runs[at].length / 48000.0, 1300e-6, 1.0 / 48000) << "bit " << bit;
    ++at;
  }
  EXPECT_EQ(at, runs.size());
  // The whole length keeps to the clock: no rounding adds up.
  double expected = 5.0;
  for (const bool bit : bits) expected += (bit ? 9 : 4) * 300e-6 + 1300e-6;
  EXPECT_NEAR(samples.size() / 48000.0, expected, 1.0 / 48000);
}

TEST(TapeSoundWriter, WritesUpToELineAndLeavesOutWhatCannotLoad) {
  Bytes longer = MakeImage(150, 2);
  longer.insert(longer.end(), {1, 2, 3, 4});
  Bytes pastEnd = MakeImage(150, 3);
  pastEnd.resize(140);
  Bytes tiny = {0, 1, 2};
  Bytes noRoom = MakeImage(150, 4);
  noRoom[11] = 0x10;
  noRoom[12] = 0x40;
  const struct {
    const char* what;
    Bytes bytes;
    bool written;
    const char* warning;  // part of it; empty for none
  } cases[] = {
      {"exact", MakeImage(150, 5), true, ""},
      {"longer", longer, true, "longer: holds 4 bytes past E_LINE; written up to E_LINE"},
      {"pastEnd", pastEnd, false, "pastEnd: not written: E_LINE 0x409F lies past its 140 bytes"},
      {"tiny", tiny, false, "tiny: not written: too short to hold E_LINE"},
      {"noRoom", noRoom, false, "noRoom: not written: E_LINE 0x4010 leaves no room"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TapeSoundWriter writer;
    std::vector<float> samples;
    std::vector<std::string> warnings;
    EXPECT_EQ(writer.Append({TapeNameCodes("X"), c.bytes, c.what}, samples, warnings), c.written);
    if (std::string(c.warning).empty()) {
      EXPECT_TRUE(warnings.empty());
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
    if (!c.written) {
      EXPECT_TRUE(samples.empty());
      continue;
    }
    writer.AppendTail(samples);
    const SoundTape tape = ReadTapeSamples(samples, 44100, 1);
    ASSERT_EQ(tape.programs.size(), 1u);
    EXPECT_EQ(tape.programs[0].image, Bytes(c.bytes.begin(), c.bytes.begin() + 150));
  }
}

TEST(TapeSoundWriter, GivesANamelessProgramANameAndKeepsNameCodesBelow64) {
  const Bytes image = MakeImage(130, 6);
  const struct {
    Bytes name;
    const char* read;
    bool warned;
  } cases[] = {{{}, "PROGRAM", true}, {{0x26 | 0x40, 0x27}, "AB", false}, {{0x26 | 0x80, 0x27}, "AB", false}};
  for (const auto& c : cases) {
    TapeSoundWriter writer;
    std::vector<float> samples;
    std::vector<std::string> warnings;
    ASSERT_TRUE(writer.Append({c.name, image, "row 1"}, samples, warnings));
    EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u);
    writer.AppendTail(samples);
    const SoundTape tape = ReadTapeSamples(samples, 44100, 1);
    ASSERT_EQ(tape.programs.size(), 1u);
    EXPECT_EQ(tape.programs[0].name, c.read);
    EXPECT_EQ(tape.programs[0].image, image);
  }
}

class TapeSoundWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("brannoc_tape_write_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(TapeSoundWrite, WritesOneRecordingThatReadsBackByteForByte) {
  const Bytes first = MakeImage(300, 7), second = MakeImage(200, 8);
  const SoundProgramSource programs[] = {{TapeNameCodes("ONE"), first, "one.p"},
                                         {TapeNameCodes("TWO"), second, "two.p"}};
  const std::string path = (dir_ / "side a.wav").string();
  std::vector<std::string> warnings;
  std::string error;
  ASSERT_TRUE(WriteTapeSound(path, programs, warnings, error)) << error;
  EXPECT_TRUE(warnings.empty());
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  sf_close(file);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, 44100);
  const SoundTape tape = ReadTapeSound(path);
  ASSERT_EQ(tape.programs.size(), 2u);
  EXPECT_EQ(tape.programs[0].name, "ONE");
  EXPECT_EQ(tape.programs[0].image, first);
  EXPECT_EQ(tape.programs[1].name, "TWO");
  EXPECT_EQ(tape.programs[1].image, second);
  EXPECT_NEAR(tape.programs[0].startSeconds, 5.0, 0.001);
  EXPECT_NEAR(tape.programs[0].speed, 1.0, 0.002);
  EXPECT_TRUE(tape.problems.empty());
}

TEST_F(TapeSoundWrite, FailsWithoutTouchingTheTargetWhenNothingCanBeWritten) {
  const std::string path = (dir_ / "kept.wav").string();
  std::ofstream(path) << "old";
  const Bytes tiny = {1, 2, 3};
  const SoundProgramSource programs[] = {{TapeNameCodes("X"), tiny, "x.p"}};
  std::vector<std::string> warnings;
  std::string error;
  EXPECT_FALSE(WriteTapeSound(path, programs, warnings, error));
  EXPECT_NE(error.find("no program could be written"), std::string::npos) << error;
  EXPECT_EQ(warnings.size(), 1u);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
  EXPECT_FALSE(WriteTapeSound((dir_ / "no folder" / "x.wav").string(), programs, warnings, error));
}

// Every program of the shared corpus whose E_LINE lies within its file, written as sound
// and read back, gives its bytes up to E_LINE.
TEST(TapeSoundCorpus, EveryProgramComesBackByteForByte) {
  const std::filesystem::path corpus(BRANNOC_CORPUS_DIR);
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  TapeSoundFormat format;
  format.sampleRate = 22050;  // half the work of 44.1 kHz, and still four samples a pulse
  format.leadSilence = 0.3;
  std::size_t programs = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.size() < 2 || (name.substr(name.size() - 2) != ".p" && name.substr(name.size() - 2) != ".P"))
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 13) continue;
    const std::size_t length = static_cast<std::size_t>(bytes[11] | (bytes[12] << 8)) - 0x4009;
    if (length < 117 || length > bytes.size()) continue;
    SCOPED_TRACE(entry.path().string());
    TapeSoundWriter writer(format);
    std::vector<float> samples;
    std::vector<std::string> warnings;
    ASSERT_TRUE(writer.Append({TapeNameCodes("CORPUS"), bytes, name}, samples, warnings));
    writer.AppendTail(samples);
    const SoundTape tape = ReadTapeSamples(samples, format.sampleRate, 1);
    ASSERT_EQ(tape.programs.size(), 1u);
    EXPECT_TRUE(tape.programs[0].image == Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
    EXPECT_EQ(tape.programs[0].doubtfulBitCount, 0u);
    ++programs;
  }
  EXPECT_GT(programs, 100u);
}

}  // namespace
}  // namespace brannoc
