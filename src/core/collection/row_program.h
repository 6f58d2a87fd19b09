#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/database/row_origin.h"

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

}  // namespace brannoc
