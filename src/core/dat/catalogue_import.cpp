#include "core/dat/catalogue_import.h"

#include "core/dat/dat_import.h"
#include "core/dat/file_bytes.h"
#include "core/dat/logiqx_xml.h"

namespace brannoc {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

ImportResult ReadDat(const std::string& path, WorkingDatabase& db, UserPrompt& prompt, const ImportProgress& progress) {
  return ImportDatFile(path, db, prompt, kImportChunkSize, progress);
}

ImportResult ReadLogiqx(const std::string& path, WorkingDatabase& db, UserPrompt& prompt, const ImportProgress&) {
  return ImportLogiqxXmlFile(path, db, prompt);
}

}  // namespace

CatalogueFormat CatalogueFormatOf(std::string_view start, bool atStart, bool& blank) {
  blank = false;
  if (atStart) {
    if (start.starts_with("\xFE\xFF") || start.starts_with("\xFF\xFE")) return CatalogueFormat::LogiqxXml;
    if (start.starts_with(kUtf8Bom)) start.remove_prefix(kUtf8Bom.size());
  }
  const std::size_t first = start.find_first_not_of(" \t\r\n");
  blank = first == std::string_view::npos;
  if (!blank && start[first] == '<') return CatalogueFormat::LogiqxXml;
  return CatalogueFormat::RomCenterDat;
}

CatalogueReader ReaderFor(CatalogueFormat format) {
  switch (format) {
    case CatalogueFormat::LogiqxXml: return ReadLogiqx;
    case CatalogueFormat::RomCenterDat: break;
  }
  return ReadDat;
}

ImportResult ImportDataFile(const std::string& path, WorkingDatabase& db, UserPrompt& prompt,
                            const ImportProgress& progress) {
  CatalogueFormat format = CatalogueFormat::RomCenterDat;
  {
    FileBytes file(path);
    if (!file.IsOpen()) return TellImportFailure(path, file.Missing(), file.Error(), prompt);
    // Blanks at the start tell nothing: the first chunk with something else decides.
    bool blank = true;
    while (blank) {
      const std::string_view chunk = file.NextChunk();
      if (chunk.empty()) break;
      format = CatalogueFormatOf(chunk, file.ChunkOffset() == 0, blank);
    }
    if (!file.Error().empty()) return TellImportFailure(path, false, file.Error(), prompt);
  }
  return ReaderFor(format)(path, db, prompt, progress);
}

}  // namespace brannoc
