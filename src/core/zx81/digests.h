#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/zx81/file_digests.h"

namespace brannoc {

// The MD5 (RFC 1321) and SHA-1 (FIPS 180-4) of a file's bytes, both known.
FileDigests ComputeDigests(std::span<const std::uint8_t> bytes);

// The same over bytes that come in pieces: a large file streamed through the scan, or
// anything not held whole. Feeding the pieces in order gives what ComputeDigests gives
// for them joined.
class DigestStream {
 public:
  DigestStream();
  ~DigestStream();
  DigestStream(const DigestStream&) = delete;
  DigestStream& operator=(const DigestStream&) = delete;

  void Update(std::span<const std::uint8_t> bytes);
  // The digests of everything fed since the start (or the last Finish), and a fresh start.
  FileDigests Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace brannoc
