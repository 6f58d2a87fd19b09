#include "core/dat/logiqx_xml.h"

#include <expat.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "core/dat/cp1252.h"
#include "core/dat/file_bytes.h"
#include "core/text_arena.h"
#include "core/visible_text.h"

namespace brannoc {
namespace {

// ---- Text -------------------------------------------------------------------------------

// The length of the UTF-8 character at p when it is one that XML 1.0 can hold and is
// encoded in its shortest form; 0 otherwise. Only for a first byte of 0x80 or more.
std::size_t XmlCharLength(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  std::uint32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3Fu);
  }
  const bool shortest = (length == 3 && cp >= 0x800) || (length == 4 && cp >= 0x10000) || length == 2;
  const bool xmlChar = cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF;
  return shortest && xmlChar ? length : 0;
}

// Which ASCII bytes stand as they are in written text: those of the reversible escape,
// and in XML also those of XML's own escapes.
constexpr std::array<bool, 128> PlainAscii(bool xml) {
  std::array<bool, 128> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = true;
  plain[0x7F] = true;
  plain['\\'] = false;
  plain['\t'] = plain['\n'] = plain['\r'] = !xml;
  if (xml) plain['&'] = plain['<'] = plain['>'] = plain['"'] = false;
  return plain;
}
constexpr std::array<bool, 128> kPlainText = PlainAscii(false);
constexpr std::array<bool, 128> kPlainXml = PlainAscii(true);

void AppendByteEscape(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// Appends text with the reversible escape and, when xml, XML's escapes on top. Tab, LF and
// CR become character references in XML, so that every element keeps to one line and an
// attribute value keeps them through XML's normalisation.
void AppendEscaped(std::string& out, std::string_view text, bool xml) {
  const std::array<bool, 128>& plain = xml ? kPlainXml : kPlainText;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = i;
    while (run < n && p[run] < 0x80 && plain[p[run]]) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == n) break;
    const unsigned char c = p[i];
    if (c >= 0x80) {
      if (const std::size_t length = XmlCharLength(p + i, n - i); length > 0) {
        out.append(text.data() + i, length);
        i += length;
      } else {
        AppendByteEscape(out, c);
        ++i;
      }
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: AppendByteEscape(out, c);
    }
    ++i;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool AllOf(std::string_view text, bool (*test)(char)) {
  return std::all_of(text.begin(), text.end(), test);
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return HexValue(c) >= 0; }
bool IsUpperHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// ---- Game names --------------------------------------------------------------------------

constexpr std::string_view kRefusedInFileNames = "/\\:*?\"<>|";

// Writes into name (emptied first) the text with what a file name cannot hold replaced
// and the ends trimmed.
void CleanGameName(std::string_view text, std::string& name) {
  name.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = p[i];
    if (c >= 0x80) {
      const std::size_t length = XmlCharLength(p + i, text.size() - i);
      if (length > 0) {
        name.append(text.data() + i, length);
        i += length;
        continue;
      }
      name += '_';
    } else if (c < 0x20 || c == 0x7F || kRefusedInFileNames.find(static_cast<char>(c)) != std::string_view::npos) {
      name += '_';
    } else {
      name += static_cast<char>(c);
    }
    ++i;
  }
  const std::size_t last = name.find_last_not_of(" .");
  name.erase(last == std::string::npos ? 0 : last + 1);
  name.erase(0, name.find_first_not_of(' '));
}

void GameNameBase(const DatabaseItem& item, std::string& name) {
  CleanGameName(item.fields[kZxName], name);
  if (!name.empty()) return;
  const std::string_view dosName = item.fields[kDosName];
  const std::size_t dot = dosName.rfind('.');
  if (dot != std::string_view::npos && dot > 0) CleanGameName(dosName.substr(0, dot), name);
  if (name.empty()) CleanGameName(dosName, name);
  if (name.empty()) name = kUnnamedGame;
}

