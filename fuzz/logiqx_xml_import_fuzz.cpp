// The Logiqx XML reader on arbitrary bytes, and the writer and reader together on
// arbitrary rows. The first byte chooses:
// - high bit clear: the rest is a file to import, read in chunks of 1 to 64 bytes. Any
//   outcome but a crash will do, as long as rows already present stay, a failure is told
//   exactly once and every row added is counted;
// - high bit set: the rest is rows (fields separated by 0x1E, six to a row) that are
//   exported and imported again and must come back exactly.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/dat/logiqx_xml.h"
#include "dat_fuzz_support.h"

namespace {

// A folder for the exported files, in memory where the system offers it.
const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/brannoc-xml-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

void ImportBytes(std::string_view file, std::size_t chunkSize) {
  brannoc::fuzzing::MemoryFile memory(file);
  brannoc::WorkingDatabase db;
  db.AppendItem("PRESENT.P");
  brannoc::fuzzing::CountingPrompt prompt;
  const brannoc::ImportResult result = brannoc::ImportLogiqxXmlFile(memory.Path(), db, prompt, chunkSize);
  if (db.GetField(1, brannoc::kDosName) != "PRESENT.P") std::abort();
  if (static_cast<std::size_t>(db.ItemCount()) != result.rowsAdded + 1) std::abort();
  const bool failed = result.status == brannoc::ImportStatus::ReadFailed;
  if (result.status == brannoc::ImportStatus::Refused) std::abort();
  if (prompt.told != (failed ? 1 : 0) || failed == result.error.empty()) std::abort();
}

void RoundTrip(std::string_view rows) {
  brannoc::WorkingDatabase saved;
  int column = 0;
  int position = 0;
  for (;;) {
    const std::size_t end = rows.find('\x1E');
    const std::string field(rows.substr(0, end));
    if (column == 0) position = saved.AppendItem(field);
    else saved.SetField(position, column, field);
    column = (column + 1) % brannoc::kColumnCount;
    if (end == std::string_view::npos) break;
    rows.remove_prefix(end + 1);
  }
  const std::string path = ScratchFolder() + "/round-" + std::to_string(::getpid()) + ".xml";
  if (!brannoc::WriteLogiqxXmlFile(path, brannoc::DefaultDatCredits(), saved).ok) std::abort();
  brannoc::WorkingDatabase db;
  brannoc::fuzzing::CountingPrompt prompt;
  const brannoc::ImportResult result = brannoc::ImportLogiqxXmlFile(path, db, prompt);
  std::filesystem::remove(path);
  if (result.status != brannoc::ImportStatus::Imported || prompt.told != 0) std::abort();
  if (db.ItemCount() != saved.ItemCount()) std::abort();
  for (int i = 1; i <= saved.ItemCount(); ++i) {
    if (db.Item(i).fields != saved.Item(i).fields) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 0x80) != 0) {
    RoundTrip(rest);
  } else {
    ImportBytes(rest, 1 + (data[0] & 0x3F));
  }
  return 0;
}
