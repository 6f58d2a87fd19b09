#include "core/zx81/crc32.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <random>
#include <string_view>
#include <vector>

#include "core/zx81/binary_file_stream.h"
#include "core/zx81/reference_crc.h"
#include "core/zx81/test_files.h"

namespace brannoc {
namespace {

using testing::CountingBytes;
using testing::ReferenceCrc;
using testing::TempDir;
using testing::WriteFile;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc32, CheckValues) {
  const struct {
    std::string_view text;
    std::uint32_t crc;
  } cases[] = {{"123456789", 0xCBF43926U}, {"abc", 0x352441C2U}, {"", 0}, {"a", 0xE8B7BE43U}};
  for (const auto& c : cases) {
    EXPECT_EQ(BufferCrc32(Bytes(c.text)), c.crc) << c.text;
    EXPECT_EQ(cCRC32().GetByteArrayCrc32(Bytes(c.text)), c.crc) << c.text;
    EXPECT_EQ(Crc32UpdatePortable(0, c.text.data(), c.text.size()), c.crc) << c.text;
  }
}

// Every length up to a few folding blocks, then random lengths up to 1 MiB, at every
// alignment of the first byte: the fast paths give the definition's value.
TEST(Crc32, FastPathsMatchTheByteTable) {
  std::mt19937 random(20240611);
  std::vector<std::uint8_t> data(1 << 20 | 64);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());

  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  std::uniform_int_distribution<std::size_t> anyLength(0, 1 << 20);
  for (int i = 0; i < 60; ++i) lengths.push_back(anyLength(random));

  for (const std::size_t length : lengths) {
    for (std::size_t align = 0; align < 16; align += (length > 4096 ? 5 : 1)) {
      const std::uint8_t* p = data.data() + align;
      const std::uint32_t expected = ReferenceCrc(p, length);
      ASSERT_EQ(Crc32Update(0, p, length), expected) << "length " << length << " alignment " << align;
      ASSERT_EQ(Crc32UpdatePortable(0, p, length), expected) << "length " << length << " alignment " << align;
    }
  }
}

TEST(Crc32, UpdateContinuesAcrossPieces) {
  const std::vector<std::uint8_t> data = CountingBytes(100000);
  const std::uint32_t whole = ReferenceCrc(data.data(), data.size());
  for (const std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                                  std::size_t{8192}, std::size_t{99999}}) {
    const std::uint32_t first = Crc32Update(0, data.data(), split);
    EXPECT_EQ(Crc32Update(first, data.data() + split, data.size() - split), whole) << split;
  }
}

TEST(Crc32, PadHex8) {
  const struct {
    std::string_view in, out;
  } cases[] = {{" ABC", "00000ABC"}, {"12345678", "12345678"}, {"", "00000000"}, {"  7  ", "00000007"},
               {"123456789", "123456789"}, {"0", "00000000"}};
  for (const auto& c : cases) EXPECT_EQ(PadHex8(c.in), c.out) << '"' << c.in << '"';
}

TEST(Crc32, CrcText) {
  const struct {
    std::uint32_t crc;
    std::string_view text;
  } cases[] = {{0, "00000000"}, {0xCBF43926U, "CBF43926"}, {0x00ABCDEFU, "00ABCDEF"},
               {0x0FFFFFFFU, "0FFFFFFF"}, {0xFFFFFFFFU, "FFFFFFFF"}, {0x80000000U, "80000000"}};
  for (const auto& c : cases) EXPECT_EQ(CrcText(c.crc), c.text) << c.crc;
}

TEST(Crc32, FileCrc32ReadsTheWholeFile) {
  const TempDir dir;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{8192}, std::size_t{8193},
                                 std::size_t{100000}}) {
    const std::vector<std::uint8_t> bytes = CountingBytes(size);
    const std::string path = dir / ("f" + std::to_string(size));
    WriteFile(path, bytes);
    EXPECT_EQ(FileCrc32(path), ReferenceCrc(bytes.data(), bytes.size())) << size;
  }
}

TEST(Crc32, FileCrc32OfMissingFileIsFileNotFound) {
  const TempDir dir;
  try {
    FileCrc32(dir / "missing.p");
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Number(), kErrFileNotFound);
  }
}

// The pieces that Read gives for 8192-byte requests.
std::vector<std::int64_t> Pieces(cBinaryFileStream& stream) {
  std::vector<std::uint8_t> buffer(8192);
  std::vector<std::int64_t> pieces;
  for (;;) {
    const std::int64_t got = stream.Read(buffer, 8192);
    pieces.push_back(got);
    if (got <= 0 || pieces.size() > 10) return pieces;
  }
}

TEST(BinaryFileStream, ReadGivesPiecesThenZero) {
  const struct {
    std::size_t size;
    std::vector<std::int64_t> pieces;
  } cases[] = {{0, {0}},
               {1, {1, 0}},
               {8191, {8191, 0}},
               {8192, {8192, 0}},
               {8193, {8192, 1, 0}},
               {16384, {8192, 8192, 0}},
               {20000, {8192, 8192, 3616, 0}}};
  const TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir / "file.bin";
    WriteFile(path, CountingBytes(c.size));
    cBinaryFileStream stream;
    stream.SetFile(path);
    EXPECT_EQ(stream.File(), path);
    EXPECT_EQ(stream.Length(), static_cast<std::int64_t>(c.size));
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(Pieces(stream), c.pieces) << c.size;
    EXPECT_FALSE(stream.IsOpen()) << "the last Read closes the file, size " << c.size;
  }
}

TEST(BinaryFileStream, ShortPieceLeavesTheRestOfTheBuffer) {
  const TempDir dir;
  const std::string path = dir / "file.bin";
  WriteFile(path, std::vector<std::uint8_t>{1, 2, 3});
  cBinaryFileStream stream;
  stream.SetFile(path);
  std::vector<std::uint8_t> buffer(8, 0xAA);
  ASSERT_EQ(stream.Read(buffer, 8), 3);
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{1, 2, 3, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
}

TEST(BinaryFileStream, AssigningAgainSwitchesFiles) {
  const TempDir dir;
  WriteFile(dir / "a", CountingBytes(10000));
  WriteFile(dir / "b", std::vector<std::uint8_t>{9, 8, 7});
  cBinaryFileStream stream;
  stream.SetFile(dir / "a");
  std::vector<std::uint8_t> buffer(8192);
  ASSERT_EQ(stream.Read(buffer, 8192), 8192);
  stream.SetFile(dir / "b");
  EXPECT_EQ(stream.Length(), 3);
  ASSERT_EQ(stream.Read(buffer, 8192), 3);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(stream.Read(buffer, 8192), 0);
}

TEST(BinaryFileStream, MissingFilesAndFoldersAreNotFound) {
  const TempDir dir;
  for (const std::string& path : {dir / "missing.p", dir.Path(), dir / "missing/inner.p"}) {
    cBinaryFileStream stream;
    try {
      stream.SetFile(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const FileError& e) {
      EXPECT_EQ(e.Number(), kErrFileNotFound) << path;
    }
    EXPECT_FALSE(stream.IsOpen());
  }
}

TEST(BinaryFileStream, UnreadableFileRaisesTheSystemError) {
  const TempDir dir;
  const std::string path = dir / "locked.p";
  if (!testing::MakeUnreadableFile(path)) GTEST_SKIP() << "no unreadable file can be made here";
  cBinaryFileStream stream;
  try {
    stream.SetFile(path);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Number(), EACCES);
  }
}

}  // namespace
}  // namespace brannoc