// The folding of letter case that game names are compared in: Unicode's simple case
// mapping, from a locale fixed here so that the user's locale never changes a name.
locale_t FoldingLocale() {
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Writes into folded (emptied first) the name in the folding of letter case; name is
// valid UTF-8 (a cleaned game name).
void Fold(std::string_view name, std::string& folded) {
  folded.clear();
  const locale_t locale = FoldingLocale();
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  for (std::size_t i = 0; i < name.size();) {
    if (p[i] < 0x80) {
      folded += AsciiLower(static_cast<char>(p[i]));
      ++i;
      continue;
    }
    const std::size_t length = XmlCharLength(p + i, name.size() - i);
    if (length == 0 || locale == static_cast<locale_t>(0)) {
      folded += static_cast<char>(p[i]);
      ++i;
      continue;
    }
    std::uint32_t cp = p[i] & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (p[i + k] & 0x3Fu);
    const auto lower = static_cast<std::uint32_t>(::towlower_l(::towupper_l(static_cast<wint_t>(cp), locale), locale));
    AppendUtf8(folded, lower <= 0x10FFFF && !(lower >= 0xD800 && lower <= 0xDFFF) ? lower : cp);
    i += length;
  }
}

// The folded names given so far, their bytes packed into an arena, so that a million names
// cost a few allocations rather than one each.
class FoldedNameSet {
 public:
  explicit FoldedNameSet(std::size_t expected) { names_.reserve(expected); }

  // Fetches the place of name into the cache ahead of its Insert.
  void Prefetch(std::string_view name) const { names_.prefetch(name); }

  // Adds name; false when it was there already.
  bool Insert(std::string_view name) {
    bool added = false;
    names_.lazy_emplace(name, [&](const auto& construct) {
      construct(bytes_.Keep(name));
      added = true;
    });
    return added;
  }

 private:
  TextArena bytes_;
  absl::flat_hash_set<std::string_view> names_;
};

// Gives each row its game name in turn; see LogiqxGameNames.
class GameNamer {
 public:
  explicit GameNamer(const std::vector<DatabaseItem>& items) : items_(items), taken_(items.size()) {
    for (std::size_t row = 0; row < kAhead && row < items.size(); ++row) Prepare(row);
  }

  // The name of the next row, in row order; valid until the next call.
  std::string_view Next() {
    Prepared& prepared = ahead_[next_ % kAhead];
    std::swap(name_, prepared.name);
    std::swap(folded_, prepared.folded);
    if (next_ + kAhead < items_.size()) Prepare(next_ + kAhead);
    ++next_;
    if (taken_.Insert(folded_)) return name_;
    // Counting on from the last suffix given to this name keeps many repeats linear.
    int& next = nextSuffix_[folded_];
    if (next < 2) next = 2;
    const std::size_t base = name_.size();
    const std::size_t foldedBase = folded_.size();
    for (;; ++next) {
      const std::string suffix = " (" + std::to_string(next) + ")";
      folded_.resize(foldedBase);
      folded_ += suffix;
      if (taken_.Insert(folded_)) {
        ++next;
        name_.resize(base);
        name_ += suffix;
        return name_;
      }
    }
  }

 private:
  // A row is named, folded and hashed a few rows before its turn, so that its place in the
  // table (far too large for the cache) is fetched from memory meanwhile.
  static constexpr std::size_t kAhead = 16;
  struct Prepared {
    std::string name, folded;
  };

  void Prepare(std::size_t row) {
    Prepared& prepared = ahead_[row % kAhead];
    GameNameBase(items_[row], prepared.name);
    Fold(prepared.name, prepared.folded);
    taken_.Prefetch(prepared.folded);
  }

  const std::vector<DatabaseItem>& items_;
  FoldedNameSet taken_;
  std::array<Prepared, kAhead> ahead_;
  std::size_t next_ = 0;
  absl::flat_hash_map<std::string, int> nextSuffix_;
  std::string name_;
  std::string folded_;
};

// ---- Writing -----------------------------------------------------------------------------

constexpr std::string_view kDatafileName = "ZX81/TS1000/TK85 files database";
constexpr std::string_view kTagLine = "ZX81/TS1000/TK85 files database.(WAV;81;P;T81;TZX) Freely available on ";

void AppendElement(std::string& out, std::string_view indent, std::string_view name, std::string_view note,
                   std::string_view text) {
  out.append(indent).append("<").append(name).append(">").append(note);
  AppendEscaped(out, text, true);
  out.append("</").append(name).append(">\n");
}

void AppendHeader(std::string& out, const DatCredits& credits) {
  std::string name(kDatafileName);
  if (!credits.author.empty()) name.append(" - ").append(credits.author);
  std::string description = name;
  if (!credits.version.empty()) description.append(" (").append(credits.version).append(")");
  std::string comment = credits.comment;
  const auto addLine = [&comment](std::string_view line) {
    if (!comment.empty()) comment += '\n';
    comment += line;
  };
  if (!credits.emulatorName.empty() || !credits.emulatorVersion.empty()) {
    std::string emulator = "Emulator: " + credits.emulatorName;
    if (!credits.emulatorVersion.empty()) emulator.append(" ").append(credits.emulatorVersion);
    addLine(emulator);
  }
  if (!credits.noTag) addLine(std::string(kTagLine).append(kMakerWebAddress));

  out += "\t<header>\n";
  const struct {
    std::string_view element;
    const std::string& text;
  } lines[] = {{"name", name},
               {"description", description},
               {"version", credits.version},
               {"date", credits.date},
               {"author", credits.author},
               {"email", credits.email},
               {"homepage", credits.homePage},
               {"url", credits.url},
               {"comment", comment}};
  for (const auto& line : lines) AppendElement(out, "\t\t", line.element, {}, line.text);
  out += "\t</header>\n";
}

void AppendGame(std::string& out, std::string_view gameName, const DatabaseItem& item) {
  const auto& f = item.fields;
  out += "\t<game name=\"";
  AppendEscaped(out, gameName, true);
  out += "\">\n";
  AppendElement(out, "\t\t", "comment", kZxNameNote, f[kZxName]);
  AppendElement(out, "\t\t", "comment", kBasicCrcNote, f[kCrc32Basic]);
  const std::string& length = f[kLength];
  const bool plainLength = !length.empty() && AllOf(length, IsDigit);
  if (!plainLength) AppendElement(out, "\t\t", "comment", kLengthNote, length);
  const std::string& crc = f[kCrc32Files];
  const bool hexCrc = crc.size() == 8 && AllOf(crc, IsHexDigit);
  if (!crc.empty() && !(hexCrc && AllOf(crc, IsUpperHexDigit))) AppendElement(out, "\t\t", "comment", kFileCrcNote, crc);
  AppendElement(out, "\t\t", "description", {}, f[kComments]);
  out += "\t\t<rom name=\"";
  AppendEscaped(out, f[kDosName], true);
  out += "\" size=\"";
  out += plainLength ? std::string_view(length) : std::string_view("0");
  out += '"';
  if (hexCrc) {
    out += " crc=\"";
    for (const char c : crc) out += AsciiLower(c);
    out += '"';
  }
  // In the order the DTD declares them.
  if (item.digests && item.digests->hasSha1) out.append(" sha1=\"").append(item.digests->Sha1Text()).append("\"");
  if (item.digests && item.digests->hasMd5) out.append(" md5=\"").append(item.digests->Md5Text()).append("\"");
  out += "/>\n\t</game>\n";
}

// ---- Reading -----------------------------------------------------------------------------

// Expat's memory is counted per thread and capped, so that no single token (a start tag
// with enormous attributes, a comment of gigabytes, deep nesting) can take memory without
// bound: past the cap Expat fails with "out of memory" and the import ends.
constexpr std::size_t kExpatMemoryLimit = std::size_t{128} << 20;
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);
thread_local std::size_t tExpatMemory = 0;

