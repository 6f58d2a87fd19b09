#include "core/program/web_catalogue.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <filesystem>
#include <set>
#include <unordered_set>
#include <vector>

#include "core/program/basic_listing.h"
#include "core/program/screen.h"
#include "core/program/zx81_characters.h"
#include "core/program/zx81_font.h"
#include "core/visible_text.h"
#include "core/zx81/program_needs.h"

namespace brannoc {

namespace {

constexpr std::string_view kNoScreenFile = "none.png";

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

struct Rgb {
  std::uint8_t r, g, b;
};

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// 256 x 192 pixels of 0 and 1 as a 1-bit palette PNG of the two colours.
std::vector<std::uint8_t> PalettePng(const std::vector<std::uint8_t>& pixels, Rgb paper, Rgb ink) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // Each row packed eight pixels to a byte, leftmost in the high bit, as PNG keeps them.
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(kScreenWidth / 8) * kScreenHeight, 0);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] != 0) {
        packed[static_cast<std::size_t>(y) * (kScreenWidth / 8) + static_cast<std::size_t>(x / 8)] |=
            static_cast<std::uint8_t>(0x80U >> (x % 8));
      }
    }
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendPngBytes, nullptr);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[2] = {{paper.r, paper.g, paper.b}, {ink.r, ink.g, ink.b}};
  png_set_PLTE(png, info, palette, 2);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) png_write_row(png, packed.data() + static_cast<std::size_t>(y) * (kScreenWidth / 8));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A folder of the export: made when missing; what stands there must be a folder itself,
// not a link to one.
bool MakeFolder(const std::string& path, bool mayBeLink, std::string& error) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  const int made = errno;
  struct stat st {};
  const int got = mayBeLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (made == EEXIST && got == 0 && S_ISDIR(st.st_mode)) return true;
  error = VisibleText(path) + ": " + (made == EEXIST ? std::string("not a folder") : std::strerror(made));
  return false;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a file of the export's folder is one of a site's own: index.html and the index
