// Key preview for the forms, and placing a window over another.
#pragma once

class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

// Key preview: the form watches its own window object, which sees every key
// once, before the focused control. Install after the window exists (on
// show); PreviewKey then picks the form's key events out of its filter.
void InstallKeyPreview(QWidget* form);
QKeyEvent* PreviewKey(const QWidget* form, QObject* watched, QEvent* event);

// Places a window so that its frame is centred over another window's frame.
void CenterOver(QWidget* window, const QWidget* over);

// A secondary window as it is shown: it belongs to `owner`, which keeps it
// above the owner (also while that stays on top) and lets compositors open
// it there, and it is centred over the owner.
void PlaceOver(QWidget* window, const QWidget* owner);
