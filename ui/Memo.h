// The forms' memo: a read-only plain text box that leaves the work a new
// font makes until it is first shown. The log starts collapsed; its font is
// set at creation (the form's family, then its pixel size) and its text
// laid out in it when someone can see it.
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

 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The plain text edit hands a new font to its document, which lays the
  // whole text out again. Until the memo is first shown that layout is
  // put off: the font is noted as owed to the text, and handed to it once,
  // the last one set, at the first showing.
  void PutOffTextLayout(QEvent* fontChange);
  void LayOutPutOffText();

  bool Shown = false;
  bool TextLayoutOwed = false;
};
