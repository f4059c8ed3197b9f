// The about box: a fixed text and "OK", shown modally over the main window.
#pragma once

#include "ui_UnitInfo.h"

#include <QDialog>

class Placement;

class TfrmInfo : public QDialog, public Ui::TfrmInfo {
  Q_OBJECT

 public:
  explicit TfrmInfo(QWidget* parent = nullptr);

  // Eight lines, each ended by CR LF.
  static const char* const AboutText;

  void FormCreate();
  void FormClick();
  void butOKClick();
  void lblInfoClick();
  void FormKeyUp(int virtualKey);

  // Places this window over the main window as it is shown.
  Placement* PlacedBy = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void AutoSize();

  bool Sized = false;
};

extern TfrmInfo* frmInfo;
