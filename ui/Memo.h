// The forms' memo: a plain text box that leaves its layout work until it is
// first shown. The log starts collapsed and the help window hidden; their
// text and font are set at creation, and laid out when someone can see them.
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

  // The form's text, handed to the document as it is. (QPlainTextEdit's own
  // selects the whole text to give it the cursor's format, and that lays
  // out every line at once.)
  void setPlainText(const QString& text);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool Shown = false;
  bool FontOwed = false;
};
