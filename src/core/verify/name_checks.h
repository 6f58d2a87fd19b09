#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/working_database.h"
#include "core/user_prompt.h"
#include "core/verify/report_row.h"

namespace brannoc {

// Puts a question with a proposed answer to the user: (prompt, title, default answer) -> the
// confirmed text, or nothing when the question was cancelled.
using AskFunction = std::function<std::optional<std::string>(const std::string& prompt, const std::string& title,
                                                             const std::string& defaultAnswer)>;

// The same question with the choices of UserPrompt::AskSeries: the answer also tells how the
// later questions of the check are to be answered.
using SeriesAskFunction = std::function<SeriesAnswer(const std::string& prompt, const std::string& title,
                                                     const std::string& defaultAnswer)>;

inline constexpr std::string_view kDuplicateDosNameTitle = "Duplicate Ms Dos name:";

// The question's prompt for a DOS name that another item also has.
std::string DuplicateDosNamePrompt(std::string_view dosName);

// The numbered variant of a DOS name: the part before its first ".", "[" number "]", then the
// "." and the rest (GALAXY.P, 1 -> GALAXY[1].P). A name without "." gets the number at its
// end (README, 1 -> README[1]).
std::string ProposeDosName(std::string_view dosName, std::uint64_t number);

// One question of the DOS-name check: the item at `position` was named oldName and is now
// named newName (the same name when the answer kept it).
struct DosRename {
  int position = 0;
  std::string oldName;
  std::string newName;

  bool operator==(const DosRename&) const = default;
};

// Clashing DOS names: for every item I, in position order, and every other item J, in
// position order, whose DOS name equals I's (non-empty) name, asks for a new name for I,
// proposing the numbered variant with the smallest number (1, 2, ... with no upper bound)
// that no item has; from then on J is compared with I's new name. A cancelled question or
// an empty answer keeps the old name, so that no item loses its DOS name; any other answer
// is stored as confirmed. Once an answer says how the later questions are to be answered,
// they are answered so without being put. Gives the questions in the order they were asked
// or answered.
std::vector<DosRename> Chk_MS_Files(WorkingDatabase& db, const SeriesAskFunction& ask);
std::vector<DosRename> Chk_MS_Files(WorkingDatabase& db, const AskFunction& ask);
std::vector<DosRename> Chk_MS_Files(WorkingDatabase& db, UserPrompt& prompt);

// ZX81 name + " [" + DOS name + " | CRC32=" + file CRC-32 + "] Same ZX81 name but another MS name."
std::string ZxNameRowText(const DatabaseItem& item);

// ZX81 name + "[" + DOS name + " ] The file lenght is corrupt (" + length text + " byte" +
// "s" unless the length's value is 0 + ")."
std::string LengthRowText(const DatabaseItem& item);

// The value the length check judges: the number the length text begins with, rounded to a
// whole number, halves to the even neighbour. Values beyond the 32-bit range stay as they
// are, so that they are simply out of bounds.
double LengthValue(std::string_view lengthText);

// Clashing ZX81 names (empty names count as equal): for every item I, in position order,
// the items J with I's ZX81 name, in position order, until one whose DOS name `Report2`
// already names; each such J is appended without icon and marked "CLONE". Gives the count.
int Chk_ZXNAME(WorkingDatabase& db, ReportList& report2);

// Unsuitable lengths: every item whose length value is under 121 or over 65536, in position
// order, appended with "CUT" and marked "CUT". Gives the count.
int Chk_Lenght(WorkingDatabase& db, ReportList& report3);

}  // namespace brannoc
