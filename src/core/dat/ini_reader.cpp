#include "core/dat/ini_reader.h"

#include "core/dat/cp1252.h"
#include "core/dat/file_bytes.h"
#include "core/zx81/paths.h"
#include "core/visible_text.h"

namespace brannoc {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Cp1252Upper(a[i]) != Cp1252Upper(b[i])) return false;
  }
  return true;
}

bool TellIfMissing(const std::string& path, UserPrompt& prompt) {
  if (FileExists(path)) return false;
  prompt.Tell(kFileNotFoundTitle, VisibleText(path) + kFileNotFoundSuffix, MessageIcon::Error);
  return true;
}

// A text collected byte by byte with the blanks at both ends left out. It keeps at most
// `limit` bytes yet knows its whole length and its last byte, so that a line of any length
// costs no more memory than the limit. Blanks wait until a later non-blank byte shows that
// they are inside the text.
class TrimmedText {
 public:
  explicit TrimmedText(std::size_t limit) : limit_(limit) {}

  void Add(char c) {
    if (IsBlank(c)) {
      if (length_ == 0) return;
      if (kept_.size() + pending_.size() < limit_) pending_ += c;
      ++pendingLength_;
      return;
    }
    kept_ += pending_;
    length_ += pendingLength_;
    pending_.clear();
    pendingLength_ = 0;
    if (kept_.size() < limit_) kept_ += c;
    ++length_;
    last_ = c;
  }
  void Clear() {
    kept_.clear();
    pending_.clear();
    length_ = pendingLength_ = 0;
    last_ = 0;
  }
  std::size_t Length() const { return length_; }
  const std::string& Kept() const { return kept_; }
  char Last() const { return last_; }

 private:
  std::size_t limit_;
  std::string kept_;
  std::string pending_;
  std::size_t length_ = 0;
  std::size_t pendingLength_ = 0;
  char last_ = 0;
};

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): file, section, key: the profile read's own order
std::string ReadIniValue(const std::string& path, const std::string& section, const std::string& key,
                         UserPrompt& prompt) {
  if (TellIfMissing(path, prompt)) return {};
  FileBytes file(path);
  if (!file.IsOpen()) return {};

  const std::string wantedSection = Utf8ToCp1252(section);
  const std::string wantedKey = Utf8ToCp1252(key);

  enum class Part { LineStart, Header, AfterHeader, Key, Value, Skip };
  Part part = Part::LineStart;
  bool inSection = false;
  // One more byte than wanted tells a longer name from an equal one.
  TrimmedText name(wantedSection.size() + 1);
  TrimmedText keyText(wantedKey.size() + 1);
  // The value's first 255 bytes hold its first 254 characters behind an opening quote.
  TrimmedText value(kIniValueMaxLength + 1);
  bool headerClosed = false;

  const auto valueText = [&]() {
    std::string_view kept = value.Kept();
    std::size_t length = value.Length();
    const char first = kept.empty() ? '\0' : kept.front();
    if (length >= 2 && (first == '"' || first == '\'') && value.Last() == first) {
      kept.remove_prefix(1);
      length -= 2;
    }
    if (length > kIniValueMaxLength) length = kIniValueMaxLength;
    return Cp1252ToUtf8(kept.substr(0, length));
  };

  // Ends the current line; gives true when the answer is known.
  const auto endLine = [&](std::string& answer) {
    switch (part) {
      case Part::Header:
      case Part::AfterHeader:
        if (!headerClosed) break;
        // The first section of the name is the only one that counts.
        if (inSection) return true;
        inSection = name.Length() == wantedSection.size() && SameIgnoringCase(name.Kept(), wantedSection);
        break;
      case Part::Value:
        answer = valueText();
        return true;
      default:
        break;
    }
    part = Part::LineStart;
    return false;
  };

  std::string answer;
  for (std::string_view chunk = file.NextChunk(); !chunk.empty(); chunk = file.NextChunk()) {
    for (const char c : chunk) {
      if (c == '\n') {
        if (endLine(answer)) return answer;
        continue;
      }
      switch (part) {
        case Part::LineStart:
          if (IsBlank(c)) break;
          if (c == '[') {
            part = Part::Header;
            name.Clear();
            headerClosed = false;
          } else if (!inSection) {
            part = Part::Skip;
          } else {
            keyText.Clear();
            part = Part::Key;
            if (c == '=') {
              part = keyText.Length() == wantedKey.size() ? Part::Value : Part::Skip;
              value.Clear();
            } else {
              keyText.Add(c);
            }
          }
          break;
        case Part::Header:
          if (c == ']') {
            headerClosed = true;
            part = Part::AfterHeader;
          } else {
            name.Add(c);
          }
          break;
        case Part::Key:
          if (c == '=') {
            const bool match = keyText.Length() == wantedKey.size() && SameIgnoringCase(keyText.Kept(), wantedKey);
            part = match ? Part::Value : Part::Skip;
            value.Clear();
          } else {
            keyText.Add(c);
          }
          break;
        case Part::Value:
          value.Add(c);
          break;
        case Part::AfterHeader:
        case Part::Skip:
          break;
      }
    }
  }
  // A file that cannot be read to its end gives what it gave so far, as a profile read
  // of a damaged file would: the last line counts only when it was read.
  if (!file.Error().empty()) return {};
  endLine(answer);
  return answer;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): file, then section, as ReadIniValue
bool SectionExists(const std::string& path, const std::string& section, UserPrompt& prompt,
                   std::string* readError) {
  if (readError != nullptr) readError->clear();
  if (TellIfMissing(path, prompt)) return false;
  std::string wanted = "[";
  AppendUtf8AsCp1252(wanted, section);
  wanted += ']';

  FileBytes file(path);
  // Per line: its length, how many of its first bytes equal the wanted line, its last byte.
  std::size_t length = 0;
  std::size_t matched = 0;
  char last = 0;
  const auto lineMatches = [&]() {
    const std::size_t effective = (length > 0 && last == '\r') ? length - 1 : length;
    return effective == wanted.size() && matched >= wanted.size();
  };

  for (std::string_view chunk = file.NextChunk(); !chunk.empty(); chunk = file.NextChunk()) {
    for (const char c : chunk) {
      if (c == '\n') {
        if (lineMatches()) return true;
        length = matched = 0;
        last = 0;
        continue;
      }
      if (matched == length && length < wanted.size() && c == wanted[length]) ++matched;
      ++length;
      last = c;
    }
  }
  if (!file.Error().empty()) {
    if (readError != nullptr) *readError = file.Error();
    return false;
  }
  return lineMatches();
}

}  // namespace brannoc
