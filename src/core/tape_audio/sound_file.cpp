#include "core/tape_audio/sound_file.h"

#include <fcntl.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/zx81/paths.h"

namespace brannoc {

namespace {

// Frames read at a time: small enough to stay in the cache, large enough that the calls
// cost nothing.
constexpr sf_count_t kPieceFrames = 4096;
// The sample rates a tape can have been recorded at, with room to spare.
constexpr int kMinRate = 4000;
constexpr int kMaxRate = 768000;
// More channels than this are no recording of a tape.
constexpr int kMaxChannels = 16;

// The bytes of a recording in memory, as libsndfile's virtual file.
struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  sf_count_t at = 0;

  static sf_count_t Length(void* self) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(self)->bytes.size()); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto& file = *static_cast<MemoryFile*>(self);
    const auto size = static_cast<sf_count_t>(file.bytes.size());
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = file.at;
    else if (whence == SEEK_END) base = size;
    else if (whence != SEEK_SET) return -1;
    if (offset < -base || offset > size) return -1;
    file.at = std::min(base + offset, size);
    return file.at;
  }
  static sf_count_t Read(void* into, sf_count_t count, void* self) {
    auto& file = *static_cast<MemoryFile*>(self);
    if (count <= 0 || file.at >= static_cast<sf_count_t>(file.bytes.size())) return 0;
    const sf_count_t n = std::min(count, static_cast<sf_count_t>(file.bytes.size()) - file.at);
    std::memcpy(into, file.bytes.data() + file.at, static_cast<std::size_t>(n));
    file.at += n;
    return n;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) { return static_cast<MemoryFile*>(self)->at; }
};

// An open file as libsndfile's virtual file, read with pread so that a caller's position
// in it does not move.
struct DescriptorFile {
  int fd = -1;
  sf_count_t size = 0;
  sf_count_t at = 0;

  static sf_count_t Length(void* self) { return static_cast<DescriptorFile*>(self)->size; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto& file = *static_cast<DescriptorFile*>(self);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = file.at;
    else if (whence == SEEK_END) base = file.size;
    else if (whence != SEEK_SET) return -1;
    if (offset < -base || offset > file.size) return -1;
    file.at = std::min(base + offset, file.size);
    return file.at;
  }
  static sf_count_t Read(void* into, sf_count_t count, void* self) {
    auto& file = *static_cast<DescriptorFile*>(self);
    sf_count_t done = 0;
    while (done < count && file.at < file.size) {
      const ssize_t n = ::pread(file.fd, static_cast<char*>(into) + done, static_cast<std::size_t>(count - done), file.at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
      file.at += n;
    }
    return done;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) { return static_cast<DescriptorFile*>(self)->at; }
};

// The frames a WAV file's header gives its data, when they are more than its bytes hold:
// libsndfile reads what is there and says nothing of the rest. Recorders that stream
// write 0 or 0xFFFFFFFF there, which gives nothing.
template <class File>
std::optional<sf_count_t> WaveFramesBeyondEnd(File file) {
  std::uint8_t head[12];
  const auto readAt = [&](sf_count_t at, std::uint8_t* into, sf_count_t count) {
    return File::Seek(at, SEEK_SET, &file) == at && File::Read(into, count, &file) == count;
  };
  const auto word = [](const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
  };
  if (!readAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return std::nullopt;
  const sf_count_t size = File::Length(&file);
  std::uint32_t blockAlign = 0;
  sf_count_t at = 12;
  for (int chunks = 0; chunks < 64 && at + 8 <= size; ++chunks) {
    std::uint8_t chunk[8];
    if (!readAt(at, chunk, 8)) return std::nullopt;
    const std::uint32_t length = word(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      std::uint8_t format[14];
      if (length < 14 || !readAt(at + 8, format, 14)) return std::nullopt;
      blockAlign = static_cast<std::uint32_t>(format[12] | (format[13] << 8));
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (blockAlign == 0 || length == 0 || length == 0xFFFFFFFF) return std::nullopt;
      const sf_count_t held = size - (at + 8);
      if (static_cast<sf_count_t>(length) <= held + blockAlign) return std::nullopt;
      return static_cast<sf_count_t>(length / blockAlign);
    }
    at += 8 + static_cast<sf_count_t>(length) + (length & 1);
  }
  return std::nullopt;
}

SoundTape Failure(std::string error) {
  SoundTape tape;
  tape.error = std::move(error);
  return tape;
}

// Decodes an open recording to its end, or to where the limits stop it.
SoundTape Decode(SNDFILE* file, const SF_INFO& info, SoundLimits limits, std::optional<sf_count_t> waveFrames) {
  if (info.channels < 1 || info.channels > kMaxChannels) {
    sf_close(file);
    return Failure("a recording of " + std::to_string(info.channels) + " channels");
  }
  if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
    sf_close(file);
    return Failure("a sample rate of " + std::to_string(info.samplerate) + " Hz");
  }
  // Float files may hold values past full scale: they are clipped, not rescaled.
  sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  TapeSoundDecoder decoder(info.samplerate, info.channels, limits);
  std::vector<float> piece(static_cast<std::size_t>(kPieceFrames * info.channels));
  std::string error;
  sf_count_t frames = 0;
  while (decoder.Wanted()) {
    const sf_count_t got = sf_readf_float(file, piece.data(), kPieceFrames);
    if (got <= 0) {
      if (sf_error(file) != SF_ERR_NO_ERROR) error = sf_strerror(file);
      break;
    }
    frames += got;
    decoder.Feed(std::span(piece).first(static_cast<std::size_t>(got * info.channels)));
  }
  sf_close(file);
  SoundTape tape = decoder.Finish();
  if (!error.empty()) {
    tape.error = "read only up to " + SoundTimeText(tape.seconds) + ": " + error;
  } else if (!tape.budgetSpent) {
    // A recording whose data stops before its header says was cut short, wherever it
    // stops: between two programs too, where nothing else would show it.
    const sf_count_t declared = waveFrames ? *waveFrames : info.frames;
    if (declared > frames && declared != SF_COUNT_MAX)
      tape.error = "cut short at " + SoundTimeText(tape.seconds) + " of the " +
                   SoundTimeText(static_cast<double>(declared) / info.samplerate) + " its header gives";
  }
  return tape;
}

}  // namespace

