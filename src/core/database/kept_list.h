#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/dat/atomic_file.h"
#include "core/database/list_history.h"
#include "core/database/working_database.h"

namespace brannoc {

// The list as it was after its last change, kept in a private file of the user's state
// folder so that quitting loses no rows: the user may take it back at the next start.
//
// The file, byte by byte (every number little-endian; a string is its length as a u32, then
// its bytes, any bytes at all):
//   "Brannoc kept list\n", u32 format (1), u64 rows
//   records, up to the last row: a link (u8 1) or a row (u8 2)
//     link: u32 parent (0: none, else an earlier link, numbered from 1 in the order of the
//       file), u8 kind (0 folder, 1 file, 2 member, 3 program; +128 when a time follows),
//       u32 index, string name, and with +128 the time a program of a sound recording
//       starts at, in seconds (f64, its IEEE 754 bits as a u64)
//     row: u32 link (0: none), the six fields and the icon as strings, u8 digests
//       (1: MD5, 2: SHA-1), then the 16 and 20 bytes of those given
//   u64 XXH3-64 of every byte before it
// Each link comes before the first row or link that names it, so that a file is read in one
// pass; the links above rows are written once. A reader takes nothing from a file that
// differs from this in any byte it checks: never a part of a list.
inline constexpr std::string_view kKeptListMagic = "Brannoc kept list\n";
inline constexpr std::uint32_t kKeptListFormat = 1;

// The user's kept list: $XDG_STATE_HOME/brannoc/last-list, or
// ~/.local/state/brannoc/last-list; empty when neither folder is known.
std::string KeptListPath();

// The whole file for snapshot.
std::string EncodeKeptList(const ListSnapshot& snapshot);
// The rows of a file that EncodeKeptList wrote, in order, their serials 0; false (rows
// emptied, why told) for any other bytes.
bool DecodeKeptList(std::string_view file, std::vector<DatabaseItem>& rows, std::string& why);
// The header and the checksum around records (u64 rows, then the records): for the fuzz
// harness, which reaches the reader of records with it.
std::string SealKeptList(std::string_view records);

// Writes snapshot to path, replacing it at once and whole. The folder is made private to
// the user when missing (0700) and the file is the user's alone (0600); neither is used
// when someone else could have put it there (see TrustCacheFile).
WriteResult WriteKeptList(const std::string& path, const ListSnapshot& snapshot);

// Puts the rows kept at path in place of db's, with new serials. False (why told, db
// unchanged) when there is no such file or it is not whole: it is outside input, taken
// whole or not at all, and never read but when the user asks for it.
bool ReadKeptList(const std::string& path, WorkingDatabase& db, std::string& why);

// Writes the kept list on a thread of its own, so that no change of the list waits for the
// disk. Lists given to Keep in quick succession make one write: a write starts delay after
// the first list given since the last one, and writes the latest. Failures are kept for the
// program to tell, never thrown.
class KeptListWriter {
 public:
  explicit KeptListWriter(std::string path, std::chrono::milliseconds delay = std::chrono::milliseconds(500));
  // Writes what is still waiting, then ends the thread.
  ~KeptListWriter();
  KeptListWriter(const KeptListWriter&) = delete;
  KeptListWriter& operator=(const KeptListWriter&) = delete;

  // Takes the list to write; a list that waits is replaced.
  void Keep(ListSnapshot snapshot);
  // Writes at once what waits and waits for it, for the end of the program; the outcome of
  // the last write.
  WriteResult Flush();
  // The outcome of the last write; a success before any.
  WriteResult LastResult() const;

 private:
  void Run();

  const std::string path_;
  const std::chrono::milliseconds delay_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;     // for the thread
  std::condition_variable written_;  // for Flush
  std::optional<ListSnapshot> waiting_;
  std::chrono::steady_clock::time_point waitingSince_;
  std::uint64_t kept_ = 0;     // lists given to Keep
  std::uint64_t done_ = 0;     // of those, the last one written (or given up)
  int flushing_ = 0;
  bool stopping_ = false;
  WriteResult last_;
  std::thread thread_;
};

}  // namespace brannoc