std::size_t& BlockSize(void* block) { return *static_cast<std::size_t*>(block); }

void* CountedMalloc(std::size_t size) {
  if (size > kExpatMemoryLimit - tExpatMemory) return nullptr;
  void* block = std::malloc(size + kBlockHeader);
  if (block == nullptr) return nullptr;
  BlockSize(block) = size;
  tExpatMemory += size;
  return static_cast<char*>(block) + kBlockHeader;
}

void CountedFree(void* pointer) {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kBlockHeader;
  tExpatMemory -= BlockSize(block);
  std::free(block);
}

void* CountedRealloc(void* pointer, std::size_t size) {
  if (pointer == nullptr) return CountedMalloc(size);
  void* block = static_cast<char*>(pointer) - kBlockHeader;
  const std::size_t old = BlockSize(block);
  if (size > old && size - old > kExpatMemoryLimit - tExpatMemory) return nullptr;
  void* grown = std::realloc(block, size + kBlockHeader);
  if (grown == nullptr) return nullptr;
  tExpatMemory = tExpatMemory - old + size;
  BlockSize(grown) = size;
  return static_cast<char*>(grown) + kBlockHeader;
}

constexpr XML_Memory_Handling_Suite kCountedMemory = {CountedMalloc, CountedRealloc, CountedFree};

