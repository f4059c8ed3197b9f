#include "Forms.h"

#include "KeyCodes.h"
#include "PixelFonts.h"
#include "UnitDebug.h"
#include "UnitHelp.h"
#include "UnitInfo.h"
#include "UnitMain.h"
#include "WindowSystem.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QMenu>

namespace {

// Top-level forms are windows to a screen reader, named by their title,
// not anonymous panes. Plain frames inside them (the panels) are panes:
// Qt 6.4 hands a frame's default role to AT-SPI as "frame", a window to a
// screen reader, where later Qt says "panel".
QAccessibleInterface* FormAccessible(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (!widget->isWindow() && className == QLatin1String("QFrame"))
    return new QAccessibleWidget(widget, QAccessible::Pane);
  if (!widget->isWindow() || !className.startsWith(QLatin1String("Tfrm"))) return nullptr;
  return new QAccessibleWidget(widget, QAccessible::Window);
}

// The main window's end is the program's: closing it destroys its native
// window, so first the window manager lets go of every window. Seen before
// the window's own handler.
class LetGoBeforeTheEnd : public QObject {
 public:
  explicit LetGoBeforeTheEnd(QWidget* main) : QObject(main) { main->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) WindowSystem::WithdrawWindows();
    return false;
  }
};

template <class Form>
void CreateForm(Form*& variable) {
  variable = new Form;
  if constexpr (requires { variable->FormCreate(); }) variable->FormCreate();
  WindowSystem::CloseWhenTakenAway(variable);
}

template <class Form>
void DestroyForm(Form*& variable) {
  delete variable;
  variable = nullptr;
}

}  // namespace

void CreateForms() {
  HoldDefaultFont();
  QAccessible::installFactory(FormAccessible);
  {
    // Each widget takes its pixel font as its form sets "pixelSize".
    const PixelFontsAsGiven pixelFonts;
    CreateForm(frmNormal);
    CreateForm(frmInfo);
    CreateForm(frmDebug);
    CreateForm(frmHelp);
  }
  // The main window opens the others and writes to the debug window; info
  // and help open over it.
  frmNormal->SetSecondaryWindows(frmInfo, frmHelp, frmDebug);
  // The main window stays shown while the program runs; its menus close
  // when another client takes them away.
  WindowSystem::CloseWhenTakenAway(frmNormal, WindowSystem::Withdrawn::MapAgain);
  new LetGoBeforeTheEnd(frmNormal);
  for (QMenu* menu : frmNormal->findChildren<QMenu*>()) WindowSystem::CloseWhenTakenAway(menu);
  WindowSystem::KeepMenuKeysInOpenMenus();
  WindowSystem::KeepModalWindowsInCharge();
  SetKeyboardLayoutSource(&WindowSystem::KeyboardLayout);
  frmInfo->PlacedBy = frmNormal->Place;
  frmHelp->PlacedBy = frmNormal->Place;
  frmDebug->PlacedBy = frmNormal->Place;
  // The debug window goes where the user leaves it, but not off the screens.
  frmNormal->Place->KeepOnScreens(frmDebug);
}

void DestroyForms() {
  // The window manager is done with the windows before they go.
  WindowSystem::WithdrawWindows();
  DestroyForm(frmHelp);
  DestroyForm(frmDebug);
  DestroyForm(frmInfo);
  DestroyForm(frmNormal);
}
