#include "core/dat/ini_reader.h"

#include <gtest/gtest.h>

#include "dat_test_support.h"

namespace brannoc::testing {
namespace {

TEST(ReadIniValue, FollowsTheProfileReadRules) {
  const struct {
    const char* name;
    std::string file;
    std::string section, key, expected;
  } cases[] = {
      {"blank after =", "[TAG]\r\nbrannoc= True\r\n", "TAG", "brannoc", "True"},
      {"key in capitals", "[CREDITS]\r\nHomePage=Home\r\n", "CREDITS", "HOMEPAGE", "Home"},
      {"section in small letters", "[CREDITS]\r\nauthor=Me\r\n", "credits", "author", "Me"},
      {"accented names fold too", "[\xC9T\xC9]\r\ncl\xE9=v\r\n", "\u00E9t\u00E9", "CL\u00C9", "v"},
      {"blanks around value", "[S]\r\nk=  \t spaced out \t \r\n", "S", "k", "spaced out"},
      {"blanks around key and header", "  [ S ]  \r\n  k  = v\r\n", "S", "k", "v"},
      {"double quotes", "[S]\r\nk=\" quoted \"\r\n", "S", "k", " quoted "},
      {"single quotes", "[S]\nk='x'\n", "S", "k", "x"},
      {"one pair only", "[S]\nk=\"\"x\"\"\n", "S", "k", "\"x\""},
      {"unmatched quotes stay", "[S]\nk=\"x'\n", "S", "k", "\"x'"},
      {"lone quote stays", "[S]\nk=\"\n", "S", "k", "\""},
      {"first = splits", "[S]\nk=a=b\n", "S", "k", "a=b"},
      {"first key wins", "[S]\nk=first\nk=second\n", "S", "k", "first"},
      {"first section wins", "[S]\na=1\n[T]\n[S]\nk=later\n", "S", "k", ""},
      {"key of another section", "[S]\nx=1\n[T]\nk=t\n", "S", "k", ""},
      {"key before any section", "k=v\n[S]\n", "S", "k", ""},
      {"missing section", "[T]\nk=v\n", "S", "k", ""},
      {"missing key", "[S]\nother=v\n", "S", "k", ""},
      {"empty value", "[S]\nk=\r\n", "S", "k", ""},
      {"longer key is another key", "[S]\nkk=v\nk =w\n", "S", "k", "w"},
      {"line without =", "[S]\nk\nk=v\n", "S", "k", "v"},
      {"multi-line value gives its own line", "[S]\nk=one\r\ntwo\r\n", "S", "k", "one"},
      {"last line without line end", "[S]\nk=v", "S", "k", "v"},
      {"header with trailing text", "[S] ; note\nk=v\n", "S", "k", "v"},
      {"header without ] is no header", "[S\nk=v\n", "S", "k", ""},
      {"Windows-1252 value", "[S]\nk=\x80 Zo\xEB\n", "S", "k", "\u20AC Zo\u00EB"},
      {"inner tab kept", "[S]\nk=a\tb\n", "S", "k", "a\tb"},
      {"NUL inside", std::string("[S]\nk=a\0b\n", 10), "S", "k", std::string("a\0b", 3)},
  };
  TempDir dir;
  const std::string path = dir.File("case.ini");
  for (const auto& c : cases) {
    WriteBytes(path, c.file);
    RecordingPrompt prompt;
    EXPECT_EQ(ReadIniValue(path, c.section, c.key, prompt), c.expected) << c.name;
    EXPECT_TRUE(prompt.told.empty()) << c.name;
  }
}

TEST(ReadIniValue, CutsLongValuesTo254Characters) {
  TempDir dir;
  const std::string path = dir.File("long.ini");
  const std::string value(300, 'v');
  const std::string inner = std::string(253, 'a') + "bc";  // 255 characters inside quotes
  const struct {
    const char* name;
    std::string line, expected;
  } cases[] = {
      {"plain", "k=" + value, std::string(254, 'v')},
      {"exactly 254", "k=" + std::string(254, 'x') + "   ", std::string(254, 'x')},
      {"quoted", "k=\"" + inner + "\"", inner.substr(0, 254)},
      {"blanks far inside", "k=a" + std::string(100000, ' ') + "z", "a" + std::string(253, ' ')},
      {"quote after a long run", "k='" + std::string(100000, ' ') + "'", std::string(254, ' ')},
      {"Windows-1252 counts bytes", "k=" + std::string(300, '\xE9'), [] {
         std::string s;
         for (int i = 0; i < 254; ++i) s += "\u00E9";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    WriteBytes(path, "[S]\r\n" + c.line + "\r\n");
    RecordingPrompt prompt;
    EXPECT_EQ(ReadIniValue(path, "S", "k", prompt), c.expected) << c.name;
  }
}

TEST(ReadIniValue, MissingFileIsToldAndGivesEmpty) {
  TempDir dir;
  for (const std::string name : {"none.ini", ".hidden.ini"}) {
    const std::string path = dir.File(name);
    if (name.front() == '.') WriteBytes(path, "[S]\nk=v\n");
    RecordingPrompt prompt;
    EXPECT_EQ(ReadIniValue(path, "S", "k", prompt), "") << name;
    EXPECT_FALSE(SectionExists(path, "S", prompt)) << name;
    const RecordingPrompt::Message told{"File Not Found", path + " not found.", MessageIcon::Error};
    EXPECT_EQ(prompt.told, (std::vector<RecordingPrompt::Message>{told, told})) << name;
  }
}

TEST(SectionExists, NeedsTheExactLine) {
  const struct {
    const char* name;
    std::string file;
    bool expected;
  } cases[] = {
      {"CR LF", "x\r\n[CREDITS]\r\ny\r\n", true},
      {"bare LF", "[CREDITS]\n", true},
      {"last line without end", "a\n[CREDITS]", true},
      {"blank before", " [CREDITS]\r\n", false},
      {"blank after", "[CREDITS] \r\n", false},
      {"small letters", "[credits]\r\n", false},
      {"part of a longer line", "[CREDITS]x\r\n", false},
      {"prefix only", "[CREDIT\r\n", false},
      {"two CRs", "[CREDITS]\r\r\n", false},
      {"empty file", "", false},
      {"key line", "CREDITS=1\r\n", false},
      {"NUL after", std::string("[CREDITS]\0\n", 11), false},
  };
  TempDir dir;
  const std::string path = dir.File("case.dat");
  for (const auto& c : cases) {
    WriteBytes(path, c.file);
    RecordingPrompt prompt;
    std::string error = "stale";
    EXPECT_EQ(SectionExists(path, "CREDITS", prompt, &error), c.expected) << c.name;
    EXPECT_EQ(error, "") << c.name;
    EXPECT_TRUE(prompt.told.empty()) << c.name;
  }
}

TEST(SectionExists, ReadFailureIsGivenToTheCaller) {
  TempDir dir;  // a folder exists but cannot be read as a file
  RecordingPrompt prompt;
  std::string error;
  EXPECT_FALSE(SectionExists(dir.Path(), "CREDITS", prompt, &error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_TRUE(prompt.told.empty());
}

}  // namespace
}  // namespace brannoc::testing
