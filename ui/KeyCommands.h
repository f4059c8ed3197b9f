// What the program's keys do, in one table. The main window acts on typed
// characters (s p r i l, either case) and on released keys by their Windows
// virtual-key code (Escape, F1, Ctrl+Alt+D); the info and help windows on
// Escape's release; the menu key and Shift+F10 open the main window's menu
// as they are pressed.
#pragma once

#include <QChar>
#include <Qt>
#include <utility>

class QKeyEvent;

// The virtual-key codes the program acts on.
namespace VirtualKey {
constexpr int Escape = 27;
constexpr int D = 68;
constexpr int F1 = 112;
}  // namespace VirtualKey

enum class KeyCommand {
  None,
  StartOrInterim,
  Pause,
  Reset,
  ShowInfo,
  ToggleLog,
  ShowHelp,
  ShowDebug,
  Close,  // the window the key came to (the main window's: the program)
};

// The command of a character typed in the main window.
KeyCommand TypedCommand(QChar typed);

// The command of a released key, in any of the program's windows: each
// window carries out those it has (info and help only Close).
KeyCommand ReleasedCommand(int virtualKey, Qt::KeyboardModifiers modifiers);

// The menu key and Shift+F10, the keyboard's two ways to a context menu.
bool OpensMenu(const QKeyEvent& key);

// Escape ends the program only when its press came to the main window as
// well as its release: an Escape that closed the popup menu or another
// window must not end a measurement. A press is forgotten when the window
// hands the keyboard to another window or to the menu, since its release
// then goes there.
class EscapeRule {
 public:
  void Pressed(const QKeyEvent& key);
  // Whether the release of Escape closes the main window.
  bool Released() { return std::exchange(down_, false); }
  void Forget() { down_ = false; }

 private:
  bool down_ = false;
};
