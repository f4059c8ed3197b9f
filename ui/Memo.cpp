#include "Memo.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QTextDocument>

QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImEnabled) return false;
  return QPlainTextEdit::inputMethodQuery(query);
}

// Whatever an input method sends all the same changes nothing.
void Memo::inputMethodEvent(QInputMethodEvent* event) { event->ignore(); }

void Memo::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange && !Shown)
    PutOffTextLayout(event);
  else
    QPlainTextEdit::changeEvent(event);
}

void Memo::showEvent(QShowEvent* event) {
  Shown = true;
  LayOutPutOffText();
  QPlainTextEdit::showEvent(event);
}

// The scroll area's own part of a font change still happens; the plain text
// edit's, which hands the font to the document, waits.
void Memo::PutOffTextLayout(QEvent* fontChange) {
  TextLayoutOwed = true;
  QAbstractScrollArea::changeEvent(fontChange);
}

void Memo::LayOutPutOffText() {
  if (!TextLayoutOwed) return;
  TextLayoutOwed = false;
  document()->setDefaultFont(font());
}
