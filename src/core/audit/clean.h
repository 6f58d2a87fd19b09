#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/audit/audit.h"

namespace brannoc {

// The record, in the folder files were moved to, of where each came from.
inline constexpr const char* kMovedListName = "moved.tsv";

// What became of one file.
struct MoveStep {
  bool moved = false;
  std::string from;  // where the file stood
  std::string to;    // where it stands now, when moved
  std::string why;   // why it stayed, when not moved
};

// Told once per file; false stops there, and what moved until then stays recorded.
using MoveStepCallback = std::function<bool(const MoveStep&)>;

// Moves the files of the collection that match no catalogue ROM into dir (made when
// missing), so that the collection keeps only what the catalogue lists. The files are
// those of the unknown rows that stand for a loose file; a tape, archive or recording moves
// as one file only when no row the audit found lies inside it and every program a fresh
// read finds in it is among the unknown rows (a container scanned without looking inside
// therefore stays). Each file moves once, to its path relative to the deepest of roots
// that holds it (its name alone under none), with " (2)", " (3)"... before the extension
// when that name is taken: nothing is replaced or deleted. Only regular files move, never
// a symbolic link, nor a file already in dir. A move across file systems copies into a
// temporary file beside the target, flushes it to the disk, gives it its name only if
// no file has it, and then removes the original. Before anything moves, dir's moved.tsv
// lists it, so that a move cut short leaves no file unrecorded; afterwards the list holds
// what moved, added to what it held before. Each line of it is the original absolute path
// and the path relative to dir, separated by a tab, with backslash, tab, CR, LF, other
// control characters and bytes that are not UTF-8 escaped as VisibleText escapes them, so
// that every path reads back as it was. An audit stopped before its end moves nothing.
// Gives false with error when the audit was stopped, or when dir or moved.tsv cannot be
// written.
bool MoveUnknownFiles(const AuditResult& audit, const std::vector<std::string>& roots, const std::string& dir,
                      const MoveStepCallback& step, std::string& error);

// Moves the files that dir's moved.tsv lists back to their original paths (folders made as
// needed, folders of dir left empty by it removed), never replacing a file that stands
// there: such a file stays in dir and is told. moved.tsv is taken as outside input: only
// regular files move, only from paths relative to dir that stay inside it (no absolute
// path, no ".." step, no symbolic link on the way) and only to absolute paths. Afterwards
// moved.tsv lists only the files still in dir, and is removed when there are none. Gives
// false with error when moved.tsv cannot be read or written.
bool MoveBackFiles(const std::string& dir, const MoveStepCallback& step, std::string& error);

}  // namespace brannoc
