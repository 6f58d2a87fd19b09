/*
 * Tests the verify window, Verify_database: its fixed layout, its progress list and tabs, and the
 * five report lists that Form_Load fills from a small database. They also cover the rename
 * questions asked before the checks, the right-press popup with its deletion, and how Exit, Escape
 * and the frame close it. Each test builds a WorkingDatabase with MakeDatabase and passes
 * VerifyHooks (prompt, hideMainList, showMainList, removeItems) to the window. It calls Form_Load
 * and then finds the window's parts by object name. NoQuestions fails the test on any prompt, so
 * only a test that subclasses it may be asked anything. ShownRows turns a report view into text,
 * icon key and key per row, and the QTest::toString specialisation prints those rows when a
 * comparison fails.
 */
#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <string>
#include <vector>

#include "core/database/working_database.h"
#include "core/verify/test_items.h"
#include "gui/icons.h"
#include "gui/twips.h"
#include "gui/verify_window.h"

using namespace brannoc;
using namespace brannoc::gui;
using brannoc::testing::MakeDatabase;
using namespace Qt::StringLiterals;

namespace {

// Uses the view's explicit size rather than a terminator, so any string_view converts, including
// one that is not null-terminated.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Three identical files, a BASIC program in four variants (two of them sharing a ZX81 name)
// and one short file: each check finds a different number of rows.
WorkingDatabase MixedDatabase() {
  // Columns per row are DOS name, ZX81 name, length, file CRC32 and BASIC CRC32, as the report
  // texts below show. Traced: A, B and C share CRC32 11111111 (3 rows), D and E share the ZX81
  // name CHESS (2), H is 50 bytes long (1), and D to G share BASIC CRC32 BBBBBBBB (4).
  return MakeDatabase({
      {"A.P", "GALAXY", "500", "11111111", "AAAAAAAA"},
      {"B.P", "PACMAN", "500", "11111111", "AAAAAAAA"},
      {"C.P", "ROCKET", "500", "11111111", "AAAAAAAA"},
      {"D.P", "CHESS", "600", "22222222", "BBBBBBBB"},
      {"E.P", "CHESS", "610", "33333333", "BBBBBBBB"},
      {"F.P", "MAZE", "620", "44444444", "BBBBBBBB"},
      {"G.P", "FROGS", "630", "55555555", "BBBBBBBB"},
      {"H.P", "TINY", "50", "66666666", "CCCCCCCC"},
  });
}

// How many times its designed width the window was made, to show its texts whole.
double Widening(const QWidget& window) {
  // The actual width over the designed width of 8565 twips in pixels; a window laid out exactly as
  // designed gives 1.0.
  return static_cast<double>(window.width()) / Twips::OfPrimaryScreen().X(8565);
}

// A designed place times the widening, to the pixel that rounding allows.
bool Near(int pixels, double expected) { return std::abs(pixels - expected) <= 2.0; }

// Keeps db.Items() order, so a comparison checks renames and deletions together with the order of
// the remaining items.
std::vector<std::string> DosNames(const WorkingDatabase& db) {
  std::vector<std::string> names;
  for (const DatabaseItem& item : db.Items()) names.push_back(item.fields[kDosName]);
  return names;
}

// Icon keys in item order, used to see which check marked each item last.
std::vector<std::string> ItemIcons(const WorkingDatabase& db) {
  std::vector<std::string> icons;
  for (const DatabaseItem& item : db.Items()) icons.push_back(item.icon);
  return icons;
}

// Fails the test on any question: only the rename test expects one.
class NoQuestions : public UserPrompt {
 public:
  // qFail only records the failure; the returned nullopt then reaches the window as a cancelled
  // question.
  std::optional<std::string> Ask(const std::string& prompt, const std::string&, const std::string&) override {
    QTest::qFail(qPrintable(u"unexpected question: "_s + Q(prompt)), __FILE__, __LINE__);
    return std::nullopt;
  }
  // Any message box during a check counts as a failure as well.
  void Tell(const std::string& title, const std::string&, MessageIcon) override {
    QTest::qFail(qPrintable(u"unexpected message: "_s + Q(title)), __FILE__, __LINE__);
  }
  // Answers false after failing, so the window continues as if the user refused.
  bool Confirm(const std::string& title, const std::string&) override {
    QTest::qFail(qPrintable(u"unexpected confirmation: "_s + Q(title)), __FILE__, __LINE__);
    return false;
  }
};

// What a report view shows: per row its text, its icon key and its key.
struct Shown {
  // text is the display role, icon the UserRole + 1 key and key the UserRole value (K1, K2, ... in
  // the runs below).
  QString text, icon, key;
  // Defaulted equality lets QCOMPARE compare whole vectors of rows.
  bool operator==(const Shown&) const = default;
};

// Reads only column 0, the single column every report model has.
std::vector<Shown> ShownRows(QTreeView* view) {
  std::vector<Shown> rows;
  const QAbstractItemModel* model = view->model();
  for (int r = 0; r < model->rowCount(); ++r) {
    const QModelIndex index = model->index(r, 0);
    rows.push_back({index.data().toString(), index.data(Qt::UserRole + 1).toString(), index.data(Qt::UserRole).toString()});
  }
  return rows;
}

// qstrdup because QTest takes ownership of the string returned by toString and frees it.
char* Describe(const std::vector<Shown>& rows) {
  QString text;
  for (const Shown& row : rows) text += row.text + u" {"_s + row.icon + u"} "_s + row.key + u"\n"_s;
  return qstrdup(qPrintable(text));
}

// qFatal rather than a null return, since every caller dereferences the result at once.
QTreeView* Report(const QWidget& window, const char* name) {
  auto* view = window.findChild<QTreeView*>(QString::fromLatin1(name));
  if (!view) qFatal("no report list %s", name);
  return view;
}

// Column 2 of a progress row holds the count; rows 0 to 3 are the four checks and row 4 stays
// blank.
QString Stat(const QWidget& window, int row) {
  return window.findChild<QTreeWidget*>(u"TestPfiles"_s)->topLevelItem(row)->text(2);
}

// The LED state is kept as the text "ON" or "OFF" under UserRole in column 0.
QString Led(const QWidget& window, int row) {
  return window.findChild<QTreeWidget*>(u"TestPfiles"_s)->topLevelItem(row)->data(0, Qt::UserRole).toString();
}

// The centre of a row's rect is only inside the viewport when the row is scrolled into view.
QPoint RowPoint(QTreeView* view, int row) { return view->visualRect(view->model()->index(row, 0)).center(); }

// A press without release: the tests read TargetReport and the popup's visibility straight after
// the press.
void RightPress(QTreeView* view, QPoint at) { QTest::mousePress(view->viewport(), Qt::RightButton, {}, at); }

// Clears first, then Ctrl-clicks each row so every click adds to the selection instead of
// replacing it.
void SelectRows(QTreeView* view, const std::vector<int>& rows) {
  view->clearSelection();
  for (const int row : rows) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(view, row));
  }
}

}  // namespace

