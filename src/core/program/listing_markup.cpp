#include "core/program/listing_markup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "core/program/zx81_characters.h"

namespace brannoc {

namespace {

constexpr std::uint8_t kQuote = 0x0B;
constexpr std::uint8_t kPound = 0x0C;
constexpr std::uint8_t kDollar = 0x0D;
constexpr std::uint8_t kFirstLetter = 0x26;
constexpr std::uint8_t kLastLetter = 0x3F;
constexpr std::uint8_t kInverseQuote = 0x8B;
constexpr std::uint8_t kInversePound = 0x8C;
constexpr std::uint8_t kInverseColon = 0x8E;
constexpr std::uint8_t kInverseFullStop = 0x9B;
constexpr std::uint8_t kInverseFirstDigit = 0x9C;
constexpr std::uint8_t kInverseFirstLetter = 0xA6;
constexpr std::uint8_t kQuoteImage = 0xC0;
constexpr std::uint8_t kExp = 0xCE;
constexpr std::size_t kNumberFormLength = 5;

constexpr std::array<std::string_view, 3> kNames = {"screen", "zxtext2p", "zmakebas"};

// zmakebas's drawings of the graphics 1 to 10 and 128 to 138 (its chequers differ from
// ZXText2P's).
constexpr std::array<std::string_view, 11> kZmakebasGraphics = {
    " ", "\\' ", "\\ '", "\\''", "\\. ", "\\: ", "\\.'", "\\:'", "\\!:", "\\!.", "\\!'"};
constexpr std::array<std::string_view, 11> kZmakebasInverseGraphics = {
    "\\::", "\\.:", "\\:.", "\\..", "\\':", "\\ :", "\\'.", "\\ .", "\\|:", "\\|.", "\\|'"};

// Where a byte stands: the converters read each place differently.
enum class Place { kStatement, kString, kRem };

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string NumberEscape(std::uint8_t code) { return "\\{" + std::to_string(code) + "}"; }

// ZXText2P has no way to type these; "!" stops it.
std::string Refused(std::uint8_t code) {
  std::array<char, 12> text{};
  std::snprintf(text.data(), text.size(), "!{0x%02X}", code);
  return text.data();
}

class ConverterLine {
 public:
  ConverterLine(const ListingLine& line, ListingMarkup markup)
      : bytes_(line.statement), zmakebas_(markup == ListingMarkup::kZmakebas) {
    std::array<char, 16> number{};
    std::snprintf(number.data(), number.size(), "%4d ", line.number);
    text_ = number.data();
  }

  std::string Text() && {
    const bool rem = !bytes_.empty() && bytes_[0] == kZX81Rem;
    bool inString = false;
    for (std::size_t k = 0; k < bytes_.size(); ++k) {
      const std::uint8_t code = bytes_[k];
      const Place place = rem && k > 0 ? Place::kRem : inString ? Place::kString : Place::kStatement;
      if (!rem && code == kZX81NumberMark && !(zmakebas_ && place == Place::kString)) {
        k += kNumberFormLength;  // the converters work the hidden form out from the digits
        continue;
      }
      if (!rem && code == kQuote) inString = !inString;
      const bool runStart = k == 0 || bytes_[k - 1] < kFirstLetter || bytes_[k - 1] > kLastLetter;
      if (zmakebas_ && place == Place::kStatement && runStart && LettersMakeAKeyword(k)) {
        text_ += NumberEscape(code);
        afterKeywordSpace_ = false;
      } else if (zmakebas_ && place == Place::kString && code == kZX81NumberMark) {
        // Machine code in a string: zmakebas makes no hidden number there, so every byte is given.
        for (std::size_t end = std::min(k + kNumberFormLength + 1, bytes_.size()); k < end; ++k) {
          text_ += NumberEscape(bytes_[k]);
        }
        --k;
        afterKeywordSpace_ = false;
      } else if (IsZX81DisplayCode(code)) {
        if (zmakebas_ && (code == kInverseColon || code == kInverseFullStop || code == kPound)) {
          ambiguous_.emplace_back(text_.size(), code);
        }
        text_ += zmakebas_ ? ZmakebasChar(code, place) : ZxText2PChar(code, place);
        if (code != kZX81Space) afterKeywordSpace_ = false;
      } else if (!ZX81TokenWord(code).empty()) {
        Token(k, place);
      } else {
        text_ += zmakebas_ ? NumberEscape(code) : Refused(code);
        afterKeywordSpace_ = false;
      }
    }
    // zmakebas reads \: and \. followed by a drawing character (or nothing) as a graphic, and
    // a line ending in a backslash as joined to the next one. From the back, so that the text
    // after each place is final when it is looked at.
    for (auto at = ambiguous_.rbegin(); at != ambiguous_.rend(); ++at) {
      const std::size_t next = at->first + 2;
      const bool atEnd = next == text_.size();
      if (atEnd || (at->second != kPound && std::string_view("'.: ").find(text_[next]) != std::string_view::npos)) {
        text_.replace(at->first, 2, NumberEscape(at->second));
      }
    }
    return std::move(text_);
  }

 private:
  std::string ZxText2PChar(std::uint8_t code, Place place) const {
    const std::size_t plain = code & 0x3FU;
    if (code == kPound) return "#";
    if (code == kInversePound) return place == Place::kRem ? Refused(code) : "%#";
    // Inside a REM, ZXText2P reads "\" and "%" as they are.
    const bool drawn = plain >= 1 && plain <= 10;
    if (place == Place::kRem && (IsZX81Inverse(code) || drawn)) return Refused(code);
    return std::string(ZX81EscapeText(code));
  }

