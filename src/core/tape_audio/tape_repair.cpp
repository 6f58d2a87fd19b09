#include "core/tape_audio/tape_repair.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace brannoc {

namespace {

constexpr std::uint8_t kEndMarker = 0x80;

struct Candidate {
  SoundProgram program;
  bool spare = false;
};

// For each byte of the image, the bits in doubt.
std::vector<std::uint8_t> DoubtMasks(const SoundProgram& p) {
  std::vector<std::uint8_t> masks(p.image.size(), 0);
  for (const std::uint32_t place : p.doubtfulPlaces) {
    if (place == kTapeNameBitPlace || place / 8 >= masks.size()) continue;
    masks[place / 8] |= static_cast<std::uint8_t>(0x80 >> (place % 8));
  }
  return masks;
}

bool Overlap(const SoundProgram& a, const SoundProgram& b) {
  return a.startSeconds < b.endSeconds && b.startSeconds < a.endSeconds;
}

// The one program the copies make, or nothing when they are no copies of one save or the
// result fails the checks.
std::optional<SoundProgram> Repair(const std::vector<const Candidate*>& copies) {
  const std::size_t size = copies.front()->program.image.size();
  std::vector<std::vector<std::uint8_t>> masks;
  for (const Candidate* c : copies) masks.push_back(DoubtMasks(c->program));
  // A program read whole on its own gives the base: its level, speed and channel.
  const Candidate* base = copies.front();
  for (const Candidate* c : copies)
    if (!c->spare && (base->spare || c->program.doubtfulBitCount < base->program.doubtfulBitCount)) base = c;

  SoundProgram result = base->program;
  result.startSeconds = copies.front()->program.startSeconds;
  result.endSeconds = copies.front()->program.endSeconds;
  result.doubtfulBits.clear();
  result.doubtfulPlaces.clear();
  result.doubtfulBitCount = 0;
  result.copies.clear();
  for (const Candidate* c : copies)
    result.copies.push_back(SoundCopy{c->program.startSeconds, c->program.endSeconds, c->program.doubtfulBitCount, {}});

  // Times stay in step with places only while every one is known.
  bool timesInStep = true;
  for (std::size_t at = 0; at < size; ++at) {
    std::uint8_t value = 0;
    bool contested = false;
    for (int bit = 0; bit < 8; ++bit) {
      const std::uint8_t m = static_cast<std::uint8_t>(0x80 >> bit);
      int sure[2] = {0, 0}, guess[2] = {0, 0};
      for (std::size_t k = 0; k < copies.size(); ++k) {
        const int v = (copies[k]->program.image[at] & m) ? 1 : 0;
        if (masks[k][at] & m) ++guess[v], contested = true;
        else ++sure[v];
      }
      // Two copies sure of different values are two saves, not one.
      if (sure[0] > 0 && sure[1] > 0) return std::nullopt;
      int v = 0;
      if (sure[0] + sure[1] > 0) {
        v = sure[1] > 0 ? 1 : 0;
      } else {
        v = guess[1] > guess[0] ? 1 : 0;
        const auto place = static_cast<std::uint32_t>(at * 8 + static_cast<std::size_t>(bit));
        // The time of the bit as the first copy heard it.
        const auto& places = copies.front()->program.doubtfulPlaces;
        // Its places are the name's first, then the image's in order.
        const auto images = std::find_if(places.begin(), places.end(), [](std::uint32_t p) { return p != kTapeNameBitPlace; });
        const auto found = std::lower_bound(images, places.end(), place);
        const auto index = static_cast<std::size_t>(found - places.begin());
        timesInStep = timesInStep && index < copies.front()->program.doubtfulBits.size();
        if (timesInStep && result.doubtfulBits.size() < kTapeMaxDoubtfulTimes)
          result.doubtfulBits.push_back(copies.front()->program.doubtfulBits[index]);
        result.doubtfulPlaces.push_back(place);
        ++result.doubtfulBitCount;
      }
      if (v) value |= m;
    }
    result.image[at] = value;
    if (!contested) continue;
    // A copy gave the byte when it was sure of a bit another was in doubt of.
    for (std::size_t k = 0; k < copies.size(); ++k) {
      std::uint8_t others = 0;
      for (std::size_t j = 0; j < copies.size(); ++j)
        if (j != k) others |= masks[j][at];
      if (others & static_cast<std::uint8_t>(~masks[k][at])) result.copies[k].gave.push_back(static_cast<std::uint32_t>(at));
    }
  }
  // The name's own doubts stay, from the base.
  for (std::size_t i = 0; i < base->program.doubtfulPlaces.size(); ++i) {
    if (base->program.doubtfulPlaces[i] != kTapeNameBitPlace) continue;
    result.doubtfulPlaces.push_back(kTapeNameBitPlace);
    ++result.doubtfulBitCount;
  }
  result.endMarkerOk = result.image.back() == kEndMarker;
  result.endsAtELine = std::any_of(copies.begin(), copies.end(), [](const Candidate* c) { return c->program.endsAtELine; });
  const std::uint64_t bits = (result.nameCodes.size() + size) * 8;
  if (!result.endMarkerOk && !result.endsAtELine) return std::nullopt;
  if (result.doubtfulBitCount * 4 > bits) return std::nullopt;
  MarkUnsureBytes(result);
  return result;
}

}  // namespace

