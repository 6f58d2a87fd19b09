#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/database/row_origin.h"
#include "core/database/working_database.h"
#include "core/tape_audio/sound_file.h"
#include "core/tape_audio/tape_encoder.h"

namespace brannoc {

// The ZX81 codes a row's program is saved under: its ZX81 name, else its DOS name without
// the extension (TapeNameCodes of it); empty when neither leaves a character a ZX81 has.
std::vector<std::uint8_t> RowTapeName(const DatabaseItem& row);

// What a save says of a target it does not replace.
inline constexpr const char* kProtectedTargetText =
    "a protected file (read-only, hidden, or not a regular file): it is not replaced";

// Writes the rows' programs, in the order given, as one ZX81 tape recording (WAV) at path,
// each under RowTapeName and read through its origin (a loose file, or a program or member
// inside a container): what a ZX81 SAVE sends, the bytes up to E_LINE. A row without
// bytes (imported or typed in, or whose file is gone) is left out with a warning, as is
// one whose bytes are no ZX81 program; a program with bytes past E_LINE is written up to
// it, with a warning. False, with error, when the file could not be written or no row
// could be, or when path is protected as a DAT file would be (CheckSaveTarget: a
// read-only or hidden file, a FIFO, a device, a folder), which is left as it is.
bool SaveRowsAsTapeSound(std::span<const DatabaseItem> rows, const std::string& path, std::vector<std::string>& warnings,
                         std::string& error, TapeSoundFormat format = {});

// The recording a row's program was decoded from, decoded again, and that program's
// index in it (from 0): for showing what the tape report says of it. False, with error,
// when the row is not a program of a sound recording or the recording no longer holds it.
bool ReadRowRecording(const RowOrigin& origin, SoundTape& tape, std::size_t& index, std::string& error);

}  // namespace brannoc
