#include "UnitInfo.h"

#include "KeyCommands.h"
#include "KeyCodes.h"
#include "KeyPreview.h"
#include "Placement.h"

#include <QKeyEvent>
#include <QMouseEvent>

TfrmInfo* frmInfo = nullptr;

const char* const TfrmInfo::AboutText =
    "Divediz 0.5\r\n"
    "Written by the Divediz developers\r\n"
    "One stopwatch, one span of time\r\n"
    "\r\n"
    "Build with:\r\n"
    "- C++20 and GCC\r\n"
    "- Qt 6 Widgets\r\n"
    "- CMake and Ninja\r\n";

// A tool window of one size: a small title bar with the close button, and
// on Windows no sizing frame (Placement::FixedFrame), as the main window.
TfrmInfo::TfrmInfo(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Placement::FixedFrame()) {
  setupUi(this);
  setModal(true);
  connect(butOK, &QPushButton::clicked, this, &TfrmInfo::butOKClick);
  lblInfo->installEventFilter(this);
}

void TfrmInfo::FormCreate() {
  // Qt breaks label lines at LF; the last line's break ends it, it does not
  // open a ninth line.
  QString text = QString::fromUtf8(AboutText);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.chop(1);
  lblInfo->setText(text);
}

// The window fits the text: 10 px around it, the button 10 px below it and
// 5 px above the bottom edge, centred.
void TfrmInfo::AutoSize() {
  lblInfo->adjustSize();
  lblInfo->move(10, 10);
  const QSize text = lblInfo->size();
  const QSize client(text.width() + 20, text.height() + 10 + 10 + butOK->height() + 5);
  setFixedSize(client);
  butOK->move(qRound((client.width() - butOK->width()) / 2.0),
              client.height() - 5 - butOK->height());
}

void TfrmInfo::FormClick() { close(); }
void TfrmInfo::butOKClick() { close(); }
void TfrmInfo::lblInfoClick() { close(); }

void TfrmInfo::FormKeyUp(int virtualKey) {
  if (ReleasedCommand(virtualKey, {}) == KeyCommand::Close) close();
}

bool TfrmInfo::eventFilter(QObject* watched, QEvent* event) {
  if (const std::optional<int> released = PreviewKeyUp(this, watched, event)) {
    FormKeyUp(*released);
    return false;
  }
  if (watched == lblInfo && event->type() == QEvent::MouseButtonRelease &&
      lblInfo->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
    lblInfoClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmInfo::showEvent(QShowEvent* event) {
  // Sized when first needed, not while the program starts.
  if (!Sized) {
    AutoSize();
    Sized = true;
  }
  InstallKeyPreview(this);
  if (!event->spontaneous() && PlacedBy) PlacedBy->PlaceOver(this);
  QDialog::showEvent(event);
  // A tool window is shown without activation on Windows (and a modal
  // showing asks for none): once it is on the screen, the window takes the
  // keyboard, as help and debug do, so that Escape reaches it.
  if (!event->spontaneous())
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!isVisible()) return;
          raise();
          activateWindow();
        },
        Qt::QueuedConnection);
}

// The key that closes the window does so on its release (see FormKeyUp),
// not on the press as a dialog's Escape otherwise would.
void TfrmInfo::keyPressEvent(QKeyEvent* event) {
  if (ReleasedCommand(VirtualKeyCode(*event), {}) == KeyCommand::Close) return;
  QDialog::keyPressEvent(event);
}

void TfrmInfo::mouseReleaseEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) FormClick();
  QDialog::mouseReleaseEvent(event);
}
