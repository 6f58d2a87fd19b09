// What a process killed in the middle of a save leaves behind, and how later saves into
// the same folder clear it away.
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/dat/atomic_file.h"
#include "dat_test_support.h"

namespace brannoc::testing {
namespace {

// The key this process's temporary names carry, read off a temporary file that a writer
// makes; empty when the name carries none.
std::string KeyOfOurTemporaryNames() {
  TempDir dir;
  AtomicFileWriter writer(dir.File("probe"), TemporaryFile::Named);
  std::vector<std::string> names = dir.Names();
  if (names.size() != 1) return {};
  // ".probe.<key>-<pid>-<n>.tmp"
  const std::string prefix = ".probe.";
  const std::string& name = names[0];
  if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return {};
  const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  const std::size_t first = middle.find('-');
  const std::size_t second = middle.find('-', first == std::string::npos ? first : first + 1);
  if (first == std::string::npos || second == std::string::npos) return {};
  if (middle.substr(first + 1, second - first - 1) != std::to_string(::getpid())) return {};
  return middle.substr(0, first);
}

// The first machine id the system offers, as the file holds it.
std::string MachineIdText() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id", "/proc/sys/kernel/random/boot_id"}) {
    std::string text = ReadBytes(path);
    if (text.find_first_not_of(" \t\r\n") != std::string::npos && text.find("uninitialized") == std::string::npos) {
      return text;
    }
  }
  return {};
}

// The PID of a process that has ended and been reaped.
pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) ::_exit(0);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return child;
}

