#include "core/database/list_commands.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace brannoc {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;

  const std::size_t start = i;

  // Lengths are almost always plain digits: up to nine of them with no point or exponent
  // after are the number itself, exactly, without a copy for strtod.
  std::size_t end = i;
  std::uint32_t whole = 0;
  while (end < text.size() && end - start < 10 && IsDigit(text[end])) {
    whole = whole * 10 + static_cast<std::uint32_t>(text[end] - '0');
    ++end;
  }
  if (end > start && end - start <= 9 &&
      (end == text.size() || (text[end] != '.' && text[end] != 'e' && text[end] != 'E' && !IsDigit(text[end])))) {
    return static_cast<double>(whole);
  }

  // Take the longest prefix that is a decimal number: sign, digits, point, digits and an
  // exponent only when digits follow it. Whatever comes after is ignored.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  const std::string number(text.substr(start, i - start));
  return std::strtod(number.c_str(), nullptr);
}

std::size_t Delete_Selected(WorkingDatabase& db, const std::vector<int>& selectedPositions) {
  // The selection is turned into one mark per row first, so that one pass removes every
  // selected row however many there are, and the others keep their order.
  std::vector<char> marked(db.Items().size(), 0);
  for (const int position : selectedPositions) {
    if (position >= 1 && position <= db.ItemCount()) marked[static_cast<std::size_t>(position - 1)] = 1;
  }
  return db.RemoveMarked(marked);
}

void ClearDatabase(WorkingDatabase& db) { db.ClearItems(); }

std::size_t EraseEmptyFiles(WorkingDatabase& db) {
  return db.RemoveIf([](const DatabaseItem& item) { return LeadingNumber(item.fields[kLength]) == 0.0; });
}

std::size_t EraseEmptyZxNames(WorkingDatabase& db) {
  return db.RemoveIf([](const DatabaseItem& item) { return item.fields[kZxName].empty(); });
}

}  // namespace brannoc
