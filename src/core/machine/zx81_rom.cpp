#include "core/machine/zx81_rom.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/zx81/crc32.h"

namespace brannoc {

namespace {

constexpr std::size_t kRomSize = 8192;
// A zip of ROMs larger than this is not one an emulator keeps for a ZX81.
constexpr std::size_t kMaxRomFile = std::size_t{16} << 20;

std::string CrcList() {
  std::string list;
  for (std::uint32_t crc : kZX81RomCrcs) list += (list.empty() ? "" : ", ") + CrcText(crc);
  return list;
}

// The whole of a regular file up to limit bytes; false and why otherwise. A FIFO or a
// device is never waited for.
bool ReadRegularFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "not a regular file";
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxRomFile) {
    ::close(fd);
    error = std::to_string(st.st_size) + " bytes, too large for a ZX81 ROM or a zip file of ROMs";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? std::strerror(errno) : "the file became shorter while it was read";
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return true;
}

bool LooksLikeZip(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
}

// The first member of a zip file that is a known ROM; else why none is.
RomReading RomInZip(std::span<const std::uint8_t> bytes, const std::string& path) {
  std::unique_ptr<archive, decltype(&archive_read_free)> zip(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(zip.get());
  if (archive_read_open_memory(zip.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return {std::nullopt, path + ": a damaged zip file"};
  }
  archive_entry* entry = nullptr;
  std::size_t members = 0;
  std::string firstRefusal;
  while (archive_read_next_header(zip.get(), &entry) == ARCHIVE_OK) {
    ++members;
    if (archive_entry_size_is_set(entry) == 0 || archive_entry_size(entry) != static_cast<la_int64_t>(kRomSize)) {
      continue;
    }
    std::vector<std::uint8_t> member(kRomSize);
    if (archive_read_data(zip.get(), member.data(), member.size()) != static_cast<la_ssize_t>(kRomSize)) continue;
    const char* name = archive_entry_pathname(entry);
    RomReading reading = CheckZX81Rom(member, path + " > " + (name != nullptr ? name : "?"));
    if (reading.rom) return reading;
    if (firstRefusal.empty()) firstRefusal = reading.error;
  }
  if (!firstRefusal.empty()) return {std::nullopt, firstRefusal};
  return {std::nullopt, path + ": a zip file of " + std::to_string(members) + " members, none of them 8192 bytes"};
}

std::string EnvFolder(const char* name) {
  const char* value = std::getenv(name);
  // Relative values are to be ignored.
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

RomReading CheckZX81Rom(std::span<const std::uint8_t> bytes, std::string source) {
  if (bytes.size() != kRomSize) {
    return {std::nullopt, source + ": " + std::to_string(bytes.size()) + " bytes; a ZX81 ROM has 8192"};
  }
  const std::uint32_t crc = BufferCrc32(bytes);
  if (std::find(std::begin(kZX81RomCrcs), std::end(kZX81RomCrcs), crc) == std::end(kZX81RomCrcs)) {
    return {std::nullopt, source + ": 8192 bytes of CRC-32 " + CrcText(crc) + ", which is no ZX81 ROM (known: " +
                              CrcList() + ")"};
  }
  return {ZX81Rom{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), crc, std::move(source)}, {}};
}

RomReading ReadZX81Rom(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!ReadRegularFile(path, bytes, error)) return {std::nullopt, path + ": " + error};
  if (LooksLikeZip(bytes)) return RomInZip(bytes, path);
  return CheckZX81Rom(bytes, path);
}

std::vector<std::string> ZX81RomPlaces(const std::string& home, const std::string& configHome) {
  std::vector<std::string> places;
  // MAME's ROM sets (its own rompath and the Debian package's), where the ZX81's is zx81.zip
  // or a folder zx81.
  std::vector<std::string> mame;
  if (!home.empty()) {
    mame.push_back(home + "/.mame/roms");
    mame.push_back(home + "/mame/roms");
  }
  mame.push_back("/usr/local/share/games/mame/roms");
  mame.push_back("/usr/share/games/mame/roms");
  for (const std::string& folder : mame) {
    places.push_back(folder + "/zx81.zip");
    places.push_back(folder + "/zx81/zx81.rom");
  }
  // RetroArch's system folder, ZEsarUX's and sz81's installations: zx81.rom.
  const std::string config = !configHome.empty() ? configHome : home.empty() ? std::string() : home + "/.config";
  if (!config.empty()) places.push_back(config + "/retroarch/system/zx81.rom");
  for (const char* folder : {"/usr/local/share/zesarux", "/usr/share/zesarux", "/usr/local/share/sz81",
                             "/usr/share/sz81"}) {
    places.push_back(std::string(folder) + "/zx81.rom");
  }
  return places;
}

std::optional<ZX81Rom> FindInstalledZX81Rom() {
  for (const std::string& place : ZX81RomPlaces(EnvFolder("HOME"), EnvFolder("XDG_CONFIG_HOME"))) {
    struct stat st {};
    if (::stat(place.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    RomReading reading = ReadZX81Rom(place);
    if (reading.rom) return std::move(reading.rom);
  }
  return std::nullopt;
}

std::string UserSettingsPath() {
  const std::string config = EnvFolder("XDG_CONFIG_HOME");
  if (!config.empty()) return config + "/brannoc/brannoc.ini";
  const std::string home = EnvFolder("HOME");
  if (!home.empty()) return home + "/.config/brannoc/brannoc.ini";
  return {};
}

std::string RememberedRomPath() {
  const std::string path = UserSettingsPath();
  if (path.empty()) return {};
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!ReadRegularFile(path, bytes, error)) return {};
  // The one key, [machine] rom=..., as the desktop program's settings write it.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  bool inSection = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '[') {
      inSection = line == "[machine]";
    } else if (inSection && line.substr(0, 4) == "rom=") {
      return DecodeSettingPath(line.substr(4));
    }
  }
  return {};
}

std::string EncodeSettingPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        std::strchr("/._-~", byte) != nullptr) {
      text += c;
    } else {
      text += '%';
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    }
  }
  return text;
}

std::string DecodeSettingPath(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string path;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      path += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      path += text[i];
    }
  }
  return path;
}

RomReading ChooseZX81Rom(const std::string& given) {
  if (!given.empty()) return ReadZX81Rom(given);
  std::string rememberedError;
  const std::string remembered = RememberedRomPath();
  if (!remembered.empty()) {
    RomReading reading = ReadZX81Rom(remembered);
    if (reading.rom) return reading;
    rememberedError = reading.error;
  }
  if (std::optional<ZX81Rom> found = FindInstalledZX81Rom()) return {std::move(found), {}};
  return {std::nullopt, rememberedError.empty() ? std::string(kNoRomText) : rememberedError};
}

}  // namespace brannoc