bool IsTapeSoundName(std::string_view fileName) { return EndsWithNoCase(fileName, ".wav") || EndsWithNoCase(fileName, ".flac"); }

SoundTape ReadTapeSound(const std::string& path, SoundLimits limits) {
  // Only a regular file is read: a FIFO or a device is never waited on, and a folder is
  // told as what it is.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failure(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    return Failure(folder ? "a folder, not a recording" : "not a regular file");
  }
  SoundTape tape = ReadTapeSoundFrom(fd, limits);
  ::close(fd);
  return tape;
}

SoundTape ReadTapeSoundFrom(int fd, SoundLimits limits) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Failure(std::strerror(errno));
  DescriptorFile descriptor{fd, static_cast<sf_count_t>(st.st_size)};
  SF_VIRTUAL_IO io{&DescriptorFile::Length, &DescriptorFile::Seek, &DescriptorFile::Read, &DescriptorFile::Write,
                   &DescriptorFile::Tell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &descriptor);
  if (!file) return Failure(sf_strerror(nullptr));
  return Decode(file, info, limits, WaveFramesBeyondEnd(descriptor));
}

SoundTape ReadTapeSound(std::span<const std::uint8_t> bytes, SoundLimits limits) {
  MemoryFile memory{bytes};
  SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write, &MemoryFile::Tell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (!file) return Failure(sf_strerror(nullptr));
  return Decode(file, info, limits, WaveFramesBeyondEnd(MemoryFile{bytes}));
}

SoundTape ReadTapeSamples(std::span<const float> interleaved, double sampleRate, int channels, SoundLimits limits) {
  if (channels < 1 || channels > kMaxChannels) return Failure("a recording of " + std::to_string(channels) + " channels");
  if (!(sampleRate >= kMinRate && sampleRate <= kMaxRate)) return Failure("a sample rate out of range");
  TapeSoundDecoder decoder(sampleRate, channels, limits);
  const auto frame = static_cast<std::size_t>(channels);
  const std::size_t piece = static_cast<std::size_t>(kPieceFrames) * frame;
  const std::size_t usable = interleaved.size() / frame * frame;
  for (std::size_t at = 0; at < usable && decoder.Wanted(); at += piece)
    decoder.Feed(interleaved.subspan(at, std::min(piece, usable - at)));
  return decoder.Finish();
}

}  // namespace brannoc
