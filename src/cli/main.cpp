// brannoc-cli: runs the desktop program's commands as steps on one working database.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <map>
#include <sstream>
#include <streambuf>
#include <string_view>

#include "cli/cli_steps.h"
#include "core/dat/file_bytes.h"
#include "core/visible_text.h"

namespace {

using brannoc::cli::StepDef;

std::vector<StepDef> AllSteps() {
  std::vector<StepDef> steps;
  for (auto group : {brannoc::cli::ScanSteps, brannoc::cli::CollectionSteps, brannoc::cli::DatSteps,
                     brannoc::cli::VerifySteps, brannoc::cli::ShowSteps, brannoc::cli::AuditSteps,
                     brannoc::cli::TapeSteps, brannoc::cli::RunSteps, brannoc::cli::WebSteps,
                     brannoc::cli::RetroArchSteps}) {
    for (auto& step : group()) steps.push_back(std::move(step));
  }
  return steps;
}

void PrintUsage(std::ostream& out, const std::vector<StepDef>& steps) {
  out << "Usage: brannoc-cli STEP...\n"
         "       brannoc-cli --help | --version\n"
         "Runs the steps in the order given on one working database that starts empty.\n\n"
         "Steps:\n";
  const auto line = [&out](std::string head, const std::string& help) {
    if (head.size() < 26) head.resize(26, ' ');
    else head += "  ";
    out << head << help << '\n';
  };
  for (const StepDef& step : steps) line("  " + step.name + (step.argument.empty() ? "" : " " + step.argument), step.help);
  line("  --help", "print this text and stop");
  line("  --version", "alone: print the program's version and stop");
  out << "\nOutput lines are tab-separated; warnings go to standard error. In names, paths and values\n"
         "read from files, backslash, tab, CR and LF are written as \\\\, \\t, \\r and \\n, and other\n"
         "control characters (C1 too) and bytes that are not UTF-8 as \\xNN.\n";
}

// Standard output or standard error with a buffer of its own, which keeps the reason for
// the first write that failed: by the time the run ends, stdio would have lost it. Standard
// error is buffered too: a scan's warnings are then written in large pieces.
class OutputBuffer : public std::streambuf {
 public:
  explicit OutputBuffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  // Writes out what waits; gives the errno of the first failure so far, or 0. Closing
  // also reports what some file systems only tell then; an output closed before the
  // start (">&-") that was never written loses nothing.
  int Finish(bool closing) {
    if (WriteOut() && closing && ::close(fd_) != 0 && errno != EBADF && errno != EINTR) error_ = errno;
    return error_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!WriteOut()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return WriteOut() ? 0 : -1; }

 private:
  // After a failure the rest is dropped: the run has failed already.
  bool WriteOut() {
    const char* data = pbase();
    auto size = static_cast<std::size_t>(pptr() - pbase());
    while (size > 0 && error_ == 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = errno;
        break;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
  }

  const int fd_;
  std::array<char, std::size_t{1} << 16> buffer_{};
  int error_ = 0;
};

// The two outputs of a run.
class Outputs {
 public:
  Outputs() : out(&outBuffer_), err(&errBuffer_) {}

  // Writes out what waits on both. Output that could not be written is a failure, whatever
  // the steps gave; so are lost warnings and messages, which can then only be told by the
  // status. Standard error is written after standard output, as an unbuffered one would
  // have been, so that a message comes after the lines before it.
  int Finish(int status, bool closing) {
    const int outError = outBuffer_.Finish(closing);
    if (outError != 0) {
      err << "brannoc-cli: cannot write to standard output: " << brannoc::SystemErrorText(outError) << '\n';
    }
    // Standard error stays open: the runtime may still need it.
    if (errBuffer_.Finish(false) != 0 || outError != 0) return 1;
    return status;
  }

 private:
  OutputBuffer outBuffer_{STDOUT_FILENO};
  OutputBuffer errBuffer_{STDERR_FILENO};

 public:
  std::ostream out;
  std::ostream err;
};

// "A, B or C".
std::string OneOf(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// A setting that no later step takes changes nothing: the run goes on, but says so.
void WarnOfUntakenSettings(std::ostream& err, const std::vector<std::pair<const StepDef*, std::string>>& plan) {
  for (auto setting = plan.begin(); setting != plan.end(); ++setting) {
    const std::vector<std::string>& takers = setting->first->takenBy;
    const auto takes = [&takers](const auto& planned) {
      return std::find(takers.begin(), takers.end(), planned.first->name) != takers.end();
    };
    if (takers.empty() || std::any_of(setting + 1, plan.end(), takes)) continue;
    err << "brannoc-cli: " << setting->first->name
        << (std::any_of(plan.begin(), setting, takes) ? " after the last " + OneOf(takers)
                                                       : " with no " + OneOf(takers) + " after it")
        << " has no effect\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit then fails with EFBIG, which the save reports,
  // instead of ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  Outputs outputs;
  std::ostream& out = outputs.out;
  std::ostream& err = outputs.err;
  const std::vector<StepDef> steps = AllSteps();
  std::map<std::string, const StepDef*> byName;
  for (const StepDef& step : steps) byName[step.name] = &step;

  if (argc <= 1) {
    PrintUsage(out, steps);
    return outputs.Finish(0, true);
  }
  // "--version" followed by a text is the credit step.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    out << "brannoc-cli " << BRANNOC_VERSION << '\n';
    return outputs.Finish(0, true);
  }

  // Check the whole command line before running anything.
  std::vector<std::pair<const StepDef*, std::string>> plan;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--help") {
      PrintUsage(out, steps);
      return outputs.Finish(0, true);
    }
    const auto found = byName.find(word);
    if (found == byName.end()) {
      err << "brannoc-cli: unknown step '" << brannoc::VisibleText(word) << "'\n";
      PrintUsage(err, steps);
      return outputs.Finish(2, true);
    }
    const std::string& after = found->second->after;
    if (!after.empty() && std::none_of(plan.begin(), plan.end(), [&](const auto& p) { return p.first->name == after; })) {
      err << "brannoc-cli: " << word << " needs an " << after << " before it\n";
      PrintUsage(err, steps);
      return outputs.Finish(2, true);
    }
    std::string argument;
    if (!found->second->argument.empty()) {
      if (i + 1 >= argc) {
        err << "brannoc-cli: " << word << " needs " << found->second->argument << "\n";
        PrintUsage(err, steps);
        return outputs.Finish(2, true);
      }
      argument = argv[++i];
    }
    plan.emplace_back(found->second, std::move(argument));
  }

  WarnOfUntakenSettings(err, plan);
  // The warnings come before anything the steps write.
  if (outputs.Finish(0, false) != 0) return 1;

  brannoc::cli::CliContext context{{}, out, err, ::isatty(STDOUT_FILENO) == 1, {}, true, std::nullopt, {}, {}, nullptr};
  for (const auto& [step, argument] : plan) {
    const brannoc::cli::StepResult result = step->run(context, argument);
    if (!result.ok) {
      err << brannoc::cli::MessageLines(result.title, result.text) << '\n';
      return outputs.Finish(1, true);
    }
    // Lost output ends the run like a failing step: the steps after it do not run.
    if (outputs.Finish(0, false) != 0) return 1;
  }
  return outputs.Finish(0, true);
}
