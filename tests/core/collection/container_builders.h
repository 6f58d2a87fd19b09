#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/zx81/test_files.h"
#include "core/zx81/zx81_image_builder.h"

namespace brannoc::testing {

// Small containers made for the tests, written from the formats' descriptions.

// A program that saves itself under name, with a line of its own so that programs differ.
inline std::vector<std::uint8_t> ProgramImage(std::string_view name, int lineNumber = 20) {
  PImage p;
  p.lines = {{10, SaveStatement(name)}, {lineNumber, {kZxRun}}};
  return p.Build();
}

// A name as the ZX81 writes it to tape: its codes, the last one in inverse video.
inline std::vector<std::uint8_t> TapeName(std::string_view name) {
  std::vector<std::uint8_t> codes = Zx(name);
  codes.back() |= 0x80;
  return codes;
}

inline void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

inline void AppendText(std::vector<std::uint8_t>& to, std::string_view text) { to.insert(to.end(), text.begin(), text.end()); }

inline void AppendLittle(std::vector<std::uint8_t>& to, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct NamedImage {
  std::string name;
  std::vector<std::uint8_t> image;
};

// .P81: each program's tape name, then its image.
inline std::vector<std::uint8_t> P81File(const std::vector<NamedImage>& programs) {
  std::vector<std::uint8_t> file;
  for (const NamedImage& program : programs) {
    Append(file, TapeName(program.name));
    Append(file, program.image);
  }
  return file;
}

// .T81: "EO81", then per block a 32-byte ASCII name, a 16-byte decimal length and the data.
struct T81Block {
  std::string headerName;
  std::vector<std::uint8_t> data;
  std::string length = {};  // as written; empty: the data's size
};

inline std::vector<std::uint8_t> T81File(const std::vector<T81Block>& blocks) {
  std::vector<std::uint8_t> file = {'E', 'O', '8', '1'};
  for (const T81Block& block : blocks) {
    std::vector<std::uint8_t> header(48, 0);
    std::copy(block.headerName.begin(), block.headerName.end(), header.begin());
    const std::string length = block.length.empty() ? std::to_string(block.data.size()) : block.length;
    std::copy(length.begin(), length.end(), header.begin() + 32);
    Append(file, header);
    Append(file, block.data);
  }
  return file;
}

// .TZX: the header, then blocks.
inline std::vector<std::uint8_t> TzxHeader(std::uint8_t major = 1, std::uint8_t minor = 20) {
  return {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, major, minor};
}

// ID 0x19 with the ZX81's signal as data: two symbols, a 0 bit of four pulse pairs and a 1
// bit of nine, and the bytes as a stream of bits, most significant first. swapSymbols puts
// the 1 bit first in the alphabet (and inverts the stream to match); pilot adds a pilot
// part the reader must step over.
inline std::vector<std::uint8_t> ZX81GeneralizedBlock(const std::vector<std::uint8_t>& bytes, bool swapSymbols = false,
                                                      bool pilot = false, std::uint8_t symbols = 2) {
  constexpr std::uint8_t kMaxPulses = 19;
  const auto symbol = [](int pairs) {
    std::vector<std::uint8_t> def = {0x03};
    for (int i = 0; i < 2 * pairs; ++i) AppendLittle(def, i % 2 == 0 ? 530 : 520, 2);
    AppendLittle(def, 4689, 2);  // the gap after the bit
    def.resize(1 + 2 * kMaxPulses, 0);
    return def;
  };
  std::vector<std::uint8_t> body;
  AppendLittle(body, 3000, 2);  // pause after the block, in ms
  AppendLittle(body, pilot ? 1 : 0, 4);
  body.push_back(pilot ? 1 : 0);  // pulses per pilot symbol
  body.push_back(pilot ? 1 : 0);  // pilot alphabet
  AppendLittle(body, static_cast<std::uint32_t>(bytes.size() * 8), 4);
  body.push_back(kMaxPulses);
  body.push_back(symbols);
  if (pilot) {
    body.push_back(0x00);
    AppendLittle(body, 2168, 2);
    body.push_back(0x00);
    AppendLittle(body, 100, 2);
  }
  for (std::uint8_t s = 0; s < symbols; ++s) Append(body, symbol(((s == 0) != swapSymbols) ? 4 : 9));
  for (const std::uint8_t b : bytes) body.push_back(swapSymbols ? static_cast<std::uint8_t>(~b) : b);
  std::vector<std::uint8_t> block = {0x19};
  AppendLittle(block, static_cast<std::uint32_t>(body.size()), 4);
  Append(block, body);
  return block;
}

inline std::vector<std::uint8_t> TzxTextBlock(std::string_view text) {
  std::vector<std::uint8_t> block = {0x30, static_cast<std::uint8_t>(text.size())};
  AppendText(block, text);
  return block;
}

// ID 0x10, a Spectrum ROM block: never a ZX81 program.
inline std::vector<std::uint8_t> TzxStandardBlock(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> block = {0x10};
  AppendLittle(block, 1000, 2);
  AppendLittle(block, static_cast<std::uint32_t>(data.size()), 2);
  Append(block, data);
  return block;
}

// The program as a ZX81 tape signal carries it: its name, then its image.
inline std::vector<std::uint8_t> TapeSignal(const NamedImage& program) {
  std::vector<std::uint8_t> bytes = TapeName(program.name);
  Append(bytes, program.image);
  return bytes;
}

// An archive made with libarchive's writer.
struct ZipMember {
  std::string path;
  std::vector<std::uint8_t> bytes;
  bool encrypted = false;
};

// A format of libarchive's writer (ARCHIVE_FORMAT_...) and the compression around it
// (ARCHIVE_FILTER_...); the raw format holds one member and needs a compression.
struct ArchiveShape {
  int format = ARCHIVE_FORMAT_ZIP;
  int filter = ARCHIVE_FILTER_NONE;
};

// compress: a zip's members deflated, as most zip tools do; else stored, which is much
// quicker to write.
inline std::vector<std::uint8_t> ArchiveFile(const std::vector<ZipMember>& members, ArchiveShape shape,
                                             bool compress = true) {
  // Room for every member stored as it is, and then some: libarchive's writer cannot grow it.
  std::size_t room = 1 << 16;
  for (const ZipMember& member : members) room += member.bytes.size() + member.path.size() + 1024;
  std::vector<std::uint8_t> file(room);
  std::size_t used = 0;
  archive* a = archive_write_new();
  bool ok = archive_write_set_format(a, shape.format) == ARCHIVE_OK &&
            archive_write_add_filter(a, shape.filter) == ARCHIVE_OK;
  if (shape.format == ARCHIVE_FORMAT_ZIP && !compress) {
    ok = ok && archive_write_set_options(a, "zip:compression=store") == ARCHIVE_OK;
  }
  for (const ZipMember& member : members) {
    if (member.encrypted && ok) {
      ok = archive_write_set_options(a, "zip:encryption=zipcrypt") == ARCHIVE_OK &&
           archive_write_set_passphrase(a, "secret") == ARCHIVE_OK;
    }
  }
  // Tar and the compressions pad their last block: the whole of it is the file.
  ok = ok && archive_write_set_bytes_in_last_block(a, 1) == ARCHIVE_OK;
  ok = ok && archive_write_open_memory(a, file.data(), file.size(), &used) == ARCHIVE_OK;
  for (const ZipMember& member : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.path.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.bytes.size()));
    ok = ok && archive_write_header(a, entry) == ARCHIVE_OK &&
         archive_write_data(a, member.bytes.data(), member.bytes.size()) == static_cast<la_ssize_t>(member.bytes.size());
    archive_entry_free(entry);
  }
  ok = ok && archive_write_close(a) == ARCHIVE_OK;
  const std::string error = ok ? "" : archive_error_string(a) ? archive_error_string(a) : "cannot write the archive";
  archive_write_free(a);
  if (!ok) throw std::runtime_error(error);
  file.resize(used);
  return file;
}

inline std::vector<std::uint8_t> ZipFile(const std::vector<ZipMember>& members, bool compress = true) {
  return ArchiveFile(members, {}, compress);
}

// One file compressed on its own (.gz and the like).
inline std::vector<std::uint8_t> CompressedFile(const std::vector<std::uint8_t>& bytes, int filter) {
  return ArchiveFile({{"data", bytes}}, {ARCHIVE_FORMAT_RAW, filter});
}

}  // namespace brannoc::testing
