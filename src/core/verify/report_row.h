#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/working_database.h"

namespace brannoc {

// The five report lists, numbered as the delete command's target: 0 `Report`, 1 `Report1A`,
// 2 `Report1B`, 3 `Report2`, 4 `Report3`.
enum class ReportId : int { Report = 0, Report1A = 1, Report1B = 2, Report2 = 3, Report3 = 4 };
inline constexpr int kReportListCount = 5;

// One row of a verification report with its texts, as shown.
struct ReportRow {
  std::string key;   // "K" + the item's 1-based position when the check ran; empty in `Report`
  std::string text;  // the row's message
  std::string icon;  // "DUP", "CORE", "CUT" or empty
  // The hidden serial of the item the row was written for (copied into the rows of `Report`
  // with the rest): deleting through the report removes exactly that item, wherever it has
  // moved.
  std::uint64_t itemSerial = 0;
  // The DOS name the row names, kept beside the text: the text alone cannot tell it when the
  // name holds "]", "|" or "[".
  std::string dosName;
  // In `Report`: the check list the row was copied from.
  ReportId copiedFrom = ReportId::Report;

  bool operator==(const ReportRow&) const = default;
};

using ReportList = std::vector<ReportRow>;

// The column key of a report list: "REPORT", "REPORT1A", "REPORT1B", "REPORT2", "REPORT3".
std::string_view ListName(ReportId id);

struct ReportLists {
  std::array<ReportList, kReportListCount> lists;

  ReportList& operator[](ReportId id) { return lists[static_cast<std::size_t>(id)]; }
  const ReportList& operator[](ReportId id) const { return lists[static_cast<std::size_t>(id)]; }
};

// "K" followed by the position in decimal.
std::string ReportKey(int position);

// The position a key of the form "K" + decimal names, or 0 when the key is not of that exact
// form (so that "K012" names nothing, as no row is written with that key).
int KeyPosition(std::string_view key);

// True if some row of the list has exactly this key (same characters, same case).
bool List_Has_Key(std::string_view key, const ReportList& list);

// The kinds of rows the four checks write; a row's text template and icon follow from its kind.
enum class RowKind : std::uint8_t { FileCrc, BasicCrc, ZxName, Length };

// The check list that holds a kind of row.
ReportId KindList(RowKind kind);

// The icon key of a kind of row: "DUP", "CORE", "" (ZX81 names) or "CUT".
std::string_view RowIcon(RowKind kind);

// A row's text as the pieces it is made of, the template's own texts and the item's fields,
// so that it can be compared and written without being put together. It views the item: the
// item must outlive it.
class RowText {
 public:
  RowText(const DatabaseItem& item, RowKind kind);

  std::size_t size() const;
  std::string str() const;
  void AppendTo(std::string& out) const;
  // Below, at or above zero as the whole texts compare byte by byte, as std::string does.
  int Compare(const RowText& other) const;
  // Up to eight bytes of the text from offset on, the first one highest, zero bytes past its
  // end: keys that differ order their texts as the whole texts do.
  std::uint64_t PrefixKey(std::size_t offset) const;

  const std::string_view* begin() const { return parts_.data(); }
  const std::string_view* end() const { return parts_.data() + count_; }

 private:
  std::array<std::string_view, 7> parts_{};
  std::size_t count_ = 0;
};

// Sorts a list ascending by row text, comparing bytes (so upper and lower case differ, and the
// rows of one compared value, which the checks match case for case, stay together); rows with
// equal texts keep their order. Gives, for each row's former index, its new index.
std::vector<std::size_t> SortReportList(ReportList& list);

}  // namespace brannoc
