#include "core/verify/report_row.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/verify/name_checks.h"

namespace brannoc {

std::string_view ListName(ReportId id) {
  switch (id) {
    case ReportId::Report: return "REPORT";
    case ReportId::Report1A: return "REPORT1A";
    case ReportId::Report1B: return "REPORT1B";
    case ReportId::Report2: return "REPORT2";
    case ReportId::Report3: return "REPORT3";
  }
  return "";
}

std::string ReportKey(int position) {
  char key[16] = {'K'};
  const std::to_chars_result end = std::to_chars(key + 1, key + sizeof key, position);
  return std::string(key, end.ptr);
}

int KeyPosition(std::string_view key) {
  if (key.size() < 2 || key.size() > 11 || key[0] != 'K' || key[1] == '0') return 0;
  long long value = 0;
  for (std::size_t i = 1; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return 0;
    value = value * 10 + (key[i] - '0');
  }
  return value > 0x7fffffff ? 0 : static_cast<int>(value);
}

bool List_Has_Key(std::string_view key, const ReportList& list) {
  return std::any_of(list.begin(), list.end(), [&](const ReportRow& row) { return row.key == key; });
}

ReportId KindList(RowKind kind) {
  switch (kind) {
    case RowKind::FileCrc: return ReportId::Report1A;
    case RowKind::BasicCrc: return ReportId::Report1B;
    case RowKind::ZxName: return ReportId::Report2;
    case RowKind::Length: break;
  }
  return ReportId::Report3;
}

std::string_view RowIcon(RowKind kind) {
  switch (kind) {
    case RowKind::FileCrc: return kIconDup;
    case RowKind::BasicCrc: return kIconCore;
    case RowKind::Length: return kIconCut;
    case RowKind::ZxName: break;
  }
  return "";
}

RowText::RowText(const DatabaseItem& item, RowKind kind) {
  const auto field = [&](Column column) -> std::string_view { return item.fields[column]; };
  const auto set = [&](std::initializer_list<std::string_view> parts) {
    std::copy(parts.begin(), parts.end(), parts_.begin());
    count_ = parts.size();
  };
  switch (kind) {
    case RowKind::FileCrc:
      set({"CRC32=", field(kCrc32Files), " [", field(kZxName), " | ", field(kDosName),
           "] allredy exist in the database."});
      break;
    case RowKind::BasicCrc:
      set({"BASIC_CRC32=", field(kCrc32Basic), " [", field(kZxName), " | ", field(kDosName),
           " ] The basic program allredy exist in the database."});
      break;
    case RowKind::ZxName:
      set({field(kZxName), " [", field(kDosName), " | CRC32=", field(kCrc32Files),
           "] Same ZX81 name but another MS name."});
      break;
    case RowKind::Length:
      set({field(kZxName), "[", field(kDosName), " ] The file lenght is corrupt (", field(kLength),
           LengthValue(field(kLength)) == 0.0 ? " byte" : " bytes", ")."});
      break;
  }
}

std::size_t RowText::size() const {
  std::size_t size = 0;
  for (const std::string_view part : *this) size += part.size();
  return size;
}

void RowText::AppendTo(std::string& out) const {
  for (const std::string_view part : *this) out.append(part);
}

std::string RowText::str() const {
  std::string text;
  text.reserve(size());
  AppendTo(text);
  return text;
}

int RowText::Compare(const RowText& other) const {
  const std::string_view* a = begin();
  const std::string_view* b = other.begin();
  std::string_view left = a != end() ? *a : std::string_view();
  std::string_view right = b != other.end() ? *b : std::string_view();
  for (;;) {
    // Step past used-up parts; a text that runs out first is the smaller one.
    while (left.empty() && a != end() && ++a != end()) left = *a;
    while (right.empty() && b != other.end() && ++b != other.end()) right = *b;
    if (left.empty() || right.empty()) return left.empty() ? (right.empty() ? 0 : -1) : 1;
    const std::size_t common = std::min(left.size(), right.size());
    if (const int order = std::memcmp(left.data(), right.data(), common); order != 0) return order;
    left.remove_prefix(common);
    right.remove_prefix(common);
  }
}

std::uint64_t RowText::PrefixKey(std::size_t offset) const {
  std::uint64_t key = 0;
  int shift = 56;
  for (const std::string_view part : *this) {
    if (offset >= part.size()) {
      offset -= part.size();
      continue;
    }
    for (std::size_t b = offset; b < part.size() && shift >= 0; ++b, shift -= 8) {
      key |= static_cast<std::uint64_t>(static_cast<unsigned char>(part[b])) << shift;
    }
    offset = 0;
    if (shift < 0) break;
  }
  return key;
}

namespace {

// Up to eight bytes of a text from offset on, the first one highest, zero bytes past its end:
// keys that differ order their texts as the whole texts do.
std::uint64_t PrefixKey(std::string_view text, std::size_t offset) {
  std::uint64_t key = 0;
  if (offset >= text.size()) return key;
  const std::size_t size = std::min<std::size_t>(8, text.size() - offset);
  for (std::size_t b = 0; b < size; ++b) {
    key |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[offset + b])) << (56 - 8 * b);
  }
  return key;
}

}  // namespace

std::vector<std::size_t> SortReportList(ReportList& list) {
  const std::size_t n = list.size();
  std::vector<std::size_t> newIndex(n);
  if (n == 0) return newIndex;

  // The rows of one list mostly share their opening ("CRC32=", "BASIC_CRC32="): the sixteen
  // bytes after that shared part, read once into two numbers, settle nearly every comparison
  // without touching the texts again.
  const std::string_view first = list[0].text;
  std::size_t common = first.size();
  for (const ReportRow& row : list) {
    const std::string_view text = row.text;
    const std::size_t limit = std::min(common, text.size());
    std::size_t same = 0;
    while (same < limit && text[same] == first[same]) ++same;
    common = same;
    if (common == 0) break;
  }
  struct Key {
    std::uint64_t high;
    std::uint64_t low;
    std::size_t index;
  };
  std::vector<Key> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    keys[i] = {PrefixKey(list[i].text, common), PrefixKey(list[i].text, common + 8), i};
  }
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    const int order = std::string_view(list[a.index].text).substr(common).compare(
        std::string_view(list[b.index].text).substr(common));
    if (order != 0) return order < 0;
    return a.index < b.index;  // equal texts keep their order
  });

  // The rows are moved into their new order with each source fetched some rows ahead, so
  // that the misses on rows scattered over a large list overlap.
  constexpr std::size_t kAhead = 8;
  ReportList sorted;
  sorted.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) {
      const char* ahead = reinterpret_cast<const char*>(&list[keys[k + kAhead].index]);
      for (std::size_t offset = 0; offset < sizeof(ReportRow); offset += 64) __builtin_prefetch(ahead + offset);
    }
    newIndex[keys[k].index] = k;
    sorted.push_back(std::move(list[keys[k].index]));
  }
  list = std::move(sorted);
  return newIndex;
}

}  // namespace brannoc
