#include "core/dat/cp1252.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>

#include "child_process.h"

namespace brannoc {
namespace {

// The characters of 0x80 to 0x9F, where Windows-1252 differs from Latin-1. The five
// bytes it leaves undefined stand for the C1 controls of the same number.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(Cp1252, HighControlRangeReadsAndWritesByTheWindowsTable) {
  for (int b = 0x80; b <= 0x9F; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string expected = Utf8(kHighControls[b - 0x80]);
    char name[8];
    std::snprintf(name, sizeof name, "0x%02X", b);
    EXPECT_EQ(Cp1252ToUtf8(byte), expected) << name;
    EXPECT_EQ(Utf8ToCp1252(expected), byte) << name;
  }
}

TEST(Cp1252, EveryByteSurvivesReadingAndWritingBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
  // Latin-1 letters are the same code points.
  EXPECT_EQ(Cp1252ToUtf8("Zo\xEB \xAC"), "Zo\u00EB \u00AC");
}

TEST(Cp1252, CharactersItCannotHoldAreWrittenAsOneQuestionMarkEach) {
  const struct {
    const char* name;
    std::string utf8;
    std::string expected;
    bool held;  // no character had to become "?"
  } cases[] = {
      {"CJK", "A\u65E5\u672CB", "A??B", false},
      {"outside the BMP", "\U0001F600!", "?!", false},
      {"C1 control that Windows-1252 redefines", "\xC2\x80", "?", false},
      {"Latin Extended letter", "\u0141ód\u017A", "?\xF3" "d?", false},
      {"stray continuation byte", "a\x80z", "a?z", false},
      {"byte that never starts UTF-8", "\xFF", "?", false},
      {"cut sequence", "\xE2\x82", "??", false},
      {"overlong encoding", "\xC0\xAF", "??", false},
      {"encoded surrogate", "\xED\xA0\x80", "???", false},
      {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3), true},
      {"question mark of its own", "?\u20AC\u00E9", "?\x80\xE9", true},
      {"undefined byte's control", "\xC2\x81", "\x81", true},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    EXPECT_EQ(AppendUtf8AsCp1252(out, c.utf8), c.held) << c.name;
    EXPECT_EQ(out, "x" + c.expected) << c.name;
  }
}

// A text of about size bytes made of piece repeated.
std::string Repeat(std::string_view piece, std::size_t size) {
  std::string text;
  while (text.size() < size) text += piece;
  return text;
}

TEST(Cp1252, ConversionOfLongTextsEndsWhateverTheyHold) {
  // Texts that the converter cannot take in one run: undefined bytes, CJK text and the
  // bytes of UTF-8 read as Windows-1252. Restarting the conversion per refused character
  // takes hours on 4 MiB; the child is killed if it spends more than a minute of CPU.
  const int status = testing::RunInChild([] {
    const rlimit cpu{60, 70};
    ::setrlimit(RLIMIT_CPU, &cpu);
    constexpr std::size_t kSize = std::size_t{4} << 20;
    const std::string undefined = Repeat("\x81\x8D\x8F\x90\x9D", kSize);
    const std::string cjk = Repeat("\u65E5\u672C\u8A9E", kSize);
    const std::string undefinedUtf8 = Cp1252ToUtf8(undefined);
    const bool ok = undefinedUtf8.size() == 2 * undefined.size() && Utf8ToCp1252(undefinedUtf8) == undefined &&
                    Utf8ToCp1252(cjk) == std::string(cjk.size() / 3, '?') &&
                    Utf8ToCp1252(Cp1252ToUtf8(cjk)) == cjk;
    ::_exit(ok ? 0 : 1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::StatusText(status);
}

TEST(Cp1252, FileTextEndsEveryLineWithCrLf) {
  const struct {
    std::string in, expected;
  } cases[] = {
      {"one\ntwo", "one\r\ntwo"},
      {"one\r\ntwo", "one\r\ntwo"},
      {"\n\n", "\r\n\r\n"},
      {"lone\rCR", "lone\rCR"},
      {"\u20AC\n", "\x80\r\n"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    AppendFileText(out, c.in);
    EXPECT_EQ(out, "x" + c.expected) << c.in;
  }
}

TEST(Cp1252, UpperCaseOfWindowsLetters) {
  std::string text = "0a1b2c3d\xE9\xFF\x9A\x9C\x9E\xF7\xDF\xB5";
  Cp1252UpperInPlace(text);
  // The division sign, sharp s and micro sign have no capital of their own.
  EXPECT_EQ(text, "0A1B2C3D\xC9\x9F\x8A\x8C\x8E\xF7\xDF\xB5");
}

}  // namespace
}  // namespace brannoc
