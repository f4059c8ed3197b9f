// The debug window: the main window's last position and last released key.
#pragma once

#include "ui_UnitDebug.h"

#include <QWidget>

class TfrmDebug : public QWidget, public Ui::TfrmDebug {
  Q_OBJECT

 public:
  explicit TfrmDebug(QWidget* parent = nullptr);

  void FormCreate();
};

extern TfrmDebug* frmDebug;
