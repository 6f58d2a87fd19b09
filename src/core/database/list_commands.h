#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/database/working_database.h"

namespace brannoc {

// Removes the rows at the given 1-based positions (any order; duplicates and positions
// outside the list are ignored), in one pass.
// Gives the number of rows removed.
std::size_t Delete_Selected(WorkingDatabase& db, const std::vector<int>& selectedPositions);

// "Clear Database.": removes every row.
void ClearDatabase(WorkingDatabase& db);

// "Erase empty files (zero lenght).": removes the rows whose length text reads as 0.
std::size_t EraseEmptyFiles(WorkingDatabase& db);

// "Erase items with empty empty Zx names.": removes the rows whose ZX81 name is empty.
std::size_t EraseEmptyZxNames(WorkingDatabase& db);

// The number a text begins with, read as a leading-number parser does: leading blanks
// skipped, reading stops at the first character that cannot continue a decimal number;
// 0 for an empty text or one that does not begin with a number.
double LeadingNumber(std::string_view text);

}  // namespace brannoc
