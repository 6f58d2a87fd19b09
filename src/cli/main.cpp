// brannoc-cli: runs the desktop program's commands as steps on one working database.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <map>
#include <sstream>

#include "cli/cli_steps.h"

namespace {

using brannoc::cli::StepDef;

std::vector<StepDef> AllSteps() {
  std::vector<StepDef> steps;
  for (auto group : {brannoc::cli::ScanSteps, brannoc::cli::CollectionSteps, brannoc::cli::DatSteps,
                     brannoc::cli::VerifySteps, brannoc::cli::ShowSteps}) {
    for (auto& step : group()) steps.push_back(std::move(step));
  }
  return steps;
}

void PrintUsage(std::ostream& out, const std::vector<StepDef>& steps) {
  out << "Usage: brannoc-cli STEP...\n"
         "Runs the steps in the order given on one working database that starts empty.\n\n"
         "Steps:\n";
  for (const StepDef& step : steps) {
    std::string head = "  " + step.name + (step.argument.empty() ? "" : " " + step.argument);
    if (head.size() < 26) head.resize(26, ' ');
    else head += "  ";
    out << head << step.help << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit then fails with EFBIG, which the save reports,
  // instead of ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<StepDef> steps = AllSteps();
  std::map<std::string, const StepDef*> byName;
  for (const StepDef& step : steps) byName[step.name] = &step;

  if (argc <= 1) {
    PrintUsage(std::cout, steps);
    return 0;
  }

  // Check the whole command line before running anything.
  std::vector<std::pair<const StepDef*, std::string>> plan;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const auto found = byName.find(word);
    if (found == byName.end()) {
      std::cerr << "brannoc-cli: unknown step '" << word << "'\n";
      PrintUsage(std::cerr, steps);
      return 2;
    }
    std::string argument;
    if (!found->second->argument.empty()) {
      if (i + 1 >= argc) {
        std::cerr << "brannoc-cli: " << word << " needs " << found->second->argument << "\n";
        PrintUsage(std::cerr, steps);
        return 2;
      }
      argument = argv[++i];
    }
    plan.emplace_back(found->second, std::move(argument));
  }

  brannoc::cli::CliContext context{{}, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1};
  for (const auto& [step, argument] : plan) {
    const brannoc::cli::StepResult result = step->run(context, argument);
    if (!result.ok) {
      std::cout.flush();
      std::cerr << brannoc::cli::MessageLines(result.title, result.text) << '\n';
      return 1;
    }
  }
  return 0;
}
