// Feeds arbitrary bytes to the scan's look inside an archive (any format libarchive reads
// for us) or a single compressed file: as the archive itself, and
// as members of an archive made around them (so that libarchive's own reading is passed
// and the bytes reach the tape readers and the archives-inside-archives path). No crash,
// no read beyond the input, every row whole.
#include <archive.h>
#include <archive_entry.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "container_fuzz_support.h"

namespace {

// A stored (uncompressed) zip holding the bytes under each of the names.
std::vector<std::uint8_t> ZipAround(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> zip(bytes.size() * 7 + 4096);  // six copies and their headers
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_options(a, "zip:compression=store");
  bool ok = archive_write_open_memory(a, zip.data(), zip.size(), &used) == ARCHIVE_OK;
  for (const char* name : {"a.p", "b.t81", "c.tzx", "d.p81", "e.7z", "f.p.gz"}) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name);
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    ok = ok && archive_write_header(a, entry) == ARCHIVE_OK &&
         archive_write_data(a, bytes.data(), bytes.size()) == static_cast<la_ssize_t>(bytes.size());
    archive_entry_free(entry);
  }
  ok = ok && archive_write_close(a) == ARCHIVE_OK;
  archive_write_free(a);
  zip.resize(ok ? used : 0);
  return zip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  brannoc::fuzzing::CheckLookInside(brannoc::ContainerKind::Archive, bytes);
  brannoc::fuzzing::CheckLookInside(brannoc::ContainerKind::Compressed, bytes);
  const std::vector<std::uint8_t> around = ZipAround(bytes);
  if (!around.empty()) brannoc::fuzzing::CheckLookInside(brannoc::ContainerKind::Archive, around);
  return 0;
}
