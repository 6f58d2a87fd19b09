#include "core/audit/fixdat.h"

#include <cstdio>

#include "core/dat/cp1252.h"
#include "core/dat/logiqx_xml.h"
#include "core/dat/save_database.h"

namespace brannoc {

namespace {

// Text as XML element text or an attribute value in double quotes.
void AppendXml(std::string& out, std::string_view text) {
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, c);
    const bool xmlChar = length > 0 && (c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF));
    if (!xmlChar) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(length > 0 ? length : 1);
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Kept through XML's normalisation of attribute values.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
}

void Element(std::string& out, std::string_view indent, std::string_view name, std::string_view text) {
  out += indent;
  out += '<';
  out += name;
  out += '>';
  AppendXml(out, text);
  out += "</";
  out += name;
  out += ">\n";
}

void Attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendXml(out, value);
  out += '"';
}

std::string CrcText(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

}  // namespace

WriteResult WriteFixdat(const std::string& path, const AuditResult& audit, const std::string& date) {
  // A file the user chose is replaced only where the DAT save would replace it.
  if (CheckSaveTarget(path) == SaveTarget::Protected) return WriteResult::Failure(kProtectedFileText);
  AtomicFileWriter writer(path);
  std::string& out = writer.Buffer();
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE datafile PUBLIC \"";
  out += kLogiqxPublicId;
  out += "\" \"";
  out += kLogiqxSystemId;
  out += "\">\n<datafile>\n\t<header>\n";
  const Catalogue& catalogue = audit.catalogue;
  Element(out, "\t\t", "name", catalogue.name + " (missing)");
  Element(out, "\t\t", "description", "The programs of " + catalogue.name + " missing from the collection");
  Element(out, "\t\t", "version", date);
  Element(out, "\t\t", "date", date);
  Element(out, "\t\t", "author", "Brannoc");
  std::string files;
  for (const std::string& file : catalogue.files) files += (files.empty() ? "" : "\n") + file;
  Element(out, "\t\t", "comment", "Missing from the audit against:\n" + files);
  out += "\t</header>\n";

  // The ROMs of one game stand together in a catalogue; a game comes again only when the
  // catalogue splits it, and then gets an element of its own.
  const std::string* openGame = nullptr;
  for (std::size_t r = 0; r < catalogue.roms.size(); ++r) {
    if (audit.found[r]) continue;
    const CatalogueRom& rom = catalogue.roms[r];
    const std::string& game = rom.game.empty() ? rom.name : rom.game;
    if (openGame == nullptr || *openGame != game) {
      if (openGame != nullptr) out += "\t</game>\n";
      out += "\t<game";
      Attribute(out, "name", game);
      out += ">\n";
      Element(out, "\t\t", "description", rom.description.empty() ? game : rom.description);
      openGame = &game;
    }
    out += "\t\t<rom";
    Attribute(out, "name", rom.name);
    Attribute(out, "size", rom.size ? std::to_string(*rom.size) : "0");
    if (rom.crc) Attribute(out, "crc", CrcText(*rom.crc));
    if (rom.digests.hasSha1) Attribute(out, "sha1", rom.digests.Sha1Text());
    if (rom.digests.hasMd5) Attribute(out, "md5", rom.digests.Md5Text());
    out += "/>\n";
    if (!writer.FlushIfFull()) break;
  }
  if (openGame != nullptr) out += "\t</game>\n";
  out += "</datafile>\n";
  return writer.Commit();
}

}  // namespace brannoc
