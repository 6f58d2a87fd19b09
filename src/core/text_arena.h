#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace brannoc {

// Texts kept at fixed addresses for as long as the arena lives, packed into large blocks
// rather than allocated one by one.
class TextArena {
 public:
  std::string_view Keep(std::string_view text);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t free_ = 0;
};

}  // namespace brannoc
