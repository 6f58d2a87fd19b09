#include "core/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace brannoc {
namespace {

TEST(VisibleText, ControlsAndBrokenUtf8BecomeEscapes) {
  const struct {
    std::string text, visible;
  } cases[] = {
      {"plain text, 32 bytes long......", "plain text, 32 bytes long......"},
      {"a\\b", "a\\\\b"},
      {"tab\tcr\rlf\n", "tab\\tcr\\rlf\\n"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
      {"del\x7f", "del\\x7F"},
      {"\xC2\x80 \xC2\x9B \xC2\x9F", "\\xC2\\x80 \\xC2\\x9B \\xC2\\x9F"},  // C1 controls
      {"\xC2\xA0\xC2\xAC caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC2\xA0\xC2\xAC caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xFF\xFE", "\\xFF\\xFE"},
      {"\xC3", "\\xC3"},                        // cut short at the end
      {"\xC3(", "\\xC3("},                      // not followed by a continuation byte
      {"\xC0\xAF", "\\xC0\\xAF"},               // overlong "/"
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},      // overlong, three bytes
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},      // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\x80", "\\x80"},                        // a lone continuation byte
      // Past the first eight plain bytes, and across eight-byte steps.
      {"12345678\x1b" "abcdefgh\\ijklmnop\x9f", "12345678\\x1Babcdefgh\\\\ijklmnop\\x9F"},
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleText(c.text), c.visible) << c.visible;
}

}  // namespace
}  // namespace brannoc
