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

namespace brannoc {
namespace {

// The fields of an entry line that the reader takes, counted from 1.
constexpr int kLastTakenField = 8;

struct Span {
  std::uint64_t offset = 0;
  std::size_t length = 0;
};

// Reads a file's entry lines. Fields are remembered by their place in the file, not by
// their bytes, so that a line without "¬" costs nothing however long it is; a field is
// fetched again from the file when it no longer stands in the chunk at hand.
class EntryReader {
 public:
  EntryReader(const std::string& path, WorkingDatabase& db, std::size_t chunkSize)
      : file_(path, chunkSize), db_(db) {}

  // Gives false when the file could not be read to its end.
  bool Run() {
    if (!file_.IsOpen()) return false;
    for (std::string_view chunk = file_.NextChunk(); !chunk.empty(); chunk = file_.NextChunk()) {
      chunk_ = chunk;
      chunkOffset_ = file_.ChunkOffset();
      if (!Scan()) return false;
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
    while (i < size) {
      const auto* newline = static_cast<const char*>(std::memchr(data + i, '\n', size - i));
      const std::size_t end = newline != nullptr ? static_cast<std::size_t>(newline - data) : size;
      if (atLineStart_ && i < end) {
        // The first character is dropped, whatever it is; a "¬" there still makes an entry line.
        atLineStart_ = false;
        entry_ = data[i] == kCp1252NotSign;
        fieldStart_ = chunkOffset_ + i + 1;
        ++i;
      }
      // Past the last field taken, further separators change nothing once the line is known
      // to be an entry line.
      while (i < end && !(entry_ && fieldCount_ == kLastTakenField)) {
        const auto* separator = static_cast<const char*>(std::memchr(data + i, kCp1252NotSign, end - i));
        if (separator == nullptr) break;
        const std::uint64_t offset = chunkOffset_ + static_cast<std::uint64_t>(separator - data);
        entry_ = true;
        if (fieldCount_ < kLastTakenField) {
          fields_[static_cast<std::size_t>(fieldCount_)] = {fieldStart_, static_cast<std::size_t>(offset - fieldStart_)};
          ++fieldCount_;
        }
        fieldStart_ = offset + 1;
        i = static_cast<std::size_t>(separator - data) + 1;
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

  bool EndLine() {
    const bool entry = entry_;
    const int count = fieldCount_;
    atLineStart_ = true;
    entry_ = false;
    fieldCount_ = 0;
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
      std::string& text = row[static_cast<std::size_t>(column)];
      if (field == 6) {
        std::string upper(bytes);
        Cp1252UpperInPlace(upper);
        AppendCp1252AsUtf8(text, upper);
      } else {
        AppendCp1252AsUtf8(text, bytes);
      }
    }
    if (count >= 8 && row[kCrc32Basic].empty()) row[kCrc32Basic] = row[kZxName];

    if (db_.ItemCount() == INT_MAX) {
      error_ = "The file holds more rows than the database can take.";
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
  std::string_view chunk_;
  std::uint64_t chunkOffset_ = 0;
  bool atLineStart_ = true;
  bool entry_ = false;
  int fieldCount_ = 0;
  std::uint64_t fieldStart_ = 0;
  std::array<Span, kLastTakenField> fields_{};
  std::size_t rowsAdded_ = 0;
  std::string error_;
};

// The number of lines that hold "¬": the rows an import will append. Counting first lets
// the database grow once, to the size it will really hold, instead of step by step.
std::size_t CountEntryLines(const std::string& path) {
  FileBytes file(path);
  std::size_t count = 0;
  bool entry = false;
  for (std::string_view chunk = file.NextChunk(); !chunk.empty(); chunk = file.NextChunk()) {
    while (!chunk.empty()) {
      const std::size_t newline = chunk.find('\n');
      const std::string_view line = chunk.substr(0, newline);
      if (!entry && line.find(kCp1252NotSign) != std::string_view::npos) entry = true;
      if (newline == std::string_view::npos) break;
      count += entry ? 1 : 0;
      entry = false;
      chunk.remove_prefix(newline + 1);
    }
  }
  return count + (entry ? 1 : 0);
}

}  // namespace

ImportResult ImportDatFile(const std::string& path, WorkingDatabase& db, UserPrompt& prompt, std::size_t chunkSize) {
  ImportResult result;
  for (const char* section : {"CREDITS", "DAT", "GAMES"}) {
    std::string readError;
    if (SectionExists(path, section, prompt, &readError)) continue;
    if (!readError.empty()) {
      result.status = ImportStatus::ReadFailed;
      result.error = readError;
      prompt.Tell(kFileErrorTitle, path + "\r\n" + readError, MessageIcon::Error);
    } else {
      result.status = ImportStatus::Refused;
      prompt.Tell(kCorruptDatTitle, kCorruptDatText, MessageIcon::Error);
    }
    return result;
  }

  // Only a hint: when so many rows cannot be reserved at once, they grow one by one.
  try {
    const std::size_t room = static_cast<std::size_t>(INT_MAX) - db.Items().size();
    db.Reserve(db.Items().size() + std::min(CountEntryLines(path), room));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  EntryReader reader(path, db, chunkSize);
  const bool complete = reader.Run();
  result.rowsAdded = reader.RowsAdded();
  if (!complete) {
    result.status = ImportStatus::ReadFailed;
    result.error = reader.Error();
    prompt.Tell(kFileErrorTitle, path + "\r\n" + result.error, MessageIcon::Error);
  }
  return result;
}

}  // namespace brannoc