// pages after it, style.css, programs/NNNNN.html and the screens/ PNG files. Nothing else
// there is ever touched.
bool IsSiteFile(std::string_view folder, std::string_view name) {
  const auto endsWith = [&](std::string_view end) { return name.size() > end.size() && name.substr(name.size() - end.size()) == end; };
  if (folder.empty()) {
    if (name == "index.html" || name == "style.css") return true;
    return name.rfind("index-", 0) == 0 && endsWith(".html") && AllDigits(name.substr(6, name.size() - 11));
  }
  if (folder == "programs") return endsWith(".html") && AllDigits(name.substr(0, name.size() - 5));
  if (folder == "screens") {
    if (name == kNoScreenFile) return true;
    return name.size() == 20 && endsWith(".png") &&
           std::all_of(name.begin(), name.begin() + 16, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  }
  return false;
}

// The site's files, each written new into a staging folder inside the export's folder
// until all are there; then each takes its name by a rename (which never writes into a
// file that stands there, be it a hard link, a FIFO or a device), and the files of an
// earlier site that the new one has not are removed. A failure before that leaves the
// earlier site as it was and no staging folder behind.
class SiteWriter {
 public:
  ~SiteWriter() {
    if (!stage_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(stage_, ignored);
    }
  }

  bool Begin(const std::string& dir, std::string& error) {
    dir_ = dir;
    if (!MakeFolder(dir, true, error) || !MakeFolder(dir + "/programs", false, error) ||
        !MakeFolder(dir + "/screens", false, error)) {
      return false;
    }
    // Staging folders that an export killed outright left.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(kStagePrefix, 0) == 0 && entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
      }
    }
    std::string stage = dir + "/" + std::string(kStagePrefix) + "XXXXXX";
    if (::mkdtemp(stage.data()) == nullptr) {
      error = VisibleText(dir) + ": " + std::strerror(errno);
      return false;
    }
    stage_ = stage;
    if (::mkdir((stage_ + "/programs").c_str(), 0755) != 0 || ::mkdir((stage_ + "/screens").c_str(), 0755) != 0) {
      error = VisibleText(dir) + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }

  bool Write(const std::string& relative, std::string_view bytes, std::string& error) {
    const std::string path = stage_ + "/" + relative;
    const auto fail = [&](int fd) {
      error = VisibleText(dir_ + "/" + relative) + ": " + std::strerror(errno);
      if (fd >= 0) ::close(fd);
      return false;
    };
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(fd);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return fail(fd);
      done += static_cast<std::size_t>(wrote);
    }
    if (::close(fd) != 0) return fail(-1);
    written_.insert(relative);
    return true;
  }

  bool Commit(std::string& error) {
    // A folder where a file of the site goes stops the export before anything moved.
    for (const std::string& relative : written_) {
      struct stat st {};
      if (::lstat((dir_ + "/" + relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = VisibleText(dir_ + "/" + relative) + ": a folder, not a file of the site";
        return false;
      }
    }
    // The pages after the index pages, so that a link never leads to a page still missing.
    std::vector<std::string> order(written_.begin(), written_.end());
    std::stable_partition(order.begin(), order.end(), [](const std::string& r) { return r.find('/') != std::string::npos; });
    for (const std::string& relative : order) {
      if (::rename((stage_ + "/" + relative).c_str(), (dir_ + "/" + relative).c_str()) != 0) {
        error = VisibleText(dir_ + "/" + relative) + ": " + std::strerror(errno);
        return false;
      }
    }
    // The earlier site's files that the new one has not.
    for (const char* folder : {"", "programs", "screens"}) {
      const std::string path = *folder == '\0' ? dir_ : dir_ + "/" + folder;
      std::error_code ignored;
      for (const auto& entry : std::filesystem::directory_iterator(path, ignored)) {
        const std::string name = entry.path().filename().string();
        const std::string relative = *folder == '\0' ? name : std::string(folder) + "/" + name;
        if (!IsSiteFile(folder, name) || written_.count(relative) != 0 || entry.is_directory(ignored)) continue;
        ::unlink(entry.path().c_str());
      }
    }
    return true;
  }

 private:
  static constexpr std::string_view kStagePrefix = ".brannoc-export-";
  std::string dir_;
  std::string stage_;
  std::set<std::string> written_;
};

std::string Padded(std::size_t number, std::size_t width) {
  std::string text = std::to_string(number);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::string IndexFileName(std::size_t page) {
  return page == 1 ? std::string("index.html") : "index-" + std::to_string(page) + ".html";
}

// The folder that holds every row's file, so that origins are told relative to it.
std::string CommonFolder(const WorkingDatabase& db) {
  std::string common;
  bool any = false;
  for (const DatabaseItem& row : db.Items()) {
    if (row.origin.Empty()) continue;
    const std::string path = row.origin.Path();
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (!any) {
      common = folder;
      any = true;
      continue;
    }
    // The longest leading run of whole folder names the two share.
    std::size_t same = 0;
    while (same < common.size() && same < folder.size() && common[same] == folder[same]) ++same;
    if (!(same == common.size() && (same == folder.size() || folder[same] == '/'))) {
      if (same == folder.size() && same < common.size() && common[same] == '/') {
        common.resize(same);
      } else {
        const std::size_t cut = common.rfind('/', same);
        common.resize(cut == std::string::npos ? 0 : cut);
      }
    }
  }
  return common;
}

std::string RelativeOrigin(const RowOrigin& origin, const std::string& common) {
  std::string path = origin.Path();
  if (!common.empty() && path.size() > common.size() && path.compare(0, common.size(), common) == 0 &&
      path[common.size()] == '/') {
    path.erase(0, common.size() + 1);
  } else if (const std::size_t slash = path.rfind('/'); slash != std::string::npos) {
    path.erase(0, slash + 1);
  }
  const std::string place = origin.Place();
  return place.empty() ? path : path + " > " + place;
}

// The listing as the ZX81 shows it: graphics as block elements, inverse video as inverse,
// bytes that are no character as a grey question mark that names the byte.
std::string ListingHtml(const BasicListing& listing) {
  std::string html;
  for (const ListingLine& line : listing.lines) {
    bool inverse = false;
    for (const ListingChar& c : line.chars) {
      const bool inverseText = !c.unknown && IsZX81Inverse(c.code) && !ZX81UnicodeShowsInversion(c.code);
      if (inverseText != inverse) {
        html += inverseText ? "<span class=\"inv\">" : "</span>";
        inverse = inverseText;
      }
      if (c.unknown || !IsZX81DisplayCode(c.code)) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", c.code);
        html += std::string("<span class=\"nc\" title=\"byte ") + byte + "\">?</span>";
      } else {
        html += HtmlEscaped(ZX81UnicodeText(c.code));
      }
    }
    if (inverse) html += "</span>";
    html += '\n';
  }
  return html;
}

constexpr std::string_view kStyle =
    "body { font-family: \"DejaVu Sans\", sans-serif; margin: 0 auto; max-width: 72rem; padding: 0.5rem; "
    "color: #111; background: #fafafa; }\n"
    "h1 { font-size: 1.5rem; }\n"
    "h2 { font-size: 1rem; margin: 0.3rem 0; overflow-wrap: anywhere; }\n"
    "nav { margin: 0.5rem 0; }\n"
    "nav a, nav strong { display: inline-block; padding: 0.2rem 0.4rem; }\n"
    "ol.entries { list-style: none; padding: 0; display: grid; gap: 1rem; "
    "grid-template-columns: repeat(auto-fill, minmax(16rem, 1fr)); }\n"
    "ol.entries li { background: #fff; border: 1px solid #ccc; padding: 0.5rem; }\n"
    "img.screen { width: 100%; max-width: 512px; height: auto; image-rendering: pixelated; "
    "border: 1px solid #888; }\n"
    "div.screens { display: flex; flex-wrap: wrap; gap: 1rem; }\n"
    "figure { margin: 0; flex: 1 1 16rem; max-width: 512px; }\n"
    "figcaption { font-size: 0.9rem; color: #333; }\n"
    "dl { display: grid; grid-template-columns: auto 1fr; gap: 0.1rem 0.6rem; margin: 0.3rem 0; }\n"
    "dt { color: #555; }\n"
    "dd { margin: 0; overflow-wrap: anywhere; }\n"
    "pre.listing { font-family: \"DejaVu Sans Mono\", monospace; background: #fff; color: #000; "
    "padding: 0.5rem; border: 1px solid #ccc; overflow-x: auto; line-height: 1.15; }\n"
    ".inv { background: #000; color: #fff; }\n"
    ".nc { color: #9a9a9a; }\n"
    ".note { font-style: italic; }\n";

std::string PageHead(const std::string& title, std::string_view cssPath) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         title + "</title>\n<link rel=\"stylesheet\" href=\"" + std::string(cssPath) + "\">\n</head>\n<body>\n";
}

