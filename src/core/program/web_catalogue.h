#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/database/working_database.h"

namespace brannoc {

// Gives the bytes of a row's program (a .P memory image), or false and why not.
using ProgramBytesReader =
    std::function<bool(const DatabaseItem& row, std::vector<std::uint8_t>& bytes, std::string& error)>;

// What a row's program shows when it runs: the picture (256 x 192, 1 for ink) and how the
// run ended, in words.
struct RunningScreen {
  std::vector<std::uint8_t> pixels;
  std::string outcome;
  std::optional<bool> hiRes = std::nullopt;  // the program drew a hi-res picture of its own; none: not told
};
// The running screen of a row whose program could be read; none when it has none (no ROM,
// or a row the machine cannot run).
using RunningScreenReader = std::function<std::optional<RunningScreen>(const DatabaseItem& row)>;

struct WebCatalogueOptions {
  std::string title = "ZX81 catalogue";
  std::size_t entriesPerPage = 200;
  ProgramBytesReader readProgram;  // none: every row gets the placeholder screen
  RunningScreenReader runningScreen;  // none: the saved screens alone
  // Called after each row with the rows done and the total; false stops the export.
  std::function<bool(std::uint64_t done, std::uint64_t total)> progress;
};

struct WebCatalogueResult {
  bool ok = false;
  std::string error;          // why the export failed or stopped
  std::size_t pages = 0;      // index pages
  std::size_t programs = 0;   // program pages
  std::size_t screens = 0;    // distinct screens written as PNG files
};

// The rows as a static web site in dir (made when missing): index.html (then index-2.html
// and on, entriesPerPage rows each) with an entry per row in list order (showing the
// running screen where there is one, else the saved one), style.css, a page per row under
// programs/ with its saved screen, its running screen and how the run ended, and its
// listing as the ZX81 shows it, what it needs (memory, hi-res, machine code), and the
// screens under screens/ as 256 x 192 PNG files named by their content (rows without a
// screen share screens/none.png). File names are numbers and hashes, never taken from the
// rows; every text is escaped; where a row came from is given relative to the folder that
// holds all the rows' files. The files are written new and take their names only once all
// are written, so that what stands under those names (a link, a hard link, a FIFO) is
// replaced, never written into or opened; then the files of an earlier site that this one
// has not are removed, and dir holds exactly the new site beside the user's own files. A
// failure leaves the earlier site whole. A link in the place of programs/ or screens/ is
// refused.
WebCatalogueResult WriteWebCatalogue(const WorkingDatabase& db, const std::string& dir,
                                     const WebCatalogueOptions& options);

// The screen's 256 x 192 pixels (1 for ink, row by row) as a PNG file's bytes: a two-colour
// palette, paper white and ink black.
std::vector<std::uint8_t> ScreenPng(const std::vector<std::uint8_t>& pixels);

// Text for an HTML page: shown as VisibleText shows it, with & < > " ' as references.
std::string HtmlText(std::string_view text);

}  // namespace brannoc