bool SameEncodingName(std::string_view name, std::string_view known) {
  return name.size() == known.size() && std::equal(name.begin(), name.end(), known.begin(),
                                                   [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); });
}

bool IsCp1252Name(std::string_view name) {
  return SameEncodingName(name, "windows-1252") || SameEncodingName(name, "cp1252");
}

std::uint32_t Cp1252CodePoint(unsigned char byte) {
  const std::string utf8 = Cp1252ToUtf8(std::string(1, static_cast<char>(byte)));
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  std::uint32_t cp = p[0];
  if (utf8.size() == 2) cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
  if (utf8.size() == 3) cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
  return cp;
}

// Expat reads UTF-8, UTF-16 and Latin-1 itself; Windows-1252 is what older Windows tools declare.
int UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
  if (!IsCp1252Name(name)) return XML_STATUS_ERROR;
  for (int byte = 0; byte < 256; ++byte) {
    info->map[byte] = static_cast<int>(Cp1252CodePoint(static_cast<unsigned char>(byte)));
  }
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

// ---- The file's own bytes ----------------------------------------------------------------

// The forms in which the bytes of a file that Expat reads may spell its characters.
enum class RawForm { kUtf8, kLatin1, kCp1252, kUtf16Le, kUtf16Be };

// The form of a piece of markup that starts with an ASCII character (a tag, a quoted
// value), given the encoding the file declares: in UTF-16 each ASCII character has a zero
// byte beside it, which no other encoding has.
RawForm FormOf(std::string_view raw, std::string_view declaredEncoding) {
  if (raw.size() >= 2 && raw[0] == '\0') return RawForm::kUtf16Be;
  if (raw.size() >= 2 && raw[1] == '\0') return RawForm::kUtf16Le;
  if (SameEncodingName(declaredEncoding, "ISO-8859-1")) return RawForm::kLatin1;
  if (IsCp1252Name(declaredEncoding)) return RawForm::kCp1252;
  return RawForm::kUtf8;
}

// Takes the character at the start of raw off it and gives its code point; U+FFFD for
// bytes that are no whole character (Expat has checked them, so only at a cut).
std::uint32_t TakeChar(std::string_view& raw, RawForm form) {
  const auto byte = [&raw](std::size_t i) { return static_cast<unsigned char>(raw[i]); };
  std::size_t length = 1;
  std::uint32_t cp = 0xFFFD;
  switch (form) {
    case RawForm::kLatin1: cp = byte(0); break;
    case RawForm::kCp1252: cp = Cp1252CodePoint(byte(0)); break;
    case RawForm::kUtf8:
      if (byte(0) < 0x80) {
        cp = byte(0);
      } else if (const std::size_t n = XmlCharLength(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
                 n > 0) {
        length = n;
        cp = byte(0) & (n == 2 ? 0x1Fu : n == 3 ? 0x0Fu : 0x07u);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (byte(k) & 0x3Fu);
      }
      break;
    case RawForm::kUtf16Le:
    case RawForm::kUtf16Be: {
      const bool little = form == RawForm::kUtf16Le;
      const auto unit = [&](std::size_t i) -> std::uint32_t {
        return little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1);
      };
      if (raw.size() < 2) break;
      length = 2;
      cp = unit(0);
      if (cp >= 0xD800 && cp <= 0xDBFF && raw.size() >= 4 && unit(2) >= 0xDC00 && unit(2) <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(2) - 0xDC00);
        length = 4;
      }
      break;
    }
  }
  raw.remove_prefix(std::min(length, raw.size()));
  return cp;
}

