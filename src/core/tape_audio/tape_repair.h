#pragma once

#include <vector>

#include "core/tape_audio/tape_signal.h"

namespace brannoc {

// Fills a program's unsureBytes from its doubtful bits' places.
void MarkUnsureBytes(SoundProgram& program);

// People saved a program twice on one tape. Copies of one program (the same name and
// length, at times that do not overlap) of which any has doubtful bits are made into one:
// each bit is taken from the copies sure of it, and only where none is does it stay in
// doubt (with the guess most of them made). Copies whose sure bits disagree are different
// saves and stay apart, as do copies that agree and have no doubts. Spares are readings
// that were no program on their own (too many doubts, or a doubtful byte where the end of
// the variables should be); they help, and the problems told of those that did are taken
// back. The one program takes the first copy's place, with copies telling what each gave;
// it is kept only when it passes the checks a program read once must pass.
void RepairCopies(std::vector<SoundProgram>& programs, std::vector<SoundProgram> spares,
                  std::vector<SoundProblem>& problems);

}  // namespace brannoc
