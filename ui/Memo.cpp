#include "Memo.h"

#include "PixelFonts.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QTextDocument>

void Memo::setPixelSize(int pixels) { setFont(PixelFont(font(), pixels)); }

QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImEnabled) return false;
  return QPlainTextEdit::inputMethodQuery(query);
}

// Whatever an input method sends all the same changes nothing.
void Memo::inputMethodEvent(QInputMethodEvent* event) { event->ignore(); }

// The plain text edit hands a new font to its document, which lays the
// whole text out again; before the first showing that waits for it.
void Memo::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange && !Shown) {
    FontOwed = true;
    QAbstractScrollArea::changeEvent(event);
    return;
  }
  QPlainTextEdit::changeEvent(event);
}

void Memo::showEvent(QShowEvent* event) {
  Shown = true;
  if (FontOwed) {
    FontOwed = false;
    document()->setDefaultFont(font());
  }
  QPlainTextEdit::showEvent(event);
}