constexpr std::string_view kPageTail = "</body>\n</html>\n";

// What a row's page and entry show of it.
struct RowFacts {
  std::string screenFile;    // under screens/
  std::string noScreen;      // why there is none
  std::string runningFile;   // under screens/; empty without a running screen
  std::string runningOutcome;
  std::string listingHtml;   // empty without bytes
  std::string listingNote;
  std::string noListing;     // why there is none
  std::optional<ProgramNeeds> needs;  // of a program that loads
};

std::string FactsList(const DatabaseItem& row, const std::string& from) {
  static constexpr std::pair<Column, std::string_view> kShown[] = {
      {kZxName, "ZX81 name"}, {kLength, "Length"}, {kCrc32Files, "CRC-32"}, {kCrc32Basic, "BASIC CRC-32"},
      {kComments, "Comment"}};
  std::string html = "<dl>\n";
  for (const auto& [column, label] : kShown) {
    const std::string& value = row.fields[static_cast<std::size_t>(column)];
    if (value.empty()) continue;
    html += "<dt>" + std::string(label) + "</dt><dd>" + HtmlText(value) + "</dd>\n";
  }
  if (!from.empty()) html += "<dt>From</dt><dd>" + HtmlText(from) + "</dd>\n";
  return html + "</dl>\n";
}

std::string RunningImg(const RowFacts& facts, const std::string& name, std::string_view prefix) {
  return "<img class=\"screen\" src=\"" + std::string(prefix) + "screens/" + facts.runningFile +
         "\" width=\"256\" height=\"192\" alt=\"Running screen of " + name + "\" title=\"" +
         HtmlText(facts.runningOutcome) + "\">";
}

