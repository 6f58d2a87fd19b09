#pragma once

// Large pages under large tables that are read in random order or filled at once: with small
// pages nearly every read of such a table also misses the address translation cache, and each
// first touch of a small page costs a fault of its own.

#include <cstddef>
#include <memory>
#include <vector>

namespace brannoc {

// Blocks from this size on are mapped on their own.
inline constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

// A block of at least kLargeBlock bytes, mapped on its own at a large-page boundary with
// large pages asked for; throws std::bad_alloc when the system has no room. It goes back to
// the system as soon as it is freed, whichever thread made it: the allocator would keep a
// freed block at the top of a thread's own heap for good.
void* MapLargeBlock(std::size_t bytes);
void UnmapLargeBlock(void* block, std::size_t bytes);

// The standard allocator for small blocks; large ones are mapped on their own.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  explicit HugePageAllocator(const HugePageAllocator<U>& /*other*/) {}
  T* allocate(std::size_t n) {
    if (n > std::allocator_traits<std::allocator<T>>::max_size(std::allocator<T>())) throw std::bad_array_new_length();
    if (n * sizeof(T) < kLargeBlock) return std::allocator<T>().allocate(n);
    return static_cast<T*>(MapLargeBlock(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < kLargeBlock) {
      std::allocator<T>().deallocate(p, n);
    } else {
      UnmapLargeBlock(p, n * sizeof(T));
    }
  }
  bool operator==(const HugePageAllocator& /*other*/) const { return true; }
};

// A vector for a million entries and more.
template <class T>
using LargeVector = std::vector<T, HugePageAllocator<T>>;

}  // namespace brannoc
