#include "core/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace brannoc {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

std::size_t MappedLength(std::size_t bytes) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* MapLargeBlock(std::size_t bytes) {
  const std::size_t length = MappedLength(bytes);
  // Mapped a large page longer, then cut to start on a large-page boundary.
  const std::size_t span = length + kHugePage;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto first = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
  if (start > first) ::munmap(raw, start - first);
  const std::size_t tail = span - (start - first) - length;
  if (tail > 0) ::munmap(reinterpret_cast<void*>(start + length), tail);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(start);
}

void UnmapLargeBlock(void* block, std::size_t bytes) { ::munmap(block, MappedLength(bytes)); }

}  // namespace brannoc
