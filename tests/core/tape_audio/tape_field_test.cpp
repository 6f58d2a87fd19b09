// Recordings as they come off real recorders: the field set's channels, copies of a
// program that make each other good, damage that must never pass unnoticed, and signal
// that gives no program told rather than left out.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/tape_audio/sound_file.h"
#include "core/tape_audio/tape_field_set.h"
#include "core/tape_audio/tape_repair.h"
#include "core/tape_audio/tape_sound_synth.h"

namespace brannoc {
namespace {

std::string Told(const SoundTape& tape) {
  std::string text;
  for (const auto& p : tape.programs)
    text += "program " + p.name + " at " + SoundTimeText(p.startSeconds) + ", " + std::to_string(p.doubtfulBitCount) + " doubtful\n";
  for (const auto& problem : tape.problems) text += SoundProblemText(problem) + "\n";
  if (!tape.error.empty()) text += "error: " + tape.error + "\n";
  return text;
}

bool Overlaps(double aStart, double aEnd, double bStart, double bEnd) { return aStart < bEnd && bStart < aEnd; }

// Every channel of the field set (pulse shapes of other encoders; MP3, resampling and
// linear-phase filters; hum; dropouts; low sample rates; noise) gives each of its programs
// byte for byte, but for one that a 20 ms silence cuts in two: that one is told where it lies.
TEST(TapeFieldSet, EveryChannelGivesItsProgramsExactlyOrTellsWhereTheyWereLost) {
  for (const tapefield::FieldRecording& r : tapefield::FieldSet()) {
    SCOPED_TRACE(r.channel);
    const SoundTape tape = ReadTapeSamples(r.samples, r.rate, 1);
    const tapefield::Score score = tapefield::Judge(tape, r);
    EXPECT_EQ(score.exact, r.programs.size() - r.lost.size()) << Told(tape);
    EXPECT_EQ(score.wrong, 0u) << Told(tape);
    for (const std::size_t lost : r.lost) {
      const auto& place = r.placements[lost];
      const bool told = std::any_of(tape.problems.begin(), tape.problems.end(), [&](const SoundProblem& problem) {
        return Overlaps(problem.startSeconds, problem.endSeconds, place.start, place.end);
      });
      EXPECT_TRUE(told) << "program " << lost + 1 << "\n" << Told(tape);
    }
  }
}

using tapesynth::Bytes;

// The bit numbers (from the first bit of the name) of the 1 bits of image bytes first to
// last: sent with 6 pulses, neither a 0 nor a 1, they are guessed 0 and so come out wrong.
std::set<std::size_t> OnesOf(const Bytes& name, const Bytes& image, std::size_t first, std::size_t last) {
  std::set<std::size_t> bits;
  for (std::size_t at = first; at <= last; ++at)
    for (int bit = 0; bit < 8; ++bit)
      if (image[at] & (0x80 >> bit)) bits.insert((name.size() + at) * 8 + static_cast<std::size_t>(bit));
  return bits;
}

SoundTape Decode(const tapesynth::Content& content) {
  tapesynth::Playback play;
  auto samples = tapesynth::Play(content, play);
  tapesynth::Hiss(samples, 0.02, 7);
  return ReadTapeSamples(samples, play.rate, 1);
}

TEST(TapeCopies, TwoDamagedCopiesOfAProgramMakeItWhole) {
  const Bytes name = tapesynth::NameCodes("TWICE");
  const Bytes image = tapesynth::MakeImage(300, 41);
  const auto first = OnesOf(name, image, 100, 101);
  const auto second = OnesOf(name, image, 200, 200);
  // Each copy alone is wrong where it was damaged, and says so.
  for (const auto& damaged : {first, second}) {
    tapesynth::Content alone;
    alone.Program(name, image, 0.5, damaged);
    alone.Silence(0.5);
    const SoundTape tape = Decode(alone);
    ASSERT_EQ(tape.programs.size(), 1u) << Told(tape);
    EXPECT_NE(tape.programs[0].image, image);
    EXPECT_EQ(tape.programs[0].doubtfulBitCount, damaged.size());
    EXPECT_TRUE(tape.programs[0].copies.empty());
  }
  tapesynth::Content both;
  both.Program(name, image, 0.5, first);
  both.Program(name, image, 2.0, second);
  both.Silence(0.5);
  const SoundTape tape = Decode(both);
  ASSERT_EQ(tape.programs.size(), 1u) << Told(tape);
  const SoundProgram& p = tape.programs[0];
  EXPECT_EQ(p.image, image);
  EXPECT_EQ(p.doubtfulBitCount, 0u);
  EXPECT_TRUE(p.unsureBytes.empty());
  EXPECT_TRUE(p.endMarkerOk);
  EXPECT_NEAR(p.startSeconds, both.programStarts[0], 0.002);
  ASSERT_EQ(p.copies.size(), 2u);
  EXPECT_NEAR(p.copies[1].startSeconds, both.programStarts[1], 0.002);
  EXPECT_EQ(p.copies[0].doubtfulBitCount, first.size());
  // Each gave the bytes the other was in doubt of.
  EXPECT_EQ(p.copies[0].gave, (std::vector<std::uint32_t>{200}));
  EXPECT_EQ(p.copies[1].gave, (std::vector<std::uint32_t>{100, 101}));
  EXPECT_TRUE(tape.problems.empty()) << Told(tape);

  // Where both copies were in doubt of a bit, its byte stays in doubt, and is named.
  tapesynth::Content same;
  const std::size_t shared = *second.begin();
  auto more = first;
  more.insert(shared);
  same.Program(name, image, 0.5, more);
  same.Program(name, image, 2.0, second);
  same.Silence(0.5);
  const SoundTape unsure = Decode(same);
  ASSERT_EQ(unsure.programs.size(), 1u) << Told(unsure);
  EXPECT_EQ(unsure.programs[0].copies.size(), 2u);
  EXPECT_EQ(unsure.programs[0].doubtfulBitCount, 1u);
  EXPECT_EQ(unsure.programs[0].unsureBytes, (std::vector<std::uint32_t>{200}));
  ASSERT_EQ(unsure.programs[0].doubtfulBits.size(), 1u);
  EXPECT_NEAR(unsure.programs[0].doubtfulBits[0], same.BitTime(0, shared), 0.001);
}

SoundProgram Copy(const Bytes& image, double start, std::vector<std::uint32_t> places) {
  SoundProgram p;
  p.nameCodes = {0x26 | 0x80};
  p.name = "A";
  p.image = image;
  p.startSeconds = start;
  p.endSeconds = start + 5;
  p.doubtfulPlaces = std::move(places);
  p.doubtfulBitCount = p.doubtfulPlaces.size();
  p.doubtfulBits.assign(p.doubtfulPlaces.size(), start + 1);
  p.endMarkerOk = image.back() == 0x80;
  p.eLineOk = true;
  return p;
}

// Copies sure of different bytes are two saves; copies that agree and have no doubts stay
// two programs; a reading that was no program alone helps, and its problem is taken back.
TEST(TapeCopies, OnlyDoubtsAreMadeGood) {
  Bytes image(40, 0x11);
  image.back() = 0x80;
  Bytes other = image;
  other[5] = 0x12;
  {
    std::vector<SoundProgram> programs = {Copy(image, 1, {8 * 9 + 1}), Copy(other, 10, {})};
    std::vector<SoundProblem> problems;
    RepairCopies(programs, {}, problems);
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_TRUE(programs[0].copies.empty());
  }
  {
    std::vector<SoundProgram> programs = {Copy(image, 1, {}), Copy(image, 10, {})};
    std::vector<SoundProblem> problems;
    RepairCopies(programs, {}, problems);
    EXPECT_EQ(programs.size(), 2u);
  }
  {
    // The spare's guess at byte 39 lost the end marker; the program's doubt at byte 5 guessed wrong.
    Bytes wrongEnd = image;
    wrongEnd.back() = 0x00;
    Bytes wrongFive = image;
    wrongFive[5] = 0x10;
    std::vector<SoundProgram> programs = {Copy(wrongFive, 30, {8 * 5 + 7})};
    std::vector<SoundProblem> problems = {{1, 6, "no end of the variables at E_LINE, and the signal goes on", "A"},
                                          {50, 51, "cut short before E_LINE", "B"}};
    RepairCopies(programs, {Copy(wrongEnd, 1, {8 * 39})}, problems);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].image, image);
    EXPECT_EQ(programs[0].startSeconds, 1);
    EXPECT_EQ(programs[0].copies.size(), 2u);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, "cut short before E_LINE");
  }
}

