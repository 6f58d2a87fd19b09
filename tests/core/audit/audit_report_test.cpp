#include "core/audit/audit_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/audit/audit_test_support.h"
#include "core/collection/directory_scan.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary

using Record = std::vector<std::string>;

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

// The file's records as Python's csv module reads them; false when it cannot read them.
bool ReadBackWithPython(const std::string& csvPath, std::vector<Record>& records, std::string& output) {
  const std::string script = std::string(BRANNOC_TEST_DATA_DIR) + "/../tools/csv_fields.py";
  FILE* pipe = ::popen(("python3 '" + script + "' '" + csvPath + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  if (::pclose(pipe) != 0) return false;
  for (std::size_t start = 0; start < output.size();) {
    const std::size_t end = output.find('\n', start);
    const std::string line = output.substr(start, end - start);
    Record record;
    for (std::size_t from = 0;;) {
      const std::size_t blank = line.find(' ', from);
      const std::size_t length = blank == std::string::npos ? std::string::npos : blank - from;
      record.push_back(FromHex(std::string_view(line).substr(from, length)));
      if (blank == std::string::npos) break;
      from = blank + 1;
    }
    records.push_back(std::move(record));
    start = end == std::string::npos ? output.size() : end + 1;
  }
  return true;
}

// Whether every line ends with CR LF: each LF outside a quoted field follows a CR.
bool LinesEndWithCrLf(const std::string& csv) {
  bool quoted = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    if (csv[i] == '"') quoted = !quoted;
    if (!quoted && csv[i] == '\n' && (i == 0 || csv[i - 1] != '\r')) return false;
  }
  return !quoted && csv.ends_with("\r\n");
}

CatalogueRom Rom(std::string game, std::string name, const std::vector<std::uint8_t>& bytes, bool digests = false) {
  CatalogueRom rom{std::move(game), "", std::move(name), bytes.size(), ReferenceCrc(bytes.data(), bytes.size()), {}};
  if (digests) rom.digests = ComputeDigests(bytes);
  return rom;
}

// A scanned collection whose names hold what CSV must quote, and text that is no UTF-8,
// written out and read back by a second reader.
TEST(AuditReport, ReadsBackAsWritten) {
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  const std::vector<std::uint8_t> frog = ProgramImage("FROG");
  const std::vector<std::uint8_t> toad = ProgramImage("TOAD");
  const std::vector<std::uint8_t> crush = ProgramImage("CRUSH");
  const std::vector<std::uint8_t> extra = ProgramImage("EXTRA");
  const std::vector<std::uint8_t> bad = ProgramImage("BAD");
  const std::vector<std::uint8_t> lost = ProgramImage("LOST");
  WriteFile(dir / "Frog, \"the\" frog.p", frog);
  WriteFile(dir / "Cr\xC3\xBCsh\nnew.p", crush);
  WriteFile(dir / "Tape, one.t81", T81File({{"TOAD", toad}, {"EXTRA", extra}}));
  WriteFile(dir / "bad\xFF.p", bad);
  WorkingDatabase db;
  ScanOptions options;
  options.lookInside = true;
  options.hashes = true;
  std::vector<ScanWarning> warnings;
  std::string error;
  ASSERT_TRUE(ScanFolder(db, dir.Path(), true, options, warnings, error)) << error;

  Catalogue catalogue;
  catalogue.roms = {Rom("Frog, \"Great\"", "Frog\r\nline.p", frog), Rom("Lost \xE2\x82\xAC", "Lost.p", lost, true),
                    Rom("Toad", "Toad.p", toad)};
  const AuditResult audit = RunAudit(db, std::move(catalogue));
  const std::string csvPath = dir / "report.csv";
  ASSERT_TRUE(WriteAuditReport(csvPath, audit).ok);
  const std::string raw = ReadTextFile(csvPath);
  EXPECT_TRUE(raw.starts_with("status,game,ROM,")) << "no byte-order mark";
  EXPECT_TRUE(LinesEndWithCrLf(raw)) << raw;

  std::vector<Record> records;
  std::string output;
  ASSERT_TRUE(ReadBackWithPython(csvPath, records, output)) << output;
  const std::string tape = dir / "Tape, one.t81";
  const auto size = [](const std::vector<std::uint8_t>& bytes) { return std::to_string(bytes.size()); };
  const auto unknown = [&](const std::vector<std::uint8_t>& bytes, std::string dosName, std::string origin) {
    return Record{"unknown", "", "", size(bytes), ReferenceCrcText(bytes), Md5Of(bytes), Sha1Of(bytes), dosName,
                  origin};
  };
  std::vector<Record> expected = {
      {"status", "game", "ROM", "size", "CRC-32", "MD5", "SHA-1", "DOS name", "origin"},
      {"have", "Frog, \"Great\"", "Frog\r\nline.p", size(frog), ReferenceCrcText(frog), "", "", "Frog, \"the\" frog.p",
       dir / "Frog, \"the\" frog.p"},
      {"missing", "Lost \xE2\x82\xAC", "Lost.p", size(lost), ReferenceCrcText(lost), Md5Of(lost), Sha1Of(lost), "", ""},
      {"have", "Toad", "Toad.p", size(toad), ReferenceCrcText(toad), "", "", "Tape, one.t81 (TOAD).p",
       tape + " > program 1"},
  };
  // The unknown rows come in list order; the tape's own row has no line.
  const std::map<std::string, Record> unknownByOrigin = {
      {dir / "Cr\xC3\xBCsh\nnew.p", unknown(crush, "Cr\xC3\xBCsh\nnew.p", dir / "Cr\xC3\xBCsh\nnew.p")},
      {dir / "bad\xFF.p", unknown(bad, "bad\xEF\xBF\xBD.p", dir / "bad\xEF\xBF\xBD.p")},
      {tape + " > program 2", unknown(extra, "Tape, one.t81 (EXTRA).p", tape + " > program 2")},
  };
  for (const AuditedRow& row : audit.unknown) {
    const auto line = unknownByOrigin.find(row.origin.Text());
    if (line != unknownByOrigin.end()) expected.push_back(line->second);
  }
  ASSERT_EQ(audit.unknown.size(), unknownByOrigin.size() + 1);
  EXPECT_EQ(records, expected) << output;
}

// The fields of rows that know little, written out exactly: an imported row without
// origin or digests, a ROM without size or CRC-32, a CRC-32 in lower case.
TEST(AuditReport, WhatIsNotKnownIsEmpty) {
  AuditResult audit;
  audit.catalogue.roms = {{"G", "", "a\"b", std::nullopt, std::nullopt, {}}};
  audit.found.resize(1);
  AuditedRow imported;
  imported.dosName = "x,y";
  imported.length = "12";
  imported.crc = "00ab12cd";
  audit.unknown.push_back(imported);
  EXPECT_EQ(AuditReportCsv(audit),
            "status,game,ROM,size,CRC-32,MD5,SHA-1,DOS name,origin\r\n"
            "missing,G,\"a\"\"b\",,,,,,\r\n"
            "unknown,,,12,00AB12CD,,,\"x,y\",\r\n");
}

}  // namespace
}  // namespace brannoc
