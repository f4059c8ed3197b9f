#include "Forms.h"

#include "FormSupport.h"
#include "UnitDebug.h"
#include "UnitHelp.h"
#include "UnitInfo.h"
#include "UnitMain.h"
#include "WindowSystem.h"

namespace {

template <class Form>
void CreateForm(Form*& variable) {
  variable = new Form;
  if constexpr (requires { variable->FormCreate(); }) variable->FormCreate();
  WindowSystem::CloseWhenDestroyed(variable);
}

template <class Form>
void DestroyForm(Form*& variable) {
  delete variable;
  variable = nullptr;
}

}  // namespace

void CreateForms() {
  InstallFormAccessibility();
  CreateForm(frmNormal);
  CreateForm(frmInfo);
  CreateForm(frmDebug);
  CreateForm(frmHelp);
}

void DestroyForms() {
  DestroyForm(frmHelp);
  DestroyForm(frmDebug);
  DestroyForm(frmInfo);
  DestroyForm(frmNormal);
}
