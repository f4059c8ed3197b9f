// The forms' memo: a plain text box that leaves the work a new font makes
// until it is first shown. The log starts collapsed; its font is set at
// creation and its text laid out in it when someone can see it.
#pragma once

#include <QPlainTextEdit>

class Memo : public QPlainTextEdit {
  Q_OBJECT
  // The form's "pixelSize" (a character height in pixels), under the names
  // Qt's forms call.
  Q_PROPERTY(int pixelSize READ pixelSize WRITE setPixelSize)

 public:
  using QPlainTextEdit::QPlainTextEdit;

  int pixelSize() const { return font().pixelSize(); }
  // Taken as soon as the form gives it, so that the form's later settings
  // measure with the font the text is shown in.
  void setPixelSize(int pixels);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool Shown = false;
  bool FontOwed = false;
};
