#include "core/collection/tape_sound_save.h"

#include "core/dat/save_database.h"

#include "core/collection/row_program.h"
#include "core/collection/tape_formats.h"

namespace brannoc {

std::vector<std::uint8_t> RowTapeName(const DatabaseItem& row) {
  std::vector<std::uint8_t> codes = TapeNameCodes(row.fields[kZxName]);
  if (!codes.empty()) return codes;
  std::string_view dosName = row.fields[kDosName];
  const std::size_t dot = dosName.rfind('.');
  if (dot != std::string_view::npos && dot > 0) dosName = dosName.substr(0, dot);
  return TapeNameCodes(dosName);
}

bool SaveRowsAsTapeSound(std::span<const DatabaseItem> rows, const std::string& path, std::vector<std::string>& warnings,
                         std::string& error, TapeSoundFormat format) {
  // A file the user chose is replaced only where the DAT save would replace it.
  if (CheckSaveTarget(path) == SaveTarget::Protected) {
    error = kProtectedTargetText;
    return false;
  }
  std::vector<std::vector<std::uint8_t>> held;
  held.reserve(rows.size());
  std::vector<SoundProgramSource> programs;
  for (const DatabaseItem& row : rows) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadRowProgram(row.origin, bytes, why)) {
      warnings.push_back(row.fields[kDosName] + ": not written: " + why);
      continue;
    }
    held.push_back(std::move(bytes));
    programs.push_back({RowTapeName(row), held.back(), row.fields[kDosName]});
  }
  if (programs.empty()) {
    error = "No row has a program to write.";
    return false;
  }
  return WriteTapeSound(path, programs, warnings, error, format);
}

bool ReadRowRecording(const RowOrigin& origin, SoundTape& tape, std::size_t& index, std::string& error) {
  const std::vector<const OriginNode*> chain = origin.Chain();
  if (chain.size() < 3 || chain.back()->kind != OriginNode::Kind::Program || chain.back()->at < 0) {
    error = "The row is not a program of a sound recording.";
    return false;
  }
  // The recording's own bytes, through the origin one step up.
  const RowOrigin recording(chain.back()->parent);
  std::vector<std::uint8_t> bytes;
  if (chain.size() == 3) {
    tape = ReadTapeSound(recording.Path());
  } else {
    if (!ReadRowBytes(recording, bytes, error)) return false;
    tape = ReadTapeSound(bytes);
  }
  const OriginNode& step = *chain.back();
  if (step.index == 0 || step.index > tape.programs.size() || tape.programs[step.index - 1].name != step.name) {
    error = "The recording no longer holds program " + std::to_string(step.index) + ".";
    return false;
  }
  index = step.index - 1;
  return true;
}

}  // namespace brannoc
