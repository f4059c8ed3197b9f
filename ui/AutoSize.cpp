#include "AutoSize.h"

#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QString>

namespace {

// Fits a label when it is shown, if a fitting is still owed to it then.
class FitWhenShown : public QObject {
 public:
  explicit FitWhenShown(QLabel* label) : QObject(label) {
    setObjectName(Name());
    label->installEventFilter(this);
  }

  // Its label's, if there is one.
  static FitWhenShown* Of(const QLabel* label) {
    return static_cast<FitWhenShown*>(label->findChild<QObject*>(Name(), Qt::FindDirectChildrenOnly));
  }

  bool owed = false;

  static QString Name() { return QStringLiteral("FitWhenShown"); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && owed) {
      owed = false;
      static_cast<QLabel*>(watched)->adjustSize();
    }
    return false;
  }
};

}  // namespace

void FitToText(QLabel* label) {
  if (label->isVisible()) {
    label->adjustSize();
    return;
  }
  FitWhenShown* fit = FitWhenShown::Of(label);
  if (!fit) fit = new FitWhenShown(label);
  fit->owed = true;
}

void SetAutoSizeCaption(QLabel* label, const QString& text) {
  const bool resize = label->text().size() != text.size();
  label->setText(text);
  if (resize) FitToText(label);
}
