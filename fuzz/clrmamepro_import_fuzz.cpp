// The clrmamepro reader and the format detection on arbitrary bytes. The first byte gives
// a chunk size from 1 to 64; the rest is the file. Any outcome but a crash will do, as
// long as:
// - rows already present stay, a failure is told exactly once and every row added is
//   counted;
// - the file read in small chunks gives exactly what it gives read at once: the same
//   outcome, message and rows, digests included;
// - every text a row takes from the file is valid UTF-8;
// - the detector tells the same format from the bytes whole and from them in two pieces.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/dat/catalogue_import.h"
#include "core/dat/clrmamepro.h"
#include "dat_fuzz_support.h"

namespace {

struct Outcome {
  brannoc::ImportResult result;
  brannoc::WorkingDatabase db;
};

Outcome Import(const std::string& path, std::size_t chunkSize) {
  Outcome outcome;
  outcome.db.AppendItem("PRESENT.P");
  brannoc::fuzzing::CountingPrompt prompt;
  outcome.result = brannoc::ImportClrMameProFile(path, outcome.db, prompt, chunkSize);
  const brannoc::ImportResult& result = outcome.result;
  if (outcome.db.GetField(1, brannoc::kDosName) != "PRESENT.P") std::abort();
  if (static_cast<std::size_t>(outcome.db.ItemCount()) != result.rowsAdded + 1) std::abort();
  const bool failed = result.status == brannoc::ImportStatus::ReadFailed;
  if (result.status == brannoc::ImportStatus::Refused) std::abort();
  if (prompt.told != (failed ? 1 : 0) || failed == result.error.empty()) std::abort();
  return outcome;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::uint32_t cp = lead;
    if (lead >= 0x80) {
      length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
      if (length == 0 || lead > 0xF4 || i + length > text.size()) return false;
      cp = lead & (0x7Fu >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (next & 0x3Fu);
      }
      const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  brannoc::fuzzing::MemoryFile memory(file);

  const Outcome small = Import(memory.Path(), 1 + (data[0] & 0x3F));
  const Outcome whole = Import(memory.Path(), brannoc::kImportChunkSize);
  if (small.result.status != whole.result.status || small.result.rowsAdded != whole.result.rowsAdded) std::abort();
  if (small.result.error != whole.result.error) std::abort();
  if (small.db.ItemCount() != whole.db.ItemCount()) std::abort();
  for (int i = 2; i <= whole.db.ItemCount(); ++i) {
    const brannoc::DatabaseItem& a = small.db.Item(i);
    const brannoc::DatabaseItem& b = whole.db.Item(i);
    if (a.fields != b.fields) std::abort();
    if ((a.digests == nullptr) != (b.digests == nullptr) || (a.digests && *a.digests != *b.digests)) std::abort();
    if (b.digests && !b.digests->Any()) std::abort();
    for (const std::string& field : b.fields) {
      if (!IsUtf8(field)) std::abort();
    }
  }

  brannoc::CatalogueFormatDetector once;
  once.Take(file);
  brannoc::CatalogueFormatDetector twice;
  const std::size_t cut = file.empty() ? 0 : data[0] % file.size();
  if (!twice.Take(file.substr(0, cut))) twice.Take(file.substr(cut));
  if (once.Format() != twice.Format()) std::abort();
  return 0;
}
