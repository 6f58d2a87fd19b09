#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/database/row_origin.h"
#include "core/machine/tape_deck.h"

namespace brannoc {

// The bytes of a row's program, read again through its origin: a loose file's content, or
// the member or program taken again from its container (by the same readers the scan
// uses). Gives false and says why when it cannot: the row has no origin (imported or
// typed in), the file is gone or no longer holds that member or program, or the bytes are
// more than a ZX81 memory image (65536 bytes).
bool ReadRowProgram(const RowOrigin& origin, std::vector<std::uint8_t>& bytes, std::string& error);

// The bytes a row's CRC-32 was worked out from, read again through its origin: as
// ReadRowProgram, but a row of a tape or an archive gives the container's bytes, up to the
// bounds within which a scan looks inside it (a loose file up to 64 MiB).
bool ReadRowBytes(const RowOrigin& origin, std::vector<std::uint8_t>& bytes, std::string& error);

// The tape a row's program plays from, as a ZX81 user would load it: for a program of a
// tape or a sound recording, every program of that tape with its name, and first its place
// among them, so that a later LOAD in the program reads those after it; for any other
// program (a loose file, an archive's member), that program alone, with no name. Gives
// false and says why when the row has no program to read.
bool ReadRowTape(const RowOrigin& origin, std::vector<DeckProgram>& tape, std::size_t& first, std::string& error);

}  // namespace brannoc