namespace QTest {
// QCOMPARE on std::vector<Shown> uses this to print both sides when they differ.
template <>
char* toString(const std::vector<Shown>& rows) {
  return Describe(rows);
}
}  // namespace QTest

// QtTest runs the private slots in the order they are declared below.
class VerifyWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void layoutOfTheWindow();
  void progressListAndTabs();
  void emptyDatabaseGivesFourZeroCounts();
  void mixedDatabaseFillsEveryList();
  void tabsShowOnlyTheirList();
  void renameQuestionsComeFirstAndAreAnsweredByTheDouble();
  void rightPressOpensTheMenuOnlyWithACurrentRow();
  void deletionFromTwoListsRemovesTheRightItems();
  void exitClearsTheListsAndKeepsTheDatabase();
  void entryPointRunsAndReturnsOnExit();
  void deletionFromAllReports();
  void escapeDoesNotClose();
  void progressRowsShowWhole();
  void textsShowWhole();
  void longReportRowsCanBeReadWhole();
};

// Builds the window over an empty database without calling Form_Load, so only the static layout is
// checked.
void VerifyWindowTest::layoutOfTheWindow() {
  WorkingDatabase db;
  Verify_database window(db, {});
  const Twips t = Twips::OfPrimaryScreen();

  QCOMPARE(window.windowTitle(), u"Verify you DataBase."_s);
  // Widened by one factor where the platform's font needs it (never narrowed), the places
  // keep their proportions; heights stay as designed.
  const double f = Widening(window);
  // The factor only ever widens, so f is at least 1.0 on every platform.
  QVERIFY(f >= 1.0);
  // Minimum equal to maximum makes the window fixed in size: its own widened width, and 5175 twips
  // high.
  QCOMPARE(window.minimumSize(), QSize(window.width(), t.Y(5175)));
  QCOMPARE(window.maximumSize(), window.minimumSize());
  QVERIFY(!(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  QVERIFY(window.isModal());

  // Designed places in twips. x and width scale by f, y and height do not; for example Command1's
  // left of 3810 twips must sit within 2 pixels of t.X(3810) * f.
  const struct {
    const char* name;
    double left, top, width, height;
  } places[] = {
      {"TestPfiles", 45, 105, 8535, 1395}, {"TabStrip1", 60, 1560, 8475, 345}, {"Report", 60, 1890, 8535, 2745},
      {"Report1A", 60, 1890, 8535, 2745},  {"Report1B", 60, 1890, 8535, 2745}, {"Report2", 60, 1890, 8535, 2745},
      {"Report3", 60, 1890, 8535, 2745},   {"Command1", 3810, 4710, 1260, 435},
  };
  for (const auto& place : places) {
    auto* widget = window.findChild<QWidget*>(QString::fromLatin1(place.name));
    QVERIFY2(widget, place.name);
    const QRect designed = t.Rect(place.left, place.top, place.width, place.height);
    // Near allows 2 pixels, since both the twips conversion and the widening round.
    QVERIFY2(Near(widget->x(), designed.x() * f) && Near(widget->width(), designed.width() * f), place.name);
    QCOMPARE(widget->y(), designed.y());
    QCOMPARE(widget->height(), designed.height());
  }
  QCOMPARE(window.findChild<QPushButton*>(u"Command1"_s)->text(), u"Exit."_s);

  // Each report has one column captioned "List", and its UserRole header key is the object name in
  // upper case, e.g. "Report1A" gives "REPORT1A".
  for (const char* name : {"Report", "Report1A", "Report1B", "Report2", "Report3"}) {
    QTreeView* view = Report(window, name);
    QCOMPARE(view->model()->columnCount(), 1);
    QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), u"List"_s);
    QCOMPARE(view->model()->headerData(0, Qt::Horizontal, Qt::UserRole).toString(), QString::fromLatin1(name).toUpper());
    // The column is designed at 8150 twips, narrower than the 8535-twip view, and widens with the
    // window.
    QVERIFY(Near(view->header()->sectionSize(0), t.X(8150) * f));
    QCOMPARE(view->palette().color(QPalette::Base), QColor(192, 192, 192));
    QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
  }

  // The popup holds exactly one action, the deletion the later tests trigger.
  auto* popup = window.findChild<QMenu*>(u"Popup1"_s);
  QVERIFY(popup);
  QCOMPARE(popup->actions().size(), 1);
  QCOMPARE(popup->actions().front()->objectName(), u"PoPup_del"_s);
  QCOMPARE(popup->actions().front()->text(), u"Delete selected."_s);
}

