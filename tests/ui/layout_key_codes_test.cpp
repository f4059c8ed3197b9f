// The codes of the main block's keys on other keyboard layouts, as
// Windows' own layouts give them, and the debug window showing them.
#include "KeyCodes.h"
#include "forms_fixture.h"

namespace {

// X11 key symbols of the rows below beyond Latin-1.
enum : quint32 {
  // Dead-key symbols, which some layouts put on main-block keys in place of a plain character.
  DeadGrave = 0xfe50, DeadAcute = 0xfe51, DeadCircumflex = 0xfe52, DeadDiaeresis = 0xfe57,
  // Cyrillic letters, named by their letter, that the Russian rows type.
  CyrIo = 0x6a3, CyrHa = 0x6c8, CyrHardSign = 0x6df, CyrZhe = 0x6d6, CyrE = 0x6dc,
  CyrBe = 0x6c2, CyrYu = 0x6c0, CyrShortI = 0x6ca,
};

}  // namespace

// Only shownInTheDebugWindow uses the fixture, and it creates forms row by row. The codes rows
// call LayoutKeyCode alone, with no windows.
class LayoutKeyCodesTest : public QObject {
  Q_OBJECT
  FormsFixture f;

 private slots:
  // layout (as the platform names it; empty: not named), XKB keycode, the
  // key symbol typed, whether shifted, and Windows' code.
  void codes_data() {
    // One physical keycode gives different codes on different layouts: keycode 49 gives 192 on us,
    // 223 on gb and 220 on de.
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<quint32>("keycode");
    QTest::addColumn<quint32>("keysym");
    QTest::addColumn<bool>("shifted");
    QTest::addColumn<int>("code");
    // Rows without a layout name, with an unlisted name such as "xx", or with a symbol the named
    // layout does not type there, are settled by the symbol. Sharp s on keycode 20 gives 219 in
    // each case, where us minus on that key gives 189. A dead circumflex on de's keycode 48 still
    // gives 222, like the a umlaut there.
    const struct {
      const char* name;
      const char* layout;
      quint32 keycode, keysym;
      bool shifted;
      int code;
    } rows[] = {
        {"us grave", "us", 49, '`', false, 192},       {"us minus", "us", 20, '-', false, 189},
        {"us apostrophe", "us", 48, '\'', false, 222}, {"us backslash", "us", 51, '\\', false, 220},
        {"us ISO key", "us", 94, '<', false, 226},     {"us slash", "us", 61, '/', false, 191},
        {"gb grave", "gb", 49, '`', false, 223},       {"gb apostrophe", "gb", 48, '\'', false, 192},
        {"gb hash", "gb", 51, '#', false, 222},        {"gb ISO key", "gb", 94, '\\', false, 220},
        {"gb pound", "gb", 12, 0xa3, true, 51},
        {"de dead acute", "de", 21, DeadAcute, false, 221}, {"de sharp s", "de", 20, 0xdf, false, 219},
        {"de u umlaut", "de", 34, 0xfc, false, 186},   {"de o umlaut", "de", 47, 0xf6, false, 192},
        {"de a umlaut", "de", 48, 0xe4, false, 222},   {"de hash", "de", 51, '#', false, 191},
        {"de dead circumflex", "de", 49, DeadCircumflex, false, 220},
        {"de plus", "de", 35, '+', false, 187},        {"de minus", "de", 61, '-', false, 189},
        {"de ISO key", "de", 94, '<', false, 226},     {"de shifted 7", "de", 16, '/', true, 55},
        {"fr ampersand", "fr", 10, '&', false, 49},    {"fr quote", "fr", 12, '"', false, 51},
        {"fr paren", "fr", 14, '(', false, 53},        {"fr exclam", "fr", 61, '!', false, 223},
        {"fr dead circumflex", "fr", 34, DeadCircumflex, false, 221},
        {"fr dollar", "fr", 35, '$', false, 186},      {"fr u grave", "fr", 48, 0xf9, false, 192},
        {"fr asterisk", "fr", 51, '*', false, 220},    {"fr comma", "fr", 58, ',', false, 188},
        {"fr semicolon", "fr", 59, ';', false, 190},   {"fr colon", "fr", 60, ':', false, 191},
        {"fr superscript 2", "fr", 49, 0xb2, false, 222}, {"fr paren right", "fr", 20, ')', false, 219},
        {"fr equal", "fr", 21, '=', false, 187},       {"fr ISO key", "fr", 94, '<', false, 226},
        {"es ordinal", "es", 49, 0xba, false, 220},    {"es apostrophe", "es", 20, '\'', false, 219},
        {"es inverted exclam", "es", 21, 0xa1, false, 221},
        {"es dead grave", "es", 34, DeadGrave, false, 186}, {"es n tilde", "es", 47, 0xf1, false, 192},
        {"es dead acute", "es", 48, DeadAcute, false, 222}, {"es c cedilla", "es", 51, 0xe7, false, 191},
        {"es minus", "es", 61, '-', false, 189},
        {"it backslash", "it", 49, '\\', false, 220},  {"it i grave", "it", 21, 0xec, false, 221},
        {"it e grave", "it", 34, 0xe8, false, 186},    {"it o grave", "it", 47, 0xf2, false, 192},
        {"it a grave", "it", 48, 0xe0, false, 222},    {"it u grave", "it", 51, 0xf9, false, 191},
        {"ru io", "ru", 49, CyrIo, false, 192},        {"ru ha", "ru", 34, CyrHa, false, 219},
        {"ru hard sign", "ru", 35, CyrHardSign, false, 221}, {"ru zhe", "ru", 47, CyrZhe, false, 186},
        {"ru e", "ru", 48, CyrE, false, 222},          {"ru be", "ru", 59, CyrBe, false, 188},
        {"ru yu", "ru", 60, CyrYu, false, 190},        {"ru period", "ru", 61, '.', false, 191},
        {"ru comma", "ru", 61, ',', true, 191},        {"ru short i", "ru", 24, CyrShortI, false, 81},
        {"ru shifted 2", "ru", 11, '"', true, 50},
        {"jp minus", "jp", 20, '-', false, 189},       {"jp circumflex", "jp", 21, '^', false, 222},
        {"jp yen key", "jp", 132, '\\', false, 220},   {"jp at", "jp", 34, '@', false, 192},
        {"jp bracket", "jp", 35, '[', false, 219},     {"jp semicolon", "jp", 47, ';', false, 187},
        {"jp colon", "jp", 48, ':', false, 186},       {"jp bracket right", "jp", 51, ']', false, 221},
        {"jp ro key", "jp", 97, '\\', false, 226},     {"jp slash", "jp", 61, '/', false, 191},
        // Not named by the platform: known by what the key gives.
        {"dead acute", "", 21, DeadAcute, false, 221}, {"sharp s", "", 20, 0xdf, false, 219},
        {"French ampersand", "", 10, '&', false, 49},  {"French exclam", "", 61, '!', false, 223},
        {"Japanese circumflex", "", 21, '^', false, 222},
        {"Italian shifted circumflex", "", 21, '^', true, 221},
        {"Russian period", "", 61, '.', false, 191},   {"another layout's sharp s", "xx", 20, 0xdf, false, 219},
        {"a digit", "", 16, '7', false, 55},           {"Japanese ro key", "", 97, '\\', false, 226},
        {"German sharp s, US named", "us", 20, 0xdf, false, 219},
        {"German AltGr dead circumflex on a umlaut", "de", 48, DeadCircumflex, false, 222},
        {"unknown symbol", "", 20, 0x1234, false, 0},  {"outside the block", "de", 9, 0xff1b, false, 0},
    };
    // Shift can decide between layouts with no name: '^' on keycode 21 gives 222 unshifted but 221
    // shifted. An unknown symbol, or a keycode outside the main block, gives 0.
    for (const auto& r : rows)
      QTest::newRow(r.name) << QByteArray(r.layout) << r.keycode << r.keysym << r.shifted << r.code;
  }
  void codes() {
    QFETCH(QByteArray, layout);
    QFETCH(quint32, keycode);
    QFETCH(quint32, keysym);
    QFETCH(bool, shifted);
    QFETCH(int, code);
    // LayoutKeyCode needs no window: keycode, keysym, shift state and layout name go in, and the
    // code comes out.
    QCOMPARE(LayoutKeyCode(keycode, keysym, shifted, layout), code);
  }

