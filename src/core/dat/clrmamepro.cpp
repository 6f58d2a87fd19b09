#include "core/dat/clrmamepro.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dat/cp1252.h"
#include "core/dat/file_bytes.h"
#include "core/visible_text.h"
#include "core/zx81/file_digests.h"

namespace brannoc {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// How much of a word a message shows: enough to find it, never a whole 16 MiB value.
constexpr std::size_t kShownBytes = 40;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether word is key in any letter case; key is lower case.
bool IsKey(std::string_view word, std::string_view key) {
  return word.size() == key.size() &&
         std::equal(word.begin(), word.end(), key.begin(), [](char w, char k) { return AsciiLower(w) == k; });
}

// How many continuation bytes a UTF-8 lead byte announces; 0 for ASCII and for a byte that
// leads nothing.
int Continuations(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

// Whether text is valid UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const int more = Continuations(p[i]);
    if (more == 0 || n - i <= static_cast<std::size_t>(more)) return false;
    std::uint32_t cp = p[i] & (more == 1 ? 0x1Fu : more == 2 ? 0x0Fu : 0x07u);
    for (int k = 1; k <= more; ++k) {
      if (!IsContinuation(p[i + static_cast<std::size_t>(k)])) return false;
      cp = (cp << 6) | (p[i + static_cast<std::size_t>(k)] & 0x3Fu);
    }
    if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

// A value as a row holds it: UTF-8 as it stands, anything else read as Windows-1252.
std::string RowText(std::string value) { return IsUtf8(value) ? std::move(value) : Cp1252ToUtf8(value); }

// A word or value as a message names it: in visible form and cut after a few characters.
std::string Shown(std::string_view text) {
  std::size_t cut = std::min(text.size(), kShownBytes);
  while (cut > 0 && cut < text.size() && IsContinuation(static_cast<unsigned char>(text[cut]))) --cut;
  std::string shown = "\"" + VisibleText(text.substr(0, cut));
  if (cut < text.size()) shown += "...";
  return shown + "\"";
}

// Where a character stands: lines end at LF, CR or CR LF; a column is a character, a byte
// that is no part of UTF-8 counting as one; both count from 1.
struct Position {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};

std::string Where(const Position& where) {
  return "Line " + std::to_string(where.line) + ", column " + std::to_string(where.column) + ": ";
}

enum class Token { kWord, kQuoted, kOpen, kClose };

std::string Describe(Token token, std::string_view text) {
  switch (token) {
    case Token::kOpen: return "\"(\"";
    case Token::kClose: return "\")\"";
    case Token::kQuoted: return "the quoted value " + Shown(text);
    case Token::kWord: break;
  }
  return Shown(text);
}

// What an open block is to the reader.
enum class BlockKind {
  kOther,  // passed over: the header, blocks the reader does not use, and what they hold
  kGame,   // game, resource or machine: its roms give rows
  kRom,    // a rom of such a block
};

struct Block {
  BlockKind kind;
  std::string shownName;  // as a message names it
  std::uint64_t line;     // where its name stands
};

// The values of a block as the file spells them; of a key given twice the first counts.
// Digests are taken as they come, so that one of any length is never held.
struct Rom {
  std::optional<std::string> name, size, crc;
  bool md5Given = false;
  bool sha1Given = false;
  FileDigests digests;
};
struct Game {
  std::optional<std::string> name, description;
  std::vector<Rom> roms;
};

void Keep(std::optional<std::string>& slot, std::string& value) {
  if (!slot) slot = std::move(value);
}

class ClrMameProReader {
 public:
  ClrMameProReader(WorkingDatabase& db, std::size_t chunkSize, const ImportProgress& progress)
      : db_(db), chunkSize_(chunkSize), progress_(progress) {}
  ClrMameProReader(const ClrMameProReader&) = delete;
  ClrMameProReader& operator=(const ClrMameProReader&) = delete;

  // Gives false when the import ended early; Error() then says why.
  bool Run(const std::string& path) {
    FileBytes file(path, chunkSize_);
    if (!file.IsOpen()) {
      missing_ = file.Missing();
      error_ = file.Error();
      return false;
    }
    for (std::string_view chunk = file.NextChunk(); !chunk.empty(); chunk = file.NextChunk()) {
      Feed(chunk);
      if (!error_.empty()) return false;
      if (progress_) progress_(file.ChunkOffset() + chunk.size(), file.Size());
    }
    if (!file.Error().empty()) {
      error_ = file.Error();
      return false;
    }
    Finish();
    return error_.empty();
  }

  const std::string& Error() const { return error_; }
  bool Missing() const { return missing_; }
  std::size_t RowsAdded() const { return rowsAdded_; }

 private:
  enum class LexState { kBetween, kBare, kQuoted, kEscape };

  void Fail(const std::string& why, const Position& where) {
    if (error_.empty()) error_ = Where(where) + why;
  }

  // ---- Bytes into tokens ----------------------------------------------------------------

  void Feed(std::string_view bytes) {
    // A byte-order mark may come in pieces when the chunks are small.
    if (!started_) {
      const std::size_t take = std::min(kUtf8Bom.size() - head_.size(), bytes.size());
      head_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (head_.size() < kUtf8Bom.size() && kUtf8Bom.starts_with(head_)) return;
      started_ = true;
      if (head_ != kUtf8Bom) Lex(head_);
    }
    Lex(bytes);
  }

  void Finish() {
    if (!started_) {
      started_ = true;
      Lex(head_);
    }
    if (!error_.empty()) return;
    if (state_ == LexState::kBare) EmitBare();
    if (state_ == LexState::kQuoted || state_ == LexState::kEscape) {
      Fail("a quoted value is not closed before the end of the file.", tokenStart_);
      return;
    }
    if (!error_.empty()) return;
    End();
  }

  void Lex(std::string_view bytes) {
    for (const char c : bytes) {
      switch (state_) {
        case LexState::kBetween:
          if (IsBlank(c)) break;
          tokenStart_ = here_;
          token_.clear();
          if (c == '"') {
            state_ = LexState::kQuoted;
          } else {
            state_ = LexState::kBare;
            token_ += c;
          }
          break;
        case LexState::kBare:
          if (IsBlank(c)) {
            state_ = LexState::kBetween;
            EmitBare();
          } else {
            Append(c);
          }
          break;
        case LexState::kQuoted:
          if (c == '"') {
            state_ = LexState::kBetween;
            Emit(Token::kQuoted, tokenStart_);
          } else if (c == '\\') {
            state_ = LexState::kEscape;
          } else {
            Append(c);
          }
          break;
        case LexState::kEscape:
          state_ = LexState::kQuoted;
          if (c != '"' && c != '\\') Append('\\');
          Append(c);
          break;
      }
      if (!error_.empty()) return;
      Pass(static_cast<unsigned char>(c));
    }
  }

  // A bare word. A parenthesis in it that pairs with none inside it opens or closes a
  // block, as hand-edited files write "rom (name x" and "size 1)"; one that pairs, as in
  // the name "game(1).p", is part of the word.
  void EmitBare() {
    std::vector<bool> alone(token_.size(), false);
    std::vector<std::size_t> opened;
    for (std::size_t i = 0; i < token_.size(); ++i) {
      if (token_[i] == '(') {
        opened.push_back(i);
      } else if (token_[i] == ')') {
        if (opened.empty()) alone[i] = true;
        else opened.pop_back();
      }
    }
    for (const std::size_t i : opened) alone[i] = true;
    const std::string word = std::move(token_);
    Position where = tokenStart_;
    std::size_t start = 0;
    const auto emitWord = [&](std::size_t end) {
      if (end == start) return;
      token_.assign(word, start, end - start);
      Emit(Token::kWord, where);
      where.column += Characters(std::string_view(word).substr(start, end - start));
    };
    for (std::size_t i = 0; i < word.size() && error_.empty(); ++i) {
      if (!alone[i]) continue;
      emitWord(i);
      if (!error_.empty()) return;
      Emit(word[i] == '(' ? Token::kOpen : Token::kClose, where);
      ++where.column;
      start = i + 1;
    }
    if (error_.empty()) emitWord(word.size());
  }

  // How many columns text (without line breaks) takes, counted as Pass counts them.
  static std::uint64_t Characters(std::string_view text) {
    std::uint64_t columns = 0;
    int continuations = 0;
    for (const char c : text) {
      const auto b = static_cast<unsigned char>(c);
      if (IsContinuation(b) && continuations > 0) {
        --continuations;
        continue;
      }
      continuations = Continuations(b);
      ++columns;
    }
    return columns;
  }

  void Append(char c) {
    if (token_.size() >= kClrMameProMaxValueBytes) {
      Fail("a value is longer than " + std::to_string(kClrMameProMaxValueBytes >> 20) + " MiB.", tokenStart_);
      return;
    }
    token_ += c;
  }

  // Moves here_ past one byte.
  void Pass(unsigned char b) {
    if (b == '\n' && afterCr_) {
      afterCr_ = false;
      return;
    }
    afterCr_ = b == '\r';
    if (b == '\n' || b == '\r') {
      ++here_.line;
      here_.column = 1;
      continuations_ = 0;
      return;
    }
    if (IsContinuation(b) && continuations_ > 0) {
      --continuations_;
      return;
    }
    continuations_ = Continuations(b);
    ++here_.column;
  }

  // ---- Tokens into rows -----------------------------------------------------------------

  // Takes the token whose text is token_ (for a word or a value) and that stands at where.
  void Emit(Token token, const Position& where) {
    if (blocks_.empty()) {
      // Between blocks: a block's name, then its "(".
      if (!haveKey_ && token == Token::kWord) {
        TakeKey(where);
      } else if (haveKey_ && token == Token::kOpen) {
        Open(where);
      } else if (haveKey_) {
        Fail("expected \"(\" after " + Shown(key_) + ", found " + Describe(token, token_) + ".", where);
      } else if (token == Token::kClose) {
        Fail("this \")\" closes no block.", where);
      } else {
        Fail("expected the name of a block such as \"game\", found " + Describe(token, token_) + ".", where);
      }
      return;
    }
    if (blocks_.back().kind == BlockKind::kOther) {
      // Passed over: only its parentheses count, whatever stands between them.
      if (token == Token::kOpen) {
        Open(where);
      } else if (token == Token::kClose) {
        Close(where);
      } else if (token == Token::kWord) {
        TakeKey(where);
      } else {
        haveKey_ = false;
      }
      return;
    }
    if (!haveKey_) {
      if (token == Token::kWord) {
        TakeKey(where);
      } else if (token == Token::kClose) {
        Close(where);
      } else {
        Fail("expected a key, found " + Describe(token, token_) + ".", where);
      }
      return;
    }
    switch (token) {
      case Token::kOpen: Open(where); return;
      case Token::kClose: Fail("the key " + Shown(key_) + " has no value before this \")\".", where); return;
      case Token::kWord:
      case Token::kQuoted: TakeValue(); return;
    }
  }

  void TakeKey(const Position& where) {
    std::swap(key_, token_);
    keyLine_ = where.line;
    haveKey_ = true;
  }

  // Opens the block that key_ names (a "(" of a block passed over may stand without one).
  void Open(const Position& where) {
    const bool named = haveKey_;
    haveKey_ = false;
    if (blocks_.size() >= static_cast<std::size_t>(kClrMameProMaxDepth)) {
      Fail("blocks nest deeper than " + std::to_string(kClrMameProMaxDepth) + " levels.", where);
      return;
    }
    BlockKind kind = BlockKind::kOther;
    if (named && blocks_.empty() && (IsKey(key_, "game") || IsKey(key_, "resource") || IsKey(key_, "machine"))) {
      kind = BlockKind::kGame;
      game_ = Game{};
    } else if (named && !blocks_.empty() && blocks_.back().kind == BlockKind::kGame && IsKey(key_, "rom")) {
      kind = BlockKind::kRom;
      game_.roms.emplace_back();
    }
    blocks_.push_back({kind, named ? Shown(key_ + " (") : Shown("("), named ? keyLine_ : where.line});
  }

  void Close(const Position& where) {
    haveKey_ = false;
    if (blocks_.back().kind == BlockKind::kGame) AddGame(where);
    blocks_.pop_back();
  }

  void TakeValue() {
    haveKey_ = false;
    const BlockKind kind = blocks_.back().kind;
    if (kind == BlockKind::kGame) {
      if (IsKey(key_, "name")) Keep(game_.name, token_);
      else if (IsKey(key_, "description")) Keep(game_.description, token_);
    } else if (kind == BlockKind::kRom) {
      Rom& rom = game_.roms.back();
      if (IsKey(key_, "name")) Keep(rom.name, token_);
      else if (IsKey(key_, "size")) Keep(rom.size, token_);
      else if (IsKey(key_, "crc")) Keep(rom.crc, token_);
      else if (IsKey(key_, "md5") && !std::exchange(rom.md5Given, true)) rom.digests.SetMd5Text(token_);
      else if (IsKey(key_, "sha1") && !std::exchange(rom.sha1Given, true)) rom.digests.SetSha1Text(token_);
    }
  }

  void End() {
    if (!blocks_.empty()) {
      const Block& open = blocks_.back();
      Fail("the file ends before the \")\" that closes " + open.shownName + " of line " + std::to_string(open.line) +
               ".",
           here_);
    } else if (haveKey_) {
      Fail("the file ends after " + Shown(key_) + ", before its \"(\".", here_);
    }
  }

  void AddGame(const Position& where) {
    const std::string zxName = game_.name ? RowText(std::move(*game_.name)) : std::string();
    const std::string description = game_.description ? RowText(std::move(*game_.description)) : std::string();
    for (Rom& rom : game_.roms) {
      if (db_.ItemCount() == INT_MAX) {
        Fail(kDatabaseFullText, where);
        return;
      }
      DatabaseItem item;
      item.fields[kDosName] = rom.name ? RowText(std::move(*rom.name)) : std::string();
      item.fields[kZxName] = zxName;
      item.fields[kLength] = rom.size ? RowText(std::move(*rom.size)) : std::string();
      std::string& crc = item.fields[kCrc32Files];
      crc = rom.crc ? RowText(std::move(*rom.crc)) : std::string();
      std::transform(crc.begin(), crc.end(), crc.begin(), AsciiUpper);
      item.fields[kComments] = description;
      if (rom.digests.Any()) item.digests = std::make_shared<const FileDigests>(rom.digests);
      db_.AppendItem(std::move(item));
      ++rowsAdded_;
    }
    game_ = Game{};
  }

  WorkingDatabase& db_;
  std::size_t chunkSize_;
  const ImportProgress& progress_;

  // The lexer.
  bool started_ = false;  // past the place of a byte-order mark
  std::string head_;      // the first bytes, until they tell whether a byte-order mark opens the file
  LexState state_ = LexState::kBetween;
  std::string token_;  // the word or value being read
  Position tokenStart_;
  Position here_;  // of the next byte
  bool afterCr_ = false;
  int continuations_ = 0;  // still to come of the UTF-8 character at hand

  // The parser.
  std::vector<Block> blocks_;  // open, outermost first
  bool haveKey_ = false;       // key_ waits for its value (between blocks: for its "(")
  std::string key_;
  std::uint64_t keyLine_ = 0;
  Game game_;  // the game, resource or machine being read

  std::size_t rowsAdded_ = 0;
  std::string error_;
  bool missing_ = false;
};

}  // namespace

ImportResult ImportClrMameProFile(const std::string& path, WorkingDatabase& db, UserPrompt& prompt,
                                  std::size_t chunkSize, const ImportProgress& progress) {
  ClrMameProReader reader(db, chunkSize, progress);
  const bool complete = reader.Run(path);
  return FinishCatalogueImport(complete, path, reader.Missing(), reader.Error(), reader.RowsAdded(), prompt);
}

}  // namespace brannoc