// Damage of every kind at random places, four of each in a program of 200 bytes: a
// program may come out wrong only with a bit marked doubtful, and most come out whole. (A
// dropout that eats the end of one burst and the start of the next can leave sound that
// either order of a 0 and a 1 explains alike: those bits are a guess.)
TEST(TapeSoundDecoder, AWrongBitNeverGivesAProgramWithoutADoubt) {
  const Bytes name = tapesynth::NameCodes("HARM");
  std::size_t exact = 0, read = 0;
  constexpr unsigned kSeeds = 24;
  for (unsigned seed = 0; seed < kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes image = tapesynth::MakeImage(200, seed);
    tapesynth::Content content;
    content.Program(name, image, 0.5);
    content.Silence(0.5);
    tapesynth::Playback play;
    auto samples = tapesynth::Play(content, play);
    std::mt19937 random(seed);
    const auto inProgram = [&] {
      std::uniform_real_distribution<double> at(content.programStarts[0], content.programEnds[0]);
      return static_cast<std::size_t>(at(random) * play.rate);
    };
    for (int i = 0; i < 4; ++i) {
      // A dropout of 0.2 to 3 ms, a click, a burst of noise of 1 to 6 ms.
      const std::size_t drop = inProgram();
      const auto dropLength = static_cast<std::size_t>(std::uniform_real_distribution<double>(0.0002, 0.003)(random) * play.rate);
      for (std::size_t n = drop; n < std::min(samples.size(), drop + dropLength); ++n) samples[n] = 0;
      samples[inProgram()] = 0.95f;
      const std::size_t noise = inProgram();
      const auto noiseLength = static_cast<std::size_t>(std::uniform_real_distribution<double>(0.001, 0.006)(random) * play.rate);
      std::normal_distribution<double> hiss(0, 0.3);
      for (std::size_t n = noise; n < std::min(samples.size(), noise + noiseLength); ++n)
        samples[n] = static_cast<float>(samples[n] + hiss(random));
    }
    const SoundTape tape = ReadTapeSamples(samples, play.rate, 1);
    for (const SoundProgram& p : tape.programs) {
      ++read;
      if (p.nameCodes == name && p.image == image) {
        ++exact;
      } else {
        EXPECT_GT(p.doubtfulBitCount, 0u) << Told(tape);
      }
    }
    if (tape.programs.empty()) {
      EXPECT_FALSE(tape.problems.empty()) << "nothing read, nothing told";
    }
  }
  EXPECT_GE(exact, kSeeds * 2 / 3) << read << " read";
}

