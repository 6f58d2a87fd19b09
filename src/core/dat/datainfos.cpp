#include "core/dat/datainfos.h"

#include "core/dat/cp1252.h"
#include "core/dat/ini_reader.h"
#include "core/zx81/paths.h"

namespace brannoc {

std::string DatainfosPath() { return JoinPath(GetAppPath(), kDatainfosName); }

WriteResult WriteDatainfos(const std::string& path, const DatCredits& credits) {
  std::string text;
  AppendCreditsLines(text, credits);
  const auto line = [&text](std::string_view fixed, std::string_view value = {}) {
    AppendFileLine(text, fixed, value);
  };
  line("[EMULATOR]");
  line("refname=", credits.emulatorName);
  line("version=", credits.plugin);
  line("[TAG]");
  line(credits.noTag ? "brannoc= True" : "brannoc= False");
  return WriteFileAtomically(path, text);
}

DatCredits ReadDatainfos(const std::string& path, UserPrompt& prompt) {
  DatCredits credits;
  credits.author = ReadIniValue(path, "CREDITS", "author", prompt);
  credits.email = ReadIniValue(path, "CREDITS", "email", prompt);
  credits.homePage = ReadIniValue(path, "CREDITS", "HomePage", prompt);
  credits.url = ReadIniValue(path, "CREDITS", "url", prompt);
  credits.version = ReadIniValue(path, "CREDITS", "version", prompt);
  credits.date = ReadIniValue(path, "CREDITS", "date", prompt);
  credits.comment = ReadIniValue(path, "CREDITS", "comment", prompt);
  credits.emulatorName = ReadIniValue(path, "EMULATOR", "refname", prompt);
  credits.plugin = ReadIniValue(path, "EMULATOR", "version", prompt);
  std::string tag = Utf8ToCp1252(ReadIniValue(path, "TAG", "brannoc", prompt));
  Cp1252UpperInPlace(tag);
  credits.noTag = tag == "TRUE";
  return credits;
}

DatCredits LastOrDefaultCredits(const std::string& path, UserPrompt& prompt) {
  return FileExists(path) ? ReadDatainfos(path, prompt) : DefaultDatCredits();
}

}  // namespace brannoc