// Again without Form_Load, so every progress row is in its initial state.
void VerifyWindowTest::progressListAndTabs() {
  WorkingDatabase db;
  Verify_database window(db, {});
  const Twips t = Twips::OfPrimaryScreen();

  auto* list = window.findChild<QTreeWidget*>(u"TestPfiles"_s);
  QVERIFY(list);
  const struct {
    const char* caption;
    const char* key;
    int width;
    Qt::Alignment alignment;
  } columns[] = {{"LED", "LED_Icons", 320, Qt::AlignLeft}, {"Infos", "Infos", 7300, Qt::AlignLeft},
                 {"Stat", "Stat", 800, Qt::AlignHCenter}};
  // Column widths are checked in twips times the same widening as the window.
  for (int c = 0; c < 3; ++c) {
    QCOMPARE(list->headerItem()->text(c), QString::fromLatin1(columns[c].caption));
    QCOMPARE(list->headerItem()->data(c, Qt::UserRole).toString(), QString::fromLatin1(columns[c].key));
    QVERIFY(Near(list->header()->sectionSize(c), t.X(columns[c].width) * Widening(window)));
  }
  QCOMPARE(list->palette().color(QPalette::Base), QColor(Qt::black));
  QCOMPARE(list->palette().color(QPalette::Text), QColor(Qt::white));

  const char* infos[] = {
      "Check files clones/duplicate ( Same CRC32 tags in the database)",
      "Check files names ( Same ZX81 names in the database)",
      "Illegals lenght, lower than 121 bytes (systems values) or up to 64Kb.",
      "Check Basic clones/variantes ( Same CRC32 tags on the BASIC segment [40D7h to D_FILE])",
      "",
  };
  // Five rows: four checks and a fifth with an empty description.
  QCOMPARE(list->topLevelItemCount(), 5);
  // The OFF image differs from the ON image, so comparing each row's icon with it really tells the
  // two states apart.
  const QImage off = LedPixmap("OFF").toImage();
  QVERIFY(off != LedPixmap("ON").toImage());
  for (int row = 0; row < 5; ++row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    QCOMPARE(item->text(1), QString::fromLatin1(infos[row]));
    QCOMPARE(item->text(2), QString());
    QCOMPARE(item->data(0, Qt::UserRole).toString(), u"OFF"_s);
    QCOMPARE(item->icon(0).pixmap(16, 16).toImage(), off);
    QCOMPARE(item->background(1).color(), QColor(128, 128, 128));
    QCOMPARE(item->background(2).color(), QColor(128, 128, 128));
    QVERIFY(item->textAlignment(2) & Qt::AlignHCenter);
  }
  QVERIFY(list->selectedItems().isEmpty());

  // Only the first three tabs carry a key; the name and length tabs have an invalid QVariant as
  // data.
  auto* tabs = window.findChild<QTabBar*>(u"TabStrip1"_s);
  QVERIFY(tabs);
  const struct {
    const char* caption;
    QVariant key;
    const char* toolTip;
  } expected[] = {
      {"All Reports.", u"ALL"_s, "All reports."},
      {"CRC32 file Report.", u"REPORT1A"_s,
       "Clones/Duplicates: All CRC32 are calculated and check if your files are cloned."},
      {"CRC32 Basic Report.", u"REPORT1B"_s,
       "VARIANTES: All Basic segment CRC32 are calculated and check if the BASIC programs  are cloned."},
      {"Zx81 Name Report.", QVariant(),
       "Real ZX81 Name read in the file: All ZX81 are scanned and read the SAVE\"NAME\" in the Basic program."},
      {"Illegal length", QVariant(), "Unsuitable lenght: Display 0Kb or upper 64Kb file lenght."},
  };
  QCOMPARE(tabs->count(), 5);
  for (int i = 0; i < 5; ++i) {
    QCOMPARE(tabs->tabText(i), QString::fromLatin1(expected[i].caption));
    QCOMPARE(tabs->tabData(i), expected[i].key);
    QCOMPARE(tabs->tabToolTip(i), QString::fromLatin1(expected[i].toolTip));
  }
}

// With no items, each of the four checks still runs and writes 0, and its LED turns on; the fifth
// row stays blank and off.
void VerifyWindowTest::emptyDatabaseGivesFourZeroCounts() {
  WorkingDatabase db;
  NoQuestions prompt;
  // Brace order is prompt, hideMainList, showMainList, removeItems; the three hooks left empty are
  // not used here.
  Verify_database window(db, {&prompt, {}, {}, {}});
  window.Form_Load();

  for (int row = 0; row < 4; ++row) {
    QCOMPARE(Stat(window, row), u"0"_s);
    QCOMPARE(Led(window, row), u"ON"_s);
  }
  QCOMPARE(Stat(window, 4), QString());
  QCOMPARE(Led(window, 4), u"OFF"_s);
  for (const char* name : {"Report", "Report1A", "Report1B", "Report2", "Report3"}) {
    QCOMPARE(Report(window, name)->model()->rowCount(), 0);
  }
  QVERIFY(window.findChild<QTreeWidget*>(u"TestPfiles"_s)->selectedItems().isEmpty());
  // With no right press yet, the target report is the combined list.
  QCOMPARE(window.TargetReport(), ReportId::Report);
}

