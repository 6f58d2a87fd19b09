// The DOS-name question of the verification as a dialog: OK, Cancel and the two choices that
// answer every later question at once, so that a catalogue with many clashes is verified in
// one click.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <string>
#include <vector>

#include "core/database/working_database.h"
#include "core/verify/test_items.h"
#include "gui/dialog_prompt.h"
#include "gui/verify_window.h"

using namespace brannoc;
using namespace brannoc::gui;
using namespace Qt::StringLiterals;

namespace {

// Acts on every rename dialog that comes up, and counts them.
class RenameDialogs : public QObject {
 public:
  explicit RenameDialogs(std::function<void(QDialog*)> act) : act_(std::move(act)) {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible() || dialog->objectName() != u"Rename_Dialog"_s ||
          dialog->property("handled").toBool()) {
        return;
      }
      dialog->setProperty("handled", true);
      ++seen;
      act_(dialog);
    });
    timer_.start();
  }
  int seen = 0;

 private:
  std::function<void(QDialog*)> act_;
  QTimer timer_;
};

QPushButton* Button(QDialog* dialog, const char* name) {
  auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
  if (!button) qFatal("no button %s", name);
  return button;
}

std::vector<std::string> DosNames(const WorkingDatabase& db) { return brannoc::testing::DosNames(db); }

// Twenty programs, the catalogue imported twice: twenty clashes at least.
WorkingDatabase ImportedTwice() {
  std::vector<brannoc::testing::Row> rows;
  for (int i = 0; i < 20; ++i) {
    rows.push_back({"GAME" + std::to_string(i) + ".P", "GAME" + std::to_string(i), "500",
                    "1000000" + std::to_string(i % 10), "AAAAAAAA"});
  }
  const std::vector<brannoc::testing::Row> once = rows;
  rows.insert(rows.end(), once.begin(), once.end());
  return brannoc::testing::MakeDatabase(rows);
}

}  // namespace

class RenameQuestionTest : public QObject {
  Q_OBJECT

 private slots:
  void eachButtonGivesItsAnswer();
  void oneClickAnswersEveryLaterQuestion();
};

void RenameQuestionTest::eachButtonGivesItsAnswer() {
  const struct {
    const char* button;
    QString typed;  // empty: the proposal stays in the field
    SeriesAnswer expected;
  } cases[] = {
      {"Rename_OK", {}, {"GAME[1].P", LaterAnswers::Ask}},
      {"Rename_OK", u"OTHER.P"_s, {"OTHER.P", LaterAnswers::Ask}},
      {"Rename_Cancel", u"OTHER.P"_s, {std::nullopt, LaterAnswers::Ask}},
      {"Rename_All_Proposals", {}, {"GAME[1].P", LaterAnswers::Proposal}},
      {"Rename_All_Proposals", u"OTHER.P"_s, {"OTHER.P", LaterAnswers::Proposal}},
      {"Rename_Keep_All", {}, {"GAME[1].P", LaterAnswers::Keep}},
  };
  QWidget owner;
  DialogPrompt prompt(&owner);
  for (const auto& c : cases) {
    QStringList captions;
    QString field;
    RenameDialogs dialogs([&](QDialog* dialog) {
      QCOMPARE(dialog->windowTitle(), u"Duplicate Ms Dos name:"_s);
      QVERIFY(dialog->findChild<QLabel*>()->text().startsWith(u"A duplicate Ms Dos was found : GAME.P"_s));
      for (const char* name : {"Rename_OK", "Rename_Cancel", "Rename_All_Proposals", "Rename_Keep_All"}) {
        captions << Button(dialog, name)->text();
      }
      auto* text = dialog->findChild<QLineEdit*>(u"Rename_Text"_s);
      field = text->text();
      if (!c.typed.isEmpty()) text->setText(c.typed);
      QTest::mouseClick(Button(dialog, c.button), Qt::LeftButton);
    });
    const SeriesAnswer answer =
        prompt.AskSeries("A duplicate Ms Dos was found : GAME.P\r\n\r\n(perhaps a file scaned in another directory...)",
                         "Duplicate Ms Dos name:", "GAME[1].P");
    QCOMPARE(dialogs.seen, 1);
    QCOMPARE(field, u"GAME[1].P"_s);
    QCOMPARE(captions, (QStringList{u"OK"_s, u"Cancel"_s, u"Use the proposal for all the rest"_s,
                                    u"Keep all the other names"_s}));
    QVERIFY2(answer.text == c.expected.text, c.button);
    QVERIFY2(answer.later == c.expected.later, c.button);
  }

  // Escape cancels, as the Cancel button does.
  RenameDialogs escape([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  const SeriesAnswer cancelled = prompt.AskSeries("A duplicate Ms Dos was found : GAME.P", "Duplicate Ms Dos name:", "GAME[1].P");
  QCOMPARE(escape.seen, 1);
  QVERIFY(!cancelled.text.has_value());
  QVERIFY(cancelled.later == LaterAnswers::Ask);
}

void RenameQuestionTest::oneClickAnswersEveryLaterQuestion() {
  // The window's own dialogs ask; one click on a choice for the rest ends the questions.
  const struct {
    const char* button;
    std::vector<std::string> names;  // of items 1 to 3 and 21 to 23 afterwards
  } cases[] = {
      {"Rename_All_Proposals", {"GAME0[1].P", "GAME1[1].P", "GAME2[1].P", "GAME0.P", "GAME1.P", "GAME2.P"}},
      // The first question's text is confirmed; every later item keeps its name.
      {"Rename_Keep_All", {"GAME0[1].P", "GAME1.P", "GAME2.P", "GAME0.P", "GAME1.P", "GAME2.P"}},
  };
  for (const auto& c : cases) {
    WorkingDatabase db = ImportedTwice();
    RenameDialogs dialogs([&](QDialog* dialog) { QTest::mouseClick(Button(dialog, c.button), Qt::LeftButton); });
    Verify_database window(db, {});
    window.Form_Load();
    QCOMPARE(dialogs.seen, 1);
    const std::vector<std::string> names = DosNames(db);
    QCOMPARE((std::vector<std::string>{names[0], names[1], names[2], names[20], names[21], names[22]}), c.names);
    // As if each question had been answered alone; the checks then ran as usual.
    WorkingDatabase same = ImportedTwice();
    const bool proposals = std::string(c.button) == "Rename_All_Proposals";
    bool first = true;
    const VerificationResult expected = RunVerification(
        same, [&](const std::string&, const std::string&, const std::string& proposal) -> std::optional<std::string> {
          const bool take = first || proposals;
          first = false;
          return take ? std::optional<std::string>(proposal) : std::nullopt;
        });
    QCOMPARE(names, DosNames(same));
    QCOMPARE(window.Result().renames.size(), expected.renames.size());
    QVERIFY(window.Result().lists.lists == expected.lists.lists);
    QVERIFY(!window.Result().lists[ReportId::Report1A].empty());
    window.close();
  }
}

QTEST_MAIN(RenameQuestionTest)
#include "rename_question_test.moc"
