#include "core/audit/torrent_zip.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>

#include "core/dat/cp1252.h"
#include "core/zx81/crc32.h"

namespace brannoc {

namespace {

constexpr std::uint16_t kVersionNeeded = 20;  // 2.0: deflate
constexpr std::uint16_t kMaximumCompression = 0x0002;
constexpr std::uint16_t kUtf8Name = 0x0800;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kDosTime = 0xBC00;  // 23:32:00
constexpr std::uint16_t kDosDate = 0x2198;  // 1996-12-24
constexpr std::string_view kCommentStart = "TORRENTZIPPED-";
// From these values on a field of the plain records means "see the Zip64 records".
constexpr std::uint64_t kZip64Size = 0xFFFFFFFF;
constexpr std::size_t kZip64Count = 0xFFFF;
constexpr std::size_t kLocalHeaderSize = 30;

// Code page 437's characters for the bytes 0x80 to 0xFF; below them it is ASCII.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void Put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

// What the local and the central header share, from the version needed to the extra
// field's length.
void PutCommonFields(std::string& out, std::uint16_t flags, std::uint32_t crc, std::uint32_t packed,
                     std::uint32_t size, std::size_t nameSize) {
  Put16(out, kVersionNeeded);
  Put16(out, flags);
  Put16(out, kDeflated);
  Put16(out, kDosTime);
  Put16(out, kDosDate);
  Put32(out, crc);
  Put32(out, packed);
  Put32(out, size);
  Put16(out, static_cast<std::uint16_t>(nameSize));
  Put16(out, 0);
}

unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

bool TorrentZipOrder(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char la = LowerAscii(static_cast<unsigned char>(a[i]));
    const unsigned char lb = LowerAscii(static_cast<unsigned char>(b[i]));
    if (la != lb) return la < lb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Appends the raw deflate stream of bytes to out; false when it would take 4 GiB or more.
bool Deflate(std::span<const std::uint8_t> bytes, std::string& out, std::string& error) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    error = "zlib cannot deflate it here";
    return false;
  }
  const std::size_t start = out.size();
  const std::size_t room = std::min<std::uint64_t>(deflateBound(&stream, bytes.size()), kZip64Size);
  out.resize(start + room);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
  stream.avail_out = static_cast<uInt>(room);
  const int status = deflate(&stream, Z_FINISH);
  const std::size_t packed = stream.total_out;
  deflateEnd(&stream);
  out.resize(start + packed);
  if (status != Z_STREAM_END || packed >= kZip64Size) {
    error = status == Z_STREAM_END || status == Z_OK || status == Z_BUF_ERROR
                ? "deflates to 4 GiB or more, more than a zip without Zip64 records holds"
                : "zlib cannot deflate it here";
    return false;
  }
  return true;
}

// libarchive gives a member's name in the thread's locale, and none at all for a name
// marked as UTF-8 that the locale cannot show (any but ASCII in the C locale): while it
// lives, the thread's characters are UTF-8, whatever the process's locale.
class Utf8Characters {
 public:
  Utf8Characters() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (utf8_ != static_cast<locale_t>(nullptr)) previous_ = uselocale(utf8_);
  }
  ~Utf8Characters() {
    if (utf8_ == static_cast<locale_t>(nullptr)) return;
    uselocale(previous_);
    freelocale(utf8_);
  }
  Utf8Characters(const Utf8Characters&) = delete;
  Utf8Characters& operator=(const Utf8Characters&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

std::string ArchiveError(::archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "the zip cannot be read";
}

}  // namespace

std::string TorrentZipStoredName(std::string_view name, bool& utf8) {
  utf8 = false;
  std::string stored;
  std::string_view rest = name;
  while (!rest.empty()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(rest, c);
    if (length == 0) return std::string(name);
    rest.remove_prefix(length);
    if (c < 0x80) {
      stored += static_cast<char>(c);
      continue;
    }
    const auto* at = c <= 0xFFFF ? std::find(kCp437High.begin(), kCp437High.end(), static_cast<char16_t>(c))
                                 : kCp437High.end();
    if (at == kCp437High.end()) {
      utf8 = true;
      return std::string(name);
    }
    stored += static_cast<char>(0x80 + (at - kCp437High.begin()));
  }
  return stored;
}

bool MakeTorrentZip(std::span<const TorrentZipMember> members, std::string& zip, std::string& error) {
  zip.clear();
  if (members.size() >= kZip64Count) {
    error = "a zip without Zip64 records holds at most 65534 members";
    return false;
  }
  std::vector<std::string> names;
  names.reserve(members.size());
  for (const TorrentZipMember& member : members) {
    std::string name = member.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty()) {
      error = "a member has no name";
      return false;
    }
    if (member.bytes.size() >= kZip64Size) {
      error = name + ": 4 GiB or more, more than a zip without Zip64 records holds";
      return false;
    }
    names.push_back(std::move(name));
  }
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return TorrentZipOrder(names[a], names[b]); });
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (names[order[i]] == names[order[i - 1]]) {
      error = names[order[i]] + ": two members of one name";
      return false;
    }
  }

  std::string directory;
  for (const std::size_t m : order) {
    bool utf8 = false;
    const std::string stored = TorrentZipStoredName(names[m], utf8);
    if (stored.size() > 0xFFFF) {
      error = "a member's name is longer than a zip holds";
      zip.clear();
      return false;
    }
    const std::uint16_t flags = kMaximumCompression | (utf8 ? kUtf8Name : 0);
    const std::size_t offset = zip.size();
    if (offset >= kZip64Size) {
      error = "the members come to 4 GiB or more, more than a zip without Zip64 records holds";
      zip.clear();
      return false;
    }
    // The header's sizes are known once the bytes are deflated behind it.
    zip.resize(offset + kLocalHeaderSize + stored.size());
    std::copy(stored.begin(), stored.end(), zip.begin() + static_cast<std::ptrdiff_t>(offset + kLocalHeaderSize));
    if (!Deflate(members[m].bytes, zip, error)) {
      error = names[m] + ": " + error;
      zip.clear();
      return false;
    }
    const auto packed = static_cast<std::uint32_t>(zip.size() - offset - kLocalHeaderSize - stored.size());
    const auto size = static_cast<std::uint32_t>(members[m].bytes.size());
    const std::uint32_t crc = Crc32Update(0, members[m].bytes.data(), members[m].bytes.size());
    std::string header;
    Put32(header, 0x04034B50);
    PutCommonFields(header, flags, crc, packed, size, stored.size());
    std::copy(header.begin(), header.end(), zip.begin() + static_cast<std::ptrdiff_t>(offset));

    Put32(directory, 0x02014B50);
    Put16(directory, 0);  // made by: MS-DOS
    PutCommonFields(directory, flags, crc, packed, size, stored.size());
    Put16(directory, 0);  // comment length
    Put16(directory, 0);  // disk number
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, static_cast<std::uint32_t>(offset));
    directory += stored;
  }

  const std::size_t directoryOffset = zip.size();
  if (directoryOffset >= kZip64Size || directory.size() >= kZip64Size) {
    error = "the members come to 4 GiB or more, more than a zip without Zip64 records holds";
    zip.clear();
    return false;
  }
  zip += directory;
  Put32(zip, 0x06054B50);
  Put16(zip, 0);  // this disk
  Put16(zip, 0);  // the disk where the directory starts
  Put16(zip, static_cast<std::uint16_t>(members.size()));
  Put16(zip, static_cast<std::uint16_t>(members.size()));
  Put32(zip, static_cast<std::uint32_t>(directory.size()));
  Put32(zip, static_cast<std::uint32_t>(directoryOffset));
  const std::string comment = std::string(kCommentStart) + CrcText(Crc32Update(0, directory.data(), directory.size()));
  Put16(zip, static_cast<std::uint16_t>(comment.size()));
  zip += comment;
  return true;
}