void VerifyWindowTest::mixedDatabaseFillsEveryList() {
  WorkingDatabase db = MixedDatabase();
  NoQuestions prompt;
  std::vector<QString> events;
  VerifyHooks hooks;
  hooks.prompt = &prompt;
  // The hooks capture this pointer by reference and only read it when Form_Load calls them, after
  // it has been set to &run.
  const Verify_database* window = nullptr;
  // Recording LED 0 at hide time shows the main list is hidden before the first check starts.
  hooks.hideMainList = [&] { events.push_back(u"hide "_s + Led(*window, 0)); };
  // By the time the main list shows again, every check has written its count.
  hooks.showMainList = [&] { events.push_back(u"show "_s + Stat(*window, 3)); };
  Verify_database run(db, hooks);
  window = &run;
  run.Form_Load();
  // Exactly one hide then one show: "show 4" means the last progress row already held its count.
  QCOMPARE(events, (std::vector<QString>{u"hide OFF"_s, u"show 4"_s}));

  // Per check, in run order: its count.
  const char* counts[] = {"3", "2", "1", "4"};
  // Progress rows run CRC32, ZX81 name, length, BASIC; their counts are 3, 2, 1 and 4, as traced
  // at MixedDatabase.
  for (int row = 0; row < 4; ++row) QCOMPARE(Stat(run, row), QString::fromLatin1(counts[row]));

  // Icon keys: DUP for file clones, CORE for BASIC variants, CUT for bad lengths; name-report rows
  // have none.
  const QString dup = u"DUP"_s, core = u"CORE"_s, cut = u"CUT"_s;
  // Each list is ordered by text, not by item: in Report1B, G.P (K7) comes before F.P (K6) because
  // FROGS sorts before MAZE.
  const struct {
    const char* list;
    std::vector<Shown> rows;
  } expected[] = {
      {"Report1A",
       {{u"CRC32=11111111 [GALAXY | A.P] allredy exist in the database."_s, dup, u"K1"_s},
        {u"CRC32=11111111 [PACMAN | B.P] allredy exist in the database."_s, dup, u"K2"_s},
        {u"CRC32=11111111 [ROCKET | C.P] allredy exist in the database."_s, dup, u"K3"_s}}},
      {"Report2",
       {{u"CHESS [D.P | CRC32=22222222] Same ZX81 name but another MS name."_s, QString(), u"K4"_s},
        {u"CHESS [E.P | CRC32=33333333] Same ZX81 name but another MS name."_s, QString(), u"K5"_s}}},
      {"Report3", {{u"TINY[H.P ] The file lenght is corrupt (50 bytes)."_s, cut, u"K8"_s}}},
      {"Report1B",
       {{u"BASIC_CRC32=BBBBBBBB [CHESS | D.P ] The basic program allredy exist in the database."_s, core, u"K4"_s},
        {u"BASIC_CRC32=BBBBBBBB [CHESS | E.P ] The basic program allredy exist in the database."_s, core, u"K5"_s},
        {u"BASIC_CRC32=BBBBBBBB [FROGS | G.P ] The basic program allredy exist in the database."_s, core, u"K7"_s},
        {u"BASIC_CRC32=BBBBBBBB [MAZE | F.P ] The basic program allredy exist in the database."_s, core, u"K6"_s}}},
  };
  // The combined list takes a copy of each row with its icon but an empty key.
  std::vector<Shown> combined;
  for (const auto& list : expected) {
    QCOMPARE(ShownRows(Report(run, list.list)), list.rows);
    for (const Shown& row : list.rows) combined.push_back({row.text, row.icon, QString()});
  }
  // The combined list: a copy of every row, without key, sorted by text.
  std::sort(combined.begin(), combined.end(), [](const Shown& a, const Shown& b) { return a.text < b.text; });
  // 3 + 2 + 1 + 4 rows from the four lists.
  QCOMPARE(combined.size(), std::size_t{10});
  QCOMPARE(ShownRows(Report(run, "Report")), combined);
  // By text, "BASIC_CRC32" sorts before "CHESS" and "CRC32", and the length row "TINY" sorts last.
  QVERIFY(combined.front().text.startsWith(u"BASIC_CRC32=BBBBBBBB [CHESS | D.P ]"_s));
  QVERIFY(combined.back().text.startsWith(u"TINY[H.P ]"_s));

  // The pictures are the row icons of the main list; name-report rows have none.
  for (const char* name : {"Report", "Report1A", "Report1B", "Report2", "Report3"}) {
    const QAbstractItemModel* model = Report(run, name)->model();
    for (int r = 0; r < model->rowCount(); ++r) {
      const QModelIndex index = model->index(r, 0);
      // A key without an icon gives a null pixmap from SmallIconPixmap; such rows must show a
      // fully transparent one instead.
      const QPixmap expectedPicture = SmallIconPixmap(index.data(Qt::UserRole + 1).toString().toStdString());
      const QVariant picture = index.data(Qt::DecorationRole);
      if (expectedPicture.isNull()) {
        // No icon: an empty room, so that the texts stand in one line.
        const QImage blank = picture.value<QPixmap>().toImage();
        QVERIFY2(!blank.isNull(), name);
        for (int y = 0; y < blank.height(); ++y) {
          for (int x = 0; x < blank.width(); ++x) QCOMPARE(qAlpha(blank.pixel(x, y)), 0);
        }
      } else {
        QCOMPARE(picture.value<QPixmap>().toImage(), expectedPicture.toImage());
      }
    }
  }

  // The last check to list an item decides its icon.
  QCOMPARE(ItemIcons(db), (std::vector<std::string>{"DUP", "DUP", "DUP", "CORE", "CORE", "CORE", "CORE", "CUT"}));
  // After the run the window opens on tab 0, the combined list.
  QCOMPARE(run.findChild<QTabBar*>(u"TabStrip1"_s)->currentIndex(), 0);
}

