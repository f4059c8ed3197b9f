#include "UnitDebug.h"

#include "AutoSize.h"

#include <QLabel>

TfrmDebug* frmDebug = nullptr;

TfrmDebug::TfrmDebug(QWidget* parent) : QWidget(parent, Qt::Window) {
  setupUi(this);
  for (QLabel* label : findChildren<QLabel*>()) FitToText(label);
}

// Placed once, in the screen's top-left corner; afterwards it stays wherever
// the user leaves it.
void TfrmDebug::FormCreate() {
  move(x(), 0);
  move(0, 0);
}
