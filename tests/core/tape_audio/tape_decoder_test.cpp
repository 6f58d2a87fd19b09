#include "core/tape_audio/tape_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/tape_audio/sound_file.h"
#include "core/tape_audio/tape_sound_synth.h"

namespace brannoc {
namespace {

using namespace tapesynth;
using Damage = std::function<void(std::vector<float>&, double rate)>;

// One short program, played and spoilt as a case says, then decoded.
struct Case {
  const char* what;
  Playback play;
  Damage damage;
  bool noDoubts = true;  // a clean enough signal leaves no bit in doubt
};

std::string Describe(const SoundTape& tape) {
  std::string text;
  for (const auto& problem : tape.problems) text += SoundProblemText(problem) + "\n";
  if (!tape.error.empty()) text += "error: " + tape.error + "\n";
  return text;
}

void ExpectOneProgram(const Case& c, unsigned seed) {
  SCOPED_TRACE(c.what);
  const Bytes image = MakeImage(240, seed);
  Content content;
  content.Program(NameCodes("FROGGER"), image, 0.4);
  content.Silence(0.3);
  auto samples = Play(content, c.play);
  if (c.damage) c.damage(samples, c.play.rate);
  const SoundTape tape = ReadTapeSamples(samples, c.play.rate, 1);
  ASSERT_EQ(tape.programs.size(), 1u) << Describe(tape);
  const SoundProgram& p = tape.programs[0];
  EXPECT_EQ(p.name, "FROGGER");
  EXPECT_EQ(p.nameCodes, NameCodes("FROGGER"));
  EXPECT_EQ(p.image, image);
  EXPECT_TRUE(p.eLineOk);
  EXPECT_TRUE(p.endMarkerOk);
  EXPECT_TRUE(p.endsAtELine);
  if (c.noDoubts) {
    EXPECT_EQ(p.doubtfulBitCount, 0u);
  }
  EXPECT_NEAR(p.startSeconds, PlayedAt(content.programStarts[0], c.play), 0.002);
  EXPECT_NEAR(p.endSeconds, PlayedAt(content.programEnds[0] - 0.0013, c.play), 0.003);
  EXPECT_NEAR(p.speed, c.play.speed, 0.01 + c.play.wowDepth);
  EXPECT_GT(p.level, 0.05);
}

Playback At(double rate) {
  Playback play;
  play.rate = rate;
  return play;
}
Playback Speed(double speed) {
  Playback play;
  play.speed = speed;
  return play;
}

TEST(TapeSoundDecoder, ReadsAProgramThroughEachFaultAlone) {
  Playback wow;
  wow.wowDepth = 0.03;
  wow.wowHz = 0.6;
  Playback unipolar;
  unipolar.unipolar = true;
  const std::vector<Case> cases = {
      {"clean", {}, nullptr},
      {"inverted", {}, [](auto& s, double) { Invert(s); }},
      {"DC offset", {}, [](auto& s, double) { Offset(s, 0.35f); }},
      {"AC coupling of unipolar pulses", unipolar, [](auto& s, double rate) { AcCouple(s, rate, 150); }},
      {"narrow tape band", {}, [](auto& s, double rate) {
         AcCouple(s, rate, 300);
         LowPass(s, rate, 3000);
       }},
      {"10% slow", Speed(0.9), nullptr},
      {"10% fast", Speed(1.1), nullptr},
      {"wow", wow, nullptr},
      {"hiss", {}, [](auto& s, double) { Hiss(s, 0.1, 3); }},
      {"clipped", {}, [](auto& s, double) { Clip(s, 8); }},
      {"22,050 Hz", At(22050), nullptr},
      {"96 kHz", At(96000), nullptr},
  };
  unsigned seed = 10;
  for (const Case& c : cases) ExpectOneProgram(c, ++seed);
}

TEST(TapeSoundDecoder, ReadsAProgramThroughSeveralFaultsTogether) {
  Playback slowWow;
  slowWow.speed = 0.92;
  slowWow.wowDepth = 0.02;
  slowWow.wowHz = 0.7;
  Playback fastUnipolar;
  fastUnipolar.speed = 1.08;
  fastUnipolar.unipolar = true;
  const std::vector<Case> cases = {
      {"slow, wow, coupled, narrow, inverted, offset, hiss", slowWow, [](auto& s, double rate) {
         AcCouple(s, rate, 100);
         LowPass(s, rate, 3500);
         Invert(s);
         Offset(s, 0.1f);
         Hiss(s, 0.05, 5);
       }},
      {"fast, unipolar, coupled, clipped, hiss", fastUnipolar, [](auto& s, double rate) {
         AcCouple(s, rate, 50);
         Clip(s, 6);
         Hiss(s, 0.08, 6);
       }},
  };
  unsigned seed = 40;
  for (const Case& c : cases) ExpectOneProgram(c, ++seed);
}

// The hardest hiss each kind of case takes: noise RMS against pulses of 0.5 (about 13 dB
// below them), at the extremes of speed.
TEST(TapeSoundDecoder, ReadsThroughHissAtBothEndsOfTheSpeedRange) {
  for (const double speed : {0.9, 1.1}) {
    Playback play;
    play.speed = speed;
    ExpectOneProgram({"hiss at speed", play, [](auto& s, double) { Hiss(s, 0.11, 9); }, false}, 51);
    Playback all = play;
    all.wowDepth = 0.02;
    ExpectOneProgram({"hiss with everything", all,
                      [](auto& s, double rate) {
                        AcCouple(s, rate, 100);
                        LowPass(s, rate, 3500);
                        Invert(s);
                        Offset(s, 0.1f);
                        Hiss(s, 0.07, 7);
                      },
                      false},
                     52);
  }
}

struct Named {
  std::string name;
  Bytes image;
};

TEST(TapeSoundDecoder, ReadsSeveralProgramsOfOneRecordingInOrder) {
  const std::vector<std::vector<Named>> recordings = {
      {{"FIRST", MakeImage(150, 61)}, {"SECOND", MakeImage(200, 62)}},
      {{"A", MakeImage(130, 63)}, {"B", MakeImage(170, 64)}, {"C", MakeImage(140, 65)}},
  };
  for (const auto& programs : recordings) {
    Content content;
    for (const auto& program : programs) {
      content.Program(NameCodes(program.name), program.image, 0.6);
      content.Silence(0.2);
    }
    Playback play;
    auto samples = Play(content, play);
    Hiss(samples, 0.03, 66);
    const SoundTape tape = ReadTapeSamples(samples, play.rate, 1);
    ASSERT_EQ(tape.programs.size(), programs.size()) << Describe(tape);
    for (std::size_t i = 0; i < programs.size(); ++i) {
      EXPECT_EQ(tape.programs[i].name, programs[i].name);
      EXPECT_EQ(tape.programs[i].image, programs[i].image);
      EXPECT_NEAR(tape.programs[i].startSeconds, content.programStarts[i], 0.002);
    }
    EXPECT_TRUE(tape.problems.empty()) << Describe(tape);
  }
}

TEST(TapeSoundDecoder, FindsProgramsBetweenMusicNoiseVoiceAndVideoBuzz) {
  const double rate = 44100;
  const Bytes first = MakeImage(180, 71), second = MakeImage(160, 72), third = MakeImage(150, 73);
  // Each program as its own clean recording, and the sounds between them.
  const auto programSound = [&](const std::string& name, const Bytes& image) {
    Content content;
    content.Program(NameCodes(name), image, 0.3);
    content.Silence(0.3);
    return Play(content, At(rate));
  };
  std::vector<float> recording = Voice(3, rate, 0.5, 74);          // "this is side A: first"
  Append(recording, VideoBuzz(1.5, rate, 0.5));                     // SAVE typed: the picture on MIC
  const double firstAt = static_cast<double>(recording.size()) / rate + 0.3;
  Append(recording, programSound("FIRST", first));
  Append(recording, Music(4, rate, 0.4, 75));
  const double secondAt = static_cast<double>(recording.size()) / rate + 0.3;
  Append(recording, programSound("SECOND", second));
  std::vector<float> hiss(static_cast<std::size_t>(4 * rate));
  Hiss(hiss, 0.15, 76);
  Append(recording, hiss);
  Append(recording, Voice(2, rate, 0.5, 77));
  const double thirdAt = static_cast<double>(recording.size()) / rate + 0.3;
  Append(recording, programSound("THIRD", third));
  Append(recording, VideoBuzz(1, rate, 0.5));

  const SoundTape tape = ReadTapeSamples(recording, rate, 1);
  ASSERT_EQ(tape.programs.size(), 3u) << Describe(tape);
  EXPECT_EQ(tape.programs[0].image, first);
  EXPECT_EQ(tape.programs[1].image, second);
  EXPECT_EQ(tape.programs[2].image, third);
  EXPECT_NEAR(tape.programs[0].startSeconds, firstAt, 0.002);
  EXPECT_NEAR(tape.programs[1].startSeconds, secondAt, 0.002);
  EXPECT_NEAR(tape.programs[2].startSeconds, thirdAt, 0.002);
}

TEST(TapeSoundDecoder, GivesNoProgramForSoundsThatAreNoTape) {
  const double rate = 44100;
  std::vector<float> hiss(static_cast<std::size_t>(20 * rate));
  Hiss(hiss, 0.2, 81);
  std::vector<float> loudHiss(static_cast<std::size_t>(20 * rate));
  Hiss(loudHiss, 0.6, 82);
  Clip(loudHiss, 1);
  const struct {
    const char* what;
    std::vector<float> samples;
  } cases[] = {
      {"silence", std::vector<float>(static_cast<std::size_t>(5 * rate))},
      {"hiss", hiss},
      {"loud clipped hiss", loudHiss},
      {"music", Music(20, rate, 0.5, 83)},
      {"voice", Voice(15, rate, 0.6, 84)},
      {"video buzz", VideoBuzz(10, rate, 0.5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SoundTape tape = ReadTapeSamples(c.samples, rate, 1);
    EXPECT_TRUE(tape.programs.empty());
    EXPECT_TRUE(tape.error.empty());
    EXPECT_NEAR(tape.seconds, static_cast<double>(c.samples.size()) / rate, 1e-6);
  }
}

TEST(TapeSoundDecoder, ACutRecordingGivesAProblemAndNoProgram) {
  const Bytes image = MakeImage(400, 91);
  Content content;
  content.Program(NameCodes("CUT"), image, 0.5);
  const auto whole = Play(content, {});
  for (const double share : {0.2, 0.5, 0.95}) {
    SCOPED_TRACE(share);
    const std::vector<float> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(share * whole.size()));
    const SoundTape tape = ReadTapeSamples(cut, 44100, 1);
    EXPECT_TRUE(tape.programs.empty());
    ASSERT_EQ(tape.problems.size(), 1u) << Describe(tape);
    EXPECT_EQ(tape.problems[0].kind, "cut short before E_LINE");
    EXPECT_NEAR(tape.problems[0].startSeconds, 0.5, 0.002);
    EXPECT_NE(tape.problems[0].detail.find("CUT, "), std::string::npos) << tape.problems[0].detail;
    EXPECT_NE(tape.problems[0].detail.find(" of 400 bytes"), std::string::npos) << tape.problems[0].detail;
  }
}

TEST(TapeSoundDecoder, NamesThePlaceOfDamagedBits) {
  const Bytes image = MakeImage(300, 101);
  const Bytes name = NameCodes("DAMAGED");
  // Bits of the image's bytes 150 and 151: neither 4 nor 9 pulses.
  const std::size_t firstBit = (name.size() + 150) * 8 + 3;
  const std::set<std::size_t> damaged = {firstBit, firstBit + 1, firstBit + 6};
  Content content;
  content.Program(name, image, 0.5, damaged);
  content.Silence(0.3);
  auto samples = Play(content, {});
  Hiss(samples, 0.03, 102);
  const SoundTape tape = ReadTapeSamples(samples, 44100, 1);
  ASSERT_EQ(tape.programs.size(), 1u) << Describe(tape);
  const SoundProgram& p = tape.programs[0];
  EXPECT_EQ(p.doubtfulBitCount, damaged.size());
  ASSERT_EQ(p.doubtfulBits.size(), damaged.size());
  std::size_t i = 0;
  for (const std::size_t bit : damaged) EXPECT_NEAR(p.doubtfulBits[i++], content.BitTime(0, bit), 0.001);
  // Every byte but the two damaged ones is read as sent.
  ASSERT_EQ(p.image.size(), image.size());
  for (std::size_t b = 0; b < image.size(); ++b) {
    if (b != 150 && b != 151) {
      EXPECT_EQ(p.image[b], image[b]) << "byte " << b;
    }
  }
}

TEST(TapeSoundDecoder, ReadsProgramsOf1KAnd16K) {
  struct Size {
    std::size_t length;
    double rate;
    double speed;
    double hiss;
  };
  for (const Size size : {Size{1024, 22050, 1.04, 0.05}, Size{16384, 44100, 0.97, 0.05}}) {
    SCOPED_TRACE(size.length);
    const Bytes image = MakeImage(size.length, 111);
    Content content;
    content.Program(NameCodes("BIG"), image, 1);
    content.Silence(0.5);
    Playback play;
    play.rate = size.rate;
    play.speed = size.speed;
    play.wowDepth = 0.01;
    auto samples = Play(content, play);
    Hiss(samples, size.hiss, 112);
    const SoundTape tape = ReadTapeSamples(samples, size.rate, 1);
    ASSERT_EQ(tape.programs.size(), 1u) << Describe(tape);
    EXPECT_EQ(tape.programs[0].image, image);
    EXPECT_EQ(tape.programs[0].doubtfulBitCount, 0u);
    EXPECT_NEAR(tape.programs[0].speed, size.speed, 0.01);
  }
}

TEST(TapeSoundDecoder, StopsAtItsLimits) {
  Content content;
  for (unsigned i = 0; i < 3; ++i) content.Program(NameCodes("P"), MakeImage(120, 120 + i), 0.3);
  content.Silence(0.2);
  const auto samples = Play(content, {});
  const struct {
    SoundLimits limits;
    std::size_t programs;
    bool spent;
  } cases[] = {
      {{}, 3, false},
      {{1, ~0ULL}, 1, true},
      {{5, 250}, 2, true},
      {{0, ~0ULL}, 0, true},
  };
  for (const auto& c : cases) {
    const SoundTape tape = ReadTapeSamples(samples, 44100, 1, c.limits);
    EXPECT_EQ(tape.programs.size(), c.programs);
    EXPECT_EQ(tape.budgetSpent, c.spent);
  }
}

// ---- Files ----

class TapeSoundFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("brannoc_tape_sound_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
};

TEST_F(TapeSoundFile, ReadsWavOfEachKindAndFlacFromDiskAndFromMemory) {
  const Bytes image = MakeImage(200, 131);
  struct Kind {
    const char* file;
    int rate;
    int format;
    int channels;
    int on;  // the channel that holds the signal
    double hiss;
  };
  const Kind kinds[] = {
      {"u8.wav", 11025, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 0, 0.02},
      {"pcm16.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 0, 0.05},
      {"pcm24.wav", 32000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 0, 0.05},
      {"pcm32.wav", 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 0, 0.0},
      {"float_stereo.wav", 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 1, 0.05},
      {"double_stereo.wav", 192000, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 0, 0.0},
      {"tape.flac", 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 0, 0.05},
      {"stereo.flac", 22050, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 1, 0.05},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.file);
    Content content;
    content.Program(NameCodes("SOUND"), image, 0.4);
    content.Silence(0.3);
    auto samples = Play(content, At(kind.rate));
    Hiss(samples, kind.hiss, 132);
    // The other channel holds music, as a tape recorded over one track of a cassette may.
    const auto other = Music(static_cast<double>(samples.size()) / kind.rate + 0.1, kind.rate, 0.3, 133);
    const std::string path = Path(kind.file);
    ASSERT_TRUE(WriteSound(path, samples, kind.rate, kind.format, kind.channels, kind.on, &other));
    const SoundTape fromDisk = ReadTapeSound(path);
    ASSERT_EQ(fromDisk.programs.size(), 1u) << Describe(fromDisk);
    EXPECT_EQ(fromDisk.programs[0].image, image);
    EXPECT_EQ(fromDisk.programs[0].name, "SOUND");
    EXPECT_EQ(fromDisk.programs[0].channel, kind.on);
    EXPECT_EQ(fromDisk.sampleRate, kind.rate);
    EXPECT_EQ(fromDisk.channels, kind.channels);
    const auto bytes = ReadBytes(path);
    const SoundTape fromMemory = ReadTapeSound(std::span<const std::uint8_t>(bytes));
    ASSERT_EQ(fromMemory.programs.size(), 1u) << Describe(fromMemory);
    EXPECT_EQ(fromMemory.programs[0].image, image);
    EXPECT_EQ(fromMemory.programs[0].startSeconds, fromDisk.programs[0].startSeconds);
  }
}

TEST_F(TapeSoundFile, TellsWhatIsNoRecording) {
  const std::string text = Path("notes.wav");
  std::ofstream(text) << "not a sound file at all";
  const std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const SoundTape& tape :
       {ReadTapeSound(text), ReadTapeSound(Path("missing.wav")), ReadTapeSound(std::span<const std::uint8_t>(bytes))}) {
    EXPECT_FALSE(tape.error.empty());
    EXPECT_TRUE(tape.programs.empty());
  }
}

TEST(TapeSoundNames, AreWavAndFlacInAnyCase) {
  const struct {
    const char* name;
    bool sound;
  } cases[] = {{"a.wav", true}, {"B.WAV", true}, {"side a.Flac", true}, {"x.p", false},
               {"wav", false},  {"a.wav.zip", false}, {"a.ogg", false}, {"a.flac~", false}};
  for (const auto& c : cases) EXPECT_EQ(IsTapeSoundName(c.name), c.sound) << c.name;
}

TEST(SoundTimes, AreMinutesSecondsAndTenths) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "00:00.0"}, {0.04, "00:00.0"}, {0.06, "00:00.1"}, {192.5, "03:12.5"},
               {59.96, "01:00.0"}, {3725.25, "1:02:05.3"}, {-3, "00:00.0"}};
  for (const auto& c : cases) EXPECT_EQ(SoundTimeText(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(SoundProblemText({1.0, 2.5, "cut short", "FROGGER, 10 of 20 bytes"}),
            "00:01.0 to 00:02.5: cut short (FROGGER, 10 of 20 bytes)");
}

}  // namespace
}  // namespace brannoc
