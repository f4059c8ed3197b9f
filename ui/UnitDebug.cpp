/*
 * The debug window shows the main window's saved outer corner and the last released key, each
 * label sized to its text. When the program itself shows the window, Placement makes it belong to
 * the main window, which it then follows on top.
 */
#include "UnitDebug.h"

#include "AutoSize.h"
#include "Placement.h"

#include <QLabel>
#include <QShowEvent>

TfrmDebug* frmDebug = nullptr;

TfrmDebug::TfrmDebug(QWidget* parent) : QWidget(parent, Qt::Window) {
  setupUi(this);
  for (QLabel* label : findChildren<QLabel*>()) FitToText(label);
}

void TfrmDebug::ShowPosition(std::optional<QPoint> corner) {
  SetAutoSizeCaption(lblX, corner ? QString::number(corner->x()) : QStringLiteral("?"));
  SetAutoSizeCaption(lblY, corner ? QString::number(corner->y()) : QStringLiteral("?"));
}

void TfrmDebug::ShowKey(int virtualKey) { SetAutoSizeCaption(Label3, QString::number(virtualKey)); }

// Placed once, in the screen's top-left corner; afterwards it stays wherever
// the user leaves it.
void TfrmDebug::FormCreate() {
  move(x(), 0);
  move(0, 0);
}

void TfrmDebug::showEvent(QShowEvent* event) {
  // Spontaneous shows, such as the window system restoring it, are skipped, and without a
  // Placement nothing is attached.
  if (!event->spontaneous() && PlacedBy) PlacedBy->KeepOver(this);
  QWidget::showEvent(event);
}
