// Key preview: a form sees each key before its focused control does.
#pragma once

#include <optional>

class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

// Key preview: the form watches its own window object, which sees every key
// once, before the focused control. Install after the window exists (on
// show); PreviewKey then picks the form's key events out of its filter.
void InstallKeyPreview(QWidget* form);
QKeyEvent* PreviewKey(const QWidget* form, QObject* watched, QEvent* event);
// The virtual-key code of a key released in the form (not an automatic
// repeat), picked out of its filter as PreviewKey does; none for any other
// event.
std::optional<int> PreviewKeyUp(const QWidget* form, QObject* watched, QEvent* event);