// Tab order is combined, CRC32, BASIC, name, length, matching the names array.
void VerifyWindowTest::tabsShowOnlyTheirList() {
  WorkingDatabase db = MixedDatabase();
  NoQuestions prompt;
  Verify_database window(db, {&prompt, {}, {}, {}});
  window.Form_Load();
  auto* tabs = window.findChild<QTabBar*>(u"TabStrip1"_s);
  const char* names[] = {"Report", "Report1A", "Report1B", "Report2", "Report3"};

  // Tab 1 when the window opens; then every tab by a click, and tab 1 again.
  for (const int tab : {-1, 3, 1, 4, 2, 0}) {
    if (tab >= 0) QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
    const int shown = tab < 0 ? 0 : tab;
    QCOMPARE(tabs->currentIndex(), shown);
    for (int i = 0; i < 5; ++i) {
      // Exactly one report is visible at a time: the one for the current tab.
      QVERIFY2(Report(window, names[i])->isVisible() == (i == shown), qPrintable(u"tab %1, list %2"_s.arg(shown).arg(i)));
    }
  }
}

void VerifyWindowTest::renameQuestionsComeFirstAndAreAnsweredByTheDouble() {
  WorkingDatabase db = MakeDatabase({
      {"GAME.P", "GAME", "500", "11111111", "AAAAAAAA"},
      {"GAME.P", "GAME", "500", "11111111", "AAAAAAAA"},
      {"SHIP.P", "SHIP", "600", "22222222", "BBBBBBBB"},
      {"SHIP.P", "BOAT", "700", "33333333", "CCCCCCCC"},
      {"GAME[1].P", "OTHER", "800", "44444444", "DDDDDDDD"},
  });

  // Answers in turn: accept the proposal, cancel, type a name of one's own.
  class Answering : public NoQuestions {
   public:
    struct Asked {
      std::string prompt, title, proposal;
      QString ledOfFirstCheck;
    };
    std::vector<Asked> asked;
    Verify_database* window = nullptr;
    std::optional<std::string> Ask(const std::string& prompt, const std::string& title,
                                   const std::string& proposal) override {
      asked.push_back({prompt, title, proposal, Led(*window, 0)});
      // The answer depends on how many questions came before: accept, then cancel, then a typed
      // name.
      switch (asked.size()) {
        case 1: return proposal;
        case 2: return std::nullopt;
        default: return std::string("SHIP-B.P");
      }
    }
  } prompt;
  Verify_database window(db, {&prompt, {}, {}, {}});
  prompt.window = &window;
  window.Form_Load();

  // The question text expected for each clashing DOS name.
  const auto question = [](const std::string& name) {
    return "A duplicate Ms Dos was found : " + name +
           "\r\n\r\n(perhaps a file scaned in another directory...)\r\n\r\nPlease rename this file to avoid any troubles.";
  };
  const struct {
    std::string name, proposal;
  } expected[] = {{"GAME.P", "GAME[2].P"}, {"SHIP.P", "SHIP[1].P"}, {"SHIP.P", "SHIP[1].P"}};
  QCOMPARE(prompt.asked.size(), std::size_t{3});
  for (std::size_t i = 0; i < 3; ++i) {
    QCOMPARE(prompt.asked[i].prompt, question(expected[i].name));
    QCOMPARE(prompt.asked[i].title, std::string("Duplicate Ms Dos name:"));
    QCOMPARE(prompt.asked[i].proposal, expected[i].proposal);
    // Asked before any check: the first LED is still off.
    QCOMPARE(prompt.asked[i].ledOfFirstCheck, u"OFF"_s);
  }
  // The cancelled question kept the old name; the checks saw the new ones.
  QCOMPARE(DosNames(db), (std::vector<std::string>{"GAME[2].P", "GAME.P", "SHIP.P", "SHIP-B.P", "GAME[1].P"}));
  // Sorted by text, "GAME.P" ('.') comes before "GAME[2].P" ('['), so K2 is listed above K1.
  QCOMPARE(ShownRows(Report(window, "Report1A")),
           (std::vector<Shown>{{u"CRC32=11111111 [GAME | GAME.P] allredy exist in the database."_s, u"DUP"_s, u"K2"_s},
                               {u"CRC32=11111111 [GAME | GAME[2].P] allredy exist in the database."_s, u"DUP"_s, u"K1"_s}}));
}

void VerifyWindowTest::rightPressOpensTheMenuOnlyWithACurrentRow() {
  WorkingDatabase db = MixedDatabase();
  NoQuestions prompt;
  Verify_database window(db, {&prompt, {}, {}, {}});
  window.Form_Load();
  auto* tabs = window.findChild<QTabBar*>(u"TabStrip1"_s);
  auto* popup = window.findChild<QMenu*>(u"Popup1"_s);

  // Report3 has one row, far above the list's bottom: a press below it finds no current row.
  tabs->setCurrentIndex(4);
  QTreeView* report3 = Report(window, "Report3");
  const QPoint below(20, report3->viewport()->height() - 5);
  RightPress(report3, below);
  // The press still makes Report3 the target, even though it opens no menu.
  QCOMPARE(window.TargetReport(), ReportId::Report3);
  QVERIFY(!popup->isVisible());

  // A press of another button neither targets nor opens.
  tabs->setCurrentIndex(1);
  QTreeView* report1A = Report(window, "Report1A");
  QTest::mousePress(report1A->viewport(), Qt::LeftButton, {}, RowPoint(report1A, 1));
  QTest::mouseRelease(report1A->viewport(), Qt::LeftButton, {}, RowPoint(report1A, 1));
  // The target is still Report3: only a right press changes it.
  QCOMPARE(window.TargetReport(), ReportId::Report3);
  QVERIFY(!popup->isVisible());

  RightPress(report1A, RowPoint(report1A, 1));
  QCOMPARE(window.TargetReport(), ReportId::Report1A);
  QVERIFY(popup->isVisible());
  popup->hide();

  // An empty list: the press targets it, no menu opens.
  WorkingDatabase single = MakeDatabase({{"ONE.P", "ONE", "500", "11111111", "AAAAAAAA"}});
  Verify_database empty(single, {&prompt, {}, {}, {}});
  empty.Form_Load();
  empty.findChild<QTabBar*>(u"TabStrip1"_s)->setCurrentIndex(3);
  RightPress(Report(empty, "Report2"), QPoint(20, 10));
  QCOMPARE(empty.TargetReport(), ReportId::Report2);
  QVERIFY(!empty.findChild<QMenu*>(u"Popup1"_s)->isVisible());
}

