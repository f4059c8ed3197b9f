// The help window: the keyboard shortcuts, shown over the main window.
#pragma once

#include "ui_UnitHelp.h"

#include <QWidget>

class Placement;

class TfrmHelp : public QWidget, public Ui::TfrmHelp {
  Q_OBJECT

 public:
  explicit TfrmHelp(QWidget* parent = nullptr);

  void FormKeyUp(int virtualKey);

  // Places this window over the main window as it is shown.
  Placement* PlacedBy = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

extern TfrmHelp* frmHelp;