bool ListZipContents(const std::string& path, std::vector<ZipContent>& contents, std::string& error) {
  contents.clear();
  const Utf8Characters utf8;
  const std::unique_ptr<::archive, int (*)(::archive*)> reader(archive_read_new(), archive_read_free);
  if (reader == nullptr) {
    error = std::strerror(ENOMEM);
    return false;
  }
  ::archive* a = reader.get();
  archive_read_support_format_zip(a);
  if (archive_read_open_filename(a, path.c_str(), std::size_t{64} * 1024) != ARCHIVE_OK) {
    error = ArchiveError(a);
    return false;
  }
  std::vector<char> chunk(std::size_t{64} * 1024);
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) return true;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      error = ArchiveError(a);
      contents.clear();
      return false;
    }
    ZipContent content;
    const char* name = archive_entry_pathname_utf8(entry);
    if (name == nullptr) name = archive_entry_pathname(entry);
    content.name = name != nullptr ? name : "";
    content.regular = archive_entry_filetype(entry) == AE_IFREG;
    if (archive_entry_is_encrypted(entry) != 0) {
      error = content.name + ": encrypted";
      contents.clear();
      return false;
    }
    while (true) {
      const la_ssize_t got = archive_read_data(a, chunk.data(), chunk.size());
      if (got == 0) break;
      if (got < 0) {
        error = content.name + ": " + ArchiveError(a);
        contents.clear();
        return false;
      }
      content.crc = Crc32Update(content.crc, chunk.data(), static_cast<std::size_t>(got));
      content.size += static_cast<std::uint64_t>(got);
    }
    contents.push_back(std::move(content));
  }
}

}  // namespace brannoc
