// Windows virtual-key codes for Qt's keys: the codes the debug window shows.
#pragma once

#include <QtGlobal>

class QByteArray;
class QKeyEvent;

// The virtual-key code of a key event (65 for A, 112 for F1, 27 for Escape,
// 16 for Shift ...); 0 for a key that has none. On Windows the platform's
// own code is used. Elsewhere a key of the main block other than a letter
// has the code Windows' layout of the same name gives that key
// (LayoutKeyCode: a German ß 219, a French & 49, a dead key its key's
// code); any other key's Qt key is translated, a character with no code
// (a Cyrillic letter, say) giving the code of the same physical key on a
// US keyboard.
int VirtualKeyCode(const QKeyEvent& event);
int VirtualKeyCode(int qtKey, bool keypad);

// The code Windows gives the main block's key at XKB keycode `keycode` on
// the layout named `layout` (XKB's name: "us", "gb", "de", "fr", "es",
// "it", "ru", "jp"). Where that name is empty or another, or that layout's
// key gives another symbol there, the layout is the first of these whose
// key there gives `keysym` (an X11 key symbol; on the level typed,
// `shifted` or not, first); where none does, the layout named, else the
// code every layout gives that key (a digit's). 0 for a key outside the
// main block, or where nothing tells.
int LayoutKeyCode(quint32 keycode, quint32 keysym, bool shifted, const QByteArray& layout);

// Where the platform tells the keyboard layout of a key event: `source`
// names it (XKB's name), or gives an empty name.
void SetKeyboardLayoutSource(QByteArray (*source)(const QKeyEvent& event));
