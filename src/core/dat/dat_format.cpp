/*
 * Writes the database and its credits as a RomCenter 2.50 DAT file in Windows-1252 with CR LF line
 * ends, and builds the default credits and short date the save dialog starts from. WriteDatFile
 * fills an AtomicFileWriter's buffer: the credits lines through AppendCreditsLines, the fixed
 * [DAT] and [EMULATOR] lines, then one entry line per row through AppendEntryValue. What could not
 * be written as it stands is gathered in DatChanges.
 */
#include "core/dat/dat_format.h"

#include <locale.h>

#include <algorithm>
#include <cstring>

#include "core/dat/cp1252.h"

namespace brannoc {
namespace {

// The tag block follows the comment text directly, before the line's own end.
constexpr std::string_view kTagBlockHead =
    "\r\n ZX81/TS1000/TK85 files database.(WAV;81;P;T81;TZX)\r\n\r\nFreely available on \r\n";
constexpr std::string_view kTagBlockTail = "\r\n ";

// Appends a row's value so that it reads back as one field of one line.
ValueChanges AppendEntryValue(std::string& out, std::string_view value) {
  // Only the bytes from start on are scanned, and after the conversion: "¬" is one byte (0xAC)
  // only in Windows-1252, and invalid UTF-8 has already become "?".
  const std::size_t start = out.size();
  ValueChanges changes;
  changes.character = !AppendUtf8AsCp1252(out, value);
  const auto splits = [](char c) { return c == kCp1252NotSign || c == '\r' || c == '\n'; };
  const auto first = std::find_if(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), splits);
  if (first == out.end()) return changes;
  // Compacts in place from the first splitting byte: "¬" becomes kSeparatorSubstitute, and CR LF,
  // a lone CR or a lone LF each become one blank, so "a\r\nb¬c" is written "a b_c".
  std::size_t kept = static_cast<std::size_t>(first - out.begin());
  for (std::size_t i = kept; i < out.size(); ++i) {
    char c = out[i];
    if (c == kCp1252NotSign) {
      c = kSeparatorSubstitute;
      changes.separator = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < out.size() && out[i + 1] == '\n') ++i;
      c = ' ';
      changes.lineBreak = true;
    }
    out[kept++] = c;
  }
  out.resize(kept);
  return changes;
}

}  // namespace

ValueChanges& ValueChanges::operator|=(const ValueChanges& other) {
  separator = separator || other.separator;
  lineBreak = lineBreak || other.lineBreak;
  character = character || other.character;
  return *this;
}

std::string ShortDateText(const std::tm& date, const char* localeName) {
  locale_t locale = ::newlocale(LC_TIME_MASK, localeName, static_cast<locale_t>(0));
  // strftime_l gives 0 when the date would not fit the 128 bytes, and the text is then empty.
  if (locale == static_cast<locale_t>(0)) locale = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  char buffer[128] = {};
  const std::size_t length = ::strftime_l(buffer, sizeof buffer, "%x", &date, locale);
  ::freelocale(locale);
  std::string text;
  text.append(buffer, length);
  return text;
}

std::string TodayShortDate() {
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  ::localtime_r(&now, &today);
  return ShortDateText(today);
}

DatCredits DefaultDatCredits() {
  return DatCredits{
      .author = "My Database",
      .email = "my.name@example.org",
      .homePage = "Name of my home page.",
      .url = "https://www.example.org/",
      .version = "1",
      .date = TodayShortDate(),
      .comment = "Please report any errors to me.",
      .emulatorName = std::string(kEmulatorNames.back()),
      .emulatorVersion = {},
      .plugin = "arcade.dll",
      .noTag = false,
  };
}

bool AppendFileLine(std::string& out, std::string_view fixed, std::string_view value) {
  out += fixed;
  const bool held = AppendFileText(out, value);
  out += "\r\n";
  return held;
}

bool AppendCreditsLines(std::string& out, const DatCredits& credits, std::string_view commentTail) {
  // Each line is written before held is and-ed in, so one lost character does not stop the lines
  // after it.
  bool held = AppendFileLine(out, "[CREDITS]");
  held = AppendFileLine(out, "author=", credits.author) && held;
  held = AppendFileLine(out, "email=", credits.email) && held;
  held = AppendFileLine(out, "HomePage=", credits.homePage) && held;
  held = AppendFileLine(out, "url=", credits.url) && held;
  held = AppendFileLine(out, "version=", credits.version) && held;
  held = AppendFileLine(out, "date=", credits.date) && held;
  // Built by hand so that commentTail follows the comment text, before the line's end.
  out += "comment=";
  held = AppendFileText(out, credits.comment) && held;
  out += commentTail;
  out += "\r\n";
  return held;
}

WriteResult WriteDatFile(const std::string& path, const DatCredits& credits, const WorkingDatabase& db,
                         DatChanges* changes, const WriteProgress& progress) {
  AtomicFileWriter writer(path);
  std::string& out = writer.Buffer();
  DatChanges made;

  std::string tagBlock;
  if (!credits.noTag) {
    tagBlock.append(kTagBlockHead).append(kMakerWebAddress).append(kTagBlockTail);
  }
  bool held = AppendCreditsLines(out, credits, tagBlock);
  const auto line = [&out](std::string_view fixed) { AppendFileLine(out, fixed); };
  line("[DAT]");
  line("version=2.50");
  line("plugin=arcade.dll");
  line("split = 0");
  line("Merge = 0");
  line("[EMULATOR]");
  line("refname= ZX81/TS1000/TK85 files database.");
  out += "version=";
  held = AppendFileText(out, credits.emulatorName) && held;
  out += ' ';
  held = AppendFileText(out, credits.emulatorVersion) && held;
  out += "\r\n";
  made.credits.character = !held;
  // A credits line that holds "¬" would read back as a row; no fixed text holds one.
  for (char& c : out) {
    if (c != kCp1252NotSign) continue;
    c = kSeparatorSubstitute;
    made.credits.separator = true;
  }
  line("[GAMES]");

  int position = 0;
  for (const DatabaseItem& item : db.Items()) {
    ++position;
    const auto& f = item.fields;
    ValueChanges rowChanges;
    // A line reads "¬zx¬comments¬zx¬comments¬dos¬crc¬length¬basic¬¬"; the importer drops the first
    // character and takes fields 1, 2, 5, 6, 7 and 8.
    for (const std::string* field : {&f[kZxName], &f[kComments], &f[kZxName], &f[kComments], &f[kDosName],
                                     &f[kCrc32Files], &f[kLength], &f[kCrc32Basic]}) {
      out += kCp1252NotSign;
      rowChanges |= AppendEntryValue(out, *field);
    }
    out += kCp1252NotSign;
    out += kCp1252NotSign;
    out += "\r\n";
    if (rowChanges.Any()) made.rows.push_back({position, f[kDosName], rowChanges});
    // When FlushIfFull gives false no further row is written; the changes gathered so far are
    // still handed back.
    if (!writer.FlushIfFull()) break;
    TellRowsWritten(progress, static_cast<std::uint64_t>(position), db.Items().size());
  }
  if (changes != nullptr) *changes = std::move(made);
  return writer.Commit();
}

}  // namespace brannoc
