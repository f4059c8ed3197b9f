#include "UnitHelp.h"

#include "FormSupport.h"
#include "KeyCodes.h"
#include "UnitMain.h"
#include "WindowSystem.h"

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
  if (!event->spontaneous() && frmNormal) {
    // Belonging to the main window keeps it above that window, also while
    // the main window stays on top, and lets compositors open it there.
    WindowSystem::KeepOver(this, frmNormal);
    CenterOver(this, frmNormal);
  }
  QWidget::showEvent(event);
}
