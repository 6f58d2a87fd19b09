#include "core/machine/run_cache.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "core/dat/atomic_file.h"
#include "core/dat/private_cache.h"

namespace brannoc {

namespace {

constexpr char kMagic[8] = {'B', 'r', 'n', 'R', 'u', 'n', 'C', '1'};
constexpr std::size_t kHeaderSize = 8 + 8 + 8;
constexpr std::size_t kMaxEntries = 200000;
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{128} << 20;
constexpr std::uint32_t kMaxAgeDays = 180;
constexpr std::size_t kPackedPicture = static_cast<std::size_t>(kPictureWidth) * kPictureHeight / 8;
constexpr std::size_t kScreenCodes = static_cast<std::size_t>(kScreenRows) * kScreenColumns;

std::uint32_t Today() { return static_cast<std::uint32_t>(std::time(nullptr) / 86400); }

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}
void PutString(std::string& out, std::string_view s) {
  PutU32(out, static_cast<std::uint32_t>(s.size()));
  out += s;
}

// Reads the numbers and strings PutU32, PutU64 and PutString wrote; any read past the end
// leaves ok false.
struct Reader {
  std::string_view in;
  bool ok = true;

  bool Take(std::size_t n, std::string_view& out) {
    if (!ok || in.size() < n) return ok = false;
    out = in.substr(0, n);
    in.remove_prefix(n);
    return true;
  }
  std::uint64_t Number(int bytes) {
    std::string_view b;
    if (!Take(static_cast<std::size_t>(bytes), b)) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{static_cast<unsigned char>(b[static_cast<std::size_t>(i)])} << (8 * i);
    return v;
  }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Number(4)); }
  std::uint64_t U64() { return Number(8); }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Number(1)); }
  std::string_view String() {
    const std::uint32_t n = U32();
    std::string_view s;
    Take(n, s);
    return s;
  }
};

// A picture packed eight pixels to a byte and compressed.
bool PutPicture(std::string& out, const MachinePicture& picture) {
  std::vector<std::uint8_t> packed(kPackedPicture, 0);
  for (std::size_t i = 0; i < picture.size() && i / 8 < packed.size(); ++i) {
    if (picture[i] != 0) packed[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  uLongf size = compressBound(static_cast<uLong>(packed.size()));
  std::vector<std::uint8_t> compressed(size);
  if (compress2(compressed.data(), &size, packed.data(), static_cast<uLong>(packed.size()), 6) != Z_OK) return false;
  PutString(out, std::string_view(reinterpret_cast<const char*>(compressed.data()), size));
  return true;
}

bool TakePicture(Reader& in, MachinePicture& picture) {
  const std::string_view compressed = in.String();
  if (!in.ok) return false;
  std::vector<std::uint8_t> packed(kPackedPicture);
  uLongf size = static_cast<uLongf>(packed.size());
  if (uncompress(packed.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size())) != Z_OK ||
      size != packed.size()) {
    return false;
  }
  picture.assign(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, 0);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = (packed[i / 8] >> (7 - i % 8)) & 1;
  return true;
}

}  // namespace

RunKey MakeRunKey(const std::vector<DeckProgram>& tape, std::size_t first, std::uint32_t romCrc,
                  const RunSettings& settings) {
  std::string key;
  PutString(key, kEmulationVersion);
  PutU32(key, romCrc);
  PutU32(key, static_cast<std::uint32_t>(settings.ramKiB));
  PutU64(key, std::bit_cast<std::uint64_t>(settings.seconds));
  PutU64(key, first);
  PutU64(key, tape.size());
  for (const DeckProgram& program : tape) {
    PutString(key, std::string_view(reinterpret_cast<const char*>(program.name.data()), program.name.size()));
    PutString(key, std::string_view(reinterpret_cast<const char*>(program.image.data()), program.image.size()));
  }
  const XXH128_hash_t hash = XXH3_128bits(key.data(), key.size());
  RunKey out{};
  for (int i = 0; i < 8; ++i) {
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(hash.low64 >> (8 * i));
    out[static_cast<std::size_t>(i + 8)] = static_cast<std::uint8_t>(hash.high64 >> (8 * i));
  }
  return out;
}

