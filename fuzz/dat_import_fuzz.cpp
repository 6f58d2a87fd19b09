// The DAT reader on arbitrary bytes, checked against a plain in-memory reading of the
// same rules, with reads of every size so that lines and fields cross read boundaries.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/dat/cp1252.h"
#include "core/dat/dat_import.h"
#include "dat_fuzz_support.h"

namespace {

using Row = std::array<std::string, brannoc::kColumnCount>;

std::vector<Row> ExpectedRows(std::string_view file) {
  std::vector<Row> rows;
  while (!file.empty()) {
    const std::size_t newline = file.find('\n');
    std::string_view line = file.substr(0, newline);
    file.remove_prefix(newline == std::string_view::npos ? file.size() : newline + 1);
    if (line.find(brannoc::kCp1252NotSign) == std::string_view::npos) continue;
    line.remove_prefix(1);
    std::vector<std::string> fields;
    for (std::size_t end; (end = line.find(brannoc::kCp1252NotSign)) != std::string_view::npos;) {
      fields.emplace_back(line.substr(0, end));
      line.remove_prefix(end + 1);
    }
    const auto field = [&](std::size_t n) { return n <= fields.size() ? fields[n - 1] : std::string(); };
    Row row;
    row[brannoc::kZxName] = brannoc::Cp1252ToUtf8(field(1));
    row[brannoc::kComments] = brannoc::Cp1252ToUtf8(field(2));
    row[brannoc::kDosName] = brannoc::Cp1252ToUtf8(field(5));
    std::string crc = field(6);
    brannoc::Cp1252UpperInPlace(crc);
    row[brannoc::kCrc32Files] = brannoc::Cp1252ToUtf8(crc);
    row[brannoc::kLength] = brannoc::Cp1252ToUtf8(field(7));
    row[brannoc::kCrc32Basic] = brannoc::Cp1252ToUtf8(field(8));
    if (fields.size() >= 8 && row[brannoc::kCrc32Basic].empty()) row[brannoc::kCrc32Basic] = row[brannoc::kZxName];
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the read size and whether the section headers come first.
  const std::size_t chunkSize = 1 + (data[0] & 0x3F);
  const bool withHeaders = (data[0] & 0x80) == 0;
  std::string file = withHeaders ? "[CREDITS]\r\n[DAT]\r\n[GAMES]\r\n" : "";
  file.append(reinterpret_cast<const char*>(data) + 1, size - 1);

  brannoc::fuzzing::MemoryFile memory(file);
  brannoc::WorkingDatabase db;
  db.AppendItem("PRESENT.P");
  brannoc::fuzzing::CountingPrompt prompt;
  const brannoc::ImportResult result = brannoc::ImportDatFile(memory.Path(), db, prompt, chunkSize);

  if (result.status == brannoc::ImportStatus::ReadFailed) std::abort();
  if (db.GetField(1, brannoc::kDosName) != "PRESENT.P") std::abort();
  if (result.status == brannoc::ImportStatus::Refused) {
    if (withHeaders || db.ItemCount() != 1 || prompt.told != 1) std::abort();
    return 0;
  }
  if (prompt.told != 0) std::abort();
  const std::vector<Row> expected = ExpectedRows(file);
  if (result.rowsAdded != expected.size() || static_cast<std::size_t>(db.ItemCount()) != expected.size() + 1) {
    std::abort();
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const brannoc::DatabaseItem& item = db.Item(static_cast<int>(i) + 2);
    if (item.fields != expected[i] || !item.icon.empty()) std::abort();
  }
  return 0;
}
