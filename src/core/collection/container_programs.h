#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/database/working_database.h"

namespace brannoc {

// Whether a row stands for a whole container (a tape or an archive, a loose file or a
// member of an archive) rather than for one program: its own bytes are no memory image.
bool IsContainerRow(const DatabaseItem& item);

// The program of a row read again through its origin (ReadRowProgram), for showing it: a
// container row gives false with a reason that says its programs are rows of their own.
bool ReadProgramOfRow(const DatabaseItem& item, std::vector<std::uint8_t>& bytes, std::string& error);

// What the container of a row holds, read again through the row's origin: the rows a scan
// that looks inside gives for it (its own row not included), each with its origin, in the
// container's order. Gives false and says why when the container cannot be read; a
// container that holds nothing gives true and no rows. Problems inside the container
// (a damaged block) leave the rows that could be taken and go to problems.
bool ReadContainerRows(const DatabaseItem& item, std::vector<DatabaseItem>& rows, std::vector<std::string>& problems,
                       std::string& error);

}  // namespace brannoc