  // Released in the main window, the keys show their codes in Label3.
  void shownInTheDebugWindow_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("keycode");
    QTest::addColumn<quint32>("keysym");
    QTest::addColumn<int>("code");
    // Each event carries the XKB keycode as the native scan code and the keysym as the native
    // virtual key, as on X11. Zenkaku/Hankaku and Henkan come out as 243 and 28.
    QTest::newRow("German dead acute") << int(Qt::Key_Dead_Acute) << 21u << quint32(DeadAcute) << 221;
    QTest::newRow("German sharp s") << int(Qt::Key_ssharp) << 20u << 0xdfu << 219;
    QTest::newRow("French ampersand") << int(Qt::Key_Ampersand) << 10u << quint32('&') << 49;
    QTest::newRow("French exclam") << int(Qt::Key_Exclam) << 61u << quint32('!') << 223;
    QTest::newRow("Zenkaku/Hankaku") << int(Qt::Key_Zenkaku_Hankaku) << 49u << 0xff2au << 243;
    QTest::newRow("Henkan") << int(Qt::Key_Henkan) << 100u << 0xff23u << 28;
  }
  void shownInTheDebugWindow() {
    QFETCH(int, key);
    QFETCH(quint32, keycode);
    QFETCH(quint32, keysym);
    QFETCH(int, code);
    // The forms are built here rather than in init, since codes needs none.
    f.Create();
    f.ShowMain();
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, keycode, keysym, 0);
    QCoreApplication::sendEvent(FormsFixture::MainWindow(), &release);
    // The text is read and the forms are destroyed before comparing, because a failing QCOMPARE
    // returns at once and would otherwise leave the windows open.
    const QString shown = frmDebug->Label3->text();
    f.Destroy();
    QCOMPARE(shown, QString::number(code));
  }
};

QTEST_MAIN(LayoutKeyCodesTest)
#include "layout_key_codes_test.moc"
