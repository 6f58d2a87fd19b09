#include "core/zx81/file_digests.h"

#include <gtest/gtest.h>

#include <string>

namespace brannoc {
namespace {

TEST(FileDigests, UnknownDigestsHaveNoText) {
  const FileDigests digests;
  EXPECT_FALSE(digests.Any());
  EXPECT_EQ(digests.Md5Text(), "");
  EXPECT_EQ(digests.Sha1Text(), "");
}

TEST(FileDigests, HexTakenInEitherCaseAndGivenInLowerCase) {
  // Every nibble value once in each digest, in both letter cases.
  const std::string md5Upper = "0123456789ABCDEFFEDCBA9876543210";
  const std::string sha1Mixed = "00112233445566778899aAbBcCdDeEfF01234567";
  FileDigests digests;
  ASSERT_TRUE(digests.SetMd5Text(md5Upper));
  EXPECT_TRUE(digests.hasMd5);
  EXPECT_FALSE(digests.hasSha1);
  EXPECT_TRUE(digests.Any());
  EXPECT_EQ(digests.md5[0], 0x01);
  EXPECT_EQ(digests.md5[7], 0xEF);
  EXPECT_EQ(digests.md5[15], 0x10);
  EXPECT_EQ(digests.Md5Text(), "0123456789abcdeffedcba9876543210");
  EXPECT_EQ(digests.Sha1Text(), "");

  ASSERT_TRUE(digests.SetSha1Text(sha1Mixed));
  EXPECT_EQ(digests.sha1[10], 0xAA);
  EXPECT_EQ(digests.sha1[19], 0x67);
  EXPECT_EQ(digests.Sha1Text(), "00112233445566778899aabbccddeeff01234567");

  FileDigests again;
  ASSERT_TRUE(again.SetMd5Text(digests.Md5Text()));
  ASSERT_TRUE(again.SetSha1Text(digests.Sha1Text()));
  EXPECT_EQ(again, digests);
}

TEST(FileDigests, MalformedHexChangesNothing) {
  const std::string goodMd5 = "d41d8cd98f00b204e9800998ecf8427e";
  const std::string goodSha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
  const struct {
    std::string text;
    bool sha1;
  } cases[] = {
      {"", false},
      {goodMd5.substr(1), false},          // one digit short
      {goodMd5 + "0", false},              // one digit over
      {"g41d8cd98f00b204e9800998ecf8427e", false},
      {"d41d8cd98f00b204e9800998ecf8427 ", false},
      {" d41d8cd98f00b204e9800998ecf8427", false},
      {goodSha1, false},                   // a SHA-1 is no MD5
      {goodMd5, true},
      {goodSha1.substr(0, 39) + "x", true},
      {"0x" + goodSha1.substr(2), true},
  };
  for (const auto& c : cases) {
    FileDigests digests;
    ASSERT_TRUE(digests.SetMd5Text("00000000000000000000000000000001"));
    ASSERT_TRUE(digests.SetSha1Text("0000000000000000000000000000000000000001"));
    const FileDigests before = digests;
    EXPECT_FALSE(c.sha1 ? digests.SetSha1Text(c.text) : digests.SetMd5Text(c.text)) << c.text;
    EXPECT_EQ(digests, before) << c.text;
  }
  FileDigests unknown;
  EXPECT_FALSE(unknown.SetMd5Text("xyz"));
  EXPECT_FALSE(unknown.hasMd5);
}

}  // namespace
}  // namespace brannoc
