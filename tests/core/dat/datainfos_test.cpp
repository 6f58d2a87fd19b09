#include "core/dat/datainfos.h"

#include <gtest/gtest.h>

#include "dat_test_support.h"

namespace brannoc::testing {
namespace {

TEST(WriteDatainfos, WritesTheLayoutByteForByte) {
  TempDir dir;
  const std::string path = dir.File("Datainfos.ini");
  ASSERT_TRUE(WriteDatainfos(path, SampleCredits("not remembered")).ok);
  EXPECT_EQ(ReadBytes(path), ReadBytes(DataFile("Datainfos.ini")));
}

TEST(ReadDatainfos, RecallsWhatWasWrittenButTheCommentsLaterLinesAndTheEmulatorVersion) {
  TempDir dir;
  const std::string path = dir.File("Datainfos.ini");
  for (const bool noTag : {false, true}) {
    DatCredits written = SampleCredits("not remembered");
    written.noTag = noTag;
    written.plugin = "other.dll";
    ASSERT_TRUE(WriteDatainfos(path, written).ok);
    RecordingPrompt prompt;
    DatCredits expected = written;
    expected.comment = "Line one";
    expected.emulatorVersion = "";
    EXPECT_EQ(ReadDatainfos(path, prompt), expected) << noTag;
    EXPECT_TRUE(prompt.told.empty());
  }
}

TEST(ReadDatainfos, TagValueSetsNoTagOnlyWhenItReadsTrue) {
  const struct {
    std::string line;
    bool noTag;
  } cases[] = {
      {"brannoc= True", true}, {"brannoc=true", true}, {"BRANNOC = \"TRUE\"", true},
      {"brannoc= False", false}, {"brannoc= yes", false}, {"brannoc= True!", false}, {"other= True", false},
  };
  TempDir dir;
  const std::string path = dir.File("Datainfos.ini");
  for (const auto& c : cases) {
    WriteBytes(path, "[TAG]\r\n" + c.line + "\r\n");
    RecordingPrompt prompt;
    EXPECT_EQ(ReadDatainfos(path, prompt).noTag, c.noTag) << c.line;
  }
}

TEST(ReadDatainfos, MissingFileIsToldOncePerRead) {
  TempDir dir;
  const std::string path = dir.File("Datainfos.ini");
  RecordingPrompt prompt;
  EXPECT_EQ(ReadDatainfos(path, prompt), DatCredits{});
  ASSERT_EQ(prompt.told.size(), 10u);
  for (const auto& message : prompt.told) {
    EXPECT_EQ(message, (RecordingPrompt::Message{"File Not Found", path + " not found.", MessageIcon::Error}));
  }
}

}  // namespace
}  // namespace brannoc::testing