std::string ScreenImg(const RowFacts& facts, const std::string& name, std::string_view prefix) {
  std::string html = "<img class=\"screen\" src=\"" + std::string(prefix) + "screens/" + facts.screenFile +
                     "\" width=\"256\" height=\"192\" alt=\"" +
                     (facts.noScreen.empty() ? "Screen of " + name : "No screen: " + HtmlText(facts.noScreen)) + "\"";
  if (!facts.noScreen.empty()) html += " title=\"" + HtmlText(facts.noScreen) + "\"";
  return html + ">";
}

std::string Navigation(std::size_t page, std::size_t pages) {
  if (pages <= 1) return {};
  std::string html = "<nav>Pages:";
  for (std::size_t p = 1; p <= pages; ++p) {
    if (p == page) html += " <strong>" + std::to_string(p) + "</strong>";
    else html += " <a href=\"" + IndexFileName(p) + "\">" + std::to_string(p) + "</a>";
  }
  return html + "</nav>\n";
}

}  // namespace

std::string HtmlText(std::string_view text) { return HtmlEscaped(VisibleText(text)); }

std::vector<std::uint8_t> ScreenPng(const std::vector<std::uint8_t>& pixels) {
  return PalettePng(pixels, {255, 255, 255}, {0, 0, 0});
}