// Where a piece of the file stands, counted as Expat counts: a line ends at LF, CR or CR
// LF; a column is a character.
struct Position {
  std::uint64_t line = 1;
  std::uint64_t column = 0;  // from 0
  bool afterCr = false;

  void Pass(std::uint32_t c) {
    if (c == '\n' && afterCr) {
      afterCr = false;
      return;
    }
    afterCr = c == '\r';
    if (c == '\n' || c == '\r') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
};

// The quoted value at the start of raw, quotes and all; empty when raw starts with none.
std::string_view QuotedValue(std::string_view raw, RawForm form) {
  std::string_view rest = raw;
  const std::uint32_t quote = raw.empty() ? 0 : TakeChar(rest, form);
  if (quote != '"' && quote != '\'') return {};
  while (!rest.empty()) {
    if (TakeChar(rest, form) == quote) return raw.substr(0, raw.size() - rest.size());
  }
  return raw;
}

struct UndefinedEntity {
  std::string name;
  Position where;
};

// The first reference in markup (a tag, a quoted value) to an entity other than XML's own
// five. Outside its values a well-formed tag holds no "&", so every "&" starts a reference.
std::optional<UndefinedEntity> FindUndefinedEntity(std::string_view raw, RawForm form, Position where) {
  std::optional<UndefinedEntity> found;
  bool inName = false;
  bool first = false;
  while (!raw.empty()) {
    const std::uint32_t c = TakeChar(raw, form);
    if (inName) {
      if (first && c == '#') {
        inName = false;  // a character reference
      } else if (c == ';') {
        inName = false;
        const std::string& name = found->name;
        if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos") return found;
      } else {
        AppendUtf8(found->name, c);
      }
      first = false;
    } else if (c == '&') {
      found = UndefinedEntity{{}, where};
      inName = true;
      first = true;
    }
    where.Pass(c);
  }
  return std::nullopt;
}

struct Rom {
  std::string name, size, crc, md5, sha1;
};

// The notes of Brannoc's own form, in the order of Game::notes.
constexpr std::array<std::string_view, 4> kNotes = {kZxNameNote, kBasicCrcNote, kLengthNote, kFileCrcNote};
enum NoteIndex : std::size_t { kZxNameIndex, kBasicCrcIndex, kLengthIndex, kFileCrcIndex };

struct Game {
  std::string name;
  std::optional<std::string> description;
  // The first comment that holds each note, without its prefix; other comments are not
  // kept, so that a game of a million comments costs no memory.
  std::array<std::optional<std::string>, kNotes.size()> notes;
  std::vector<Rom> roms;
};

const char* Attribute(const XML_Char** attributes, std::string_view name) {
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    if (name == a[0]) return a[1];
  }
  return "";
}

class LogiqxReader {
 public:
  LogiqxReader(WorkingDatabase& db, std::size_t chunkSize, const ImportProgress& progress)
      : db_(db), chunkSize_(chunkSize), progress_(progress) {}
  LogiqxReader(const LogiqxReader&) = delete;
  LogiqxReader& operator=(const LogiqxReader&) = delete;

