#include "core/audit/clean.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/collection/container_programs.h"
#include "core/dat/atomic_file.h"
#include "core/dat/file_bytes.h"
#include "core/visible_text.h"
#include "core/zx81/paths.h"

namespace brannoc {

namespace {

namespace fs = std::filesystem;

// An absolute path without "." or ".." steps or a trailing "/".
std::string AbsolutePath(const std::string& path) {
  std::error_code failed;
  fs::path absolute = fs::absolute(path, failed);
  if (failed) absolute = path;
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Whether path lies below folder (both as AbsolutePath gives them).
bool Holds(const std::string& folder, const std::string& path) {
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The path of what lies below folder (Holds), relative to it.
std::string Below(const std::string& folder, const std::string& path) {
  return path.substr(folder == "/" ? 1 : folder.size() + 1);
}

std::string ParentOf(const std::string& path) { return fs::path(path).parent_path().string(); }

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The path with " (n)" before its extension.
std::string Numbered(const std::string& path, int n) {
  const fs::path p(path);
  return (p.parent_path() / (p.stem().string() + " (" + std::to_string(n) + ")" + p.extension().string())).string();
}

// What the file at path is, when it is not a regular file; empty when it is one.
std::string NotRegular(const std::string& path, struct stat& st) {
  if (::lstat(path.c_str(), &st) != 0) return SystemErrorText(errno);
  if (S_ISLNK(st.st_mode)) return "a symbolic link, which is left where it is";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  return {};
}

// Copies the regular file from (whose status is st) to to, which it never replaces, with
// its permissions and times; then removes from. 0, or the errno (EEXIST: to is taken).
int CopyAcross(const std::string& from, const std::string& to, const struct stat& st, std::string& why) {
  FileBytes source(from);
  if (!source.IsOpen()) {
    why = source.Error();
    return EIO;
  }
  AtomicFileWriter writer(to);
  for (std::string_view chunk = source.NextChunk(); !chunk.empty(); chunk = source.NextChunk()) {
    writer.Buffer().append(chunk);
    if (!writer.FlushIfFull()) break;
  }
  if (!source.Error().empty()) {
    why = source.Error();
    return EIO;
  }
  bool existed = false;
  const WriteResult written = writer.CommitNew(existed);
  if (existed) return EEXIST;
  if (!written.ok) {
    why = written.error;
    return EIO;
  }
  ::chmod(to.c_str(), st.st_mode & 07777);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, to.c_str(), times, 0);
  if (::unlink(from.c_str()) != 0) {
    const int failure = errno;
    // The copy is ours alone: without it the file stands only where it stood.
    ::unlink(to.c_str());
    why = "it could not be removed from where it stands: " + SystemErrorText(failure);
    return failure;
  }
  return 0;
}

// Moves the regular file at from to to, never replacing what stands at to. 0, or the errno
// (EEXIST: to is taken) and why.
int MoveFile(const std::string& from, const std::string& to, std::string& why) {
  struct stat st {};
  why = NotRegular(from, st);
  if (!why.empty()) return EINVAL;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int failure = errno;
  if (failure == EINVAL || failure == ENOSYS || failure == EOPNOTSUPP) {
    // A file system that cannot rename without replacing: a link cannot replace either.
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) return 0;
      failure = errno;
      ::unlink(to.c_str());
      why = SystemErrorText(failure);
      return failure;
    }
    failure = errno;
    if (failure != EXDEV && failure != EEXIST) {
      // Nor links: only a check just before the rename stands between it and a file
      // that might come meanwhile.
      if (Exists(to)) return EEXIST;
      if (::rename(from.c_str(), to.c_str()) == 0) return 0;
      failure = errno;
    }
  }
  if (failure == EXDEV) return CopyAcross(from, to, st, why);
  if (failure != EEXIST) why = SystemErrorText(failure);
  return failure;
}

// Moves from to the free name nearest to target: target itself or a numbered one, none in
// taken. Gives where the file went, or empty and why.
std::string MoveToFreeName(const std::string& from, const std::string& target,
                           const absl::flat_hash_set<std::string>& taken, std::string& why) {
  for (int n = 1;; ++n) {
    const std::string to = n == 1 ? target : Numbered(target, n);
    if (taken.contains(to) || Exists(to)) continue;
    const int failure = MoveFile(from, to, why);
    if (failure == 0) return to;
    if (failure != EEXIST) return {};
  }
}

// Removes the folders between path's folder and top (below top) that path's going left
// empty; a folder that holds anything stays.
void RemoveEmptiedFolders(const std::string& top, const std::string& path) {
  for (std::string folder = ParentOf(path); Holds(top, folder); folder = ParentOf(folder)) {
    if (::rmdir(folder.c_str()) != 0) break;
  }
}

// The lines of moved.tsv.

std::string ListLine(const std::string& original, const std::string& relative) {
  std::string line;
  AppendVisible(line, original);
  line += '\t';
  AppendVisible(line, relative);
  line += '\n';
  return line;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text AppendVisible escaped; false when it holds an escape AppendVisible never writes
// or a NUL, which no path holds.
bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 'x': {
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return out.find('\0') == std::string::npos;
}

bool ParseListLine(std::string_view line, std::string& original, std::string& relative) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos) return false;
  return Unescape(line.substr(0, tab), original) && Unescape(line.substr(tab + 1), relative);
}

