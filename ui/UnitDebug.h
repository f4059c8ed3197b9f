// The debug window: the main window's last position and last released key.
#pragma once

#include "ui_UnitDebug.h"

#include <QPoint>
#include <QWidget>
#include <optional>

class TfrmDebug : public QWidget, public Ui::TfrmDebug {
  Q_OBJECT

 public:
  explicit TfrmDebug(QWidget* parent = nullptr);

  void FormCreate();

  // The main window's outer corner in the screen's pixels (lblX, lblY);
  // "?" for each where the platform does not tell positions.
  void ShowPosition(std::optional<QPoint> corner);
  // The virtual-key code of the key released last (Label3).
  void ShowKey(int virtualKey);
};

extern TfrmDebug* frmDebug;
