// The key table: every command each key gives, and the keys next to them
// that give none.
#include "KeyCommands.h"

#include <QKeyEvent>
#include <QTest>

// Registers KeyCommand with Qt's meta-type system, so that QTest::addColumn and QFETCH can carry
// it as a column value.
Q_DECLARE_METATYPE(KeyCommand)

class KeyCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each listed letter gives its command in either case. 'd', space, Escape typed as a character
  // and a letter outside ASCII give none, so only these five letters act when typed.
  void typed_data() {
    QTest::addColumn<QChar>("typed");
    QTest::addColumn<KeyCommand>("command");
    const struct {
      char16_t typed;
      KeyCommand command;
    } rows[] = {
        {u's', KeyCommand::StartOrInterim}, {u'S', KeyCommand::StartOrInterim},
        {u'p', KeyCommand::Pause},          {u'P', KeyCommand::Pause},
        {u'r', KeyCommand::Reset},          {u'R', KeyCommand::Reset},
        {u'i', KeyCommand::ShowInfo},       {u'I', KeyCommand::ShowInfo},
        {u'l', KeyCommand::ToggleLog},      {u'L', KeyCommand::ToggleLog},
        {u'd', KeyCommand::None},           {u' ', KeyCommand::None},
        {u'\x1b', KeyCommand::None},        {u'\x0161', KeyCommand::None},  // š
    };
    // Each row is named by its code point in four hex digits, e.g. 's' gives "U+0073", so the
    // upper and lower case rows get distinct names.
    for (const auto& row : rows)
      QTest::addRow("U+%04X", unsigned(row.typed)) << QChar(row.typed) << row.command;
  }
  void typed() {
    QFETCH(QChar, typed);
    QFETCH(KeyCommand, command);
    QCOMPARE(TypedCommand(typed), command);
  }

  // The command on release depends on the key code and the modifiers held. Escape and F1 still act
  // with extra modifiers held. D needs both Ctrl and Alt, with Shift allowed besides. A code of 0
  // gives nothing.
  void released_data() {
    QTest::addColumn<int>("virtualKey");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<KeyCommand>("command");
    const Qt::KeyboardModifiers none, ctrl = Qt::ControlModifier, alt = Qt::AltModifier,
                                      shift = Qt::ShiftModifier;
    QTest::newRow("Escape") << 27 << none << KeyCommand::Close;
    QTest::newRow("Shift+Escape") << 27 << shift << KeyCommand::Close;
    QTest::newRow("F1") << 112 << none << KeyCommand::ShowHelp;
    QTest::newRow("Ctrl+F1") << 112 << ctrl << KeyCommand::ShowHelp;
    QTest::newRow("Ctrl+Alt+D") << 68 << (ctrl | alt) << KeyCommand::ShowDebug;
    QTest::newRow("Ctrl+Alt+Shift+D") << 68 << (ctrl | alt | shift) << KeyCommand::ShowDebug;
    QTest::newRow("Ctrl+D") << 68 << ctrl << KeyCommand::None;
    QTest::newRow("Alt+D") << 68 << alt << KeyCommand::None;
    QTest::newRow("D") << 68 << none << KeyCommand::None;
    QTest::newRow("F2") << 113 << none << KeyCommand::None;
    QTest::newRow("Ctrl+Alt+E") << 69 << (ctrl | alt) << KeyCommand::None;
    QTest::newRow("no code") << 0 << none << KeyCommand::None;
  }
  void released() {
    QFETCH(int, virtualKey);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(KeyCommand, command);
    // ReleasedCommand takes an integer key code rather than a Qt::Key, so the rows give raw
    // numbers beside the key names in their row names.
    QCOMPARE(ReleasedCommand(virtualKey, modifiers), command);
  }

  // The menu opens on the Menu key with or without Shift, and on Shift+F10 even with the keypad
  // flag added. Plain F10, Shift+F10 with Ctrl added, and Shift+F9 do not open it.
  void opensMenu_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Menu") << int(Qt::Key_Menu) << Qt::KeyboardModifiers() << true;
    QTest::newRow("Shift+Menu") << int(Qt::Key_Menu) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("Shift+F10 keypad")
        << int(Qt::Key_F10) << (Qt::ShiftModifier | Qt::KeypadModifier) << true;
    QTest::newRow("F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Ctrl+Shift+F10") << int(Qt::Key_F10) << (Qt::ShiftModifier | Qt::ControlModifier)
                                    << false;
    QTest::newRow("Shift+F9") << int(Qt::Key_F9) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
  }
  void opensMenu() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, opens);
    // OpensMenu takes a whole event, so a temporary press event is built from the row's key and
    // modifiers.
    QCOMPARE(OpensMenu(QKeyEvent(QEvent::KeyPress, key, modifiers)), opens);
  }

  // Escape's release closes the main window only after its press came
  // there, once per press; a press handed elsewhere is forgotten.
  void escapeRule() {
    // A new rule has seen no press, so a release on it gives nothing.
    EscapeRule rule;
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    const QKeyEvent other(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier);
    QVERIFY(!rule.Released());
    rule.Pressed(other);
    QVERIFY(!rule.Released());
    // After an Escape press only the first release reports true; the second gives false, since
    // each press allows one release.
    rule.Pressed(escape);
    QVERIFY(rule.Released());
    QVERIFY(!rule.Released());
    rule.Pressed(escape);
    // Forget drops the recorded press, so the release after it gives nothing.
    rule.Forget();
    QVERIFY(!rule.Released());
  }
};

QTEST_GUILESS_MAIN(KeyCommandsTest)
#include "key_commands_test.moc"