// The record's lines as they stand (each with its line end); false with error when it
// exists and cannot be read. A record that is not there holds nothing.
bool ReadList(const std::string& path, std::vector<std::string>& lines, bool& exists, std::string& error) {
  lines.clear();
  struct stat st {};
  exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists) {
    if (errno == ENOENT) return true;
    error = path + ": " + SystemErrorText(errno);
    return false;
  }
  FileBytes file(path);
  if (!file.IsOpen() || !S_ISREG(st.st_mode)) {
    error = path + ": " + (file.IsOpen() ? std::string("not a regular file") : file.Error());
    return false;
  }
  std::string text;
  for (std::string_view chunk = file.NextChunk(); !chunk.empty(); chunk = file.NextChunk()) text.append(chunk);
  if (!file.Error().empty()) {
    error = path + ": " + file.Error();
    return false;
  }
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    if (line.back() != '\n') line += '\n';
    if (line != "\n") lines.push_back(std::move(line));
    start = end;
  }
  return true;
}

bool WriteList(const std::string& path, const std::vector<std::string>& lines, std::string& error) {
  std::string text;
  for (const std::string& line : lines) text += line;
  const WriteResult written = WriteFileAtomically(path, text);
  if (!written.ok) error = path + ": " + written.error;
  return written.ok;
}

// Where a row's bytes lie when they are a file of their own: a folder's file.
bool IsLooseFile(const RowOrigin& origin) {
  const std::vector<const OriginNode*> chain = origin.Chain();
  return chain.size() == 2 && chain[0]->kind == OriginNode::Kind::Folder && chain[1]->kind == OriginNode::Kind::File;
}

bool LiesInsideAFile(const RowOrigin& origin) { return !origin.Empty() && origin.Chain().size() > 2; }

// The rows of the audit that lie inside files, by the file's path.
struct InnerRows {
  absl::flat_hash_map<std::string, const AuditedRow*> found;  // the first found one
  absl::flat_hash_map<std::string, std::vector<const AuditedRow*>> unknown;

  explicit InnerRows(const AuditResult& audit) {
    for (const std::optional<AuditedRow>& row : audit.found) {
      if (row && LiesInsideAFile(row->origin)) found.try_emplace(row->origin.Path(), &*row);
    }
    for (const AuditedRow& row : audit.unknown) {
      if (LiesInsideAFile(row.origin)) unknown[row.origin.Path()].push_back(&row);
    }
  }
};

