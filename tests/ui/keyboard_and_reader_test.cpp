// What a keyboard user and a screen reader meet in the main window: the tab
// order with the log collapsed and open, and the controls' accessible names
// and descriptions beside their captions.
#include "forms_fixture.h"

#include <QAccessible>
#include <QAccessibleInterface>

class KeyboardAndReaderTest : public QObject {
  Q_OBJECT
  FormsFixture f;

  // The controls Tab visits from Start until it comes back to Start.
  static QStringList TabRound() {
    frmNormal->ButStart->setFocus(Qt::TabFocusReason);
    QStringList round;
    for (int i = 0; i < 10; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      const QWidget* focus = QApplication::focusWidget();
      if (!focus || focus == frmNormal->ButStart) return round;
      round << focus->objectName();
    }
    return round << "(no way back to Start)";
  }

  static QString Text(QObject* control, QAccessible::Text which) {
    return QAccessible::queryAccessibleInterface(control)->text(which);
  }

 private slots:
  void init() {
    f.Create();
    f.ShowMain();
    frmNormal->activateWindow();
    QTRY_VERIFY(frmNormal->isActiveWindow());
  }
  void cleanup() { f.Destroy(); }

  // Collapsed, the log is no tab stop; opened, it is where the form puts it,
  // after the buttons; collapsed again, it is passed over again.
  void collapsedLogTakesNoFocus() {
    const QStringList buttons{"Button1", "butInfo"};
    QCOMPARE(TabRound(), buttons);
    frmNormal->ToggleLog();
    QCOMPARE(TabRound(), buttons + QStringList{"Memo1"});
    frmNormal->ToggleLog();
    QCOMPARE(TabRound(), buttons);
    QCOMPARE(frmNormal->Memo1->focusPolicy(), Qt::NoFocus);
  }

  // A focus inside the log as it collapses goes to the log's button.
  void focusLeavesTheLogAsItCollapses() {
    frmNormal->ToggleLog();
    frmNormal->Memo1->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), frmNormal->Memo1);
    QTest::keyClick(FormsFixture::MainWindow(), 'l');  // through the key preview
    QVERIFY(!frmNormal->LogVisible);
    QCOMPARE(QApplication::focusWidget(), frmNormal->Button1);
  }

  // Names say what a control does; the captions stay as they are.
  void accessibleNamesBesideTheCaptions() {
    struct Row {
      QWidget* control;
      QString caption, name, description;
    };
    const auto rows = [] {
      return QList<Row>{
          {frmNormal->ButStart, "Start", "Start", "Start/Zwischenzeit"},
          {frmNormal->Button1, frmNormal->LogVisible ? "▲" : "▼",
           frmNormal->LogVisible ? "Close log" : "Open log", "Opens or closes the log"},
          {frmNormal->butInfo, "i", "Info", "About Divediz"},
      };
    };
    for (int round = 0; round < 3; ++round) {  // collapsed, open, collapsed
      for (const Row& row : rows()) {
        auto* button = qobject_cast<QPushButton*>(row.control);
        QCOMPARE((QStringList{button->text(), Text(button, QAccessible::Name),
                              Text(button, QAccessible::Description)}),
                 (QStringList{row.caption, row.name, row.description}));
      }
      frmNormal->ToggleLog();
    }
    QCOMPARE(Text(frmNormal->Memo1, QAccessible::Name), QStringLiteral("Event log"));
    QCOMPARE(frmNormal->ButStart->toolTip(), QStringLiteral("Start/Zwischenzeit"));
  }
};

QTEST_MAIN(KeyboardAndReaderTest)
#include "keyboard_and_reader_test.moc"
