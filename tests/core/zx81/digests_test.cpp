#include "core/zx81/digests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/zx81/test_files.h"

namespace brannoc {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct Vector {
  std::string text;
  std::string md5;
  std::string sha1;
};

// RFC 1321's test suite and the FIPS 180 examples, each with the other digest as md5sum and
// sha1sum give it.
const std::vector<Vector>& PublishedVectors() {
  static const std::vector<Vector> vectors = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f",
       "761c457bf73b14d27e9e9265c46f4b4dda11f940"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  return vectors;
}

TEST(ComputeDigests, PublishedTestVectors) {
  for (const Vector& v : PublishedVectors()) {
    const FileDigests digests = ComputeDigests(BytesOf(v.text));
    EXPECT_TRUE(digests.hasMd5 && digests.hasSha1);
    EXPECT_EQ(digests.Md5Text(), v.md5) << v.text.substr(0, 80);
    EXPECT_EQ(digests.Sha1Text(), v.sha1) << v.text.substr(0, 80);
  }
}

// Pieces that end inside, at and past the 64-byte block, one byte at a time, and empty
// ones, give what the whole does; Finish starts afresh for the next file.
TEST(DigestStream, PiecesInAnySplitGiveTheWholesDigests) {
  DigestStream stream;
  for (const Vector& v : PublishedVectors()) {
    const Bytes bytes = BytesOf(v.text);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{63}, std::size_t{64},
                                    std::size_t{65}, std::size_t{4096}}) {
      if (piece == 1 && bytes.size() > 10000) continue;
      for (std::size_t at = 0; at < bytes.size(); at += piece) {
        stream.Update(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
        stream.Update({});
      }
      const FileDigests digests = stream.Finish();
      EXPECT_EQ(digests.Md5Text(), v.md5) << piece << " " << v.text.substr(0, 80);
      EXPECT_EQ(digests.Sha1Text(), v.sha1) << piece << " " << v.text.substr(0, 80);
    }
  }
  EXPECT_EQ(stream.Finish().Md5Text(), "d41d8cd98f00b204e9800998ecf8427e");
}

// Threads that hash side by side, as the scan's do, keep apart.
TEST(ComputeDigests, ThreadsSideBySide) {
  const Bytes bytes = testing::CountingBytes(70000);
  const FileDigests expected = ComputeDigests(bytes);
  std::vector<FileDigests> results(4);
  {
    std::vector<std::jthread> threads;
    for (FileDigests& result : results) {
      threads.emplace_back([&bytes, &result] {
        for (int i = 0; i < 50; ++i) result = ComputeDigests(std::span(bytes).first(static_cast<std::size_t>(i) * 1000));
        result = ComputeDigests(bytes);
      });
    }
  }
  for (const FileDigests& result : results) EXPECT_EQ(result, expected);
}

// What a tool prints first for the file at path: md5sum's or sha1sum's hexadecimal digest.
std::string ToolDigest(const std::string& tool, const std::string& path) {
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  FILE* pipe = ::popen((tool + " < " + quoted).c_str(), "r");
  if (pipe == nullptr) return {};
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  std::string text = read ? line : "";
  return text.substr(0, text.find(' '));
}

TEST(ComputeDigests, CorpusFilesAsMd5sumAndSha1sumGiveThem) {
  const std::filesystem::path corpus(BRANNOC_CORPUS_DIR);
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "the ZX81 corpus is not on this machine";
  if (ToolDigest("md5sum", "/dev/null").empty() || ToolDigest("sha1sum", "/dev/null").empty()) {
    GTEST_SKIP() << "md5sum or sha1sum is not on this machine";
  }
  int seen = 0;
  int compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    // Every fifth file keeps the test short; they vary in kind and size.
    if (seen++ % 5 != 0) continue;
    ++compared;
    const std::string path = entry.path().string();
    const std::string content = testing::ReadTextFile(entry.path());
    const FileDigests digests = ComputeDigests(BytesOf(content));
    EXPECT_EQ(digests.Md5Text(), ToolDigest("md5sum", path)) << path;
    EXPECT_EQ(digests.Sha1Text(), ToolDigest("sha1sum", path)) << path;
  }
  EXPECT_GE(compared, 20);
}

}  // namespace
}  // namespace brannoc