// Run unprivileged where the tests run as root, so that a process of another user (PID 1)
// answers kill(pid, 0) with EPERM, as it does for an ordinary user.
bool DropRoot() {
  if (::geteuid() != 0) return true;
  constexpr uid_t kNobody = 65534;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// A process that runs, as the same user as a saver that DropRoot made, until destroyed.
class LiveChild {
 public:
  LiveChild() {
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      if (!DropRoot()) ::_exit(1);
      for (;;) ::pause();
    }
  }
  ~LiveChild() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  LiveChild(const LiveChild&) = delete;
  LiveChild& operator=(const LiveChild&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

const char* KindName(TemporaryFile kind) { return kind == TemporaryFile::Named ? "named" : "unnamed"; }

TEST(AtomicFileCleanup, TemporaryNamesCarryTheKeyOfThisMachineAndPidNamespace) {
  const std::string key = KeyOfOurTemporaryNames();
  ASSERT_FALSE(key.empty()) << "a temporary name without a key";
  const std::string machineId = MachineIdText();
  if (machineId.empty()) GTEST_SKIP() << "this machine has no id";
  struct stat ns {};
  ASSERT_EQ(::stat("/proc/self/ns/pid", &ns), 0);
  EXPECT_EQ(key, TemporaryNameKey(machineId, ns.st_ino));
  EXPECT_EQ(key, TemporaryNameKey());
}

TEST(AtomicFileCleanup, KeysAreFixedHashesOfTheMachineIdAndTheNamespace) {
  const std::string id = "3d1219c7c4c5404aaa1f6d2a48adfda4";
  const struct {
    const char* name;
    std::string machineId;
    std::uint64_t pidNamespace;
    std::string key;
  } cases[] = {
      // Fixed values: another version of the program must find the same key, or it would
      // leave the files of this one behind.
      {"a machine id", id, 4026531836u, "c727f69258d4"},
      {"the same id in a file with its line end", id + "\n", 4026531836u, "c727f69258d4"},
      {"another PID namespace", id, 4026532291u, "4501fb89823e"},
      {"another machine", "0123456789abcdef0123456789abcdef", 4026531836u, "a0a0506165cf"},
      {"no machine id", "", 4026531836u, ""},
      {"only blanks", " \n", 4026531836u, ""},
      {"an id not yet made", "uninitialized\n", 4026531836u, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TemporaryNameKey(c.machineId, c.pidNamespace), c.key) << c.name;
}

TEST(AtomicFileCleanup, ASaveRemovesOnlyTheFilesOfThisMachinesEndedProcesses) {
  const std::string key = KeyOfOurTemporaryNames();
  ASSERT_FALSE(key.empty()) << "a temporary name without a key";
  std::string otherKey = key;
  otherKey.back() = otherKey.back() == '0' ? '1' : '0';
  std::string upperKey = key;
  for (char& c : upperKey) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  const LiveChild live;
  const pid_t deadPid = DeadPid();
  const std::string dead = std::to_string(deadPid);
  const std::string running = std::to_string(live.Pid());
  const struct {
    std::string name;
    bool removed;
  } files[] = {
      {".catalogue.dat." + key + "-" + dead + "-0.tmp", true},
      {".other.xml." + key + "-" + dead + "-12.tmp", true},
      {".a-1.b-2." + key + "-" + dead + "-3.tmp", true},
      // A process that runs, whether or not we may signal it.
      {".catalogue.dat." + key + "-" + running + "-0.tmp", false},
      {".catalogue.dat." + key + "-1-0.tmp", false},
      // Another machine's, or an older version's without a key.
      {".catalogue.dat." + otherKey + "-" + dead + "-0.tmp", false},
      {".catalogue.dat." + dead + "-0.tmp", false},
      // Names that only look alike.
      {"catalogue.dat." + key + "-" + dead + "-0.tmp", false},
      {".catalogue.dat" + key + "-" + dead + "-0.tmp", false},
      {".catalogue.dat." + key + "-" + dead + "-0.tmp~", false},
      {".catalogue.dat." + key + "-" + dead + "-0.TMP", false},
      {".catalogue.dat." + upperKey + "-" + dead + "-0.tmp", false},
      {".catalogue.dat." + key.substr(1) + "-" + dead + "-0.tmp", false},
      {".catalogue.dat.0" + key + "-" + dead + "-0.tmp", false},
      {".catalogue.dat." + key + "-0" + dead + "-0.tmp", false},
      {".catalogue.dat." + key + "-" + dead + "-00.tmp", false},
      {".catalogue.dat." + key + "-" + dead + "-.tmp", false},
      {".catalogue.dat." + key + "-" + dead + "-x.tmp", false},
      {".catalogue.dat." + key + "--" + dead + "-0.tmp", false},
      {".catalogue.dat." + key + "-0-0.tmp", false},
      {".catalogue.dat." + key + "-99999999999999999999-0.tmp", false},
      {".catalogue.dat." + key + "-" + dead + ".tmp", false},
  };
  const std::string directoryName = ".dir." + key + "-" + dead + "-0.tmp";
  const std::string linkName = ".link." + key + "-" + dead + "-0.tmp";

  for (const TemporaryFile kind : {TemporaryFile::UnnamedIfPossible, TemporaryFile::Named}) {
    TempDir dir;
    // The saver may run as another user.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    WriteBytes(dir.File("catalogue.dat"), "old");
    std::vector<std::string> kept = {"catalogue.dat"};
    for (const auto& file : files) {
      WriteBytes(dir.File(file.name), "left");
      if (!file.removed) kept.push_back(file.name);
    }
    // Only regular files go.
    ASSERT_EQ(::mkdir(dir.File(directoryName).c_str(), 0777), 0);
    ASSERT_EQ(::symlink("catalogue.dat", dir.File(linkName).c_str()), 0);
    kept.push_back(directoryName);
    kept.push_back(linkName);
    std::sort(kept.begin(), kept.end());

    const int status = RunInChild([&] {
      if (!DropRoot()) ::_exit(10);
      // The saver's own files stay, whatever they are.
      const std::string own = ".own." + key + "-" + std::to_string(::getpid()) + "-0.tmp";
      WriteBytes(dir.File(own), "own");
      AtomicFileWriter writer(dir.File("catalogue.dat"), kind);
      writer.Buffer() = "new";
      if (!writer.Commit().ok) ::_exit(11);
      if (::unlink(dir.File(own).c_str()) != 0) ::_exit(12);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << KindName(kind) << ": " << StatusText(status);
    EXPECT_EQ(ReadBytes(dir.File("catalogue.dat")), "new") << KindName(kind);
    EXPECT_EQ(dir.Names(), kept) << KindName(kind);
  }
}

TEST(AtomicFileCleanup, AFolderThatCannotBeListedStillTakesTheSave) {
  TempDir dir;
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
  const std::string path = dir.File("catalogue.dat");
  WriteBytes(path, "old");
  // Written and entered, but not read.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0333), 0);
  const int status = RunInChild([&] {
    if (!DropRoot()) ::_exit(10);
    if (!WriteFileAtomically(path, "new").ok) ::_exit(11);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << StatusText(status);
  EXPECT_EQ(ReadBytes(path), "new");
}

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;  // no filter below is written for it
#endif

// Ends the calling process at its next rename, as SIGKILL at that moment would: the process
// can neither catch it nor clean up. False where no system call filter can be set.
bool DieAtTheNextRename() {
#ifdef __NR_rename
  constexpr std::uint32_t kRename = __NR_rename;
#else
  constexpr std::uint32_t kRename = __NR_renameat;
#endif
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kRename, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return kAuditArch != 0 && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

TEST(AtomicFileCleanup, TheNextSaveClearsWhatAProcessKilledBeforeItsRenameLeft) {
  const std::string key = KeyOfOurTemporaryNames();
  ASSERT_FALSE(key.empty()) << "a temporary name without a key";
  for (const TemporaryFile kind : {TemporaryFile::UnnamedIfPossible, TemporaryFile::Named}) {
    TempDir dir;
    const std::string path = dir.File("catalogue.dat");
    WriteBytes(path, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const struct rlimit noCore = {0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      if (!DieAtTheNextRename()) ::_exit(77);
      AtomicFileWriter writer(path, kind);
      writer.Buffer() = "new";
      writer.Commit();
      ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no system call filters here";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << KindName(kind) << ": " << StatusText(status);

    // The new bytes wait whole beside the old file, under a name that tells whose they are.
    std::vector<std::string> names = dir.Names();
    ASSERT_EQ(names.size(), 2u) << KindName(kind);
    const std::string& left = names[0];
    EXPECT_TRUE(left.starts_with(".catalogue.dat." + key + "-" + std::to_string(child) + "-")) << left;
    EXPECT_TRUE(left.ends_with(".tmp")) << left;
    EXPECT_EQ(ReadBytes(dir.File(left)), "new") << KindName(kind);
    EXPECT_EQ(ReadBytes(path), "old") << KindName(kind);

    // Any later save into the folder clears it away.
    ASSERT_TRUE(WriteFileAtomically(dir.File("other.dat"), "other").ok);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"catalogue.dat", "other.dat"})) << KindName(kind);
  }
}

}  // namespace
}  // namespace brannoc::testing
