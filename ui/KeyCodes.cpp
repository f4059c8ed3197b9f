#include "KeyCodes.h"

#include <QKeyEvent>

#include <string>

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

int LatinKeyAt(quint32 keycode) {
  // XKB keycodes (evdev + 8) of the US layout's main block, row by row.
  struct Row {
    quint32 first;
    const char* vks;
  };
  static constexpr Row kRows[] = {
      {10, "1234567890\xBD\xBB"},        // 1 ... 0 - =
      {24, "QWERTYUIOP\xDB\xDD"},        // Q ... P [ ]
      {38, "ASDFGHJKL\xBA\xDE\xC0"},    // A ... L ; ' `
      {51, "\xDCZXCVBNM\xBC\xBE\xBF"},  // \ Z ... M , . /
  };
  for (const Row& row : kRows) {
    const auto count = static_cast<quint32>(std::char_traits<char>::length(row.vks));
    if (keycode >= row.first && keycode < row.first + count)
      return static_cast<unsigned char>(row.vks[keycode - row.first]);
  }
  return 0;
}
#endif

}  // namespace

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
  // A character of a non-Latin layout (Cyrillic, Greek, an accented
  // letter ...) has no code of its own. Windows gives such a key the code
  // of its Latin meaning, Qt's shortcuts do the same; here that is the
  // symbol of the same physical key on a US keyboard.
  if (vk == 0 && event.key() < Qt::Key_Escape)
    return LatinKeyAt(event.nativeScanCode());
#endif
  return vk;
}
