#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/run_cli.h"

namespace brannoc::testing {
namespace {

TEST(CliUsage, NoArgumentsPrintsUsageAndSucceeds) {
  const CliRun run = RunCli({});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Usage: brannoc-cli STEP..."), std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST(CliUsage, WrongUsageExitsWithTwoAndRunsNothing) {
  const struct {
    std::vector<std::string> args;
  } cases[] = {{{"--bogus"}}, {{"--list", "--scan"}}, {{"--list", "extra"}}};
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, 2) << c.args.front();
    EXPECT_EQ(run.out, "") << c.args.front();
    EXPECT_NE(run.err.find("Usage:"), std::string::npos) << c.args.front();
  }
}

TEST(CliUsage, HelpAndVersionPrintOnStandardOutput) {
  const CliRun help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, RunCli({}).out);
  EXPECT_NE(help.out.find("  --version"), std::string::npos);
  EXPECT_EQ(help.err, "");

  // Anywhere on the line: nothing runs, not even the steps before it.
  const CliRun late = RunCli({"--clear", "--save", "/nonexistent/x.dat", "--help"});
  EXPECT_EQ(late.status, 0);
  EXPECT_EQ(late.out, help.out);
  EXPECT_EQ(late.err, "");

  const CliRun version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("brannoc-cli ") + BRANNOC_VERSION + "\n");
  EXPECT_EQ(version.err, "");
}

TEST(CliUsage, VersionWithATextIsTheCreditStep) {
  const CliRun run = RunCli({"--version", "7", "--list"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  // Not alone and without its text it is the credit step missing its argument.
  EXPECT_EQ(RunCli({"--list", "--version"}).status, 2);
}

TEST(CliUsage, OutputThatCannotBeWrittenFails) {
  for (const char* args : {"--help", "--version"}) {
    const int status = std::system((ShellQuote(BRANNOC_CLI_PATH) + " " + args + " >/dev/full 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << args;
    EXPECT_EQ(WEXITSTATUS(status), 1) << args;
  }
}

// The manual page is written by hand: every step the program knows must be in it.
TEST(CliUsage, ManualPageDescribesEveryStep) {
  std::ifstream file(BRANNOC_MAN_DIR "/brannoc-cli.1");
  ASSERT_TRUE(file) << BRANNOC_MAN_DIR;
  std::ostringstream text;
  text << file.rdbuf();
  const std::string page = text.str();
  std::istringstream usage(RunCli({"--help"}).out);
  int steps = 0;
  for (std::string line; std::getline(usage, line);) {
    if (line.rfind("  --", 0) != 0) continue;
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    std::string roff;
    for (const char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    const bool described = page.find("\n.B " + roff + "\n") != std::string::npos ||
                           page.find("\n.BI " + roff + " \"") != std::string::npos;
    EXPECT_TRUE(described) << name;
    ++steps;
  }
  EXPECT_GT(steps, 20);
}

}  // namespace
}  // namespace brannoc::testing