  std::string ZmakebasChar(std::uint8_t code, Place place) const {
    const std::size_t plain = code & 0x3FU;
    if (code == kZX81Space) return place == Place::kStatement ? NumberEscape(code) : " ";
    if (code == kPound) return "\\\\";
    if (!IsZX81Inverse(code)) {
      if (plain <= 10) return std::string(kZmakebasGraphics[plain]);
      return std::string(ZX81EscapeText(code));
    }
    if (plain <= 10) return std::string(kZmakebasInverseGraphics[plain]);
    if (code == kInversePound) return "\\@";
    // An inverse quote written \" would end the string for zmakebas's keyword search.
    if (code == kInverseQuote) return NumberEscape(code);
    if (code >= kInverseFirstLetter) {
      // Outside strings, lower-case letters could be taken for a keyword.
      if (place == Place::kStatement) return NumberEscape(code);
      return std::string(1, static_cast<char>('a' + (code - kInverseFirstLetter)));
    }
    if (code >= kInverseFirstDigit) return "\\" + std::string(ZX81EscapeText(plain));
    return "\\" + std::string(ZX81EscapeText(plain));
  }

  void Token(std::size_t k, Place place) {
    const std::uint8_t code = bytes_[k];
    if (code == kQuoteImage) {
      text_ += zmakebas_ ? "`" : place == Place::kRem ? "\"\"" : "\\\"";
      afterKeywordSpace_ = false;
      return;
    }
    if (zmakebas_ && place != Place::kStatement) {
      text_ += NumberEscape(code);
      afterKeywordSpace_ = false;
      return;
    }
    const std::string_view word = ZX81TokenWord(code);
    if (ZX81TokenHasLeadingSpace(code) && !afterKeywordSpace_) text_ += ' ';
    // zmakebas reads the word EXP as DEF FN, a REM past the statement's start as the start of
    // a comment, and a word touching a letter as letters.
    // (<>, <= and >= it takes wherever they stand).
    const bool anywhere = word == "<>" || word == "<=" || word == ">=";
    const bool touches = !anywhere && ((!text_.empty() && IsLetter(text_.back())) ||
                                       (!ZX81TokenHasTrailingSpace(code) && StartsWithLetter(k + 1)));
    if (zmakebas_ && (code == kExp || (code == kZX81Rem && k > 0) || touches)) {
      text_ += NumberEscape(code);
    } else {
      text_ += word;
    }
    afterKeywordSpace_ = ZX81TokenHasTrailingSpace(code);
    if (afterKeywordSpace_) text_ += ' ';
  }

  // Whether the text written for byte k (after a keyword without a trailing space) begins
  // with a letter.
  bool StartsWithLetter(std::size_t k) const {
    if (k >= bytes_.size()) return false;
    const std::uint8_t code = bytes_[k];
    if (code >= kFirstLetter && code <= kLastLetter) return true;
    const std::string_view word = ZX81TokenWord(code);
    return !word.empty() && IsLetter(word.front()) && !ZX81TokenHasLeadingSpace(code);
  }

  // Whether letters typed one by one from byte k on make a word that zmakebas reads as a
  // keyword: a whole run of letters (CLS as a variable's name), with a "$" after it (CHR$), or
  // GO before TO or SUB.
  bool LettersMakeAKeyword(std::size_t k) const {
    std::string run;
    std::size_t end = k;
    while (end < bytes_.size() && bytes_[end] >= kFirstLetter && bytes_[end] <= kLastLetter) {
      run += static_cast<char>('A' + (bytes_[end] - kFirstLetter));
      ++end;
    }
    if (run.size() < 2) return false;
    if (run == "GO") return true;
    const bool dollar = end < bytes_.size() && bytes_[end] == kDollar;
    for (unsigned code = 0; code < 256; ++code) {
      const std::string_view word = ZX81TokenWord(static_cast<std::uint8_t>(code));
      if (word == run || (dollar && word.size() == run.size() + 1 && word.back() == '$' && word.starts_with(run))) {
        return true;
      }
    }
    return false;
  }

  const std::vector<std::uint8_t>& bytes_;
  const bool zmakebas_;
  std::string text_;
  bool afterKeywordSpace_ = true;
  // Where a two-character form was written that the text after it may change: its place
  // in the text and its byte.
  std::vector<std::pair<std::size_t, std::uint8_t>> ambiguous_;
};

}  // namespace

std::string_view ListingMarkupName(ListingMarkup markup) { return kNames[static_cast<std::size_t>(markup)]; }

std::optional<ListingMarkup> ListingMarkupByName(std::string_view name) {
  for (const ListingMarkup markup : kListingMarkups) {
    if (ListingMarkupName(markup) == name) return markup;
  }
  return std::nullopt;
}

std::string ListingLineText(const ListingLine& line, ListingMarkup markup) {
  if (markup == ListingMarkup::kScreen) return ListingLineText(line);
  return ConverterLine(line, markup).Text();
}

std::string ListingText(const BasicListing& listing, ListingMarkup markup) {
  if (markup == ListingMarkup::kScreen) return ListingText(listing);
  std::string text;
  for (const ListingLine& line : listing.lines) text += ListingLineText(line, markup) + '\n';
  if (!listing.note.empty()) text += "# " + listing.note + '\n';
  return text;
}

}  // namespace brannoc
