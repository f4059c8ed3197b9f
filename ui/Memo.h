// The forms' memo: a read-only plain text box that leaves the work a new
// font makes until it is first shown. The log starts collapsed; its font is
// set at creation and its text laid out in it when someone can see it.
//
// Its text can be selected and copied, never typed into: it takes no input
// method. Qt's read-only text edit tells input methods that it takes their
// text as long as its text can be selected, and then lets a composed
// character, an input method's commit or even its preedit replace the
// selection; the input method (Qt's own compose handling, IBus, Fcitx)
// meanwhile keeps the keys of a composition from the window, so that an s
// after a dead key would never reach the main window's keys. Answering that
// it takes no input method leaves every key to the window as the plain key
// it is, as a button does.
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
