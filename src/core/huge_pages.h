#pragma once

// Large pages under large tables that are read in random order or filled at once: with small
// pages nearly every read of such a table also misses the address translation cache, and each
// first touch of a small page costs a fault of its own.

#include <cstddef>
#include <memory>
#include <vector>

namespace brannoc {

// Asks for large pages under the whole large pages inside [start, start + bytes); smaller
// blocks are left alone.
void AdviseHugePages(void* start, std::size_t bytes);

// The standard allocator, asking for large pages under what it gives.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  explicit HugePageAllocator(const HugePageAllocator<U>& /*other*/) {}
  T* allocate(std::size_t n) {
    T* p = std::allocator<T>().allocate(n);
    AdviseHugePages(p, n * sizeof(T));
    return p;
  }
  void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
  bool operator==(const HugePageAllocator& /*other*/) const { return true; }
};

// A vector for a million entries and more.
template <class T>
using LargeVector = std::vector<T, HugePageAllocator<T>>;

}  // namespace brannoc
