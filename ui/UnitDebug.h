// The debug window: the main window's last position and last released key.
#pragma once

#include "ui_UnitDebug.h"

#include <QPoint>
#include <QWidget>
#include <optional>

class Placement;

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

  // Makes this window belong to the main window as it is shown; it stays
  // where it is.
  Placement* PlacedBy = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

extern TfrmDebug* frmDebug;
