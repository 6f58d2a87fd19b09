#include "core/collection/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace brannoc {

// The archive's bytes come from the file by offset (pread), so that the reader owns its
// position and the caller's descriptor stays where it was.
struct ArchiveReader::FileSource {
  int fd = -1;
  la_int64_t size = 0;
  la_int64_t offset = 0;
  std::vector<char> buffer = std::vector<char>(std::size_t{64} * 1024);
};

namespace {

la_ssize_t ReadFromFile(::archive* a, void* data, const void** block) {
  auto* source = static_cast<ArchiveReader::FileSource*>(data);
  ssize_t got = 0;
  do {
    got = ::pread(source->fd, source->buffer.data(), source->buffer.size(), source->offset);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    archive_set_error(a, errno, "%s", std::strerror(errno));
    return -1;
  }
  source->offset += got;
  *block = source->buffer.data();
  return got;
}

la_int64_t SeekInFile(::archive*, void* data, la_int64_t offset, int whence) {
  auto* source = static_cast<ArchiveReader::FileSource*>(data);
  la_int64_t base = 0;
  if (whence == SEEK_CUR) base = source->offset;
  else if (whence == SEEK_END) base = source->size;
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return ARCHIVE_FATAL;
  source->offset = base + offset;
  return source->offset;
}

la_int64_t SkipInFile(::archive*, void* data, la_int64_t request) {
  auto* source = static_cast<ArchiveReader::FileSource*>(data);
  const la_int64_t skipped = std::clamp<la_int64_t>(request, 0, std::max<la_int64_t>(0, source->size - source->offset));
  source->offset += skipped;
  return skipped;
}

std::string ErrorText(::archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "the archive cannot be read";
}

}  // namespace

ArchiveReader::ArchiveReader(ContainerKind kind, std::string_view fileName) : archive_(archive_read_new()) {
  if (archive_ == nullptr) return;
  // Only formats and compressions libarchive reads itself: those it would hand to an
  // outside program (lrzip, lzop, grzip...) stay out of reach of outside input.
  archive_read_support_filter_gzip(archive_);
  archive_read_support_filter_bzip2(archive_);
  archive_read_support_filter_xz(archive_);
  archive_read_support_filter_lzma(archive_);
  archive_read_support_filter_zstd(archive_);
  if (kind == ContainerKind::Compressed) {
    archive_read_support_format_raw(archive_);
    compressedMember_ = CompressedMemberName(fileName);
    if (compressedMember_.empty()) compressedMember_ = "data";
    return;
  }
  archive_read_support_format_zip(archive_);
  archive_read_support_format_7zip(archive_);
  archive_read_support_format_rar(archive_);
  archive_read_support_format_rar5(archive_);
  archive_read_support_format_tar(archive_);
  archive_read_support_format_lha(archive_);
}

ArchiveReader::~ArchiveReader() {
  if (archive_ != nullptr) archive_read_free(archive_);
}

std::unique_ptr<ArchiveReader> ArchiveReader::OpenFile(int fd, ContainerKind kind, std::string_view fileName,
                                                       std::string& error) {
  std::unique_ptr<ArchiveReader> reader(new ArchiveReader(kind, fileName));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (reader->archive_ == nullptr) {
    error = std::strerror(ENOMEM);
    return nullptr;
  }
  reader->file_ = std::make_unique<FileSource>();
  reader->file_->fd = fd;
  reader->file_->size = st.st_size;
  ::archive* a = reader->archive_;
  archive_read_set_read_callback(a, ReadFromFile);
  archive_read_set_seek_callback(a, SeekInFile);
  archive_read_set_skip_callback(a, SkipInFile);
  archive_read_set_callback_data(a, reader->file_.get());
  if (archive_read_open1(a) != ARCHIVE_OK) {
    error = ErrorText(a);
    return nullptr;
  }
  if (!reader->Compressed(error)) return nullptr;
  return reader;
}

std::unique_ptr<ArchiveReader> ArchiveReader::OpenMemory(std::span<const std::uint8_t> bytes, ContainerKind kind,
                                                         std::string_view fileName, std::string& error) {
  std::unique_ptr<ArchiveReader> reader(new ArchiveReader(kind, fileName));
  if (reader->archive_ == nullptr) {
    error = std::strerror(ENOMEM);
    return nullptr;
  }
  if (archive_read_open_memory(reader->archive_, bytes.data(), bytes.size()) != ARCHIVE_OK) {
    error = ErrorText(reader->archive_);
    return nullptr;
  }
  if (!reader->Compressed(error)) return nullptr;
  return reader;
}

bool ArchiveReader::Compressed(std::string& error) const {
  // Any bytes are "raw": a file of kind Compressed is one only when a compression was found.
  if (compressedMember_.empty() || archive_filter_count(archive_) >= 2) return true;
  error = "no gzip, bzip2, xz, lzma or zstd data";
  return false;
}

bool ArchiveReader::Next(ArchiveMember& member, std::string& error) {
  archive_entry* entry = nullptr;
  int status = ARCHIVE_RETRY;
  for (int attempt = 0; attempt < 3 && status == ARCHIVE_RETRY; ++attempt) status = archive_read_next_header(archive_, &entry);
  if (status == ARCHIVE_EOF) return false;
  if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
    error = ErrorText(archive_);
    return false;
  }
  if (!compressedMember_.empty()) {
    member.index = nextIndex_++;
    member.path = compressedMember_;
    member.regular = true;
    member.encrypted = false;
    return true;
  }
  member.index = nextIndex_++;
  // The UTF-8 form where the archive gives one; else the name's bytes as stored.
  const char* path = archive_entry_pathname_utf8(entry);
  if (path == nullptr) path = archive_entry_pathname(entry);
  member.path = path != nullptr ? path : "";
  member.regular = archive_entry_filetype(entry) == AE_IFREG;
  member.encrypted = archive_entry_is_encrypted(entry) != 0;
  return true;
}

MemberRead ArchiveReader::ReadData(std::size_t limit, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  std::uint8_t chunk[16 * 1024];
  while (true) {
    const la_ssize_t got = archive_read_data(archive_, chunk, sizeof chunk);
    if (got == 0) return MemberRead::Whole;
    if (got < 0) {
      error = ErrorText(archive_);
      bytes.clear();
      return MemberRead::Failed;
    }
    if (static_cast<std::size_t>(got) > limit - bytes.size()) {
      bytes.clear();
      return MemberRead::TooLarge;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

}  // namespace brannoc