// A stretch of ZX81 signal that gives no program is a problem with its times: here a
// name of codes no ZX81 sends.
TEST(TapeSoundDecoder, ASignalThatGivesNoProgramIsTold) {
  tapesynth::Content content;
  content.Program({0x50, 0x51, 0xD2}, tapesynth::MakeImage(120, 3), 0.5);
  content.Silence(0.5);
  const SoundTape tape = Decode(content);
  EXPECT_TRUE(tape.programs.empty());
  ASSERT_EQ(tape.problems.size(), 1u) << Told(tape);
  EXPECT_EQ(tape.problems[0].kind, "a signal that gives no program");
  EXPECT_NEAR(tape.problems[0].startSeconds, content.programStarts[0], 0.002);
  EXPECT_NEAR(tape.problems[0].endSeconds, content.programEnds[0], 0.003);
  EXPECT_NE(tape.problems[0].detail.find("no name read"), std::string::npos) << tape.problems[0].detail;
}

// A file whose data stops before its header says is told, even where it stops between two
// programs and everything before reads whole.
TEST(TapeSoundDecoder, ARecordingCutShortIsToldWhereverItEnds) {
  const auto dir = std::filesystem::temp_directory_path() / ("brannoc_cut_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  tapesynth::Content content;
  content.Program(tapesynth::NameCodes("ONE"), tapesynth::MakeImage(150, 1), 0.5);
  const double between = content.length + 0.5;
  content.Program(tapesynth::NameCodes("TWO"), tapesynth::MakeImage(150, 2), 1.0);
  content.Silence(0.5);
  const std::string path = (dir / "whole.wav").string();
  ASSERT_TRUE(tapesynth::WriteSound(path, tapesynth::Play(content, {}), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const double at : {between, (content.programStarts[1] + content.programEnds[1]) / 2}) {
    SCOPED_TRACE(at);
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 44 + static_cast<std::ptrdiff_t>(at * 44100) * 2);
    const SoundTape tape = ReadTapeSound(std::span<const std::uint8_t>(cut));
    ASSERT_GE(tape.programs.size(), 1u) << Told(tape);
    EXPECT_EQ(tape.programs[0].name, "ONE");
    EXPECT_EQ(tape.error, "cut short at " + SoundTimeText(at) + " of the " + SoundTimeText(content.length) + " its header gives");
  }
  EXPECT_EQ(ReadTapeSound(std::span<const std::uint8_t>(whole)).error, "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brannoc