std::size_t RunCache::KeyHash::operator()(const RunKey& key) const {
  std::size_t h = 0;
  std::memcpy(&h, key.data(), sizeof h);
  return h;
}

std::string RunCache::EncodeRun(const ProgramRun& run) {
  std::string out;
  out += static_cast<char>(run.outcome.kind);
  PutString(out, run.outcome.reportCode);
  PutString(out, run.outcome.line);
  PutU64(out, std::bit_cast<std::uint64_t>(run.outcome.seconds));
  if (run.screen.screen) {
    out += static_cast<char>(run.screen.screen->collapsed ? 2 : 1);
    out.append(reinterpret_cast<const char*>(run.screen.screen->codes.data()), kScreenCodes);
  } else {
    out += '\0';
    PutString(out, run.screen.noScreenReason);
  }
  if (!PutPicture(out, run.picture)) return {};
  // The title screen is most often the last picture: then only a mark.
  if (run.titlePicture == run.picture) {
    out += '\0';
  } else {
    out += '\1';
    if (!PutPicture(out, run.titlePicture)) return {};
  }
  PutU64(out, std::bit_cast<std::uint64_t>(run.titleSeconds));
  out += static_cast<char>(run.hiRes ? 1 : 0);
  return out;
}

bool RunCache::DecodeRun(std::string_view bytes, ProgramRun& run) {
  Reader in{bytes};
  const std::uint8_t kind = in.U8();
  if (kind > static_cast<std::uint8_t>(RunKind::kLoadError)) return false;
  run.outcome.kind = static_cast<RunKind>(kind);
  run.outcome.reportCode = std::string(in.String());
  run.outcome.line = std::string(in.String());
  run.outcome.seconds = std::bit_cast<double>(in.U64());
  const std::uint8_t screen = in.U8();
  if (screen == 1 || screen == 2) {
    std::string_view codes;
    if (!in.Take(kScreenCodes, codes)) return false;
    ZX81Screen s;
    std::memcpy(s.codes.data(), codes.data(), kScreenCodes);
    s.collapsed = screen == 2;
    run.screen = ScreenReading{s, {}};
  } else if (screen == 0) {
    run.screen = ScreenReading{std::nullopt, std::string(in.String())};
  } else {
    return false;
  }
  if (!TakePicture(in, run.picture)) return false;
  const std::uint8_t title = in.U8();
  if (title == 0) {
    run.titlePicture = run.picture;
  } else if (title != 1 || !TakePicture(in, run.titlePicture)) {
    return false;
  }
  run.titleSeconds = std::bit_cast<double>(in.U64());
  const std::uint8_t hiRes = in.U8();
  if (hiRes > 1) return false;
  run.hiRes = hiRes == 1;
  return in.ok && in.in.empty();
}

RunCache::RunCache(std::string path) : path_(std::move(path)) {}

std::string RunCache::UserCachePath() { return UserCacheFile("run-cache"); }

std::string RunCache::WriteTable(const Table& table) {
  std::string payload;
  PutString(payload, kEmulationVersion);
  PutU64(payload, table.size());
  for (const auto& [key, entry] : table) {
    payload.append(reinterpret_cast<const char*>(key.data()), key.size());
    PutU32(payload, entry.lastUsedDay);
    PutString(payload, entry.run);
  }
  std::string file(kMagic, sizeof kMagic);
  PutU64(file, payload.size());
  PutU64(file, XXH3_64bits(payload.data(), payload.size()));
  return file + payload;
}

