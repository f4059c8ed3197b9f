/*
 * Maps keys to commands by scanning two constant tables in order, returning the first match or
 * None. It also tests the context-menu keys and records Escape presses for the close rule.
 */
#include "KeyCommands.h"

#include <QKeyEvent>

namespace {

struct Typed {
  char16_t character;  // lower case; the upper case does the same
  KeyCommand command;
};
// TypedCommand lowercases the character before searching, so 'S' finds the 's' row.
constexpr Typed kTyped[] = {
    {u's', KeyCommand::StartOrInterim}, {u'p', KeyCommand::Pause},     {u'r', KeyCommand::Reset},
    {u'i', KeyCommand::ShowInfo},       {u'l', KeyCommand::ToggleLog},
};

struct Released {
  int virtualKey;
  Qt::KeyboardModifiers held;  // these at least; others may be held too
  KeyCommand command;
};
constexpr Released kReleased[] = {
    {VirtualKey::Escape, {}, KeyCommand::Close},
    {VirtualKey::F1, {}, KeyCommand::ShowHelp},
    {VirtualKey::D, Qt::ControlModifier | Qt::AltModifier, KeyCommand::ShowDebug},
};

}  // namespace

KeyCommand TypedCommand(QChar typed) {
  const char16_t lower = typed.toLower().unicode();
  for (const Typed& row : kTyped)
    if (row.character == lower) return row.command;
  return KeyCommand::None;
}

KeyCommand ReleasedCommand(int virtualKey, Qt::KeyboardModifiers modifiers) {
  for (const Released& row : kReleased)
    if (row.virtualKey == virtualKey && (modifiers & row.held) == row.held) return row.command;
  return KeyCommand::None;
}

bool OpensMenu(const QKeyEvent& key) {
  // Shift+F10 counts only when Shift is the sole modifier, the keypad flag aside.
  return key.key() == Qt::Key_Menu ||
         (key.key() == Qt::Key_F10 && (key.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier);
}

void EscapeRule::Pressed(const QKeyEvent& key) {
  if (key.key() == Qt::Key_Escape) down_ = true;
}
