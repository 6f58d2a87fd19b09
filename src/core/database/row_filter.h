#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/working_database.h"

namespace brannoc {

// What the main list's filter box keeps: the rows whose DOS name, ZX81 name or comment
// holds the text, or whose file or BASIC CRC-32 starts with it, letters of either case
// alike (A to Z, and the accented capitals of Latin-1, À to Þ). An empty text keeps every row.
bool RowMatchesFilter(const DatabaseItem& item, std::string_view text);

// The 0-based indexes, in list order, of the rows text keeps. Large lists are searched on
// all the machine's cores.
std::vector<std::uint32_t> FilterRows(const std::vector<DatabaseItem>& items, std::string_view text);
// The same, looking only at the rows among (indexes in list order): a text that extends
// the one that gave among keeps a subset of it, so typing narrows without a full search.
std::vector<std::uint32_t> FilterRows(const std::vector<DatabaseItem>& items, std::string_view text,
                                      const std::vector<std::uint32_t>& among);

// The item-count label while a filter shows part of the list: "N of M Items. ".
std::string FilteredCountText(int shown, int total);

}  // namespace brannoc