  // Gives false when the import ended early; Error() then says why.
  bool Run(const std::string& path) {
    FileBytes file(path, chunkSize_);
    if (!file.IsOpen()) {
      missing_ = file.Missing();
      error_ = file.Error();
      return false;
    }
    XML_Parser parser = XML_ParserCreate_MM(nullptr, &kCountedMemory, nullptr);
    if (parser == nullptr) {
      error_ = SystemErrorText(ENOMEM);
      return false;
    }
    parser_ = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &LogiqxReader::OnStart, &LogiqxReader::OnEnd);
    XML_SetCharacterDataHandler(parser, &LogiqxReader::OnText);
    XML_SetEntityDeclHandler(parser, &LogiqxReader::OnEntityDeclaration);
    XML_SetAttlistDeclHandler(parser, &LogiqxReader::OnAttributeDeclaration);
    XML_SetXmlDeclHandler(parser, &LogiqxReader::OnXmlDeclaration);
    XML_SetSkippedEntityHandler(parser, &LogiqxReader::OnSkippedEntity);
    XML_SetUnknownEncodingHandler(parser, UnknownEncoding, nullptr);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    bool ok = true;
    for (std::string_view chunk = file.NextChunk(); ok && !chunk.empty(); chunk = file.NextChunk()) {
      ok = XML_Parse(parser, chunk.data(), static_cast<int>(chunk.size()), XML_FALSE) == XML_STATUS_OK;
      if (ok && progress_) progress_(file.ChunkOffset() + chunk.size(), file.Size());
    }
    if (ok && !file.Error().empty()) {
      error_ = file.Error();
      ok = false;
    } else if (ok) {
      ok = XML_Parse(parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
    }
    if (!ok && error_.empty()) {
      error_ = XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY
                   ? Where() + "a piece of the file is too large to read within the memory limit of 128 MiB."
                   : Where() + "the XML is not well-formed: " + XML_ErrorString(XML_GetErrorCode(parser)) + ".";
    }
    XML_ParserFree(parser);
    parser_ = nullptr;
    return ok;
  }

  const std::string& Error() const { return error_; }
  bool Missing() const { return missing_; }
  std::size_t RowsAdded() const { return rowsAdded_; }

 private:
  // What Expat reports on: a start tag, or the quoted default value of an attribute.
  enum class Piece { kTag, kQuotedValue };

  // Where the current piece of the file starts.
  Position Here() const {
    return {XML_GetCurrentLineNumber(parser_), XML_GetCurrentColumnNumber(parser_), false};
  }

  static std::string Where(const Position& where) {
    return "Line " + std::to_string(where.line) + ", column " + std::to_string(where.column + 1) + ": ";
  }
  std::string Where() const { return Where(Here()); }

  void Fail(const std::string& why, const Position& where) {
    if (error_.empty()) error_ = Where(where) + why;
    XML_StopParser(parser_, XML_FALSE);
  }
  void Fail(const std::string& why) { Fail(why, Here()); }

  static std::string UndefinedEntityText(std::string_view name) {
    return "the entity \"" + VisibleText(name) + "\" is not defined.";
  }

  // Where a file names an external DTD, Expat takes an undefined entity in an attribute
  // value for one that DTD may define (it never reads it) and drops the reference without
  // a word, while in text it tells. A file that declares an entity is refused, so any
  // entity but XML's own is undefined: the piece at hand (a tag, the default of an
  // attribute) is looked for one as the file spells it. Gives false when it refused.
  bool RefuseUndefinedEntities(Piece piece) {
    int offset = 0;
    int size = 0;
    const char* buffer = XML_GetInputContext(parser_, &offset, &size);
    if (buffer == nullptr || offset < 0 || offset >= size) return true;
    std::string_view raw(buffer + offset, static_cast<std::size_t>(size - offset));
    if (piece == Piece::kTag) {
      const int count = XML_GetCurrentByteCount(parser_);
      if (count <= 0 || static_cast<std::size_t>(count) > raw.size()) return true;
      raw = raw.substr(0, static_cast<std::size_t>(count));
    } else {
      // Expat gives no length for a declaration's value: it ends at its closing quote.
      raw = QuotedValue(raw, FormOf(raw, declaredEncoding_));
    }
    // '&' has this byte in every encoding read here: most tags are passed at once.
    if (raw.find('&') == std::string_view::npos) return true;
    const std::optional<UndefinedEntity> entity = FindUndefinedEntity(raw, FormOf(raw, declaredEncoding_), Here());
    if (!entity) return true;
    Fail(UndefinedEntityText(entity->name), entity->where);
    return false;
  }

