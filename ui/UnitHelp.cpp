/*
 * The help window closes on the release of the close key, which it reads through the key preview.
 * When the program itself shows it, Placement centres it over the main window and keeps it above.
 */
#include "UnitHelp.h"

#include "KeyCommands.h"
#include "KeyPreview.h"
#include "Placement.h"

#include <QKeyEvent>
#include <QShowEvent>

TfrmHelp* frmHelp = nullptr;

TfrmHelp::TfrmHelp(QWidget* parent) : QWidget(parent, Qt::Window) {
  setupUi(this);
  // The text lies on the window's own background.
  QPalette palette = Memo1->palette();
  // Painting Base in the Window colour removes the view's own background.
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  Memo1->setPalette(palette);
}

void TfrmHelp::FormKeyUp(int virtualKey) {
  if (ReleasedCommand(virtualKey, {}) == KeyCommand::Close) close();
}

bool TfrmHelp::eventFilter(QObject* watched, QEvent* event) {
  if (const std::optional<int> released = PreviewKeyUp(this, watched, event)) {
    FormKeyUp(*released);
    // The release is not eaten, so the focused control still receives it.
    return false;
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmHelp::showEvent(QShowEvent* event) {
  InstallKeyPreview(this);
  if (!event->spontaneous() && PlacedBy) PlacedBy->PlaceOver(this);
  QWidget::showEvent(event);
}
