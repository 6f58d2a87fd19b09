#include "core/dat/dat_import.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/dat/cp1252.h"
#include "core/dat/file_bytes.h"
#include "core/dat/ini_reader.h"
#include "core/visible_text.h"

namespace brannoc {
namespace {

// The fields of an entry line that the reader takes, counted from 1.
constexpr int kLastTakenField = 8;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// "¬" in UTF-8 is this byte followed by the one byte that Windows-1252 uses.
constexpr char kUtf8NotSignLead = '\xC2';

// The section headers a DAT file must hold, in the order the refusal names them.
constexpr std::array<std::string_view, 3> kDatSections = {"CREDITS", "DAT", "GAMES"};
constexpr std::size_t kLongestHeader = 9;  // "[CREDITS]"
constexpr std::string_view kLineBlanks = " \t\r\v\f";

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes of the UTF-8 character that lead begins; 1 for a byte that begins none.
int Utf8Length(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

// What a first reading of a DAT file tells: its encoding, its section headers and how many
// entry lines it holds.
struct DatSurvey {
  bool utf8 = false;
  std::array<bool, kDatSections.size()> found{};
  std::size_t entryLines = 0;
};

// Reads a DAT file's lines for the survey, chunk by chunk. Of a line it keeps only its
// first few bytes after the blanks, so a line of any length costs nothing.
class DatSurveyor {
 public:
  void Add(std::string_view chunk) {
    // The bytes of a byte-order mark come first, perhaps over several chunks.
    while (bomSeen_ < kUtf8Bom.size() && !chunk.empty()) {
      if (chunk.front() != kUtf8Bom[bomSeen_]) {
        EndBom();
        break;
      }
      chunk.remove_prefix(1);
      if (++bomSeen_ == kUtf8Bom.size()) survey_.utf8 = true;
    }
    while (!chunk.empty()) {
      const std::size_t newline = chunk.find('\n');
      Segment(chunk.substr(0, newline));
      if (newline == std::string_view::npos) break;
      EndLine();
      chunk.remove_prefix(newline + 1);
    }
  }

  DatSurvey Finish() {
    if (bomSeen_ < kUtf8Bom.size()) EndBom();
    EndLine();
    return survey_;
  }

 private:
  // The bytes of a mark that did not complete are the first line's.
  void EndBom() {
    Segment(kUtf8Bom.substr(0, bomSeen_));
    bomSeen_ = kUtf8Bom.size();
  }

  void Segment(std::string_view bytes) {
    if (!entry_ && bytes.find(kCp1252NotSign) != std::string_view::npos) entry_ = true;
    std::size_t first = 0;
    if (!content_) {
      first = bytes.find_first_not_of(kLineBlanks);
      if (first == std::string_view::npos) {
        lineLength_ += bytes.size();
        return;
      }
      content_ = true;
      contentStart_ = lineLength_ + first;
    }
    if (head_.size() <= kLongestHeader) head_.append(bytes.substr(first, kLongestHeader + 1 - head_.size()));
    const std::size_t last = bytes.find_last_not_of(kLineBlanks);
    if (last != std::string_view::npos) contentEnd_ = lineLength_ + last + 1;
    lineLength_ += bytes.size();
  }

  void EndLine() {
    if (entry_) ++survey_.entryLines;
    const std::size_t length = content_ ? contentEnd_ - contentStart_ : 0;
    if (length >= 2 && length <= kLongestHeader && head_.front() == '[' && head_[length - 1] == ']') {
      const std::string_view name = std::string_view(head_).substr(1, length - 2);
      for (std::size_t i = 0; i < kDatSections.size(); ++i) {
        if (SameIgnoringAsciiCase(name, kDatSections[i])) survey_.found[i] = true;
      }
    }
    entry_ = content_ = false;
    lineLength_ = contentStart_ = contentEnd_ = 0;
    head_.clear();
  }

  DatSurvey survey_;
  std::size_t bomSeen_ = 0;
  bool entry_ = false;
  bool content_ = false;  // a byte other than a blank was seen on the line
  std::size_t lineLength_ = 0;
  std::size_t contentStart_ = 0;
  std::size_t contentEnd_ = 0;
  std::string head_;  // the line's bytes from its first non-blank one, a few at most
};

struct Span {
  std::uint64_t offset = 0;
  std::size_t length = 0;
};

// Reads a file's entry lines. Fields are remembered by their place in the file, not by
// their bytes, so that a line without "¬" costs nothing however long it is; a field is
// fetched again from the file when it no longer stands in the chunk at hand.
class EntryReader {
 public:
  EntryReader(const std::string& path, WorkingDatabase& db, std::size_t chunkSize, bool utf8,
              const ImportProgress& progress)
      : file_(path, chunkSize), db_(db), utf8_(utf8), progress_(progress) {}

  // Gives false when the file could not be read to its end.
  bool Run() {
    if (!file_.IsOpen()) return false;
    for (std::string_view chunk = file_.NextChunk(); !chunk.empty(); chunk = file_.NextChunk()) {
      chunk_ = chunk;
      chunkOffset_ = file_.ChunkOffset();
      if (!Scan()) return false;
      lastByte_ = chunk.back();
      if (progress_) progress_(file_.Size() + chunkOffset_ + chunk.size(), 2 * file_.Size());
    }
    if (!file_.Error().empty()) return false;
    // The last line needs no line end.
    return EndLine();
  }

  const std::string& Error() const { return error_.empty() ? file_.Error() : error_; }
  std::size_t RowsAdded() const { return rowsAdded_; }

 private:
  bool Scan() {
    const char* const data = chunk_.data();
    const std::size_t size = chunk_.size();
    std::size_t i = 0;
    // The byte-order mark stands before the first line.
    if (utf8_ && chunkOffset_ < kUtf8Bom.size()) i = std::min<std::size_t>(size, kUtf8Bom.size() - chunkOffset_);
    while (i < size) {
      const auto* newline = static_cast<const char*>(std::memchr(data + i, '\n', size - i));
      const std::size_t end = newline != nullptr ? static_cast<std::size_t>(newline - data) : size;
      if (atLineStart_ && i < end) {
        // The first character is dropped, whatever it is; a "¬" there still makes an entry line.
        atLineStart_ = false;
        entry_ = !utf8_ && data[i] == kCp1252NotSign;
        firstLead_ = data[i];
        firstLeft_ = utf8_ ? Utf8Length(data[i]) - 1 : 0;
        fieldStart_ = chunkOffset_ + ++i;
      }
      // In UTF-8 the first character may run over several bytes, and several chunks.
      while (firstLeft_ > 0 && i < end) {
        if (!IsContinuation(data[i])) {
          firstLeft_ = 0;
          break;
        }
        if (firstLead_ == kUtf8NotSignLead && data[i] == kCp1252NotSign) entry_ = true;
        --firstLeft_;
        fieldStart_ = chunkOffset_ + ++i;
      }
      // Past the last field taken, further separators change nothing once the line is known
      // to be an entry line.
      while (i < end && !(entry_ && fieldCount_ == kLastTakenField)) {
        const auto* separator = static_cast<const char*>(std::memchr(data + i, kCp1252NotSign, end - i));
        if (separator == nullptr) break;
        const auto at = static_cast<std::size_t>(separator - data);
        const std::uint64_t offset = chunkOffset_ + at;
        i = at + 1;
        std::uint64_t fieldEnd = offset;
        if (utf8_) {
          // Only the lead byte and this one together are a separator; the lead byte may
          // end the chunk before, but must belong to the field.
          const char before = at > 0 ? data[at - 1] : lastByte_;
          if (offset == fieldStart_ || before != kUtf8NotSignLead) continue;
          fieldEnd = offset - 1;
        }
        entry_ = true;
        if (fieldCount_ < kLastTakenField) {
          fields_[static_cast<std::size_t>(fieldCount_)] = {fieldStart_, static_cast<std::size_t>(fieldEnd - fieldStart_)};
          ++fieldCount_;
        }
        fieldStart_ = offset + 1;
      }
      if (newline == nullptr) break;
      i = end + 1;
      if (!EndLine()) return false;
    }
    return true;
  }

  // A field's bytes: in the chunk at hand when it stands there, else read again into holder.
  bool FieldBytes(int field, std::string& holder, std::string_view& bytes) {
    const Span& span = fields_[static_cast<std::size_t>(field - 1)];
    if (span.offset >= chunkOffset_) {
      bytes = chunk_.substr(static_cast<std::size_t>(span.offset - chunkOffset_), span.length);
      return true;
    }
    holder.clear();
    if (!file_.ReadAt(span.offset, span.length, holder)) return false;
    bytes = holder;
    return true;
  }

  void AppendText(std::string& text, std::string_view bytes, bool upper) {
    if (utf8_) {
      const std::size_t start = text.size();
      text.append(bytes);
      // Only ASCII letters: a byte of a longer UTF-8 character must stay as it is.
      if (upper) std::transform(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), text.begin() + static_cast<std::ptrdiff_t>(start), AsciiUpper);
    } else if (upper) {
      std::string upperBytes(bytes);
      Cp1252UpperInPlace(upperBytes);
      AppendCp1252AsUtf8(text, upperBytes);
    } else {
      AppendCp1252AsUtf8(text, bytes);
    }
  }

  bool EndLine() {
    const bool entry = entry_;
    const int count = fieldCount_;
    atLineStart_ = true;
    entry_ = false;
    fieldCount_ = 0;
    firstLeft_ = 0;
    if (!entry) return true;

    std::array<std::string, kColumnCount> row;
    const struct {
      int field;
      Column column;
    } taken[] = {{1, kZxName}, {2, kComments}, {5, kDosName}, {6, kCrc32Files}, {7, kLength}, {8, kCrc32Basic}};
    std::string holder;
    for (const auto& [field, column] : taken) {
      if (field > count) break;
      std::string_view bytes;
      if (!FieldBytes(field, holder, bytes)) return false;
      AppendText(row[static_cast<std::size_t>(column)], bytes, field == 6);
    }
    if (count >= 8 && row[kCrc32Basic].empty()) row[kCrc32Basic] = row[kZxName];

    if (db_.ItemCount() == INT_MAX) {
      error_ = kDatabaseFullText;
      return false;
    }
    const int position = db_.AppendItem(std::move(row[kDosName]));
    for (int column = kZxName; column < kColumnCount; ++column) {
      std::string& text = row[static_cast<std::size_t>(column)];
      if (!text.empty()) db_.SetField(position, column, std::move(text));
    }
    ++rowsAdded_;
    return true;
  }

  FileBytes file_;
  WorkingDatabase& db_;
  const bool utf8_;
  const ImportProgress& progress_;
  std::string_view chunk_;
  std::uint64_t chunkOffset_ = 0;
  char lastByte_ = 0;  // the last byte of the chunk before
  bool atLineStart_ = true;
  bool entry_ = false;
  char firstLead_ = 0;  // the first byte of the line
  int firstLeft_ = 0;   // bytes of the line's first character still to drop
  int fieldCount_ = 0;
  std::uint64_t fieldStart_ = 0;
  std::array<Span, kLastTakenField> fields_{};
  std::size_t rowsAdded_ = 0;
  std::string error_;
};

}  // namespace

ImportResult ImportDatFile(const std::string& path, WorkingDatabase& db, UserPrompt& prompt, std::size_t chunkSize,
                           const ImportProgress& progress) {
  DatSurvey survey;
  {
    FileBytes file(path);
    if (!file.IsOpen()) return TellImportFailure(path, file.Missing(), file.Error(), prompt);
    DatSurveyor surveyor;
    for (std::string_view chunk = file.NextChunk(); !chunk.empty(); chunk = file.NextChunk()) {
      surveyor.Add(chunk);
      if (progress) progress(file.ChunkOffset() + chunk.size(), 2 * file.Size());
    }
    if (!file.Error().empty()) return TellImportFailure(path, false, file.Error(), prompt);
    survey = surveyor.Finish();
  }
  ImportResult result;
  for (std::size_t i = 0; i < kDatSections.size(); ++i) {
    if (survey.found[i]) continue;
    result.status = ImportStatus::Refused;
    result.missingSection = kDatSections[i];
    prompt.Tell(kCorruptDatTitle, kCorruptDatText, MessageIcon::Error);
    return result;
  }

  // Only a hint: when so many rows cannot be reserved at once, they grow one by one.
  try {
    const std::size_t room = static_cast<std::size_t>(INT_MAX) - db.Items().size();
    db.Reserve(db.Items().size() + std::min(survey.entryLines, room));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  EntryReader reader(path, db, chunkSize, survey.utf8, progress);
  const bool complete = reader.Run();
  result.rowsAdded = reader.RowsAdded();
  if (!complete) return TellImportFailure(path, false, reader.Error(), prompt, result.rowsAdded);
  return result;
}

}  // namespace brannoc