// Why the container of row stays: it holds something the catalogue lists, or something the
// audit did not call unknown. Empty when it may move.
std::string WhyContainerStays(const AuditedRow& row, const InnerRows& inner) {
  const std::string path = row.origin.Path();
  if (const auto found = inner.found.find(path); found != inner.found.end()) {
    return "it holds " + found->second->origin.Place() + ", which the catalogue lists";
  }
  DatabaseItem item;
  item.origin = row.origin;
  item.fields[kDosName] = row.dosName;
  if (!IsContainerRow(item)) return {};
  std::vector<DatabaseItem> rows;
  std::vector<std::string> problems;
  std::string error;
  if (!ReadContainerRows(item, rows, problems, error)) return "it could not be read again: " + error;
  const auto unknown = inner.unknown.find(path);
  for (const DatabaseItem& held : rows) {
    const bool isUnknown = unknown != inner.unknown.end() &&
                           std::any_of(unknown->second.begin(), unknown->second.end(),
                                       [&](const AuditedRow* other) { return other->origin == held.origin; });
    if (!isUnknown) {
      return "it holds " + held.origin.Place() + ", which matches the catalogue or was left out of the audit";
    }
  }
  return {};
}

// One file the clean looked at.
struct Planned {
  std::string from;
  std::string target;  // empty when it stays
  std::string why;
};