void VerifyWindowTest::deletionFromTwoListsRemovesTheRightItems() {
  WorkingDatabase db = MixedDatabase();
  NoQuestions prompt;
  VerifyHooks hooks;
  hooks.prompt = &prompt;
  // One pair per removeItems call, so both the number of calls and the items each removed are
  // checked.
  std::vector<std::pair<int, int>> removals;  // item count before and after each removal
  // The window passes its removal as a function; this hook runs it and records the item count on
  // both sides.
  hooks.removeItems = [&](const std::function<void()>& removal) {
    const int before = db.ItemCount();
    removal();
    removals.emplace_back(before, db.ItemCount());
  };
  Verify_database window(db, hooks);
  window.Form_Load();
  // Reports any inconsistent signal or row count from the Report1A model while rows are removed.
  QAbstractItemModelTester tester(Report(window, "Report1A")->model(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest);
  auto* tabs = window.findChild<QTabBar*>(u"TabStrip1"_s);
  auto* popup = window.findChild<QMenu*>(u"Popup1"_s);
  auto* del = popup->findChild<QAction*>(u"PoPup_del"_s);
  const std::vector<std::string> iconsBefore = ItemIcons(db);
  const auto size = [&](const char* name) { return Report(window, name)->model()->rowCount(); };

  // Report1A: A.P and C.P, selected with the control key, then a right press on one of them.
  tabs->setCurrentIndex(1);
  QTreeView* report1A = Report(window, "Report1A");
  // Rows 0 and 2 of Report1A are A.P (K1) and C.P (K3).
  SelectRows(report1A, {0, 2});
  RightPress(report1A, RowPoint(report1A, 2));
  QVERIFY(popup->isVisible());
  // The right press keeps the two-row selection instead of collapsing it to the pressed row.
  QCOMPARE(report1A->selectionModel()->selectedRows().size(), 2);
  popup->hide();
  del->trigger();
  QCOMPARE(DosNames(db), (std::vector<std::string>{"B.P", "D.P", "E.P", "F.P", "G.P", "H.P"}));
  // The remaining row keeps its key K2 even though B.P now stands first in the database.
  QCOMPARE(ShownRows(report1A),
           (std::vector<Shown>{{u"CRC32=11111111 [PACMAN | B.P] allredy exist in the database."_s, u"DUP"_s, u"K2"_s}}));

  // Report1B, whose rows still carry the positions of the run: D.P (K4) and G.P (K7), which
  // now stand at 2 and 5.
  tabs->setCurrentIndex(2);
  // Report1B rows by text are D.P (K4), E.P (K5), G.P (K7), F.P (K6), so rows 0 and 2 name D.P and
  // G.P.
  QTreeView* report1B = Report(window, "Report1B");
  SelectRows(report1B, {0, 2});
  RightPress(report1B, RowPoint(report1B, 0));
  QCOMPARE(window.TargetReport(), ReportId::Report1B);
  popup->hide();
  del->trigger();
  QCOMPARE(DosNames(db), (std::vector<std::string>{"B.P", "E.P", "F.P", "H.P"}));
  QCOMPARE(size("Report1B"), 2);
  // Each deletion is one removeItems call removing two items: 8 to 6, then 6 to 4.
  QCOMPARE(removals, (std::vector<std::pair<int, int>>{{8, 6}, {6, 4}}));

  // Nothing else changed: the combined list, the name report (D.P's row included), the counts
  // and the icons of the remaining items.
  QCOMPARE(size("Report"), 10);
  QCOMPARE(size("Report2"), 2);
  QCOMPARE(size("Report3"), 1);
  const char* counts[] = {"3", "2", "1", "4"};
  for (int row = 0; row < 4; ++row) QCOMPARE(Stat(window, row), QString::fromLatin1(counts[row]));
  // The survivors B, E, F and H stood at indices 1, 4, 5 and 7 and keep their icons.
  QCOMPARE(ItemIcons(db), (std::vector<std::string>{iconsBefore[1], iconsBefore[4], iconsBefore[5], iconsBefore[7]}));

  // With no row selected the command changes nothing.
  tabs->setCurrentIndex(3);
  QTreeView* report2 = Report(window, "Report2");
  RightPress(report2, RowPoint(report2, 0));
  report2->clearSelection();
  popup->hide();
  del->trigger();
  QCOMPARE(db.ItemCount(), 4);
  QCOMPARE(size("Report2"), 2);
}

// The combined list's rows delete the items they name as the other lists' rows do, and the
// rows they were copied from go with them: the combined list stays the other four together.
void VerifyWindowTest::deletionFromAllReports() {
  WorkingDatabase db = MixedDatabase();
  NoQuestions prompt;
  int removalRuns = 0;
  VerifyHooks hooks;
  hooks.prompt = &prompt;
  hooks.removeItems = [&](const std::function<void()>& removal) {
    ++removalRuns;
    removal();
  };
  Verify_database window(db, hooks);
  window.Form_Load();
  auto* popup = window.findChild<QMenu*>(u"Popup1"_s);
  QTreeView* combined = Report(window, "Report");
  QVERIFY(combined->isVisible());
  // H.P's length row, and the row of E.P in the name report.
  std::vector<int> rows;
  for (int r = 0; r < combined->model()->rowCount(); ++r) {
    const QString text = combined->model()->index(r, 0).data().toString();
    if (text.contains(u"H.P"_s) || (text.contains(u"E.P"_s) && text.startsWith(u"CHESS"_s))) rows.push_back(r);
  }
  QCOMPARE(rows.size(), std::size_t{2});
  // The list shows fewer rows than it holds: the rows are selected as a scrolled list would.
  combined->clearSelection();
  // Rows are selected through the selection model, since a row out of view could not be clicked;
  // scrollTo then brings the first into view for the right press.
  for (const int row : rows) {
    combined->selectionModel()->select(combined->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  combined->scrollTo(combined->model()->index(rows[0], 0));
  RightPress(combined, RowPoint(combined, rows[0]));
  QCOMPARE(window.TargetReport(), ReportId::Report);
  QVERIFY(popup->isVisible());
  popup->hide();
  popup->findChild<QAction*>(u"PoPup_del"_s)->trigger();

  // Both items go in a single removeItems call.
  QCOMPARE(removalRuns, 1);
  QCOMPARE(DosNames(db), (std::vector<std::string>{"A.P", "B.P", "C.P", "D.P", "F.P", "G.P"}));
  // 3 + 4 + 1 + 0: the selected rows left the combined list together with their source rows in
  // Report3 and Report2.
  QCOMPARE(combined->model()->rowCount(), 8);
  QCOMPARE(Report(window, "Report3")->model()->rowCount(), 0);
  QCOMPARE(Report(window, "Report2")->model()->rowCount(), 1);
  QStringList parts, all;
  for (const char* name : {"Report1A", "Report1B", "Report2", "Report3"}) {
    QAbstractItemModel* model = Report(window, name)->model();
    for (int r = 0; r < model->rowCount(); ++r) parts << model->index(r, 0).data().toString();
  }
  for (int r = 0; r < combined->model()->rowCount(); ++r) all << combined->model()->index(r, 0).data().toString();
  parts.sort();
  // The combined list still equals the sorted rows of the four other lists.
  QCOMPARE(all, parts);
  // E.P's row in the BASIC report stays, as a deletion from any list leaves the other lists.
  bool basicRowOfE = false;
  for (const QString& text : parts) basicRowOfE |= text.contains(u"E.P"_s) && !text.startsWith(u"CHESS"_s);
  QVERIFY(basicRowOfE);
}

// The window has no cancel button: Escape leaves it open; "Exit." and the close box close it.
void VerifyWindowTest::escapeDoesNotClose() {
  WorkingDatabase db = MixedDatabase();
  NoQuestions prompt;
  Verify_database window(db, {&prompt, {}, {}, {}});
  window.Form_Load();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // Escape is sent both to the window and to a focused report, and neither closes the window.
  QTest::keyClick(&window, Qt::Key_Escape);
  QTest::keyClick(Report(window, "Report"), Qt::Key_Escape);
  QVERIFY(window.isVisible());
  // The lists keep their 10 rows, so Escape did not act like Exit either.
  QCOMPARE(Report(window, "Report")->model()->rowCount(), 10);
  window.close();
  QVERIFY(!window.isVisible());
}

// The five progress rows, the empty fifth one included, show whole in the list.
void VerifyWindowTest::progressRowsShowWhole() {
  WorkingDatabase db = MixedDatabase();
  NoQuestions prompt;
  Verify_database window(db, {&prompt, {}, {}, {}});
  window.Form_Load();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  auto* list = window.findChild<QTreeWidget*>(u"TestPfiles"_s);
  const QRect viewport = list->viewport()->rect();
  for (int row = 0; row < 5; ++row) {
    const QRect place = list->visualItemRect(list->topLevelItem(row));
    QVERIFY2(viewport.contains(place), qPrintable(QString::number(row)));
    // Taller than the font's line height, so no row is clipped vertically.
    QVERIFY(place.height() > list->fontMetrics().height());
  }
  QVERIFY(window.rect().contains(window.findChild<QPushButton*>(u"Command1"_s)->geometry()));
}

// The headers ("LED" among them), the checks' descriptions and the tab captions all show
// whole at the window's size, and every control lies inside the window.
void VerifyWindowTest::textsShowWhole() {
  WorkingDatabase db = MixedDatabase();
  NoQuestions prompt;
  Verify_database window(db, {&prompt, {}, {}, {}});
  window.Form_Load();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  auto* list = window.findChild<QTreeWidget*>(u"TestPfiles"_s);
  for (int c = 0; c < list->columnCount(); ++c) {
    const QString what = list->headerItem()->text(c);
    // Checks both the header caption's size hint and the widest cell against the column width.
    QVERIFY2(list->header()->sectionSizeHint(c) <= list->header()->sectionSize(c), qPrintable(what));
    QVERIFY2(static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(c) <= list->header()->sectionSize(c),
             qPrintable(what));
  }
  // The columns together fit the list: none is pushed out of view.
  QVERIFY(list->header()->length() <= list->viewport()->width());
  for (int row = 0; row < 4; ++row) {
    const QString text = list->topLevelItem(row)->text(1);
    // Strictly narrower than the description column for the four check rows.
    QVERIFY2(list->fontMetrics().horizontalAdvance(text) < list->header()->sectionSize(1), qPrintable(text));
  }
  auto* tabs = window.findChild<QTabBar*>(u"TabStrip1"_s);
  QVERIFY(tabs->sizeHint().width() <= tabs->width());
  // What the lists show lies inside the window.
  for (const char* name : {"TestPfiles", "Report"}) {
    const auto* view = window.findChild<QAbstractItemView*>(QString::fromLatin1(name));
    // The viewport's rect in window coordinates, so it can be checked against window.rect().
    const QRect shown(view->viewport()->mapTo(&window, QPoint(0, 0)), view->viewport()->size());
    QVERIFY2(window.rect().contains(shown), name);
  }
  QVERIFY(window.rect().contains(window.findChild<QPushButton*>(u"Command1"_s)->geometry()));
}

// A report row longer than its list is wide: the column widens to it, so that the
// horizontal scroll bar reaches its end, and the whole text is the row's tool tip.
void VerifyWindowTest::longReportRowsCanBeReadWhole() {
  // A 150-character DOS name makes its report row far wider than the list.
  const std::string longName = std::string(150, 'W') + ".P";
  // Both items share CRC32 11111111, so each gets a CRC32 row and the combined list holds the long
  // name.
  WorkingDatabase db = MakeDatabase({
      {longName, "TWIN", "500", "11111111", "AAAAAAAA"},
      {"B.P", "TWIN2", "500", "11111111", "BBBBBBBB"},
  });
  NoQuestions prompt;
  Verify_database window(db, {&prompt, {}, {}, {}});
  window.Form_Load();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTreeView* view = Report(window, "Report");
  QVERIFY(view->isVisible());
  int longRow = -1;
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    if (view->model()->index(row, 0).data().toString().contains(Q(longName))) longRow = row;
  }
  QVERIFY(longRow >= 0);
  const QModelIndex index = view->model()->index(longRow, 0);
  const QString text = index.data().toString();
  QCOMPARE(index.data(Qt::ToolTipRole).toString(), text);
  // The column widens to the full text width, which gives the horizontal scroll bar a range.
  QVERIFY(view->header()->sectionSize(0) >= view->fontMetrics().horizontalAdvance(text));
  QVERIFY(view->horizontalScrollBar()->maximum() > 0);
  view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
  // Scrolled to the end, the end of the column, and with it the row's, is in view.
  QVERIFY(view->visualRect(index).right() < view->viewport()->width());
}

void VerifyWindowTest::exitClearsTheListsAndKeepsTheDatabase() {
  WorkingDatabase db = MixedDatabase();
  // Two items now share the DOS name A.P, and Accepting takes the proposal, so one rename happens
  // before the checks.
  db.SetField(2, kDosName, "A.P");  // one clash, renamed as proposed
  class Accepting : public NoQuestions {
   public:
    std::optional<std::string> Ask(const std::string&, const std::string&, const std::string& proposal) override {
      return proposal;
    }
  } prompt;
  {
    Verify_database window(db, {&prompt, {}, {}, {}});
    window.Form_Load();
    QCOMPARE(Report(window, "Report")->model()->rowCount(), 10);
    // Exit hides the window with an Accepted result and empties all five views and the lists held
    // in Result().
    QTest::mouseClick(window.findChild<QPushButton*>(u"Command1"_s), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Accepted));
    for (const char* name : {"Report", "Report1A", "Report1B", "Report2", "Report3"}) {
      QCOMPARE(Report(window, name)->model()->rowCount(), 0);
    }
    for (const ReportRows& list : window.Result().lists.lists) QVERIFY(list.empty());
  }
  // The accepted rename stays in the database after the window is gone; the icons match the mixed
  // run, since the rename changed no CRC32, ZX81 name or length.
  QCOMPARE(db.Item(1).fields[kDosName], std::string("A[1].P"));
  QCOMPARE(ItemIcons(db), (std::vector<std::string>{"DUP", "DUP", "DUP", "CORE", "CORE", "CORE", "CORE", "CUT"}));

  // Closing by the frame leaves the lists as they are.
  Verify_database again(db, {&prompt, {}, {}, {}});
  again.Form_Load();
  again.close();
  QVERIFY(!again.isVisible());
  QCOMPARE(again.Result().lists[ReportId::Report].size(), std::size_t{10});
}

void VerifyWindowTest::entryPointRunsAndReturnsOnExit() {
  WorkingDatabase db = MixedDatabase();
  NoQuestions prompt;
  int hidden = 0, shown = 0;
  // Counts the main-list hide and show calls; removeItems is left empty.
  VerifyHooks hooks{&prompt, [&] { ++hidden; }, [&] { ++shown; }, {}};
  QWidget owner;
  owner.show();

  // Once the window stands open with its lists, press "Exit.".
  QString seen;
  // RunVerifyDialog blocks in the dialog's modal loop. This 10 ms timer waits until the modal
  // window shows its combined list, then reads the counts and presses Exit.
  QTimer poll;
  poll.setInterval(10);
  connect(&poll, &QTimer::timeout, [&] {
    auto* window = qobject_cast<Verify_database*>(QApplication::activeModalWidget());
    if (!window || !Report(*window, "Report")->isVisible()) return;
    poll.stop();
    // RunVerifyDialog gives the dialog the owner as its parent widget.
    QCOMPARE(window->parentWidget(), &owner);
    seen = Stat(*window, 0) + Stat(*window, 1) + Stat(*window, 2) + Stat(*window, 3);
    QTest::mouseClick(window->findChild<QPushButton*>(u"Command1"_s), Qt::LeftButton);
  });
  poll.start();
  RunVerifyDialog(&owner, db, hooks);
  // The four counts in run order, 3, 2, 1 and 4, joined.
  QCOMPARE(seen, u"3214"_s);
  QCOMPARE(hidden, 1);
  QCOMPARE(shown, 1);
  // No Verify_database child remains under the owner once RunVerifyDialog has returned.
  QVERIFY(owner.findChildren<Verify_database*>().isEmpty());
}

QTEST_MAIN(VerifyWindowTest)
#include "verify_window_test.moc"
