// Windows virtual-key codes for Qt's keys: the codes the debug window shows.
#pragma once

class QKeyEvent;

// The virtual-key code of a key event (65 for A, 112 for F1, 27 for Escape,
// 16 for Shift ...); 0 for a key that has none. On Windows the platform's
// own code is used; elsewhere Qt's key is translated, a shifted symbol
// giving the code of its key on a US layout, and a character with no code
// (a Cyrillic letter, say) the code of the same physical key there.
int VirtualKeyCode(const QKeyEvent& event);
int VirtualKeyCode(int qtKey, bool keypad);
