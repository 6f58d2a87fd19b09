#include "core/tape_audio/tape_encoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/tape_audio/tape_signal.h"
#include "core/zx81/tape_program.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc {

namespace {

constexpr std::size_t kELineOffset = 0x4014 - 0x4009;

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

}  // namespace

std::vector<std::uint8_t> TapeNameCodes(std::string_view text) {
  std::vector<std::uint8_t> codes;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // '_' stands for codes that have no character of their own.
    if (c == '_') continue;
    for (std::uint8_t code = 0; code < 64; ++code) {
      if (ZX81CharToText(code) == std::string_view(&c, 1)) {
        codes.push_back(code);
        break;
      }
    }
  }
  if (!codes.empty()) codes.back() |= 0x80;
  return codes;
}

TapeSoundWriter::TapeSoundWriter(TapeSoundFormat format) : format_(format) {}

void TapeSoundWriter::Silence(double seconds, std::vector<float>& out) {
  time_ += seconds;
  const auto until = static_cast<std::uint64_t>(std::ceil(time_ * format_.sampleRate));
  if (until > written_) out.insert(out.end(), until - written_, 0.0f);
  written_ = std::max(written_, until);
}

void TapeSoundWriter::Pulses(int count, std::vector<float>& out) {
  const auto level = static_cast<float>(format_.amplitude);
  const auto rate = static_cast<double>(format_.sampleRate);
  for (int p = 0; p < 2 * count; ++p) {
    time_ += kTapePulseHighSeconds;
    const auto until = static_cast<std::uint64_t>(std::ceil(time_ * rate));
    for (; written_ < until; ++written_) out.push_back(p % 2 == 0 ? level : -level);
  }
}

bool TapeSoundWriter::Append(const SoundProgramSource& program, std::vector<float>& out,
                             std::vector<std::string>& warnings) {
  const auto& bytes = program.bytes;
  if (bytes.size() < kELineOffset + 2) {
    warnings.push_back(program.label + ": not written: too short to hold E_LINE");
    return false;
  }
  const unsigned eLine = bytes[kELineOffset] | (bytes[kELineOffset + 1] << 8);
  if (eLine < kZX81ImageBase + kMinProgramImage) {
    warnings.push_back(program.label + ": not written: E_LINE " + Hex(eLine) + " leaves no room for the system variables");
    return false;
  }
  const std::size_t length = eLine - kZX81ImageBase;
  if (length > bytes.size()) {
    warnings.push_back(program.label + ": not written: E_LINE " + Hex(eLine) + " lies past its " +
                       std::to_string(bytes.size()) + " bytes");
    return false;
  }
  if (bytes.size() > length) {
    const std::size_t past = bytes.size() - length;
    warnings.push_back(program.label + ": holds " + std::to_string(past) + (past == 1 ? " byte" : " bytes") +
                       " past E_LINE; written up to E_LINE, as a ZX81 saves it");
  }
  // A name a ZX81 would send: codes below 64, the last with bit 7 set.
  std::vector<std::uint8_t> name = program.nameCodes;
  for (std::uint8_t& code : name) code &= 0x3F;
  if (name.empty()) {
    warnings.push_back(program.label + ": no name a ZX81 can write; saved as PROGRAM");
    name = TapeNameCodes("PROGRAM");
  }
  name.back() |= 0x80;

  Silence(format_.leadSilence, out);
  const auto sendByte = [&](std::uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      Pulses((byte >> bit) & 1 ? kTapeOnePulses : kTapeZeroPulses, out);
      Silence(kTapeBitGapSeconds, out);
    }
  };
  for (const std::uint8_t code : name) sendByte(code);
  for (std::size_t i = 0; i < length; ++i) sendByte(bytes[i]);
  return true;
}

void TapeSoundWriter::AppendTail(std::vector<float>& out) const {
  const auto samples = static_cast<std::size_t>(std::ceil(format_.tailSilence * format_.sampleRate));
  out.insert(out.end(), samples, 0.0f);
}

namespace {

// The process's umask, read without changing it (the system says it in /proc); the usual
// 022 where it does not.
mode_t ProcessUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

}  // namespace

bool WriteTapeSound(const std::string& path, std::span<const SoundProgramSource> programs,
                    std::vector<std::string>& warnings, std::string& error, TapeSoundFormat format) {
  // The recording is written beside its target and renamed over it once whole, so that a
  // failure leaves no half-written file under the target's name.
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = folder + "/." + base + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // A replaced file keeps its permissions; a new one gets those the process's umask gives.
  struct stat existing {};
  ::fchmod(fd, ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) ? existing.st_mode & 07777
                                                                                 : 0666 & ~ProcessUmask());
  const auto fail = [&](std::string why) {
    ::unlink(temporary.c_str());
    error = path + ": " + std::move(why);
    return false;
  };
  SF_INFO info{};
  info.samplerate = format.sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!file) {
    ::close(fd);
    return fail(sf_strerror(nullptr));
  }
  TapeSoundWriter writer(format);
  std::vector<float> samples;
  std::size_t written = 0;
  bool ok = true;
  const auto flush = [&]() {
    if (!samples.empty() &&
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size())) != static_cast<sf_count_t>(samples.size()))
      ok = false;
    samples.clear();
  };
  for (const SoundProgramSource& program : programs) {
    if (writer.Append(program, samples, warnings)) ++written;
    flush();
  }
  writer.AppendTail(samples);
  flush();
  const std::string writeError = ok ? std::string() : sf_strerror(file);
  // The samples reach the disk before the file takes the target's name.
  sf_write_sync(file);
  if (sf_close(file) != 0 && ok) return fail("could not be written");
  if (!ok) return fail(writeError);
  if (written == 0) return fail("no program could be written");
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(std::strerror(errno));
  return true;
}

}  // namespace brannoc
