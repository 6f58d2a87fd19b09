#include "core/dat/dat_format.h"

#include <locale.h>

#include <cstring>

#include "core/dat/cp1252.h"

namespace brannoc {
namespace {

// The tag block follows the comment text directly, before the line's own end.
constexpr std::string_view kTagBlockHead =
    "\r\n ZX81/TS1000/TK85 files database.(WAV;81;P;T81;TZX)\r\n\r\nFreely available on \r\n";
constexpr std::string_view kTagBlockTail = "\r\n ";

}  // namespace

std::string ShortDateText(const std::tm& date, const char* localeName) {
  locale_t locale = ::newlocale(LC_TIME_MASK, localeName, static_cast<locale_t>(0));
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

void AppendFileLine(std::string& out, std::string_view fixed, std::string_view value) {
  out += fixed;
  AppendFileText(out, value);
  out += "\r\n";
}

void AppendCreditsLines(std::string& out, const DatCredits& credits, std::string_view commentTail) {
  AppendFileLine(out, "[CREDITS]");
  AppendFileLine(out, "author=", credits.author);
  AppendFileLine(out, "email=", credits.email);
  AppendFileLine(out, "HomePage=", credits.homePage);
  AppendFileLine(out, "url=", credits.url);
  AppendFileLine(out, "version=", credits.version);
  AppendFileLine(out, "date=", credits.date);
  out += "comment=";
  AppendFileText(out, credits.comment);
  out += commentTail;
  out += "\r\n";
}

WriteResult WriteDatFile(const std::string& path, const DatCredits& credits, const WorkingDatabase& db) {
  AtomicFileWriter writer(path);
  std::string& out = writer.Buffer();

  std::string tagBlock;
  if (!credits.noTag) {
    tagBlock.append(kTagBlockHead).append(kMakerWebAddress).append(kTagBlockTail);
  }
  AppendCreditsLines(out, credits, tagBlock);
  const auto line = [&out](std::string_view fixed) { AppendFileLine(out, fixed); };
  line("[DAT]");
  line("version=2.50");
  line("plugin=arcade.dll");
  line("split = 0");
  line("Merge = 0");
  line("[EMULATOR]");
  line("refname= ZX81/TS1000/TK85 files database.");
  out += "version=";
  AppendFileText(out, credits.emulatorName);
  out += ' ';
  AppendFileText(out, credits.emulatorVersion);
  out += "\r\n";
  line("[GAMES]");

  for (const DatabaseItem& item : db.Items()) {
    const auto& f = item.fields;
    for (const std::string* field : {&f[kZxName], &f[kComments], &f[kZxName], &f[kComments], &f[kDosName],
                                     &f[kCrc32Files], &f[kLength], &f[kCrc32Basic]}) {
      out += kCp1252NotSign;
      AppendFileText(out, *field);
    }
    out += kCp1252NotSign;
    out += kCp1252NotSign;
    out += "\r\n";
    if (!writer.FlushIfFull()) break;
  }
  return writer.Commit();
}

}  // namespace brannoc
