#include "core/database/row_origin.h"

#include <algorithm>

#include "core/tape_audio/tape_signal.h"
#include "core/zx81/paths.h"

namespace brannoc {

namespace {

OriginLink Link(OriginLink parent, OriginNode::Kind kind, std::uint32_t index, std::string name) {
  auto node = std::make_shared<OriginNode>();
  node->parent = std::move(parent);
  node->kind = kind;
  node->index = index;
  node->name = std::move(name);
  return node;
}

}  // namespace

std::vector<const OriginNode*> RowOrigin::Chain() const {
  std::vector<const OriginNode*> chain;
  for (const OriginNode* node = link_.get(); node != nullptr; node = node->parent.get()) chain.push_back(node);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::string RowOrigin::Path() const {
  std::string path;
  for (const OriginNode* node : Chain()) {
    if (node->kind == OriginNode::Kind::Folder) path = node->name;
    else if (node->kind == OriginNode::Kind::File) path = JoinPath(path, node->name);
  }
  return path;
}

std::string RowOrigin::Place() const {
  std::string place;
  for (const OriginNode* node : Chain()) {
    if (node->kind != OriginNode::Kind::Member && node->kind != OriginNode::Kind::Program) continue;
    if (!place.empty()) place += " > ";
    if (node->kind == OriginNode::Kind::Member) place += node->name;
    else place += "program " + std::to_string(node->index);
    if (node->kind == OriginNode::Kind::Program && node->at >= 0) place += " at " + SoundTimeText(node->at);
  }
  return place;
}

std::string RowOrigin::Text() const {
  std::string text = Path();
  const std::string place = Place();
  if (!place.empty()) text += " > " + place;
  return text;
}

bool RowOrigin::operator==(const RowOrigin& other) const {
  const OriginNode* a = link_.get();
  const OriginNode* b = other.link_.get();
  while (a != b) {
    if (a == nullptr || b == nullptr || a->kind != b->kind || a->index != b->index || a->name != b->name ||
        a->at != b->at) return false;
    a = a->parent.get();
    b = b->parent.get();
  }
  return true;
}

OriginLink FolderOrigin(std::string path) { return Link(nullptr, OriginNode::Kind::Folder, 0, std::move(path)); }

RowOrigin FileOrigin(const OriginLink& folder, std::string name) {
  return RowOrigin(Link(folder, OriginNode::Kind::File, 0, std::move(name)));
}

RowOrigin MemberOrigin(const RowOrigin& archive, std::uint32_t index, std::string memberPath) {
  return RowOrigin(Link(archive.Link(), OriginNode::Kind::Member, index, std::move(memberPath)));
}

RowOrigin ProgramOrigin(const RowOrigin& container, std::uint32_t number, std::string name) {
  return RowOrigin(Link(container.Link(), OriginNode::Kind::Program, number, std::move(name)));
}

RowOrigin RecordedProgramOrigin(const RowOrigin& recording, std::uint32_t number, std::string name, double seconds) {
  auto node = std::make_shared<OriginNode>();
  node->parent = recording.Link();
  node->kind = OriginNode::Kind::Program;
  node->index = number;
  node->name = std::move(name);
  node->at = seconds < 0 ? 0 : seconds;
  return RowOrigin(std::move(node));
}

}  // namespace brannoc
