// MD5 and SHA-1 of the same bytes, as the scan computes them for each file, from the two
// libraries at hand: Nettle and OpenSSL's libcrypto (EVP, its algorithms fetched once and
// its contexts reused, the fastest way it offers; and the one-shot call, the simplest).
// Sizes: the scan's files are mostly 1 to 64 KiB; "Mixed" runs through files of sizes
// drawn from that range, one init and one finish per file. ComputeDigests is the core's.
#include <benchmark/benchmark.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "core/zx81/digests.h"

namespace {

using Bytes = std::span<const std::uint8_t>;
using Md5 = std::array<std::uint8_t, 16>;
using Sha1 = std::array<std::uint8_t, 20>;

const std::vector<std::uint8_t>& Data() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> bytes(std::size_t{1} << 20);
    std::mt19937 random(42);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  }();
  return data;
}

// 256 files of 1 to 64 KiB, at places spread over the data.
struct Piece {
  std::size_t offset;
  std::size_t size;
};
const std::vector<Piece>& MixedFiles() {
  static const std::vector<Piece> files = [] {
    std::vector<Piece> pieces;
    std::mt19937 random(7);
    for (int i = 0; i < 256; ++i) {
      const std::size_t size = 1024 + random() % (63 * 1024);
      pieces.push_back({random() % (Data().size() - size), size});
    }
    return pieces;
  }();
  return files;
}

std::uint64_t MixedBytes() {
  std::uint64_t total = 0;
  for (const Piece& piece : MixedFiles()) total += piece.size;
  return total;
}

void NettleDigests(Bytes bytes, Md5& md5Out, Sha1& sha1Out) {
  md5_ctx md5;
  sha1_ctx sha1;
  md5_init(&md5);
  sha1_init(&sha1);
  md5_update(&md5, bytes.size(), bytes.data());
  sha1_update(&sha1, bytes.size(), bytes.data());
  md5_digest(&md5, md5Out.size(), md5Out.data());
  sha1_digest(&sha1, sha1Out.size(), sha1Out.data());
}

class OpenSsl {
 public:
  OpenSsl()
      : md5_(EVP_MD_fetch(nullptr, "MD5", nullptr)),
        sha1_(EVP_MD_fetch(nullptr, "SHA1", nullptr)),
        md5Ctx_(EVP_MD_CTX_new()),
        sha1Ctx_(EVP_MD_CTX_new()) {}
  ~OpenSsl() {
    EVP_MD_CTX_free(md5Ctx_);
    EVP_MD_CTX_free(sha1Ctx_);
    EVP_MD_free(md5_);
    EVP_MD_free(sha1_);
  }
  OpenSsl(const OpenSsl&) = delete;
  OpenSsl& operator=(const OpenSsl&) = delete;

  void Digests(Bytes bytes, Md5& md5Out, Sha1& sha1Out) {
    EVP_DigestInit_ex2(md5Ctx_, md5_, nullptr);
    EVP_DigestInit_ex2(sha1Ctx_, sha1_, nullptr);
    EVP_DigestUpdate(md5Ctx_, bytes.data(), bytes.size());
    EVP_DigestUpdate(sha1Ctx_, bytes.data(), bytes.size());
    EVP_DigestFinal_ex(md5Ctx_, md5Out.data(), nullptr);
    EVP_DigestFinal_ex(sha1Ctx_, sha1Out.data(), nullptr);
  }

 private:
  EVP_MD* md5_;
  EVP_MD* sha1_;
  EVP_MD_CTX* md5Ctx_;
  EVP_MD_CTX* sha1Ctx_;
};

void OpenSslOneShot(Bytes bytes, Md5& md5Out, Sha1& sha1Out) {
  EVP_Digest(bytes.data(), bytes.size(), md5Out.data(), nullptr, EVP_md5(), nullptr);
  EVP_Digest(bytes.data(), bytes.size(), sha1Out.data(), nullptr, EVP_sha1(), nullptr);
}

// Runs digest over one buffer of range(0) bytes, or (range(0) == 0) over the mixed files.
template <typename Digest>
void Run(benchmark::State& state, Digest&& digest) {
  Md5 md5{};
  Sha1 sha1{};
  const Bytes data(Data());
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    if (size != 0) {
      digest(data.first(size), md5, sha1);
    } else {
      for (const Piece& piece : MixedFiles()) digest(data.subspan(piece.offset, piece.size), md5, sha1);
    }
    benchmark::DoNotOptimize(md5);
    benchmark::DoNotOptimize(sha1);
  }
  const auto perIteration = size != 0 ? size : MixedBytes();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
  state.counters["files/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(size != 0 ? 1 : MixedFiles().size()),
      benchmark::Counter::kIsRate);
}

void Nettle(benchmark::State& state) { Run(state, NettleDigests); }

void OpenSslEvp(benchmark::State& state) {
  OpenSsl openSsl;
  Run(state, [&](Bytes bytes, Md5& md5, Sha1& sha1) { openSsl.Digests(bytes, md5, sha1); });
}

void OpenSslEvpOneShot(benchmark::State& state) { Run(state, OpenSslOneShot); }

void CoreComputeDigests(benchmark::State& state) {
  Run(state, [](Bytes bytes, Md5& md5, Sha1& sha1) {
    const brannoc::FileDigests digests = brannoc::ComputeDigests(bytes);
    md5 = digests.md5;
    sha1 = digests.sha1;
  });
}

}  // namespace

// 0 stands for the mixed files.
#define BRANNOC_DIGEST_SIZES ->Arg(1 << 10)->Arg(4 << 10)->Arg(16 << 10)->Arg(64 << 10)->Arg(0)
BENCHMARK(Nettle) BRANNOC_DIGEST_SIZES;
BENCHMARK(OpenSslEvp) BRANNOC_DIGEST_SIZES;
BENCHMARK(OpenSslEvpOneShot) BRANNOC_DIGEST_SIZES;
BENCHMARK(CoreComputeDigests) BRANNOC_DIGEST_SIZES;

BENCHMARK_MAIN();
