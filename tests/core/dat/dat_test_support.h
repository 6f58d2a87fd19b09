#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/dat/dat_format.h"
#include "core/database/working_database.h"
#include "core/user_prompt.h"

namespace brannoc::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brannoc-dat-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// Credits with a character outside ASCII and a comment of two lines.
inline DatCredits SampleCredits(const std::string& emulatorVersion) {
  DatCredits credits;
  credits.author = "Zo\u00EB";
  credits.email = "me@example.org";
  credits.homePage = "Home";
  credits.url = "https://example.org/";
  credits.version = "2";
  credits.date = "01/02/03";
  credits.comment = "Line one\nLine two";
  credits.emulatorName = "Z81 Emulator";
  credits.emulatorVersion = emulatorVersion;
  credits.plugin = "arcade.dll";
  return credits;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string DataFile(const std::string& name) { return std::string(BRANNOC_TEST_DATA_DIR) + "/dat/" + name; }

// Keeps every message it is told; confirms with the answer it was given.
class RecordingPrompt : public UserPrompt {
 public:
  struct Message {
    std::string title;
    std::string text;
    MessageIcon icon;
    bool operator==(const Message&) const = default;
  };

  explicit RecordingPrompt(bool confirmAnswer = true) : confirmAnswer_(confirmAnswer) {}

  std::optional<std::string> Ask(const std::string& prompt, const std::string&, const std::string&) override {
    ADD_FAILURE() << "unexpected question: " << prompt;
    return std::nullopt;
  }
  void Tell(const std::string& title, const std::string& text, MessageIcon icon) override {
    told.push_back({title, text, icon});
  }
  bool Confirm(const std::string& title, const std::string& text) override {
    confirmed.emplace_back(title, text);
    return confirmAnswer_;
  }

  std::vector<Message> told;
  std::vector<std::pair<std::string, std::string>> confirmed;

 private:
  bool confirmAnswer_;
};

struct Row {
  std::string dosName, zxName, length, crcFiles, crcBasic, comments;
};

inline void AppendRow(WorkingDatabase& db, const Row& row) {
  const int position = db.AppendItem(row.dosName);
  db.SetField(position, kZxName, row.zxName);
  db.SetField(position, kLength, row.length);
  db.SetField(position, kCrc32Files, row.crcFiles);
  db.SetField(position, kCrc32Basic, row.crcBasic);
  db.SetField(position, kComments, row.comments);
}

// A database of so many rows as a scan makes them, all alike.
inline WorkingDatabase RowsOfSize(int rows) {
  WorkingDatabase db;
  for (int i = 0; i < rows; ++i) AppendRow(db, {"GAME.P", "GAME", "16384", "0A1B2C3D", "11223344", "GAME (16Kb)"});
  return db;
}

inline std::vector<std::string> Fields(const WorkingDatabase& db, int position) {
  const auto& fields = db.Item(position).fields;
  return {fields.begin(), fields.end()};
}

// Rows made to break a catalogue: empty, repeated and case-different names, Windows-1252
// text, control characters, XML's specials, line breaks, "¬", invalid UTF-8, and fields a
// scan never makes (no CRC, a lower-case CRC, a length that is not a number).
inline WorkingDatabase HostileRows(unsigned seed, int count) {
  const std::vector<std::string> pieces = {
      "",         "FROG",      "frog",    "Frog",          "CAF\u00C9", "caf\u00E9",   "\u20AC\u2122\u0161",
      " ",        "a\tb",      "a\nb",    "a\r\nb",        "\x01",      "\x1F\x7F",    "<&>\"'",
      "\\",       "\\x41",     "\xAC",    "\u00AC",        "\xFF\xFE",  "\xEF\xBF\xBF", "]]>",
      "..",       "A/B:C",     "GAME.P",  "(2)",           " (2)",      "\U0001F600",  std::string("\0", 1),
  };
  std::mt19937 random(seed);
  const auto pick = [&]() { return pieces[random() % pieces.size()]; };
  const auto text = [&]() {
    std::string value;
    for (unsigned n = random() % 4; n > 0; --n) value += pick();
    return value;
  };
  const auto crc = [&]() -> std::string {
    switch (random() % 4) {
      case 0: return "";
      case 1: return "0A1B2C3D";
      case 2: return "deadbeef";
      default: return text();
    }
  };
  WorkingDatabase db;
  for (int i = 0; i < count; ++i) {
    const std::string length = random() % 3 == 0 ? text() : std::to_string(random() % 70000);
    AppendRow(db, {text(), text(), length, crc(), crc(), text()});
  }
  return db;
}

}  // namespace brannoc::testing
