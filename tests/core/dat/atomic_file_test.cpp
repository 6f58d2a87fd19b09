#include "core/dat/atomic_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "child_process.h"
#include "dat_test_support.h"

namespace brannoc::testing {
namespace {

const char* KindName(TemporaryFile kind) { return kind == TemporaryFile::Named ? "named" : "unnamed"; }

// Starts replacing path with 3 MiB, of which the first MiB is on the disk, then ends the
// process by signal. Runs in a child process.
[[noreturn]] void DieWhileWriting(const std::string& path, TemporaryFile kind, int signal) {
  std::signal(signal, SIG_DFL);
  AtomicFileWriter writer(path, kind);
  writer.Buffer().assign(std::size_t{3} << 20, 'n');
  if (!writer.FlushIfFull()) ::_exit(2);
  ::raise(signal);
  ::_exit(3);
}

TEST(AtomicFileWriter, ProcessEndedBySignalWhileWritingLeavesOnlyTheOldFile) {
  const struct {
    int signal;
    TemporaryFile kind;
  } cases[] = {
      {SIGKILL, TemporaryFile::UnnamedIfPossible}, {SIGTERM, TemporaryFile::UnnamedIfPossible},
      {SIGINT, TemporaryFile::UnnamedIfPossible},  {SIGHUP, TemporaryFile::UnnamedIfPossible},
      {SIGTERM, TemporaryFile::Named},             {SIGINT, TemporaryFile::Named},
      {SIGHUP, TemporaryFile::Named},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(strsignal(c.signal)) + ", " + KindName(c.kind);
    TempDir dir;
    const std::string path = dir.File("catalogue.dat");
    WriteBytes(path, "old");
    const int status = RunInChild([&] { DieWhileWriting(path, c.kind, c.signal); });
    // The process still ends as the signal would end it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << name << ": " << StatusText(status);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"catalogue.dat"}) << name;
    EXPECT_EQ(ReadBytes(path), "old") << name;
  }
}

TEST(AtomicFileWriter, SignalsKeepTheActionsTheProgramGaveThem) {
  TempDir dir;
  const std::string path = dir.File("catalogue.dat");
  // An ignored hang-up (a program started with nohup) must not end the save; once the
  // save is over, an interrupt has its default action again.
  const int status = RunInChild([&] {
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGINT, SIG_DFL);
    AtomicFileWriter writer(path, TemporaryFile::Named);
    writer.Buffer() = "new";
    ::raise(SIGHUP);
    if (!writer.Commit().ok) ::_exit(1);
    struct sigaction interrupt {};
    struct sigaction hangUp {};
    ::sigaction(SIGINT, nullptr, &interrupt);
    ::sigaction(SIGHUP, nullptr, &hangUp);
    ::_exit(interrupt.sa_handler == SIG_DFL && hangUp.sa_handler == SIG_IGN ? 0 : 2);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << StatusText(status);
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"catalogue.dat"});
}

// The part of the target's name that a temporary name ".<part>.<key>-<pid>-<n>.tmp" keeps.
std::string KeptPart(const std::string& temporaryName) {
  const std::size_t dot = temporaryName.rfind('.', temporaryName.size() - 5);
  return temporaryName.substr(1, dot - 1);
}

TEST(AtomicFileWriter, ReplacesTargetsWithNamesOfAnyValidLength) {
  std::string twoByteLetters = "a";
  for (int i = 0; i < 127; ++i) twoByteLetters += "\u00E9";
  std::string threeByteLetters;
  for (int i = 0; i < 85; ++i) threeByteLetters += "\u65E5";
  const struct {
    const char* name;
    std::string fileName;
  } cases[] = {
      {"one byte", "a"},
      {"255 bytes", std::string(255, 'a')},
      {"255 bytes of two-byte letters", twoByteLetters},
      {"255 bytes of three-byte letters", threeByteLetters},
      {"hidden, 255 bytes", "." + std::string(254, 'h')},
  };
  for (const auto& c : cases) {
    for (const TemporaryFile kind : {TemporaryFile::UnnamedIfPossible, TemporaryFile::Named}) {
      const std::string name = std::string(c.name) + ", " + KindName(kind);
      TempDir dir;
      const std::string path = dir.File(c.fileName);
      WriteBytes(path, "old");
      AtomicFileWriter writer(path, kind);
      writer.Buffer() = "new";
      if (kind == TemporaryFile::Named) {
        // The temporary name keeps as much of the target's name as fits, never half a letter.
        std::vector<std::string> names = dir.Names();
        std::erase(names, c.fileName);
        ASSERT_EQ(names.size(), 1u) << name;
        EXPECT_LE(names[0].size(), 255u) << name;
        const std::string kept = KeptPart(names[0]);
        EXPECT_EQ(c.fileName.substr(0, kept.size()), kept) << name;
        EXPECT_TRUE(kept.size() == c.fileName.size() || (c.fileName[kept.size()] & 0xC0) != 0x80) << name;
        EXPECT_GE(kept.size(), std::min<std::size_t>(c.fileName.size(), 200)) << name;
      }
      const WriteResult result = writer.Commit();
      EXPECT_TRUE(result.ok) << name << ": " << result.error;
      EXPECT_EQ(ReadBytes(path), "new") << name;
      EXPECT_EQ(dir.Names(), std::vector<std::string>{c.fileName}) << name;
    }
  }
}

TEST(AtomicFileWriter, WriterGivenUpRemovesItsTemporaryFile) {
  for (const TemporaryFile kind : {TemporaryFile::UnnamedIfPossible, TemporaryFile::Named}) {
    TempDir dir;
    {
      AtomicFileWriter writer(dir.File("new.dat"), kind);
      writer.Buffer().assign(std::size_t{2} << 20, 'n');
      EXPECT_TRUE(writer.FlushIfFull()) << KindName(kind);
    }
    EXPECT_TRUE(dir.Names().empty()) << KindName(kind);
  }
}

}  // namespace
}  // namespace brannoc::testing
