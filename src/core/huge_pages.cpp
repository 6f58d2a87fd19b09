#include "core/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace brannoc {

void AdviseHugePages(void* start, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = 2U << 20;
  if (bytes < 2 * kHuge) return;
  const auto from = (reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(kHuge - 1);
#ifdef MADV_HUGEPAGE
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)from;
  (void)to;
#endif
}

}  // namespace brannoc
