#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brannoc {

// The MD5 and SHA-1 of a row's file, where known: from a scan that computes them, or from a
// catalogue that lists them. Each may be known without the other.
struct FileDigests {
  std::array<std::uint8_t, 16> md5{};
  std::array<std::uint8_t, 20> sha1{};
  bool hasMd5 = false;
  bool hasSha1 = false;

  // Lower-case hexadecimal; empty when not known.
  std::string Md5Text() const;
  std::string Sha1Text() const;
  // Takes a digest from hexadecimal in either case; false (and nothing changed) when text
  // is not exactly that many hexadecimal digits.
  bool SetMd5Text(std::string_view text);
  bool SetSha1Text(std::string_view text);

  bool Any() const { return hasMd5 || hasSha1; }
  bool operator==(const FileDigests&) const = default;
};

}  // namespace brannoc
