#include "core/program/basic_listing.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "core/program/zx81_characters.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc {

namespace {

// Display codes of the digits 0 to 9 start here.
constexpr std::uint8_t kZX81Zero = 0x1C;
constexpr std::size_t kNumberFormLength = 5;
constexpr int kFirstNonLineNumber = 0x4000;

std::string Hex(std::int64_t value) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "0x%04llX", static_cast<unsigned long long>(value));
  return text.data();
}

// Prints characters as the ZX81's listing does: a keyword gets a space in front unless
// the last thing printed was the space after a keyword (or the line has just begun), and
// printing a space character leaves that state as it was.
class LinePrinter {
 public:
  explicit LinePrinter(std::vector<ListingChar>& chars) : chars_(chars) {}

  void Char(std::uint8_t code) {
    chars_.push_back({code, false});
    if (code != kZX81Space) afterKeywordSpace_ = false;
  }
  void Unknown(std::uint8_t code) {
    chars_.push_back({code, true});
    afterKeywordSpace_ = false;
  }
  void Token(std::uint8_t code) {
    if (ZX81TokenHasLeadingSpace(code) && !afterKeywordSpace_) chars_.push_back({kZX81Space, false});
    for (const char c : ZX81TokenWord(code)) Char(DisplayCodeOf(c));
    if (ZX81TokenHasTrailingSpace(code)) {
      chars_.push_back({kZX81Space, false});
      afterKeywordSpace_ = true;
    }
  }
  void LineStart(int number) {
    std::array<char, 16> digits{};
    std::snprintf(digits.data(), digits.size(), "%4d ", number);
    for (const char* c = digits.data(); *c != '\0'; ++c) Char(DisplayCodeOf(*c));
    afterKeywordSpace_ = true;
  }

 private:
  // The display code of a character of a token's word or a line number ("#" holds the
  // place of the pound sign, which no word has).
  static std::uint8_t DisplayCodeOf(char c) {
    static constexpr std::string_view kSymbols = "\"#$:?()><=+-*/;,.";
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(kZX81Zero + (c - '0'));
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(0x26 + (c - 'A'));
    if (c == ' ') return kZX81Space;
    const auto at = kSymbols.find(c);
    return static_cast<std::uint8_t>(0x0B + at);
  }

  std::vector<ListingChar>& chars_;
  bool afterKeywordSpace_ = true;
};

// The statement of one line, bytes [first, end) of the image, NEWLINE excluded.
void ListStatement(std::span<const std::uint8_t> image, std::size_t first, std::size_t end, LinePrinter& printer) {
  const bool rem = first < end && image[first] == kZX81Rem;
  for (std::size_t k = first; k < end; ++k) {
    const std::uint8_t code = image[k];
    if (code == kZX81NumberMark && !rem) {
      k += kNumberFormLength;  // the hidden form of the number typed before it
    } else if (IsZX81DisplayCode(code)) {
      printer.Char(code);
    } else if (!ZX81TokenWord(code).empty()) {
      printer.Token(code);
    } else {
      printer.Unknown(code);
    }
  }
}

}  // namespace

std::string NotAZX81ImageReason(std::span<const std::uint8_t> image) {
  if (image.empty()) return "the file is empty";
  if (image.size() > kMaxZX81ImageLength) return "the file is longer than 65536 bytes";
  if (static_cast<std::int64_t>(image.size()) < kBasicProgramOffset) return "the file is shorter than the system variables";
  const std::int64_t displayFile = DisplayFileOffset(image);
  const auto length = static_cast<std::int64_t>(image.size());
  if (displayFile < kBasicProgramOffset || displayFile > length) {
    return "its D_FILE (" + Hex(displayFile + kZX81ImageBase) + ") does not point between the program's start and the file's end";
  }
  return {};
}

BasicListing ListBasicProgram(std::span<const std::uint8_t> image) {
  BasicListing listing;
  if (std::string reason = NotAZX81ImageReason(image); !reason.empty()) {
    listing.note = "No program: " + reason + ".";
    return listing;
  }
  const auto areaEnd = static_cast<std::size_t>(DisplayFileOffset(image));
  std::size_t offset = kBasicProgramOffset;
  while (offset < areaEnd) {
    if (areaEnd - offset < 4) {
      listing.note = "The listing ends at " + Hex(static_cast<std::int64_t>(offset) + kZX81ImageBase) + ": a line's header runs past D_FILE.";
      break;
    }
    const int number = image[offset] << 8 | image[offset + 1];
    if (number >= kFirstNonLineNumber) {
      listing.note = "The listing ends at " + Hex(static_cast<std::int64_t>(offset) + kZX81ImageBase) + ": what follows up to D_FILE is not a BASIC line.";
      break;
    }
    const std::size_t rest = image[offset + 2] | image[offset + 3] << 8;
    const std::size_t next = offset + 4 + rest;
    if (next > areaEnd) {
      listing.note = "The listing ends at line " + std::to_string(number) + ": its length runs past D_FILE.";
      break;
    }
    ListingLine& line = listing.lines.emplace_back();
    line.number = number;
    LinePrinter printer(line.chars);
    printer.LineStart(number);
    const std::size_t statementEnd = rest > 0 && image[next - 1] == kZX81Newline ? next - 1 : next;
    ListStatement(image, offset + 4, statementEnd, printer);
    line.statement.assign(image.begin() + static_cast<std::ptrdiff_t>(offset + 4),
                          image.begin() + static_cast<std::ptrdiff_t>(statementEnd));
    offset = next;
  }
  return listing;
}

std::string ListingLineText(const ListingLine& line) {
  std::string text;
  for (const ListingChar& c : line.chars) {
    if (c.unknown) text += ZX81HexEscape(c.code);
    else text += ZX81EscapeText(c.code);
  }
  return text;
}

std::string ListingText(const BasicListing& listing) {
  std::string text;
  for (const ListingLine& line : listing.lines) text += ListingLineText(line) + '\n';
  if (!listing.note.empty()) text += "# " + listing.note + '\n';
  return text;
}

}  // namespace brannoc
