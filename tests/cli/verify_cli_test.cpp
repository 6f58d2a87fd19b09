#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "cli/run_cli.h"

namespace brannoc::testing {
namespace {

namespace fs = std::filesystem;

// A fresh folder of small files, removed at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/brannoc-verify-cli-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(fs::path(path_) / name, std::ios::binary) << content;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::vector<std::string> Column(const std::vector<std::string>& listLines, std::size_t column) {
  std::vector<std::string> texts;
  for (const std::string& line : listLines) texts.push_back(Split(line).at(column));
  return texts;
}

TEST(CliSort, ClicksOnHeaders) {
  TempFolder folder;
  folder.Write("b.P", std::string(300, 'b'));
  folder.Write("A.P", std::string(200, 'a'));
  folder.Write("c.P", std::string(1000, 'c'));
  const struct {
    std::vector<std::string> steps;
    std::vector<std::string> names;
  } cases[] = {
      {{"--sort", "1"}, {"c.P", "b.P", "A.P"}},                  // the first click on column 1 sorts descending
      {{"--sort", "1", "--sort", "1"}, {"A.P", "b.P", "c.P"}},   // a second click reverses
      {{"--sort", "3"}, {"c.P", "A.P", "b.P"}},                  // lengths compared as text: "1000" < "200"
      {{"--sort", "3", "--sort", "3", "--sort", "1"}, {"c.P", "b.P", "A.P"}},  // another column keeps the order
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--scan", folder.Path()};
    args.insert(args.end(), c.steps.begin(), c.steps.end());
    args.push_back("--list");
    const CliRun run = RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Column(Lines(run.out), 0), c.names) << c.steps.size();
  }
}

TEST(CliSort, ColumnOutsideTheListFails) {
  for (const std::string column : {"0", "7", "x", "12"}) {
    const CliRun run = RunCli({"--sort", column, "--list"});
    EXPECT_EQ(run.status, 1) << column;
    EXPECT_EQ(run.err.rfind("Sort: ", 0), 0U) << run.err;
  }
}

TEST(CliListCommands, ClearAndErase) {
  TempFolder folder;
  folder.Write("EMPTY.P", "");
  folder.Write("FULL.P", std::string(500, 'x'));
  folder.Write("SMALL.P", "1");

  CliRun run = RunCli({"--scan", folder.Path(), "--clear", "--list"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");

  run = RunCli({"--scan", folder.Path(), "--erase-empty", "--list"});
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> names = Column(Lines(run.out), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FULL.P", "SMALL.P"}));

  // What the scan found as ZX81 names decides; the rows with an empty one go.
  const CliRun all = RunCli({"--scan", folder.Path(), "--list"});
  std::vector<std::string> named;
  for (const std::string& line : Lines(all.out)) {
    if (!Split(line).at(1).empty()) named.push_back(line);
  }
  run = RunCli({"--scan", folder.Path(), "--erase-no-name", "--list"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Lines(run.out), named);
}

TEST(CliVerify, PrintsRenamesThenEachCheckInRunOrder) {
  TempFolder folder;
  folder.Write("A.P", std::string(200, 'x'));
  folder.Write("B.P", std::string(200, 'x'));
  folder.Write("C.P", std::string(10, 'y'));

  // The same folder twice: every DOS name clashes once.
  const CliRun run = RunCli({"--scan", folder.Path(), "--scan", folder.Path(), "--verify", "--list"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 6U);
  const std::vector<std::string> listed(lines.end() - 6, lines.end());
  const std::vector<std::string> report(lines.begin(), lines.end() - 6);

  // Positions of the scan: the listing order of one folder, twice.
  const std::vector<std::string> dosNames = Column(listed, 0);
  std::vector<std::string> expectedRenames;
  for (int i = 0; i < 3; ++i) {
    const std::string& name = dosNames[static_cast<std::size_t>(i + 3)];
    const std::string proposal = name.substr(0, 1) + "[1].P";
    EXPECT_EQ(dosNames[static_cast<std::size_t>(i)], proposal);
    expectedRenames.push_back("rename\t" + std::to_string(i + 1) + "\t" + name + "\t" + proposal);
  }
  ASSERT_GE(report.size(), 3U);
  EXPECT_EQ(std::vector<std::string>(report.begin(), report.begin() + 3), expectedRenames);

  // Then per check a count line and exactly that many rows of its list.
  std::vector<std::string> checkOrder;
  std::map<std::string, std::vector<std::vector<std::string>>> rows;
  for (std::size_t i = 3; i < report.size();) {
    const std::vector<std::string> check = Split(report[i]);
    ASSERT_EQ(check.size(), 3U) << report[i];
    ASSERT_EQ(check[0], "check");
    checkOrder.push_back(check[1]);
    const std::size_t count = std::stoul(check[2]);
    ASSERT_LE(i + 1 + count, report.size());
    for (std::size_t k = 1; k <= count; ++k) {
      const std::vector<std::string> row = Split(report[i + k]);
      ASSERT_EQ(row.size(), 5U) << report[i + k];
      EXPECT_EQ(row[0], "row");
      EXPECT_EQ(row[1], check[1]);
      rows[check[1]].push_back(row);
    }
    i += 1 + count;
  }
  EXPECT_EQ(checkOrder, (std::vector<std::string>{"REPORT1A", "REPORT2", "REPORT3", "REPORT1B"}));

  // Identical files: the 200-byte copies at 1, 2, 4, 5 and the two short ones at 3, 6,
  // listed in the order of the passes.
  std::vector<std::string> keys;
  for (const auto& row : rows["REPORT1A"]) {
    keys.push_back(row[2]);
    EXPECT_EQ(row[3], "DUP");
    const std::vector<std::string> item = Split(listed.at(std::stoul(row[2].substr(1)) - 1));
    EXPECT_EQ(row[4], "CRC32=" + item[3] + " [" + item[1] + " | " + item[0] + "] allredy exist in the database.");
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"K2", "K4", "K5", "K1", "K6", "K3"}));

  // Short files.
  keys.clear();
  for (const auto& row : rows["REPORT3"]) {
    keys.push_back(row[2]);
    EXPECT_EQ(row[3], "CUT");
    const std::vector<std::string> item = Split(listed.at(std::stoul(row[2].substr(1)) - 1));
    EXPECT_EQ(row[4], item[1] + "[" + item[0] + " ] The file lenght is corrupt (10 bytes).");
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"K3", "K6"}));
  for (const auto& row : rows["REPORT2"]) EXPECT_EQ(row[3], "");

  // Icons left on the items: the short files were last marked by the length check.
  const std::vector<std::string> icons = Column(listed, 6);
  EXPECT_EQ(icons[2], "CUT");
  EXPECT_EQ(icons[5], "CUT");
}

TEST(CliVerify, EmptyDatabase) {
  const CliRun run = RunCli({"--verify"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "check\tREPORT1A\t0\ncheck\tREPORT2\t0\ncheck\tREPORT3\t0\ncheck\tREPORT1B\t0\n");
}

}  // namespace
}  // namespace brannoc::testing
