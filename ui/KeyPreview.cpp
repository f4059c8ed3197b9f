#include "KeyPreview.h"

#include "KeyCodes.h"

#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

void InstallKeyPreview(QWidget* form) {
  if (QWindow* window = form->windowHandle()) window->installEventFilter(form);
}

QKeyEvent* PreviewKey(const QWidget* form, QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return nullptr;
  // Key events reach the window object first and are then handed to the
  // focused control, so watching the window sees each key exactly once.
  if (!watched->isWindowType() || watched != form->windowHandle()) return nullptr;
  return static_cast<QKeyEvent*>(event);
}

std::optional<int> PreviewKeyUp(const QWidget* form, QObject* watched, QEvent* event) {
  const QKeyEvent* key = PreviewKey(form, watched, event);
  if (!key || key->type() != QEvent::KeyRelease || key->isAutoRepeat()) return std::nullopt;
  return VirtualKeyCode(*key);
}
