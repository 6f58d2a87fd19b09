#include "core/collection/container_limits.h"

namespace brannoc {

MemberName ClassifyMemberPath(std::string_view path, std::string_view& baseName) {
  baseName = {};
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (drive || (!path.empty() && (path.front() == '/' || path.front() == '\\'))) return MemberName::Unsafe;
  const bool folder = !path.empty() && (path.back() == '/' || path.back() == '\\');
  MemberName verdict = MemberName::Usable;
  std::string_view step;
  while (!path.empty()) {
    const std::size_t end = path.find_first_of("/\\");
    step = path.substr(0, end);
    path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
    if (step == "..") return MemberName::Unsafe;
    if (step.size() > 1 && step.front() == '.') verdict = MemberName::Hidden;
    // "a/./b" and "a//b" name b: only a last step counts as the name.
    if (step == "." || (step.empty() && !path.empty())) continue;
    baseName = step;
  }
  if (verdict == MemberName::Usable && (folder || baseName.empty())) return MemberName::Empty;
  return verdict;
}

}  // namespace brannoc