// Relative paths in dir that moved.tsv may name: no absolute path, no empty, "." or ".."
// step, not the record itself.
bool StaysInside(const std::string& relative) {
  if (relative.empty() || relative.front() == '/' || relative == kMovedListName) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    const std::string_view step =
        std::string_view(relative).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (step.empty() || step == "." || step == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// Whether every folder between dir and dir/relative is a real folder, not a link to
// somewhere else.
bool FoldersOnTheWayAreReal(const std::string& dir, const std::string& relative) {
  for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
    struct stat st {};
    if (::lstat(JoinPath(dir, relative.substr(0, slash)).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

}  // namespace

bool MoveUnknownFiles(const AuditResult& audit, const std::vector<std::string>& roots, const std::string& dir,
                      const MoveStepCallback& step, std::string& error) {
  if (audit.cancelled) {
    error = "The audit was stopped before its end: nothing is moved.";
    return false;
  }
  const std::string home = AbsolutePath(dir);
  std::error_code made;
  fs::create_directories(home, made);
  if (made) {
    error = home + ": " + made.message();
    return false;
  }
  const std::string listPath = JoinPath(home, kMovedListName);
  std::vector<std::string> lines;
  bool listed = false;
  if (!ReadList(listPath, lines, listed, error)) return false;

  std::vector<std::string> folders;
  for (const std::string& root : roots) folders.push_back(AbsolutePath(root));
  const InnerRows inner(audit);

  // Every file is decided and given its place before any moves.
  std::vector<Planned> plan;
  absl::flat_hash_set<std::string> seen;
  absl::flat_hash_set<std::string> taken;
  for (const AuditedRow& row : audit.unknown) {
    if (!IsLooseFile(row.origin)) continue;
    Planned file;
    file.from = AbsolutePath(row.origin.Path());
    if (!seen.insert(file.from).second) continue;
    struct stat st {};
    file.why = NotRegular(file.from, st);
    if (file.why.empty() && Holds(home, file.from)) file.why = "it is in the folder already";
    if (file.why.empty()) file.why = WhyContainerStays(row, inner);
    if (file.why.empty()) {
      const std::string* deepest = nullptr;
      for (const std::string& folder : folders) {
        if (Holds(folder, file.from) && (deepest == nullptr || folder.size() > deepest->size())) deepest = &folder;
      }
      const std::string wanted =
          JoinPath(home, deepest == nullptr ? fs::path(file.from).filename().string() : Below(*deepest, file.from));
      file.target = wanted;
      for (int n = 2; taken.contains(file.target) || Exists(file.target); ++n) file.target = Numbered(wanted, n);
      taken.insert(file.target);
    }
    plan.push_back(std::move(file));
  }

  const auto lineOf = [&home](const std::string& from, const std::string& to) {
    return ListLine(from, Below(home, to));
  };
  std::vector<std::string> planned = lines;
  for (const Planned& file : plan) {
    if (!file.target.empty()) planned.push_back(lineOf(file.from, file.target));
  }
  if (planned.size() > lines.size() && !WriteList(listPath, planned, error)) return false;

  std::vector<std::string> moved = lines;
  for (const Planned& file : plan) {
    MoveStep told;
    told.from = file.from;
    told.why = file.why;
    if (!file.target.empty()) {
      std::error_code folderError;
      fs::create_directories(ParentOf(file.target), folderError);
      if (folderError) {
        told.why = folderError.message();
      } else {
        taken.erase(file.target);
        told.to = MoveToFreeName(file.from, file.target, taken, told.why);
        taken.insert(file.target);
      }
      told.moved = !told.to.empty();
      if (told.moved) moved.push_back(lineOf(told.from, told.to));
    }
    if (step && !step(told)) break;
  }

  if (moved != planned) {
    if (moved.empty() && !listed) {
      ::unlink(listPath.c_str());
    } else if (!WriteList(listPath, moved, error)) {
      return false;
    }
  }
  return true;
}

bool MoveBackFiles(const std::string& dir, const MoveStepCallback& step, std::string& error) {
  const std::string home = AbsolutePath(dir);
  const std::string listPath = JoinPath(home, kMovedListName);
  std::vector<std::string> lines;
  bool listed = false;
  if (!ReadList(listPath, lines, listed, error)) return false;
  if (!listed) {
    error = listPath + ": " + SystemErrorText(ENOENT);
    return false;
  }

  std::vector<std::string> kept;
  bool stopped = false;
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    const std::string& line = lines[number - 1];
    if (stopped) {
      kept.push_back(line);
      continue;
    }
    MoveStep told;
    std::string original;
    std::string relative;
    const std::string_view text = std::string_view(line).substr(0, line.size() - 1);
    if (!ParseListLine(text, original, relative)) {
      told.from = listPath;
      told.why = "its line " + std::to_string(number) + " is no original path, tab and path in the folder: " +
                 VisibleText(text);
      stopped = step && !step(told);
      continue;
    }
    told.from = relative.empty() || relative.front() == '/' ? relative : JoinPath(home, relative);
    told.to = original;
    struct stat st {};
    if (!StaysInside(relative) || !FoldersOnTheWayAreReal(home, relative)) {
      told.why = "its path leaves the folder";
    } else if (!Exists(told.from)) {
      told.why = "it is no longer in the folder";
    } else if (const std::string what = NotRegular(told.from, st); !what.empty()) {
      told.why = what;
    } else if (original.empty() || original.front() != '/') {
      told.why = "its original path is not absolute";
    } else {
      std::error_code folderError;
      fs::create_directories(ParentOf(original), folderError);
      if (folderError) {
        told.why = folderError.message();
      } else if (const int failure = MoveFile(told.from, original, told.why); failure == 0) {
        told.moved = true;
        RemoveEmptiedFolders(home, told.from);
      } else if (failure == EEXIST) {
        told.why = "a file stands at its original path";
      }
    }
    if (!told.moved) {
      told.to.clear();
      // Only a file still in the folder keeps its line.
      if (StaysInside(relative) && FoldersOnTheWayAreReal(home, relative) && NotRegular(told.from, st).empty()) {
        kept.push_back(line);
      }
    }
    stopped = step && !step(told);
  }

  if (kept.empty()) {
    if (::unlink(listPath.c_str()) != 0 && errno != ENOENT) {
      error = listPath + ": " + SystemErrorText(errno);
      return false;
    }
    return true;
  }
  return kept == lines || WriteList(listPath, kept, error);
}

}  // namespace brannoc
