// The forms' memo: a read-only plain text box that leaves the work a new
// font makes until it is first shown. The log starts collapsed; its font is
// set at creation and its text laid out in it when someone can see it.
//
// Its text can be selected and copied, never typed into: it takes no input
// method. A read-only text edit still tells input methods it takes their
// text while its text can be selected, and then lets a composed character,
// an input method's commit or even its preedit replace the selection; and
// the input method (Qt's own compose handling, IBus, Fcitx) keeps the keys
// that make up a composition from the window, so that s after a dead key
// never reached the main window's keys. Answering that it takes no input
// method leaves every key to the window as a plain key, as for a button.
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
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool Shown = false;
  bool FontOwed = false;
};
