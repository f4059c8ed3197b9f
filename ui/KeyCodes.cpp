#include "KeyCodes.h"

#include <QByteArray>
#include <QKeyEvent>

#include <iterator>


namespace {

struct KeyPair {
  int qt;
  int vk;
};

// Keys outside the letter, digit and function-key ranges.
constexpr KeyPair kTable[] = {
    {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9}, {Qt::Key_Backtab, 9}, {Qt::Key_Clear, 12},
    {Qt::Key_Return, 13}, {Qt::Key_Enter, 13}, {Qt::Key_Shift, 16}, {Qt::Key_Control, 17},
    {Qt::Key_Alt, 18}, {Qt::Key_AltGr, 18}, {Qt::Key_Pause, 19}, {Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, 27}, {Qt::Key_Space, 32}, {Qt::Key_PageUp, 33}, {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35}, {Qt::Key_Home, 36}, {Qt::Key_Left, 37}, {Qt::Key_Up, 38},
    {Qt::Key_Right, 39}, {Qt::Key_Down, 40}, {Qt::Key_Print, 44}, {Qt::Key_SysReq, 44},
    {Qt::Key_Insert, 45}, {Qt::Key_Delete, 46}, {Qt::Key_Help, 47}, {Qt::Key_Meta, 91},
    {Qt::Key_Super_L, 91}, {Qt::Key_Super_R, 92}, {Qt::Key_Menu, 93}, {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},
    // Japanese and Korean keys
    {Qt::Key_Kanji, 25}, {Qt::Key_Muhenkan, 29}, {Qt::Key_Henkan, 28}, {Qt::Key_Romaji, 245},
    {Qt::Key_Hiragana_Katakana, 242}, {Qt::Key_Zenkaku_Hankaku, 243}, {Qt::Key_Eisu_toggle, 240},
    {Qt::Key_Hangul, 21}, {Qt::Key_Hangul_Hanja, 25},
    // browser, volume, media and launch keys
    {Qt::Key_Back, 166}, {Qt::Key_Forward, 167}, {Qt::Key_Refresh, 168}, {Qt::Key_Stop, 169},
    {Qt::Key_Search, 170}, {Qt::Key_Favorites, 171}, {Qt::Key_HomePage, 172},
    {Qt::Key_VolumeMute, 173}, {Qt::Key_VolumeDown, 174}, {Qt::Key_VolumeUp, 175},
    {Qt::Key_MediaNext, 176}, {Qt::Key_MediaPrevious, 177}, {Qt::Key_MediaStop, 178},
    {Qt::Key_MediaPlay, 179}, {Qt::Key_MediaPause, 179}, {Qt::Key_MediaTogglePlayPause, 179},
    {Qt::Key_LaunchMail, 180}, {Qt::Key_LaunchMedia, 181}, {Qt::Key_Launch0, 182},
    {Qt::Key_Launch1, 183},
    // punctuation keys, plain and shifted (US layout)
    {Qt::Key_Semicolon, 186}, {Qt::Key_Colon, 186}, {Qt::Key_Equal, 187}, {Qt::Key_Plus, 187},
    {Qt::Key_Comma, 188}, {Qt::Key_Less, 188}, {Qt::Key_Minus, 189}, {Qt::Key_Underscore, 189},
    {Qt::Key_Period, 190}, {Qt::Key_Greater, 190}, {Qt::Key_Slash, 191},
    {Qt::Key_Question, 191}, {Qt::Key_QuoteLeft, 192}, {Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, 219}, {Qt::Key_BraceLeft, 219}, {Qt::Key_Backslash, 220},
    {Qt::Key_Bar, 220}, {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221},
    {Qt::Key_Apostrophe, 222}, {Qt::Key_QuoteDbl, 222},
    // shifted digits
    {Qt::Key_Exclam, 49}, {Qt::Key_At, 50}, {Qt::Key_NumberSign, 51}, {Qt::Key_Dollar, 52},
    {Qt::Key_Percent, 53}, {Qt::Key_AsciiCircum, 54}, {Qt::Key_Ampersand, 55},
    {Qt::Key_Asterisk, 56}, {Qt::Key_ParenLeft, 57}, {Qt::Key_ParenRight, 48},
};

constexpr KeyPair kKeypad[] = {
    {Qt::Key_Asterisk, 106}, {Qt::Key_Plus, 107}, {Qt::Key_Minus, 109},
    {Qt::Key_Period, 110},   {Qt::Key_Comma, 110}, {Qt::Key_Slash, 111},
};

int Lookup(const KeyPair* begin, const KeyPair* end, int key) {
  for (const KeyPair* p = begin; p != end; ++p)
    if (p->qt == key) return p->vk;
  return 0;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// X11 key symbols that Qt reports under another key's name.
constexpr KeyPair kKeysyms[] = {
    {0xffec, 92},       // Super_R (Qt: Meta, like the left one)
    {0x1008ff32, 181},  // XF86AudioMedia
    {0x1008ff33, 182},  // XF86MyComputer (Qt: LaunchMedia)
    {0x1008ff1d, 183},  // XF86Calculator
    // The standard keymap names the upper function keys and a few others
    // after what they did on some keyboard; Windows knows them by place.
    {0x1008ff81, 124},  // XF86Tools: F13
    {0x1008ff45, 125},  // XF86Launch5 ... 9: F14 ... F18
    {0x1008ff46, 126},
    {0x1008ff47, 127},
    {0x1008ff48, 128},
    {0x1008ff49, 129},
    {0x1008ffb2, 131},  // XF86AudioMicMute: F20
    {0x1008ffa9, 132},  // XF86TouchpadToggle: F21
    {0x1008ff73, 168},  // XF86Reload: the browser's Refresh
    {0x1008ff2f, 95},   // XF86Sleep
};

#endif

// The keys of the main block, by place: XKB keycodes (evdev + 8), the
// same on every layout and on X11 and Wayland alike. TLDE is the key left
// of 1, AE13 the Japanese yen key, BKSL the key above Return (right of '
// on an ISO keyboard), AB11 the Japanese ro key, LSGT the ISO key left of Z.
constexpr quint32 kPlaces[] = {
    49,                                                      // TLDE
    10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 132,     // AE01 ... AE12, AE13
    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,          // AD01 ... AD12
    38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 51,          // AC01 ... AC11, BKSL
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 97,              // AB01 ... AB10, AB11
    94,                                                      // LSGT
};
constexpr int kPlaceCount = int(std::size(kPlaces));

// Windows' OEM codes.
#define OEM_1 "\xBA"
#define OEM_PLUS "\xBB"
#define OEM_COMMA "\xBC"
#define OEM_MINUS "\xBD"
#define OEM_PERIOD "\xBE"
#define OEM_2 "\xBF"
#define OEM_3 "\xC0"
#define OEM_4 "\xDB"
#define OEM_5 "\xDC"
#define OEM_6 "\xDD"
#define OEM_7 "\xDE"
#define OEM_8 "\xDF"
#define OEM_102 "\xE2"
#define NONE "\x00"

// A keysym the layout's key gives unshifted and shifted.
struct Cap {
  quint32 keycode, plain, shifted;
};

// Dead keys and symbols beyond ASCII, by their X11 keysyms.
enum : quint32 {
  kDeadGrave = 0xfe50, kDeadAcute = 0xfe51, kDeadCircumflex = 0xfe52, kDeadDiaeresis = 0xfe57,
  kCyrillicYu = 0x6c0, kCyrillicBe = 0x6c2, kCyrillicHa = 0x6c8, kCyrillicZhe = 0x6d6,
  kCyrillicE = 0x6dc, kCyrillicHardSign = 0x6df, kCyrillicIo = 0x6a3,
};

// Each layout: XKB's name, Windows' code for each place (in the order of
// kPlaces; none where the layout has no such key), and what the layout's
// keys give where the layouts' codes differ, by which a layout the
// platform does not name is known from its key. Windows gives a letter
// key its letter's code and a digit key its digit's (the French digits
// are shifted), and its OEM codes follow the layout: German ß is OEM_4
// (219), not US minus (189).
struct Layout {
  const char* name;
  const char vks[kPlaceCount + 1];
  Cap caps[12];
};

constexpr Layout kLayouts[] = {
    {"us",
     OEM_3 "1234567890" OEM_MINUS OEM_PLUS NONE "QWERTYUIOP" OEM_4 OEM_6 "ASDFGHJKL" OEM_1 OEM_7
         OEM_5 "ZXCVBNM" OEM_COMMA OEM_PERIOD OEM_2 NONE OEM_102,
     {{49, '`', '~'}, {20, '-', '_'}, {21, '=', '+'}, {34, '[', '{'}, {35, ']', '}'},
      {47, ';', ':'}, {48, '\'', '"'}, {51, '\\', '|'}, {59, ',', '<'}, {60, '.', '>'},
      {61, '/', '?'}, {94, '<', '>'}}},
    {"gb",
     OEM_8 "1234567890" OEM_MINUS OEM_PLUS NONE "QWERTYUIOP" OEM_4 OEM_6 "ASDFGHJKL" OEM_1 OEM_3
         OEM_7 "ZXCVBNM" OEM_COMMA OEM_PERIOD OEM_2 NONE OEM_5,
     {{49, '`', 0xac}, {20, '-', '_'}, {21, '=', '+'}, {34, '[', '{'}, {35, ']', '}'},
      {47, ';', ':'}, {48, '\'', '@'}, {51, '#', '~'}, {59, ',', '<'}, {60, '.', '>'},
      {61, '/', '?'}, {94, '\\', '|'}}},
    {"de",
     OEM_5 "1234567890" OEM_4 OEM_6 NONE "QWERTZUIOP" OEM_1 OEM_PLUS "ASDFGHJKL" OEM_3 OEM_7
         OEM_2 "YXCVBNM" OEM_COMMA OEM_PERIOD OEM_MINUS NONE OEM_102,
     {{49, kDeadCircumflex, 0xb0}, {20, 0xdf, '?'}, {21, kDeadAcute, kDeadGrave},
      {34, 0xfc, 0xdc}, {35, '+', '*'}, {47, 0xf6, 0xd6}, {48, 0xe4, 0xc4}, {51, '#', '\''},
      {59, ',', ';'}, {60, '.', ':'}, {61, '-', '_'}, {94, '<', '>'}}},
    {"fr",
     OEM_7 "1234567890" OEM_4 OEM_PLUS NONE "AZERTYUIOP" OEM_6 OEM_1 "QSDFGHJKLM" OEM_3
         OEM_5 "WXCVBN" OEM_COMMA OEM_PERIOD OEM_2 OEM_8 NONE OEM_102,
     {{49, 0xb2, 0}, {20, ')', 0xb0}, {21, '=', '+'}, {34, kDeadCircumflex, kDeadDiaeresis},
      {35, '$', 0xa3}, {48, 0xf9, '%'}, {51, '*', 0xb5}, {58, ',', '?'}, {59, ';', '.'},
      {60, ':', '/'}, {61, '!', 0xa7}, {94, '<', '>'}}},
    {"es",
     OEM_5 "1234567890" OEM_4 OEM_6 NONE "QWERTYUIOP" OEM_1 OEM_PLUS "ASDFGHJKL" OEM_3 OEM_7
         OEM_2 "ZXCVBNM" OEM_COMMA OEM_PERIOD OEM_MINUS NONE OEM_102,
     {{49, 0xba, 0xaa}, {20, '\'', '?'}, {21, 0xa1, 0xbf}, {34, kDeadGrave, kDeadCircumflex},
      {35, '+', '*'}, {47, 0xf1, 0xd1}, {48, kDeadAcute, kDeadDiaeresis}, {51, 0xe7, 0xc7},
      {59, ',', ';'}, {60, '.', ':'}, {61, '-', '_'}, {94, '<', '>'}}},
    {"it",
     OEM_5 "1234567890" OEM_4 OEM_6 NONE "QWERTYUIOP" OEM_1 OEM_PLUS "ASDFGHJKL" OEM_3 OEM_7
         OEM_2 "ZXCVBNM" OEM_COMMA OEM_PERIOD OEM_MINUS NONE OEM_102,
     {{49, '\\', '|'}, {20, '\'', '?'}, {21, 0xec, '^'}, {34, 0xe8, 0xe9}, {35, '+', '*'},
      {47, 0xf2, 0xe7}, {48, 0xe0, 0xb0}, {51, 0xf9, 0xa7}, {59, ',', ';'}, {60, '.', ':'},
      {61, '-', '_'}, {94, '<', '>'}}},
    // Windows' Russian layout gives each key the code of the US key in its
    // place, the Cyrillic letters included.
    {"ru",
     OEM_3 "1234567890" OEM_MINUS OEM_PLUS NONE "QWERTYUIOP" OEM_4 OEM_6 "ASDFGHJKL" OEM_1 OEM_7
         OEM_5 "ZXCVBNM" OEM_COMMA OEM_PERIOD OEM_2 NONE OEM_102,
     {{49, kCyrillicIo, kCyrillicIo + 0x10}, {34, kCyrillicHa, kCyrillicHa + 0x20},
      {35, kCyrillicHardSign, kCyrillicHardSign + 0x20}, {47, kCyrillicZhe, kCyrillicZhe + 0x20},
      {48, kCyrillicE, kCyrillicE + 0x20}, {51, '\\', '/'}, {59, kCyrillicBe, kCyrillicBe + 0x20},
      {60, kCyrillicYu, kCyrillicYu + 0x20}, {61, '.', ','}}},
    // The key left of 1 is Zenkaku/Hankaku (kTable).
    {"jp",
     NONE "1234567890" OEM_MINUS OEM_7 OEM_5 "QWERTYUIOP" OEM_3 OEM_4 "ASDFGHJKL" OEM_PLUS OEM_1
         OEM_6 "ZXCVBNM" OEM_COMMA OEM_PERIOD OEM_2 OEM_102 OEM_102,
     {{20, '-', '='}, {21, '^', '~'}, {132, '\\', '|'}, {34, '@', '`'}, {35, '[', '{'},
      {47, ';', '+'}, {48, ':', '*'}, {51, ']', '}'}, {59, ',', '<'}, {60, '.', '>'},
      {61, '/', '?'}, {97, '\\', '_'}}},
};

#undef OEM_1
#undef OEM_PLUS
#undef OEM_COMMA
#undef OEM_MINUS
#undef OEM_PERIOD
#undef OEM_2
#undef OEM_3
#undef OEM_4
#undef OEM_5
#undef OEM_6
#undef OEM_7
#undef OEM_8
#undef OEM_102
#undef NONE

int PlaceOf(quint32 keycode) {
  for (int i = 0; i < kPlaceCount; ++i)
    if (kPlaces[i] == keycode) return i;
  return -1;
}

int CodeAt(const Layout& layout, int place) { return static_cast<unsigned char>(layout.vks[place]); }

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// The code of the key at `keycode` on a US keyboard.
int UsCodeAt(quint32 keycode) {
  const int place = PlaceOf(keycode);
  return place < 0 ? 0 : CodeAt(kLayouts[0], place);
}
#endif

// Whether the layout's key at `keycode` gives `keysym` (or the table says
// nothing of what that key gives).
bool Gives(const Layout& layout, quint32 keycode, quint32 keysym) {
  for (const Cap& cap : layout.caps)
    if (cap.keycode == keycode) return cap.plain == keysym || cap.shifted == keysym;
  return true;
}

// The layout whose key at `keycode` gives `keysym`: on the level the key
// was typed on first (Shift held or not), else on the other; the first
// such layout in the table.
const Layout* LayoutGiving(quint32 keycode, quint32 keysym, bool shifted) {
  if (keysym == 0) return nullptr;
  for (const bool sameLevel : {true, false})
    for (const Layout& layout : kLayouts)
      for (const Cap& cap : layout.caps)
        if (cap.keycode == keycode && (sameLevel == shifted ? cap.shifted : cap.plain) == keysym)
          return &layout;
  return nullptr;
}

QByteArray (*layoutSource)(const QKeyEvent&) = nullptr;

}  // namespace

void SetKeyboardLayoutSource(QByteArray (*source)(const QKeyEvent& event)) { layoutSource = source; }

int LayoutKeyCode(quint32 keycode, quint32 keysym, bool shifted, const QByteArray& layout) {
  const int place = PlaceOf(keycode);
  if (place < 0) return 0;
  const Layout* named = nullptr;
  for (const Layout& l : kLayouts)
    if (layout == l.name) named = &l;
  // The layout named, unless its key there gives another symbol and a
  // layout of the table gives this one (XWayland may name a layout that
  // is not the compositor's).
  const Layout* giving = LayoutGiving(keycode, keysym, shifted);
  const Layout* known = named && !(giving && !Gives(*named, keycode, keysym)) ? named : giving;
  if (known) return CodeAt(*known, place);
  // No layout known: the code all layouts give that place (a digit's).
  int agreed = 0;
  for (const Layout& l : kLayouts) {
    const int code = CodeAt(l, place);
    if (code == 0) continue;
    if (agreed != 0 && agreed != code) return 0;
    agreed = code;
  }
  return agreed;
}

int VirtualKeyCode(int key, bool keypad) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // same codes, 65-90
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? key - Qt::Key_0 + 96 : key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return key - Qt::Key_F1 + 112;
  if (keypad) {
    if (const int vk = Lookup(std::begin(kKeypad), std::end(kKeypad), key)) return vk;
  }
  return Lookup(std::begin(kTable), std::end(kTable), key);
}

