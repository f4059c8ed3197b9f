// The log and the help text are read-only: nothing typed, composed or sent
// by an input method lands in them, whatever is selected, while selecting
// and copying still work and the main window's keys act with the focus in
// the log as with the focus on a button.
#include "Memo.h"
#include "forms_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>

using namespace Qt::StringLiterals;

class ReadOnlyTextTest : public QObject {
  Q_OBJECT
  FormsFixture f;

  // The log with three lines in it, shown, the focus in it.
  static Memo* FocusedLog() {
    frmNormal->FormKeyPress(u's');
    frmNormal->FormKeyPress(u's');
    frmNormal->FormKeyPress(u'l');
    frmNormal->Memo1->setFocus();
    return frmNormal->Memo1;
  }
  static Memo* FocusedHelp() {
    frmNormal->ShowHelp();
    if (!QTest::qWaitForWindowExposed(frmHelp)) return nullptr;
    frmHelp->Memo1->setFocus();
    return frmHelp->Memo1;
  }
  static Memo* Focused(const QString& which) {
    Memo* memo = which == "log" ? FocusedLog() : FocusedHelp();
    QCoreApplication::processEvents();
    return memo;
  }

  // What a platform input context asks before it takes the keyboard: a
  // focus object that does not answer, or answers false, gets plain keys.
  static bool FocusTakesInputMethod() {
    QObject* focus = QGuiApplication::focusObject();
    if (!focus) return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
  }

 private slots:
  void init() {
    f.Create();
    f.ShowMain();
  }
  void cleanup() { f.Destroy(); }

  void inputMethodTextChangesNothing_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replaceFrom");  // relative to the cursor
    QTest::addColumn<int>("replaceLength");
    for (const char* which : {"log", "help"}) {
      for (bool all : {true, false}) {
        const QByteArray at = QByteArray(which) + (all ? ", all selected" : ", nothing selected");
        QTest::newRow(at + ": compose commit") << which << all << "" << "é" << 0 << 0;
        QTest::newRow(at + ": preedit") << which << all << "s" << "" << 0 << 0;
        QTest::newRow(at + ": commit replacing") << which << all << "" << "是" << -3 << 3;
        QTest::newRow(at + ": preedit then commit") << which << all << "shi" << "是" << 0 << 0;
      }
    }
  }
  void inputMethodTextChangesNothing() {
    QFETCH(QString, which);
    QFETCH(bool, selectAll);
    QFETCH(QString, preedit);
    QFETCH(QString, commit);
    QFETCH(int, replaceFrom);
    QFETCH(int, replaceLength);
    Memo* memo = Focused(which);
    QVERIFY(memo);
    if (selectAll) memo->selectAll();
    const QString before = memo->toPlainText();
    QVERIFY(before.size() > 10);
    if (!preedit.isEmpty()) {
      QInputMethodEvent start(preedit, {});
      QCoreApplication::sendEvent(memo, &start);
      QCOMPARE(memo->toPlainText(), before);
    }
    QInputMethodEvent end;
    end.setCommitString(commit, replaceFrom, replaceLength);
    QCoreApplication::sendEvent(memo, &end);
    QCOMPARE(memo->toPlainText(), before);
  }

  void noInputMethodTakesTheKeyboard_data() {
    QTest::addColumn<QString>("which");
    QTest::newRow("log") << "log";
    QTest::newRow("help") << "help";
  }
  void noInputMethodTakesTheKeyboard() {
    QFETCH(QString, which);
    Memo* memo = Focused(which);
    QVERIFY(memo);
    QCOMPARE(QGuiApplication::focusObject(), memo);
    QCOMPARE(memo->testAttribute(Qt::WA_InputMethodEnabled), false);
    QCOMPARE(FocusTakesInputMethod(), false);
    // Nor after a change of its settings that the text edit answers by
    // asking again.
    memo->setReadOnly(true);
    memo->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    QCOMPARE(FocusTakesInputMethod(), false);
  }

  void typedCharactersLeaveTheTextAsItWas_data() { noInputMethodTakesTheKeyboard_data(); }
  void typedCharactersLeaveTheTextAsItWas() {
    QFETCH(QString, which);
    Memo* memo = Focused(which);
    QVERIFY(memo);
    memo->selectAll();
    const QString before = memo->toPlainText();
    // Straight to the text, past the main window's keys.
    for (const QString& text : {u"x"_s, u"é"_s, u"是"_s}) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, {}, text);
      QCoreApplication::sendEvent(memo, &press);
    }
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Delete);
    QCOMPARE(memo->toPlainText(), before);
  }

  void selectingAndCopyingStillWork_data() { noInputMethodTakesTheKeyboard_data(); }
  void selectingAndCopyingStillWork() {
    QFETCH(QString, which);
    Memo* memo = Focused(which);
    QVERIFY(memo);
    QWindow* window = memo->window()->windowHandle();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), memo->toPlainText());
  }

  // With the focus in the log, the keys act as with the focus on a button.
  void keysActWithTheFocusInTheLog() {
    FocusedLog();
    QCOMPARE(QApplication::focusWidget(), frmNormal->Memo1);
    QCOMPARE(f.LogLines().size(), 2);
    for (const char c : {'s', 'p', 's', 'r'}) {
      f.clocks.Advance(1);
      QTest::keyClick(FormsFixture::MainWindow(), c);
    }
    QStringList got;
    for (const QString& line : f.LogLines()) got << (line == "---" ? line : line.mid(12, 10).trimmed());
    QCOMPARE(got, (QStringList{"Start", "Interim", "Interim", "Pause", "Continue", "Reset", "---"}));
    QTest::keyClick(FormsFixture::MainWindow(), 'l');
    QCOMPARE(frmNormal->LogVisible, false);
  }
};

QTEST_MAIN(ReadOnlyTextTest)
#include "read_only_text_test.moc"
