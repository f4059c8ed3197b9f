#include "UnitHelp.h"

#include "KeyPreview.h"
#include "KeyCodes.h"
#include "Placement.h"

#include <QKeyEvent>
#include <QShowEvent>

TfrmHelp* frmHelp = nullptr;

TfrmHelp::TfrmHelp(QWidget* parent) : QWidget(parent, Qt::Window) {
  setupUi(this);
  // The text lies on the window's own background.
  QPalette palette = Memo1->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  Memo1->setPalette(palette);
}

void TfrmHelp::FormKeyUp(int virtualKey) {
  if (virtualKey == 27) close();
}

bool TfrmHelp::eventFilter(QObject* watched, QEvent* event) {
  if (QKeyEvent* key = PreviewKey(this, watched, event)) {
    if (key->type() == QEvent::KeyRelease && !key->isAutoRepeat()) FormKeyUp(VirtualKeyCode(*key));
    return false;
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmHelp::showEvent(QShowEvent* event) {
  InstallKeyPreview(this);
  if (!event->spontaneous() && PlacedBy) PlacedBy->PlaceOver(this);
  QWidget::showEvent(event);
}
