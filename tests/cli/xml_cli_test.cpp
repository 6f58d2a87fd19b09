#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>

#include "cli/run_cli.h"
#include "core/dat/dat_test_support.h"
#include "core/dat/logiqx_xml.h"

namespace brannoc::testing {
namespace {

// The --scan steps for every folder below the corpus: every file of the corpus, and
// nothing beside them (the corpus folder itself holds only its manifest).
std::vector<std::string> ScanCorpusSteps() {
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(BRANNOC_CORPUS_DIR)) {
    if (entry.is_directory()) folders.push_back(entry.path().string());
  }
  std::sort(folders.begin(), folders.end());
  std::vector<std::string> steps = {"--filter", "all"};
  for (const std::string& folder : folders) {
    steps.push_back("--scan");
    steps.push_back(folder);
  }
  return steps;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The length of the valid UTF-8 sequence at text[i] and its code point; 0 when invalid.
std::size_t Utf8At(const std::string& text, std::size_t i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  cp = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// The --list line of a row: fields escaped as the command line writes them, no icon.
std::string ListLine(const std::vector<std::string>& fields) {
  std::string line;
  const auto hex = [&line](unsigned char c) {
    const char digits[] = "0123456789ABCDEF";
    line += "\\x";
    line += digits[c >> 4];
    line += digits[c & 15];
  };
  for (const std::string& field : fields) {
    for (std::size_t i = 0; i < field.size();) {
      const auto c = static_cast<unsigned char>(field[i]);
      char32_t cp = 0;
      std::size_t length = 0;
      if (c >= 0x80 && (length = Utf8At(field, i, cp)) > 0) {
        for (std::size_t k = 0; k < length; ++k) {
          if (cp < 0xA0) hex(static_cast<unsigned char>(field[i + k]));
          else line += field[i + k];
        }
        i += length;
        continue;
      }
      switch (c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\r': line += "\\r"; break;
        case '\n': line += "\\n"; break;
        default:
          if (c < 0x20 || c >= 0x7F) hex(c);
          else line += static_cast<char>(c);
      }
      ++i;
    }
    line += '\t';
  }
  return line + "\n";
}

// Whether the DTD check can run: xmllint installed and the DTD where the build says.
bool CanCheckDtd() {
  return std::filesystem::is_regular_file(BRANNOC_DTD_PATH) && std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

TEST(CliXml, CorpusCatalogueComesBackAndIsValidAgainstTheDtd) {
  if (!std::filesystem::is_directory(BRANNOC_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << BRANNOC_CORPUS_DIR;
  TempDir dir;
  const std::string xml = dir.File("corpus.xml");
  const std::vector<std::string> scan = ScanCorpusSteps();
  const CliRun listed = RunCli(Concat(scan, {"--list"}));
  ASSERT_EQ(listed.status, 0) << listed.err;
  const CliRun again = RunCli(Concat(scan, {"--save-xml", xml, "--clear", "--import", xml, "--list"}));
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Lines(listed.out).size(), 297u);
  EXPECT_EQ(again.out, listed.out);

  // Every game has a name of its own, without regard to case, rows without a ZX81 name included.
  const std::string text = ReadBytes(xml);
  const std::regex gameName("<game name=\"([^\"]*)\">");
  std::set<std::string> names;
  std::size_t games = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), gameName); it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[1];
    EXPECT_FALSE(name.empty());
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_TRUE(names.insert(name).second) << name;
    ++games;
  }
  EXPECT_EQ(games, Lines(listed.out).size());

  if (!CanCheckDtd()) GTEST_SKIP() << "no xmllint or no DTD at " << BRANNOC_DTD_PATH << ": the DTD check did not run";
  const std::string check = "xmllint --noout --nonet --dtdvalid " + ShellQuote(BRANNOC_DTD_PATH) + " " +
                            ShellQuote(xml) + " 2>" + ShellQuote(dir.File("xmllint.txt"));
  EXPECT_EQ(std::system(check.c_str()), 0) << ReadBytes(dir.File("xmllint.txt"));
}

TEST(CliXml, HostileRowsComeBackThroughTheCommandLine) {
  TempDir dir;
  const std::string source = dir.File("source.xml");
  const std::string copy = dir.File("copy.xml");
  const WorkingDatabase rows = HostileRows(7, 300);
  ASSERT_TRUE(WriteLogiqxXmlFile(source, DefaultDatCredits(), rows).ok);
  std::string expected;
  for (int position = 1; position <= rows.ItemCount(); ++position) expected += ListLine(Fields(rows, position));

  const CliRun first = RunCli({"--import", source, "--list"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, expected);
  const CliRun second = RunCli({"--import", source, "--save-xml", copy, "--clear", "--import", copy, "--list"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, expected);
  if (CanCheckDtd()) {
    const std::string check = "xmllint --noout --nonet --dtdvalid " + ShellQuote(BRANNOC_DTD_PATH) + " " +
                              ShellQuote(copy) + " 2>/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
  }
}

// Rows that carry digests, from a clrmamepro catalogue: the datafile written holds them,
// stays valid against the DTD, and gives them back when read again.
TEST(CliXml, DigestsOfAnImportedCatalogueAreWrittenAndReadBack) {
  const std::string md5 = "4e344f938d5600d81b7b0fde756abe7e";
  const std::string sha1 = "cb254b2ce2012140211b641deeaf57177757ac25";
  std::string upperMd5 = md5;
  std::transform(upperMd5.begin(), upperMd5.end(), upperMd5.begin(), [](unsigned char c) { return std::toupper(c); });
  TempDir dir;
  const std::string catalogue = dir.File("zx81.dat");
  WriteBytes(catalogue, "clrmamepro (\n\tname \"Sinclair - ZX 81\"\n)\n\ngame (\n\tname \"3D Monster Maze\"\n"
                        "\tdescription \"3D Monster Maze (1981)\"\n"
                        "\trom ( name 3dmaze.p size 10552 crc 8f782725 md5 " + upperMd5 + " sha1 " + sha1 + " )\n"
                        "\trom ( name 3dmaze.tzx size 10798 md5 " + md5 + " )\n"
                        "\trom ( name notes.txt size 1 )\n)\n");
  const std::string xml = dir.File("out.xml");
  const std::string again = dir.File("again.xml");
  const CliRun run = RunCli({"--import", catalogue, "--list", "--save-xml", xml, "--clear", "--import", xml,
                             "--save-xml", again});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "3dmaze.p\t3D Monster Maze\t10552\t8F782725\t\t3D Monster Maze (1981)\t\n"
            "3dmaze.tzx\t3D Monster Maze\t10798\t\t\t3D Monster Maze (1981)\t\n"
            "notes.txt\t3D Monster Maze\t1\t\t\t3D Monster Maze (1981)\t\n");
  const std::string text = ReadBytes(xml);
  for (const std::string& rom : {"<rom name=\"3dmaze.p\" size=\"10552\" crc=\"8f782725\" sha1=\"" + sha1 + "\" md5=\"" +
                                     md5 + "\"/>",
                                 "<rom name=\"3dmaze.tzx\" size=\"10798\" md5=\"" + md5 + "\"/>",
                                 std::string("<rom name=\"notes.txt\" size=\"1\"/>")}) {
    EXPECT_NE(text.find("\t\t" + rom + "\n"), std::string::npos) << rom;
  }
  // Read back and written again, the digests are all still there.
  EXPECT_EQ(ReadBytes(again), text);

  if (!CanCheckDtd()) GTEST_SKIP() << "no xmllint or no DTD at " << BRANNOC_DTD_PATH << ": the DTD check did not run";
  const std::string check = "xmllint --noout --nonet --dtdvalid " + ShellQuote(BRANNOC_DTD_PATH) + " " +
                            ShellQuote(xml) + " 2>" + ShellQuote(dir.File("xmllint.txt"));
  EXPECT_EQ(std::system(check.c_str()), 0) << ReadBytes(dir.File("xmllint.txt"));
}

TEST(CliXml, SaveXmlTakesTheCreditOptions) {
  TempDir dir;
  const std::string xml = dir.File("out.xml");
  const CliRun run = RunCli({"--author", "Zo\u00EB", "--version", "3", "--date", "2024-05-06", "--comment", "Hi",
                             "--emulator", "Z81 Emulator", "--no-tag", "--save-xml", xml});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string text = ReadBytes(xml);
  for (const std::string_view line : {"<author>Zo\u00EB</author>", "<version>3</version>", "<date>2024-05-06</date>",
                                 "<comment>Hi&#10;Emulator: Z81 Emulator</comment>"}) {
    EXPECT_NE(text.find("\t\t" + std::string(line) + "\n"), std::string::npos) << line;
  }
  // The command line keeps no settings file.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.xml"});
}

TEST(CliXml, ProtectedTargetFailsAndStaysUntouched) {
  TempDir dir;
  const std::string target = dir.File("readonly.xml");
  WriteBytes(target, "old");
  ::chmod(target.c_str(), 0444);
  const CliRun run = RunCli({"--save-xml", target, "--list"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "File error: This datafile is a protected file (Read only or hiden...)\nPlease modify its attribute.\n");
  EXPECT_EQ(ReadBytes(target), "old");
}

TEST(CliXml, ImportMessagesNameTheCauseOnceAndNeverHoldARawCr) {
  TempDir dir;
  const std::string fifo = dir.File("pipe.dat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string broken = dir.File("broken.xml");
  WriteBytes(broken, "<datafile><game name=\"A\"><rom name=\"a\" size=\"1\"/></game>\r\n<game>");
  const std::string missing = dir.File("missing.dat");
  const struct {
    std::string path, err;
  } cases[] = {
      {missing, "File Not Found: " + missing + " not found.\n"},
      // Refused at once: a pipe without a writer never blocks the run.
      {fifo, "File error: " + fifo + "\nThis is a named pipe (FIFO), not a file.\n"},
      {dir.Path(), "File error: " + dir.Path() + "\nIs a directory\n"},
      {broken, "File error: " + broken +
                   "\nLine 2, column 7: the XML is not well-formed: no element found.\nThe row read before it was kept.\n"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli({"--import", c.path, "--list"});
    EXPECT_EQ(run.status, 1) << c.path;
    EXPECT_EQ(run.err, c.err) << c.path;
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << c.path;
    EXPECT_EQ(run.out, "") << c.path;
  }

  // A hidden file that the user names is imported like any other.
  const std::string hidden = dir.File(".hidden.dat");
  WriteBytes(hidden, "[CREDITS]\r\n[DAT]\r\n[GAMES]\r\n\xAC" "ZX\xAC" "C\xAC\xAC\xAC" "H.P\xAC\r\n");
  const CliRun run = RunCli({"--import", hidden, "--list"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "H.P\tZX\t\t\t\tC\t\n");
}

}  // namespace
}  // namespace brannoc::testing
