#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace brannoc::testing {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// How brannoc-cli runs besides its arguments.
struct CliSetting {
  std::string stdoutPath;              // standard output goes there instead of to the test
  std::string stderrPath;              // standard error goes there; the run's err stays empty
  unsigned long fileSizeLimitKiB = 0;  // files it writes may not grow beyond this; 0: no limit
  std::vector<std::string> environment;  // NAME=VALUE set for the run
};

// Runs brannoc-cli with the arguments; standard error goes through a temporary file.
inline CliRun RunCli(const std::vector<std::string>& args, const CliSetting& setting = {}) {
  char errPath[] = "/tmp/brannoc-cli-err-XXXXXX";
  const int errFd = ::mkstemp(errPath);
  if (errFd >= 0) ::close(errFd);
  // The shell's ulimit counts in blocks of 512 bytes.
  std::string command;
  if (setting.fileSizeLimitKiB != 0) command = "ulimit -f " + std::to_string(setting.fileSizeLimitKiB * 2) + " && exec ";
  if (!setting.environment.empty()) {
    command += "env";
    for (const std::string& variable : setting.environment) command += " " + ShellQuote(variable);
    command += " ";
  }
  command += ShellQuote(BRANNOC_CLI_PATH);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " 2>" + ShellQuote(setting.stderrPath.empty() ? std::string(errPath) : setting.stderrPath) + " </dev/null";
  if (!setting.stdoutPath.empty()) command += " >" + ShellQuote(setting.stdoutPath);
  CliRun run;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::ifstream errFile(errPath, std::ios::binary);
  std::ostringstream errText;
  errText << errFile.rdbuf();
  run.err = errText.str();
  std::remove(errPath);
  return run;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace brannoc::testing