void MarkUnsureBytes(SoundProgram& program) {
  program.unsureBytes.clear();
  for (const std::uint32_t place : program.doubtfulPlaces)
    if (place != kTapeNameBitPlace) program.unsureBytes.push_back(place / 8);
  std::sort(program.unsureBytes.begin(), program.unsureBytes.end());
  program.unsureBytes.erase(std::unique(program.unsureBytes.begin(), program.unsureBytes.end()), program.unsureBytes.end());
}

void RepairCopies(std::vector<SoundProgram>& programs, std::vector<SoundProgram> spares,
                  std::vector<SoundProblem>& problems) {
  std::vector<Candidate> all;
  for (SoundProgram& p : programs) all.push_back({std::move(p), false});
  for (SoundProgram& p : spares) {
    // A spare that lies within a program is a misreading of it.
    const bool within = std::any_of(all.begin(), all.end(), [&](const Candidate& c) { return !c.spare && Overlap(c.program, p); });
    if (!within && !p.image.empty()) all.push_back({std::move(p), true});
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const Candidate& a, const Candidate& b) { return a.program.startSeconds < b.program.startSeconds; });

  std::vector<bool> used(all.size(), false);
  std::vector<SoundProgram> result;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (used[i]) continue;
    std::vector<const Candidate*> group{&all[i]};
    std::vector<std::size_t> members{i};
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      const SoundProgram& p = all[j].program;
      if (used[j] || p.nameCodes != all[i].program.nameCodes || p.image.size() != all[i].program.image.size()) continue;
      if (std::any_of(group.begin(), group.end(), [&](const Candidate* c) { return Overlap(c->program, p); })) continue;
      group.push_back(&all[j]);
      members.push_back(j);
    }
    const bool doubts = std::any_of(group.begin(), group.end(), [](const Candidate* c) { return c->program.doubtfulBitCount > 0; });
    std::optional<SoundProgram> repaired;
    if (group.size() >= 2 && doubts) repaired = Repair(group);
    if (!repaired) {
      used[i] = true;
      if (!all[i].spare) result.push_back(std::move(all[i].program));
      continue;
    }
    for (const std::size_t m : members) {
      used[m] = true;
      if (!all[m].spare) continue;
      // The problem told of a spare is made good.
      const SoundProgram& spare = all[m].program;
      std::erase_if(problems, [&](const SoundProblem& problem) {
        return problem.startSeconds == spare.startSeconds && problem.endSeconds == spare.endSeconds;
      });
    }
    result.push_back(std::move(*repaired));
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const SoundProgram& a, const SoundProgram& b) { return a.startSeconds < b.startSeconds; });
  programs = std::move(result);
}

}  // namespace brannoc
