// The thin layer between the forms' designs and Qt: pixel-sized fonts,
// key preview, auto-sized labels and placement over another window.
#pragma once

#include <QString>

class QEvent;
class QKeyEvent;
class QLabel;
class QObject;
class QWidget;

// Applies the "pixelSize" property that the .ui files put on widgets whose
// font is given as a character height in pixels (fixed-pitch faces).
void ApplyPixelFonts(QWidget* form);

// Key preview: the form watches its own window object, which sees every key
// once, before the focused control. Install after the window exists (on
// show); PreviewKey then picks the form's key events out of its filter.
void InstallKeyPreview(QWidget* form);
QKeyEvent* PreviewKey(const QWidget* form, QObject* watched, QEvent* event);

// Lets screen readers see the forms as windows named by their titles.
void InstallFormAccessibility();

// Sets a label's text and fits the label to it, the way an auto-sized
// label does; the size is only recomputed when the length changes, which
// is enough for the fixed-pitch displays.
void SetAutoSizeCaption(QLabel* label, const QString& text);

// Places a window so that its frame is centred over another window's frame.
void CenterOver(QWidget* window, const QWidget* over);

// A secondary window as it is shown: it belongs to `owner`, which keeps it
// above the owner (also while that stays on top) and lets compositors open
// it there, and it is centred over the owner.
void PlaceOver(QWidget* window, const QWidget* owner);

// The time separator of a regional time format such as "HH:mm:ss" or
// "h.mm.ss AP": the character between the hour and the minute fields,
// quotes and blanks removed. ":" unless that is a single character that is
// neither a letter nor a digit.
QString TimeSeparatorFromFormat(const QString& format);

// The user's regional time separator, validated as above.
QString RegionalTimeSeparator();
