#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "core/huge_pages.h"

namespace brannoc {
namespace {

// Whether every page of the range is mapped.
bool Mapped(std::uintptr_t start, std::size_t bytes) {
  return ::msync(reinterpret_cast<void*>(start), bytes, MS_ASYNC) == 0 || errno != ENOMEM;
}

// The verification's large tables go back to the system as soon as they are freed, also when
// a sort thread made and freed them. The C allocator maps a large block on its own only below
// a threshold that each such free raises; above it, the second block here would come from the
// thread's heap and stay there.
TEST(LargeVector, BlocksGoBackToTheSystemWhenFreed) {
  constexpr std::size_t kBytes = std::size_t{8} << 20;
  for (const bool onAThread : {false, true}) {
    std::uintptr_t start = 0;
    const auto fill = [&] {
      LargeVector<char> table(kBytes, 'x');
      start = reinterpret_cast<std::uintptr_t>(table.data());
      EXPECT_EQ(start % (std::uintptr_t{2} << 20), 0U) << "on a large-page boundary";
      EXPECT_TRUE(Mapped(start, kBytes));
      EXPECT_EQ(table[kBytes - 1], 'x');
    };
    if (onAThread) {
      std::thread(fill).join();
    } else {
      fill();
    }
    EXPECT_FALSE(Mapped(start, kBytes)) << (onAThread ? "on a thread" : "on the test's thread");
  }
}

}  // namespace
}  // namespace brannoc