  static void OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<LogiqxReader*>(self)->Start(name, attributes);
  }
  static void OnEnd(void* self, const XML_Char*) { static_cast<LogiqxReader*>(self)->End(); }
  static void OnText(void* self, const XML_Char* text, int length) {
    static_cast<LogiqxReader*>(self)->Text(std::string_view(text, static_cast<std::size_t>(length)));
  }
  static void OnEntityDeclaration(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<LogiqxReader*>(self)->Fail("the file declares an entity. A datafile needs none, and a file that "
                                           "declares them is not read.");
  }
  static void OnSkippedEntity(void* self, const XML_Char* name, int) {
    static_cast<LogiqxReader*>(self)->Fail(UndefinedEntityText(name));
  }
  static void OnAttributeDeclaration(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                     const XML_Char* defaultValue, int) {
    if (defaultValue != nullptr) static_cast<LogiqxReader*>(self)->RefuseUndefinedEntities(Piece::kQuotedValue);
  }
  static void OnXmlDeclaration(void* self, const XML_Char*, const XML_Char* encoding, int) {
    if (encoding != nullptr) static_cast<LogiqxReader*>(self)->declaredEncoding_ = encoding;
  }

  void Start(std::string_view name, const XML_Char** attributes) {
    ++depth_;
    if (!RefuseUndefinedEntities(Piece::kTag)) return;
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
      if (std::strlen(a[1]) > kLogiqxMaxValueBytes) {
        Fail(ValueTooLongText());
        return;
      }
    }
    if (depth_ == 1) {
      if (name != "datafile") {
        Fail("this is not a Logiqx datafile: its first element is <" + VisibleText(name) + ">, not <datafile>.");
      }
      return;
    }
    if (depth_ == 2 && (name == "game" || name == "machine")) {
      inGame_ = true;
      game_ = Game{};
      game_.name = Attribute(attributes, "name");
      return;
    }
    if (depth_ != 3 || !inGame_) return;
    if (name == "rom") {
      game_.roms.push_back({Attribute(attributes, "name"), Attribute(attributes, "size"), Attribute(attributes, "crc"),
                            Attribute(attributes, "md5"), Attribute(attributes, "sha1")});
    } else if (name == "description" && !game_.description) {
      game_.description.emplace();
      text_ = &*game_.description;
    } else if (name == "comment") {
      comment_.clear();
      text_ = &comment_;
    }
  }

  static std::string ValueTooLongText() {
    return "a value is longer than " + std::to_string(kLogiqxMaxValueBytes >> 20) + " MiB.";
  }

  void End() {
    // Expat ends an empty element even when its start stopped the parse: a game refused at
    // its start tag must not be added.
    if (!error_.empty()) return;
    if (depth_ == 3 && text_ == &comment_) KeepNote();
    if (depth_ == 3) text_ = nullptr;
    if (depth_ == 2 && inGame_) {
      inGame_ = false;
      AddGame();
    }
    --depth_;
  }

  void Text(std::string_view text) {
    // Only the text of the element itself, not of elements inside it.
    if (text_ == nullptr || depth_ != 3) return;
    if (text.size() > kLogiqxMaxValueBytes - text_->size()) {
      Fail(ValueTooLongText());
      return;
    }
    text_->append(text);
  }

  void KeepNote() {
    for (std::size_t i = 0; i < kNotes.size(); ++i) {
      if (!game_.notes[i] && comment_.starts_with(kNotes[i])) {
        game_.notes[i] = UnescapeLogiqxText(std::string_view(comment_).substr(kNotes[i].size()));
        return;
      }
    }
  }

  void AddGame() {
    // A game in Brannoc's own form carries its ZX81 name as a note; its texts are escaped.
    const std::optional<std::string>& zxName = game_.notes[kZxNameIndex];
    const bool ownForm = zxName.has_value();
    const auto text = [ownForm](const std::string& value) { return ownForm ? UnescapeLogiqxText(value) : value; };
    const auto note = [&](std::size_t i) { return ownForm ? game_.notes[i] : std::nullopt; };
    const std::optional<std::string> basicCrc = note(kBasicCrcIndex);
    const std::optional<std::string> length = note(kLengthIndex);
    const std::optional<std::string> fileCrc = note(kFileCrcIndex);
    const std::string description = game_.description ? text(*game_.description) : std::string();

    for (Rom& rom : game_.roms) {
      if (db_.ItemCount() == INT_MAX) {
        Fail(kDatabaseFullText);
        return;
      }
      DatabaseItem item;
      std::array<std::string, kColumnCount>& row = item.fields;
      row[kDosName] = text(rom.name);
      row[kZxName] = ownForm ? *zxName : game_.name;
      row[kLength] = length ? *length : text(rom.size);
      if (fileCrc) {
        row[kCrc32Files] = *fileCrc;
      } else {
        row[kCrc32Files] = text(rom.crc);
        std::transform(row[kCrc32Files].begin(), row[kCrc32Files].end(), row[kCrc32Files].begin(), AsciiUpper);
      }
      row[kCrc32Basic] = basicCrc.value_or(std::string());
      row[kComments] = description;
      // A digest that is not hexadecimal of its length is not kept.
      FileDigests digests;
      digests.SetMd5Text(rom.md5);
      digests.SetSha1Text(rom.sha1);
      if (digests.Any()) item.digests = std::make_shared<const FileDigests>(digests);
      db_.AppendItem(std::move(item));
      ++rowsAdded_;
    }
  }

  WorkingDatabase& db_;
  std::size_t chunkSize_;
  const ImportProgress& progress_;
  XML_Parser parser_ = nullptr;
  int depth_ = 0;
  bool inGame_ = false;
  Game game_;
  std::string* text_ = nullptr;  // the element text being collected
  std::string comment_;          // the text of the comment element at hand
  std::size_t rowsAdded_ = 0;
  std::string error_;
  bool missing_ = false;
  std::string declaredEncoding_;  // as the XML declaration names it
};

}  // namespace