bool RunCache::ReadTable(std::string_view file, Table& table) {
  table.clear();
  if (file.size() < kHeaderSize || file.substr(0, 8) != std::string_view(kMagic, 8)) return false;
  Reader header{file.substr(8, 16)};
  const std::uint64_t length = header.U64();
  const std::uint64_t sum = header.U64();
  const std::string_view payload = file.substr(kHeaderSize);
  if (payload.size() != length || XXH3_64bits(payload.data(), payload.size()) != sum) return false;
  Reader in{payload};
  if (in.String() != kEmulationVersion) return false;
  const std::uint64_t count = in.U64();
  if (count > kMaxEntries) return false;
  for (std::uint64_t i = 0; i < count && in.ok; ++i) {
    std::string_view key;
    if (!in.Take(16, key)) break;
    RunKey k{};
    std::memcpy(k.data(), key.data(), k.size());
    Entry entry;
    entry.lastUsedDay = in.U32();
    entry.run = std::string(in.String());
    table[k] = std::move(entry);
  }
  if (!in.ok || !in.in.empty()) {
    table.clear();
    return false;
  }
  return true;
}

void RunCache::LoadLocked() {
  if (loaded_) return;
  loaded_ = true;
  if (path_.empty()) {
    problem_ = "no cache folder is known";
    return;
  }
  if (!TrustCacheFile(path_, problem_)) return;
  std::string bytes;
  if (ReadCacheFile(path_, kMaxFileBytes, bytes) == CacheFileRead::kRead && !ReadTable(bytes, table_)) table_.clear();
}

std::optional<ProgramRun> RunCache::Find(const RunKey& key) {
  std::lock_guard lock(mutex_);
  LoadLocked();
  if (!problem_.empty()) return std::nullopt;
  const auto found = table_.find(key);
  if (found == table_.end()) return std::nullopt;
  ProgramRun run;
  if (!DecodeRun(found->second.run, run)) {
    table_.erase(found);
    dirty_ = true;
    return std::nullopt;
  }
  const std::uint32_t today = Today();
  if (found->second.lastUsedDay != today) {
    found->second.lastUsedDay = today;
    dirty_ = true;
  }
  ++counts_.found;
  return run;
}

void RunCache::Remember(const RunKey& key, const ProgramRun& run) {
  std::string bytes = EncodeRun(run);
  if (bytes.empty()) return;
  std::lock_guard lock(mutex_);
  LoadLocked();
  if (!problem_.empty()) return;
  table_[key] = Entry{std::move(bytes), Today()};
  dirty_ = true;
  ++counts_.remembered;
}

bool RunCache::Save(std::string& error) {
  std::lock_guard lock(mutex_);
  if (!loaded_ || !problem_.empty() || !dirty_) return true;
  // Something put in the cache's place since it was read is not written through.
  if (!TrustCacheFile(path_, problem_)) return true;
  // One run at a time reads what the others kept meanwhile, which stays unless this one
  // has the same key, and replaces the file.
  const CacheFolderLock folderLock(path_);
  std::string bytes;
  Table theirs;
  if (ReadCacheFile(path_, kMaxFileBytes, bytes) == CacheFileRead::kRead && ReadTable(bytes, theirs)) {
    for (auto& [key, entry] : theirs) table_.try_emplace(key, std::move(entry));
  }
  const std::uint32_t today = Today();
  absl::erase_if(table_, [&](const auto& item) { return today - item.second.lastUsedDay > kMaxAgeDays; });
  // Past the bounds, the entries used longest ago go first.
  std::uint64_t total = kHeaderSize;
  for (const auto& [key, entry] : table_) total += 24 + entry.run.size();
  if (table_.size() > kMaxEntries || total > kMaxFileBytes) {
    std::vector<std::pair<std::uint32_t, RunKey>> byAge;
    for (const auto& [key, entry] : table_) byAge.emplace_back(entry.lastUsedDay, key);
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [day, key] : byAge) {
      if (table_.size() <= kMaxEntries && total <= kMaxFileBytes) break;
      total -= 24 + table_[key].run.size();
      table_.erase(key);
    }
  }
  const WriteResult written = WriteFileAtomically(path_, WriteTable(table_));
  if (!written.ok) {
    error = path_ + ": " + written.error;
    return false;
  }
  dirty_ = false;
  return true;
}

std::string RunCache::Problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

RunCache::Counts RunCache::GetCounts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

}  // namespace brannoc
