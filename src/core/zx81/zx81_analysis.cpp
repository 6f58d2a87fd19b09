#include "core/zx81/zx81_analysis.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/zx81/crc32.h"
#include "core/zx81/paths.h"

namespace brannoc {

namespace {

// Offsets into the image (ZX81 address - 0x4009).
constexpr std::int64_t kDFileOffset = 3;        // D_FILE
constexpr std::int64_t kNxtLinOffset = 32;      // NXTLIN
constexpr std::int64_t kBasicSegmentStart = 122;
constexpr std::int64_t kSearchStart = kBasicProgramOffset - 1;  // the byte before the BASIC program
constexpr std::int64_t kPrinterBufferStart = 54;
constexpr std::int64_t kPrinterBufferLength = 29;
constexpr int kImageBase = kZX81ImageBase;

constexpr std::uint8_t kNewline = 0x76;
constexpr std::uint8_t kSave = 0xF8;
constexpr std::uint8_t kSaveAlternative = 0x62;
constexpr std::uint8_t kQuote = 0x0B;

// Codes 0 to 63: the space, ten block graphics, then the printable characters.
constexpr std::string_view kCharset =
    " __________\"#$:?()><=+-*/;,.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
static_assert(kCharset.size() == 64);

// Thrown when a step would read past the end of the image.
struct BeyondImage {};

class Image {
 public:
  explicit Image(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::int64_t Length() const { return static_cast<std::int64_t>(bytes_.size()); }
  std::uint8_t At(std::int64_t offset) const {
    if (offset < 0 || offset >= Length()) throw BeyondImage{};
    return bytes_[static_cast<std::size_t>(offset)];
  }
  // The ZX81 text of the bytes from first to last, both included; empty when first > last.
  std::string Text(std::int64_t first, std::int64_t last) const {
    std::string s;
    for (std::int64_t k = first; k <= last; ++k) s += ZX81CharToText(At(k));
    return s;
  }
  // The ZX81 text from first up to the first quote byte, or to the end of the image.
  std::string TextToQuote(std::int64_t first) const {
    std::string s;
    for (std::int64_t k = first; k < Length() && bytes_[static_cast<std::size_t>(k)] != kQuote; ++k) {
      s += ZX81CharToText(bytes_[static_cast<std::size_t>(k)]);
    }
    return s;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

std::string WithoutLastCharacter(const std::string& s) { return s.empty() ? s : s.substr(0, s.size() - 1); }

std::string TrimSpaces(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The first offset from first to last (both included) where the three bytes of needle
// start, or -1; the needle must fit before the end of bytes from last. The name search
// looks through every byte of the image, which would cost more than reading the file, so
// it compares sixteen places at a time where the processor can.
std::int64_t FindBytes(std::span<const std::uint8_t> bytes, std::int64_t first, std::int64_t last,
                       const std::array<std::uint8_t, 3>& needle) {
  if (first < 0 || last < first) return -1;
  const std::uint8_t* p = bytes.data();
  std::int64_t k = first;
#if defined(__SSE2__)
  const __m128i a = _mm_set1_epi8(static_cast<char>(needle[0]));
  const __m128i b = _mm_set1_epi8(static_cast<char>(needle[1]));
  const __m128i c = _mm_set1_epi8(static_cast<char>(needle[2]));
  // Sixteen starts read up to 17 bytes past k, all before last + 3.
  for (; k + 15 <= last; k += 16) {
    const auto load = [p](std::int64_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
    const __m128i hits = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(k), a), _mm_cmpeq_epi8(load(k + 1), b)),
                                       _mm_cmpeq_epi8(load(k + 2), c));
    if (const int mask = _mm_movemask_epi8(hits); mask != 0) return k + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; k <= last; ++k) {
    if (p[k] == needle[0] && p[k + 1] == needle[1] && p[k + 2] == needle[2]) return k;
  }
  return -1;
}

// The name search, from the line at NXTLIN to the printer buffer; the BASIC CRC-32 is
// settled before it starts. Gives nothing where the name is the file-derived one, so that
// the file's own name is only looked up when it is needed.
std::optional<std::string> FindName(const Image& image, std::span<const std::uint8_t> bytes) {
  const std::int64_t length = image.Length();
  const std::int64_t nxtlinPlus2 = static_cast<std::int64_t>(PeekWord(bytes, kNxtLinOffset)) - (kImageBase - 2);
  std::int64_t n = nxtlinPlus2;
  if (n >= length) return std::string();

  if (n > 2) {
    // Back to the NEWLINE that ends the line before, but never below the program's start.
    while (n > 0) {
      if (image.At(n) == kNewline || n == kSearchStart) break;
      --n;
    }
    const std::uint8_t t = image.At(n + 5);
    if (t == kSave || t == kSaveAlternative) {
      if (image.At(n + 6) != kQuote) return std::nullopt;
      const std::string s = image.Text(n + 7, nxtlinPlus2 + 1);
      if (!s.empty() && s.size() <= 25) {
        if (t == kSave) return s;
        const auto p = s.find('P');
        const std::int64_t position = p == std::string::npos ? 0 : static_cast<std::int64_t>(p) + 1;
        const std::int64_t keep = static_cast<std::int64_t>(s.size()) - position - 1;
        const std::string right = keep <= 0 ? std::string() : s.substr(s.size() - static_cast<std::size_t>(keep));
        return WithoutLastCharacter(right);
      }
    }
  }

  // First signature: "SAV", two bytes of any value, "P".
  static constexpr std::array<std::uint8_t, 3> kSav = {0x38, 0x26, 0x3B};
  for (std::int64_t k = kSearchStart; (k = FindBytes(bytes, k, length - 13, kSav)) >= 0; ++k) {
    if (image.At(k + 5) == 0x35) {
      if (k + 7 >= length - 1) return std::string();
      return WithoutLastCharacter(image.TextToQuote(k + 7));
    }
  }

  // Second signature: the end of a line header, SAVE and a quote. Only the first one
  // found counts, and it takes one character less than the line at NXTLIN.
  static constexpr std::array<std::uint8_t, 3> kSaveQuote = {0x00, kSave, kQuote};
  if (const std::int64_t k = FindBytes(bytes, kSearchStart, length - 7, kSaveQuote); k >= 0) {
    const std::string s = image.TextToQuote(k + 3);
    if (!s.empty() && s.size() < 25 && s.find('_') == std::string::npos) return s;
  }

  const std::string printer =
      TrimSpaces(image.Text(kPrinterBufferStart, kPrinterBufferStart + kPrinterBufferLength - 1));
  if (printer.empty() || printer.find('_') != std::string::npos) return std::nullopt;
  return printer;
}

template <typename FileNameOf>
ZX81Analysis Analyse(std::span<const std::uint8_t> bytes, const FileNameOf& fileNameOf) {
  ZX81Analysis result;
  if (bytes.empty() || bytes.size() > kMaxZX81ImageLength) return result;
  const Image image(bytes);
  const std::int64_t length = image.Length();

  const std::int64_t displayFile = DisplayFileOffset(bytes);
  if (displayFile < kBasicSegmentStart || displayFile > length - 1) return result;
  result.basicCrc = CrcText(
      BufferCrc32(bytes.subspan(kBasicSegmentStart, static_cast<std::size_t>(displayFile - kBasicSegmentStart + 1))));

  try {
    std::optional<std::string> name = FindName(image, bytes);
    result.name = name ? std::move(*name) : FileDerivedName(fileNameOf());
  } catch (const BeyondImage&) {
    result.name.clear();
  }
  return result;
}

}  // namespace

std::string_view ZX81CharToText(std::uint8_t code) {
  if (code & 0x40U) return "_";
  const std::size_t low = code & 0x3FU;
  return kCharset.substr(low, 1);
}

std::int64_t DisplayFileOffset(std::span<const std::uint8_t> image) {
  return static_cast<std::int64_t>(PeekWord(image, kDFileOffset)) - kImageBase;
}

std::uint16_t PeekWord(std::span<const std::uint8_t> image, std::int64_t offset) {
  const auto length = static_cast<std::int64_t>(image.size());
  if (offset < 0 || offset >= length - 1) return 0;
  const auto at = static_cast<std::size_t>(offset);
  return static_cast<std::uint16_t>(image[at] | (image[at + 1] << 8));
}

std::string FileDerivedName(std::string_view fileName) {
  std::string name(fileName.substr(0, fileName.find('.')));
  // ASCII only: file names are raw bytes, and multi-byte characters must stay whole.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  return name;
}

ZX81Analysis AnalyseZX81Image(std::span<const std::uint8_t> bytes, std::string_view fileName) {
  return Analyse(bytes, [fileName] { return fileName; });
}

ZX81Analysis AnalyseZX81File(std::span<const std::uint8_t> bytes, const std::string& path) {
  return Analyse(bytes, [&path] { return GetFileName(path); });
}

std::optional<std::vector<std::uint8_t>> ReadZX81ImageFile(const std::string& path, std::string* error) {
  const auto fail = [error](std::string why) -> std::optional<std::vector<std::uint8_t>> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::strerror(errno));
  std::vector<std::uint8_t> image;
  std::string why;
  struct stat st {};
  if (::fstat(fd, &st) != 0) why = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) why = "not a regular file";
  else if (st.st_size == 0) why = "the file is empty";
  else if (static_cast<std::uint64_t>(st.st_size) > kMaxZX81ImageLength) why = "the file is longer than 65536 bytes";
  if (why.empty()) {
    image.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (why.empty() && got < image.size()) {
      const ssize_t n = ::read(fd, image.data() + got, image.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) why = std::strerror(errno);
      else if (n == 0) why = "the file became shorter while it was read";
      else got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  if (!why.empty()) return fail(std::move(why));
  return image;
}

ZX81Analysis GetZX81Name(const std::string& path) {
  if (!FileExists(path)) return {};
  const std::optional<std::vector<std::uint8_t>> image = ReadZX81ImageFile(path);
  if (!image) return {};
  return AnalyseZX81File(*image, path);
}

}  // namespace brannoc