std::string EscapeLogiqxText(std::string_view text) {
  std::string out;
  AppendEscaped(out, text, false);
  return out;
}

std::string UnescapeLogiqxText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == '\\') {
        out += '\\';
        ++i;
        continue;
      }
      if (text[i + 1] == 'x' && i + 3 < text.size() && IsHexDigit(text[i + 2]) && IsHexDigit(text[i + 3])) {
        out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
        i += 3;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::vector<std::string> LogiqxGameNames(const WorkingDatabase& db) {
  std::vector<std::string> names;
  names.reserve(db.Items().size());
  GameNamer namer(db.Items());
  for (std::size_t row = 0; row < db.Items().size(); ++row) names.emplace_back(namer.Next());
  return names;
}

WriteResult WriteLogiqxXmlFile(const std::string& path, const DatCredits& credits, const WorkingDatabase& db,
                               const WriteProgress& progress) {
  AtomicFileWriter writer(path);
  std::string& out = writer.Buffer();
  out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE datafile PUBLIC \"")
      .append(kLogiqxPublicId)
      .append("\" \"")
      .append(kLogiqxSystemId)
      .append("\">\n<datafile>\n");
  AppendHeader(out, credits);
  GameNamer namer(db.Items());
  std::uint64_t written = 0;
  for (const DatabaseItem& item : db.Items()) {
    AppendGame(out, namer.Next(), item);
    if (!writer.FlushIfFull()) break;
    TellRowsWritten(progress, ++written, db.Items().size());
  }
  out += "</datafile>\n";
  return writer.Commit();
}

ImportResult ImportLogiqxXmlFile(const std::string& path, WorkingDatabase& db, UserPrompt& prompt,
                                 std::size_t chunkSize, const ImportProgress& progress) {
  LogiqxReader reader(db, chunkSize, progress);
  const bool complete = reader.Run(path);
  return FinishCatalogueImport(complete, path, reader.Missing(), reader.Error(), reader.RowsAdded(), prompt);
}

}  // namespace brannoc
