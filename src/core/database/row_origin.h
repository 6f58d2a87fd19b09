#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brannoc {

// One link of the chain that says where a row's bytes came from. Links are immutable and
// shared: every file of a folder points at the folder's link, and every program of a
// container at the container's, so long paths are held once.
struct OriginNode {
  enum class Kind : std::uint8_t {
    Folder,   // name: the folder's path
    File,     // name: the file's name in its folder
    Member,   // name: the member's path in its archive; index: its entry number (from 0)
    Program,  // name: the program's name on the tape; index: its number in the container (from 1)
  };

  std::shared_ptr<const OriginNode> parent;
  std::string name;
  std::uint32_t index = 0;
  Kind kind = Kind::Folder;
  // A program of a sound recording: when it starts, in seconds; negative for any other link.
  double at = -1;
};

using OriginLink = std::shared_ptr<const OriginNode>;

// Where a row's bytes came from: a file, and for a program inside a container, its place
// there. Rows that were imported or typed in have none; that costs one empty pointer.
class RowOrigin {
 public:
  RowOrigin() = default;
  explicit RowOrigin(OriginLink link) : link_(std::move(link)) {}

  bool Empty() const { return link_ == nullptr; }
  const OriginLink& Link() const { return link_; }

  // The path of the file that holds the bytes; empty when there is none.
  std::string Path() const;
  // The place inside that file, outermost first, joined by " > ": a member's path in its
  // archive, "program N" for the Nth program of a tape ("program N at 03:12.5" in a sound
  // recording). Empty for a file's own bytes.
  std::string Place() const;
  // Path, and " > " and the place when there is one.
  std::string Text() const;
  // The links from the folder down to this one.
  std::vector<const OriginNode*> Chain() const;
  // A program decoded from a sound recording: its last link is a program with a time.
  bool IsRecordedProgram() const { return link_ && link_->kind == OriginNode::Kind::Program && link_->at >= 0; }

  // Two origins are equal when their chains name the same places.
  bool operator==(const RowOrigin& other) const;

 private:
  OriginLink link_;
};

OriginLink FolderOrigin(std::string path);
RowOrigin FileOrigin(const OriginLink& folder, std::string name);
RowOrigin MemberOrigin(const RowOrigin& archive, std::uint32_t index, std::string memberPath);
RowOrigin ProgramOrigin(const RowOrigin& container, std::uint32_t number, std::string name);
// A program of a sound recording, which starts at seconds.
RowOrigin RecordedProgramOrigin(const RowOrigin& recording, std::uint32_t number, std::string name, double seconds);

}  // namespace brannoc