int VirtualKeyCode(const QKeyEvent& event) {
#ifdef Q_OS_WIN
  if (const quint32 vk = event.nativeVirtualKey(); vk != 0 && vk <= 0xFFFF) return static_cast<int>(vk);
#endif
  const int vk = VirtualKeyCode(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  if (const int own = Lookup(std::begin(kKeysyms), std::end(kKeysyms), int(event.nativeVirtualKey())))
    return own;
  // A key of the main block other than a letter has the code its layout
  // gives its place (a letter has its own, on every Latin layout).
  if (event.key() < Qt::Key_A || event.key() > Qt::Key_Z) {
    const QByteArray layout = layoutSource ? layoutSource(event) : QByteArray();
    if (const int own = LayoutKeyCode(event.nativeScanCode(), event.nativeVirtualKey(),
                                      event.modifiers().testFlag(Qt::ShiftModifier), layout))
      return own;
  }
  // A character of a non-Latin layout (Cyrillic, Greek, an accented
  // letter ...) has no code of its own. Windows gives such a key the code
  // of its Latin meaning, Qt's shortcuts do the same; here that is the
  // symbol of the same physical key on a US keyboard.
  if (vk == 0 && event.key() < Qt::Key_Escape)
    return UsCodeAt(event.nativeScanCode());
#endif
  return vk;
}
