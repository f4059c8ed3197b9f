#include "Memo.h"

#include "PixelFonts.h"

#include <QEvent>
#include <QTextDocument>

void Memo::setPixelSize(int pixels) { setFont(PixelFont(font(), pixels)); }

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
