#include "core/zx81/digests.h"

#include <openssl/evp.h>

namespace brannoc {

namespace {

// The algorithms are looked up once: a look-up per file would cost as much as hashing a
// small one. The objects may be shared by every thread.
struct Algorithms {
  EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);

  ~Algorithms() {
    EVP_MD_free(md5);
    EVP_MD_free(sha1);
  }
};

const Algorithms& TheAlgorithms() {
  static const Algorithms algorithms;
  return algorithms;
}

// One digest's context, started afresh after each result. A library that refuses the
// algorithm (MD5 under a FIPS configuration) leaves that digest unknown, not the scan broken.
class Context {
 public:
  explicit Context(const EVP_MD* algorithm) : algorithm_(algorithm), context_(EVP_MD_CTX_new()) { Start(); }
  ~Context() { EVP_MD_CTX_free(context_); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  void Update(std::span<const std::uint8_t> bytes) {
    if (ok_ && EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) ok_ = false;
  }

  template <std::size_t N>
  bool Finish(std::array<std::uint8_t, N>& out) {
    unsigned size = 0;
    const bool done = ok_ && EVP_DigestFinal_ex(context_, out.data(), &size) == 1 && size == N;
    Start();
    return done;
  }

 private:
  void Start() { ok_ = algorithm_ != nullptr && context_ != nullptr && EVP_DigestInit_ex2(context_, algorithm_, nullptr) == 1; }

  const EVP_MD* algorithm_;
  EVP_MD_CTX* context_;
  bool ok_ = false;
};

}  // namespace

struct DigestStream::State {
  Context md5{TheAlgorithms().md5};
  Context sha1{TheAlgorithms().sha1};
};

DigestStream::DigestStream() : state_(std::make_unique<State>()) {}
DigestStream::~DigestStream() = default;

void DigestStream::Update(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  state_->md5.Update(bytes);
  state_->sha1.Update(bytes);
}

FileDigests DigestStream::Finish() {
  FileDigests digests;
  digests.hasMd5 = state_->md5.Finish(digests.md5);
  digests.hasSha1 = state_->sha1.Finish(digests.sha1);
  return digests;
}

FileDigests ComputeDigests(std::span<const std::uint8_t> bytes) {
  // Each thread keeps its contexts: a scan of many small files makes none per file.
  thread_local DigestStream stream;
  stream.Update(bytes);
  return stream.Finish();
}

}  // namespace brannoc
