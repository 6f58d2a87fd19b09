// The web catalogue's writer on rows made of arbitrary bytes: their fields, their program
// bytes (each a screen and a listing to show) and a running screen. Every export into a
// fresh folder succeeds; the folder then holds only the site's files, every page links
// only to files of the site, and no staging folder is left.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/web_catalogue.h"

namespace {

using namespace brannoc;

// Pieces of the input, each a length byte then that many bytes.
class Pieces {
 public:
  explicit Pieces(std::string_view data) : data_(data) {}
  bool Empty() const { return data_.empty(); }
  std::string Next() {
    if (data_.empty()) return {};
    const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(data_.front()), data_.size() - 1);
    std::string piece(data_.substr(1, n));
    data_.remove_prefix(1 + n);
    return piece;
  }

 private:
  std::string_view data_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Pieces pieces(std::string_view(reinterpret_cast<const char*>(data), size));
  WorkingDatabase db;
  std::vector<std::string> programs;
  while (!pieces.Empty() && db.ItemCount() < 40) {
    DatabaseItem row;
    for (std::string& field : row.fields) field = pieces.Next();
    row.origin = FileOrigin(FolderOrigin("/fuzz/" + pieces.Next()), pieces.Next());
    programs.push_back(pieces.Next() + pieces.Next() + pieces.Next());
    db.AppendItem(std::move(row));
  }
  char folder[] = "/tmp/brannoc-web-fuzz-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  WebCatalogueOptions options;
  options.entriesPerPage = 1 + size % 7;
  options.readProgram = [&](const DatabaseItem& row, std::vector<std::uint8_t>& bytes, std::string&) {
    const std::string& program = programs[static_cast<std::size_t>(&row - db.Items().data())];
    bytes.assign(program.begin(), program.end());
    return !program.empty();
  };
  options.runningScreen = [&](const DatabaseItem& row) -> std::optional<RunningScreen> {
    const std::size_t at = static_cast<std::size_t>(&row - db.Items().data());
    if (at % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> pixels(256 * 192);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (programs[at].size() + i) % 3 == 0;
    return RunningScreen{pixels, row.fields[kComments]};
  };
  const WebCatalogueResult result = WriteWebCatalogue(db, folder, options);
  if (!result.ok) std::abort();
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder).string();
    if (relative.rfind(".brannoc-export-", 0) == 0) std::abort();
    if (entry.is_directory()) {
      if (relative != "programs" && relative != "screens") std::abort();
      continue;
    }
    // Every link of a page leads to a file of the site, never out of it.
    if (entry.path().extension() != ".html") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    for (std::size_t at = page.find("href=\""); at != std::string::npos; at = page.find("href=\"", at + 1)) {
      std::string target = page.substr(at + 6, page.find('"', at + 6) - at - 6);
      target = target.substr(0, target.find('#'));
      const fs::path resolved = fs::weakly_canonical(entry.path().parent_path() / target);
      if (resolved.string().rfind(fs::canonical(folder).string() + "/", 0) != 0 || !fs::is_regular_file(resolved)) {
        std::abort();
      }
    }
  }
  fs::remove_all(folder);
  return 0;
}
