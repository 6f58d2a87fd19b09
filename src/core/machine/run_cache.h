#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "core/machine/program_run.h"
#include "core/machine/zx81_rom.h"

namespace brannoc {

// Whose runs a cache holds. The number goes up whenever the machine, the way a run goes or
// what it keeps changes, so that no run of an older emulation is ever served.
inline constexpr std::string_view kEmulationVersion = "brannoc " BRANNOC_VERSION " zx81 run 2";

using RunKey = std::array<std::uint8_t, 16>;

// The key of a run: the program's tape (every program's name and bytes) and where it
// starts, the ROM, the settings and the emulation's version.
RunKey MakeRunKey(const std::vector<DeckProgram>& tape, std::size_t first, std::uint32_t romCrc,
                  const RunSettings& settings);

// The runs made before, kept in one file of the user's cache folder
// ($XDG_CACHE_HOME/brannoc/run-cache, or ~/.cache/brannoc/run-cache), so that a second
// look at a program costs no emulation. The file is read at the first Find and written
// back (merged with what other runs wrote meanwhile) by Save, as one atomic replacement.
// A file this version did not write whole is ignored and written anew. A cache the user
// alone cannot have put there (see TrustCacheFile) is not used at all: Find gives nothing
// and Save writes nothing, and Problem says why. Runs that save at once merge one after
// another under the folder's lock. Threads may Find and Remember side by side.
class RunCache {
 public:
  explicit RunCache(std::string path);
  RunCache(const RunCache&) = delete;
  RunCache& operator=(const RunCache&) = delete;

  static std::string UserCachePath();

  std::optional<ProgramRun> Find(const RunKey& key);
  void Remember(const RunKey& key, const ProgramRun& run);
  // Writes the table when it changed; false and the reason when it cannot.
  bool Save(std::string& error);
  // Why the cache is not used, once it was tried; empty while it is.
  std::string Problem() const;

  struct Counts {
    std::size_t found = 0;
    std::size_t remembered = 0;
  };
  Counts GetCounts() const;

  // The bytes of a run as the file keeps it, and back (false for bytes it cannot have
  // written). For the fuzz harness and the tests.
  static std::string EncodeRun(const ProgramRun& run);
  static bool DecodeRun(std::string_view bytes, ProgramRun& run);

 private:
  struct Entry {
    std::string run;  // EncodeRun's bytes
    std::uint32_t lastUsedDay = 0;
  };
  struct KeyHash {
    std::size_t operator()(const RunKey& key) const;
  };
  using Table = absl::flat_hash_map<RunKey, Entry, KeyHash>;

  void LoadLocked();
  static std::string WriteTable(const Table& table);
  static bool ReadTable(std::string_view file, Table& table);

  const std::string path_;
  mutable std::mutex mutex_;
  bool loaded_ = false;
  bool dirty_ = false;
  std::string problem_;
  Table table_;
  Counts counts_;
};

}  // namespace brannoc