WebCatalogueResult WriteWebCatalogue(const WorkingDatabase& db, const std::string& dir,
                                     const WebCatalogueOptions& options) {
  WebCatalogueResult result;
  SiteWriter site;
  if (!site.Begin(dir, result.error)) return result;
  const std::vector<std::uint8_t> placeholder =
      PalettePng(std::vector<std::uint8_t>(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0),
                 {0xDD, 0xDD, 0xDD}, {0xDD, 0xDD, 0xDD});
  const auto bytesOf = [](const std::vector<std::uint8_t>& v) {
    return std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
  };
  if (!site.Write("screens/" + std::string(kNoScreenFile), bytesOf(placeholder), result.error) ||
      !site.Write("style.css", kStyle, result.error)) {
    return result;
  }

  const std::vector<DatabaseItem>& rows = db.Items();
  const std::size_t perPage = std::max<std::size_t>(options.entriesPerPage, 1);
  const std::size_t pages = std::max<std::size_t>((rows.size() + perPage - 1) / perPage, 1);
  const std::size_t width = std::max<std::size_t>(5, std::to_string(rows.size()).size());
  const std::string common = CommonFolder(db);
  const std::string title = HtmlText(options.title);
  std::unordered_set<std::uint64_t> screensWritten;

  std::string index;
  for (std::size_t at = 0; at < rows.size() || (at == 0 && index.empty()); ++at) {
    const std::size_t page = at / perPage + 1;
    if (at % perPage == 0) {
      index = PageHead(title + (pages > 1 ? " (page " + std::to_string(page) + " of " + std::to_string(pages) + ")" : ""),
                       "style.css");
      index += "<h1>" + title + "</h1>\n<p>" + std::to_string(rows.size()) + (rows.size() == 1 ? " program" : " programs") +
               ".</p>\n" + Navigation(page, pages) + "<ol class=\"entries\">\n";
    }
    if (at < rows.size()) {
      const DatabaseItem& row = rows[at];
      RowFacts facts;
      std::vector<std::uint8_t> bytes;
      std::string error;
      if (!options.readProgram) {
        error = "the program's bytes were not read";
      } else if (row.origin.Empty()) {
        error = "the row was not scanned from a file";
      } else if (options.readProgram(row, bytes, error)) {
        error = NotAZX81ImageReason(bytes);
        if (error.empty()) facts.needs = ImageNeeds(bytes);
        // A program runs whether or not the analysis makes a memory image of its bytes:
        // programs of a 1 KiB machine may keep their system variables as only it would.
        if (options.runningScreen) {
          if (const std::optional<RunningScreen> running = options.runningScreen(row);
              running && running->pixels.size() == static_cast<std::size_t>(kScreenWidth) * kScreenHeight) {
            if (!facts.needs) facts.needs = ImageNeeds(bytes);
            facts.needs->hiRes = running->hiRes;
            const std::uint64_t hash = XXH3_64bits(running->pixels.data(), running->pixels.size());
            char name[32];
            std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(hash));
            facts.runningFile = name;
            facts.runningOutcome = running->outcome;
            if (screensWritten.insert(hash).second) {
              if (!site.Write("screens/" + facts.runningFile, bytesOf(ScreenPng(running->pixels)), result.error)) {
                return result;
              }
              ++result.screens;
            }
          }
        }
      } else if (error.empty()) {
        error = "its bytes cannot be read";
      }
      if (error.empty()) {
        const ScreenReading reading = ReadScreen(bytes);
        if (reading.screen) {
          const std::vector<std::uint8_t> pixels = ScreenPixels(*reading.screen);
          const std::uint64_t hash = XXH3_64bits(pixels.data(), pixels.size());
          char name[32];
          std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(hash));
          facts.screenFile = name;
          if (screensWritten.insert(hash).second) {
            if (!site.Write("screens/" + facts.screenFile, bytesOf(ScreenPng(pixels)), result.error)) return result;
            ++result.screens;
          }
        } else {
          facts.noScreen = reading.noScreenReason;
        }
        const BasicListing listing = ListBasicProgram(bytes);
        facts.listingHtml = ListingHtml(listing);
        facts.listingNote = listing.note;
      } else {
        facts.noScreen = error;
        facts.noListing = error;
      }
      if (facts.screenFile.empty()) facts.screenFile = kNoScreenFile;

      const std::string number = Padded(at + 1, width);
      const std::string name = row.fields[kDosName].empty() ? "Row " + std::to_string(at + 1) : HtmlText(row.fields[kDosName]);
      const std::string from = row.origin.Empty() ? std::string() : RelativeOrigin(row.origin, common);
      const std::string factsList = FactsList(row, from);

      // Collectors know a program by what it shows when it runs.
      const std::string thumbnail = facts.runningFile.empty() ? ScreenImg(facts, name, "") : RunningImg(facts, name, "");
      index += "<li id=\"r" + number + "\"><a href=\"programs/" + number + ".html\">" + thumbnail +
               "</a>\n<h2><a href=\"programs/" + number + ".html\">" + name + "</a></h2>\n" + factsList + "</li>\n";

      std::string pageHtml = PageHead(name + " - " + title, "../style.css");
      pageHtml += "<nav><a href=\"../" + IndexFileName(page) + "#r" + number + "\">Back to the catalogue</a></nav>\n";
      pageHtml += "<h1>" + name + "</h1>\n<div class=\"screens\">\n<figure>" + ScreenImg(facts, name, "../") +
                  "<figcaption>Saved screen</figcaption></figure>\n";
      if (!facts.runningFile.empty()) {
        pageHtml += "<figure>" + RunningImg(facts, name, "../") + "<figcaption>Running screen: " +
                    HtmlText(facts.runningOutcome) + "</figcaption></figure>\n";
      }
      pageHtml += "</div>\n" + factsList;
      if (facts.needs) pageHtml += "<p class=\"needs\">Needs: " + HtmlText(ProgramNeedsText(*facts.needs)) + "</p>\n";
      pageHtml += "<h2>Listing</h2>\n";
      if (!facts.noListing.empty()) {
        pageHtml += "<p class=\"note\">No listing: " + HtmlText(facts.noListing) + ".</p>\n";
      } else {
        if (!facts.listingHtml.empty()) pageHtml += "<pre class=\"listing\">" + facts.listingHtml + "</pre>\n";
        else if (facts.listingNote.empty()) pageHtml += "<p class=\"note\">The program has no BASIC lines.</p>\n";
        if (!facts.listingNote.empty()) pageHtml += "<p class=\"note\">" + HtmlText(facts.listingNote) + "</p>\n";
      }
      pageHtml += std::string(kPageTail);
      if (!site.Write("programs/" + number + ".html", pageHtml, result.error)) return result;
      ++result.programs;
      if (options.progress && !options.progress(at + 1, rows.size())) {
        result.error = "The export was stopped.";
        return result;
      }
    }
    if (at + 1 >= rows.size() || (at + 1) % perPage == 0) {
      if (rows.empty()) index += "<li>No programs.</li>\n";
      index += "</ol>\n" + Navigation(page, pages) + std::string(kPageTail);
      if (!site.Write(IndexFileName(page), index, result.error)) return result;
      ++result.pages;
      if (rows.empty()) break;
    }
  }
  if (!site.Commit(result.error)) return result;
  result.ok = true;
  return result;
}

}  // namespace brannoc
