#include "core/audit/audit_report.h"

#include <cstdio>
#include <string_view>

#include "core/dat/cp1252.h"
#include "core/dat/save_database.h"

namespace brannoc {

namespace {

// One field and the comma or line end after it. Names and paths come from file systems
// and archives, which need not hold UTF-8: each byte that is not part of valid UTF-8
// becomes U+FFFD, as a UTF-8 decoder shows it, so that the whole file stays UTF-8.
class CsvLine {
 public:
  explicit CsvLine(std::string& out) : out_(out) {}

  CsvLine& Field(std::string_view text) {
    if (!first_) out_ += ',';
    first_ = false;
    const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quoted) out_ += '"';
    while (!text.empty()) {
      char32_t c = 0;
      const std::size_t length = DecodeUtf8(text, c);
      if (length == 0) {
        out_ += "\xEF\xBF\xBD";
        text.remove_prefix(1);
        continue;
      }
      if (c == '"') out_ += '"';
      out_.append(text.substr(0, length));
      text.remove_prefix(length);
    }
    if (quoted) out_ += '"';
    return *this;
  }

  void End() { out_ += "\r\n"; }

 private:
  std::string& out_;
  bool first_ = true;
};

std::string CrcText(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}

std::string UpperHex(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void Digests(CsvLine& line, const FileDigests* digests) {
  line.Field(digests ? digests->Md5Text() : std::string());
  line.Field(digests ? digests->Sha1Text() : std::string());
}

}  // namespace

std::string AuditReportCsv(const AuditResult& audit) {
  std::string out;
  CsvLine(out).Field("status").Field("game").Field("ROM").Field("size").Field("CRC-32").Field("MD5").Field("SHA-1")
      .Field("DOS name").Field("origin").End();
  for (std::size_t r = 0; r < audit.catalogue.roms.size() && r < audit.found.size(); ++r) {
    const CatalogueRom& rom = audit.catalogue.roms[r];
    const std::optional<AuditedRow>& found = audit.found[r];
    CsvLine line(out);
    line.Field(found ? "have" : "missing").Field(rom.game).Field(rom.name);
    line.Field(rom.size ? std::to_string(*rom.size) : std::string());
    line.Field(rom.crc ? CrcText(*rom.crc) : std::string());
    Digests(line, &rom.digests);
    line.Field(found ? found->dosName : std::string()).Field(found ? found->origin.Text() : std::string());
    line.End();
  }
  for (const AuditedRow& row : audit.unknown) {
    if (row.container) continue;
    CsvLine line(out);
    line.Field("unknown").Field("").Field("").Field(row.length).Field(UpperHex(row.crc));
    Digests(line, row.digests.get());
    line.Field(row.dosName).Field(row.origin.Text());
    line.End();
  }
  return out;
}

WriteResult WriteAuditReport(const std::string& path, const AuditResult& audit) {
  // A file the user chose is replaced only where the DAT save would replace it.
  if (CheckSaveTarget(path) == SaveTarget::Protected) return WriteResult::Failure(kProtectedFileText);
  return WriteFileAtomically(path, AuditReportCsv(audit));
}

}  // namespace brannoc
