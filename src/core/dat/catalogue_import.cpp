/*
 * Tells a catalogue's format from its opening bytes, then has the matching importer read the whole
 * file. Take deals with a byte-order mark, which may arrive split across chunks, and hands the
 * remaining bytes to Scan. Scan is a small state machine that stops at the first byte that settles
 * the format. Format decides the states still open when the file ends. ImportDataFile reads chunks
 * only until the format is known, closes the file, and the chosen reader opens the path again.
 */
#include "core/dat/catalogue_import.h"

#include <algorithm>

#include "core/dat/clrmamepro.h"
#include "core/dat/dat_import.h"
#include "core/dat/file_bytes.h"
#include "core/dat/logiqx_xml.h"

namespace brannoc {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

ImportResult ReadDat(const std::string& path, WorkingDatabase& db, UserPrompt& prompt, const ImportProgress& progress) {
  return ImportDatFile(path, db, prompt, kImportChunkSize, progress);
}

ImportResult ReadLogiqx(const std::string& path, WorkingDatabase& db, UserPrompt& prompt, const ImportProgress& progress) {
  return ImportLogiqxXmlFile(path, db, prompt, kImportChunkSize, progress);
}

ImportResult ReadClrMamePro(const std::string& path, WorkingDatabase& db, UserPrompt& prompt,
                            const ImportProgress& progress) {
  return ImportClrMameProFile(path, db, prompt, kImportChunkSize, progress);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

bool CatalogueFormatDetector::Take(std::string_view bytes) {
  if (state_ == State::kKnown) return true;
  if (!pastMark_) {
    // A byte-order mark may come in pieces.
    const std::size_t take = std::min(kUtf8Bom.size() - head_.size(), bytes.size());
    head_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (head_.starts_with("\xFE\xFF") || head_.starts_with("\xFF\xFE")) {
      format_ = CatalogueFormat::LogiqxXml;
      state_ = State::kKnown;
      return true;
    }
    // Waits for more bytes while head_ could still become a mark. For example, "\xEF\xBB" could
    // become a UTF-8 mark, and a lone "\xFE" could become a UTF-16 one.
    const bool maybeMark = kUtf8Bom.starts_with(head_) || head_ == "\xFE" || head_ == "\xFF";
    if (head_.size() < kUtf8Bom.size() && maybeMark) return false;
    pastMark_ = true;
    // A full UTF-8 mark is dropped; any other head bytes are content and are scanned first, e.g.
    // "gam" before the next chunk's "e (".
    if (head_ != kUtf8Bom && Scan(head_)) return true;
  }
  return Scan(bytes);
}

bool CatalogueFormatDetector::Scan(std::string_view bytes) {
  const auto known = [this](CatalogueFormat format) {
    format_ = format;
    state_ = State::kKnown;
    return true;
  };
  // Example: "game (": 'g' enters kWord, ' ' gives kAfterWord, '(' gives kAfterParen, and the
  // blank after it gives ClrMamePro; "game(x" gives RomCenterDat at '('.
  for (const char c : bytes) {
    switch (state_) {
      case State::kBlanks:
        if (IsBlank(c)) break;
        if (c == '<') return known(CatalogueFormat::LogiqxXml);
        if (!IsAsciiLetter(c)) return known(CatalogueFormat::RomCenterDat);
        state_ = State::kWord;
        break;
      case State::kWord:
        if (IsBlank(c)) state_ = State::kAfterWord;
        else if (!IsNameChar(c)) return known(CatalogueFormat::RomCenterDat);
        break;
      case State::kAfterWord:
        if (c == '(') state_ = State::kAfterParen;
        else if (!IsBlank(c)) return known(CatalogueFormat::RomCenterDat);
        break;
      case State::kAfterParen:
        return known(IsBlank(c) ? CatalogueFormat::ClrMamePro : CatalogueFormat::RomCenterDat);
      case State::kKnown: return true;
    }
  }
  return false;
}

CatalogueFormat CatalogueFormatDetector::Format() const {
  // A file ending right after "(" is ClrMamePro; every other undecided state, including an empty
  // file, is RomCenterDat.
  if (state_ == State::kAfterParen) return CatalogueFormat::ClrMamePro;
  return state_ == State::kKnown ? format_ : CatalogueFormat::RomCenterDat;
}

CatalogueReader ReaderFor(CatalogueFormat format) {
  switch (format) {
    case CatalogueFormat::LogiqxXml: return ReadLogiqx;
    case CatalogueFormat::ClrMamePro: return ReadClrMamePro;
    case CatalogueFormat::RomCenterDat: break;
  }
  return ReadDat;
}

ImportResult ImportDataFile(const std::string& path, WorkingDatabase& db, UserPrompt& prompt,
                            const ImportProgress& progress) {
  CatalogueFormatDetector detector;
  {
    FileBytes file(path);
    if (!file.IsOpen()) return TellImportFailure(path, file.Missing(), file.Error(), prompt);
    // Stops at the first empty chunk, which is either the end of the file or a read failure.
    for (std::string_view chunk = file.NextChunk(); !chunk.empty() && !detector.Take(chunk); chunk = file.NextChunk()) {
    }
    if (!file.Error().empty()) return TellImportFailure(path, false, file.Error(), prompt);
  }
  return ReaderFor(detector.Format())(path, db, prompt, progress);
}

}  // namespace brannoc
