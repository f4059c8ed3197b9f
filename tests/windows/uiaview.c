/* uiaview: what UI Automation (the screen readers' interface on Windows)
 * tells of one window of divediz.exe, for the end-to-end tests under Wine.
 * Built with mingw-w64 by tests/e2e/win32view.py; run in the program's
 * Wine prefix and desktop.
 *
 *   uiaview.exe HWND     one JSON object on standard output:
 *     elements   the window's element and every element under it
 *                (FindAll, TreeScope_Subtree, the true condition), each
 *                with its name, control type (UIA_ButtonControlTypeId and
 *                the like, a number), help text, full description (where
 *                Qt puts a control's accessible description) and bounding
 *                rectangle on the screen (left, top, right, bottom),
 *                whether it has the keyboard focus and whether it can
 *                take it (has_keyboard_focus, keyboard_focusable: true,
 *                false, or null where the property was not read);
 *                and how the two descriptions were read ("reads": the
 *                call's HRESULT and the VARIANT type it gave, per
 *                property), so that an empty one tells whether the
 *                property came back empty or not at all
 *
 * Status 2: no UI Automation (CoCreateInstance fails), 3: the window has
 * no element. The reader is DPI aware: rectangles are in the screen's own
 * pixels. */
#define COBJMACROS
#include <initguid.h>
#include <windows.h>
#include <ole2.h>
#include <uiautomationclient.h>

#include <stdio.h>
#include <stdlib.h>

#include "json_out.h"

/* A property read as VT_BOOL: true or false; null where it was not read. */
static void PutBool(const VARIANT* v) {
  printf("%s", v->vt != VT_BOOL ? "null" : v->boolVal ? "true" : "false");
}

static void PutElement(IUIAutomationElement* e) {
  BSTR name = NULL;
  VARIANT help, full, focus, focusable;
  CONTROLTYPEID type = 0;
  RECT r = {0, 0, 0, 0};
  IUIAutomationElement_get_CurrentName(e, &name);
  IUIAutomationElement_get_CurrentControlType(e, &type);
  IUIAutomationElement_get_CurrentBoundingRectangle(e, &r);
  /* Read as properties: Wine 10 has no get_CurrentHelpText, and answers
     GetCurrentPropertyValue for these two with E_NOTIMPL (its ...Ex reads
     them). */
  VariantInit(&help);
  VariantInit(&full);
  const HRESULT helpRead =
      IUIAutomationElement_GetCurrentPropertyValueEx(e, UIA_HelpTextPropertyId, FALSE, &help);
  const HRESULT fullRead =
      IUIAutomationElement_GetCurrentPropertyValueEx(e, UIA_FullDescriptionPropertyId, FALSE, &full);
  VariantInit(&focus);
  VariantInit(&focusable);
  IUIAutomationElement_GetCurrentPropertyValueEx(e, UIA_HasKeyboardFocusPropertyId, FALSE, &focus);
  IUIAutomationElement_GetCurrentPropertyValueEx(e, UIA_IsKeyboardFocusablePropertyId, FALSE,
                                                 &focusable);
  printf("{\"name\": ");
  PutString(name);
  printf(", \"control_type\": %d, \"help_text\": ", (int)type);
  PutString(help.vt == VT_BSTR ? help.bstrVal : NULL);
  printf(", \"full_description\": ");
  PutString(full.vt == VT_BSTR ? full.bstrVal : NULL);
  printf(", \"rect\": [%ld, %ld, %ld, %ld]", r.left, r.top, r.right, r.bottom);
  printf(", \"has_keyboard_focus\": ");
  PutBool(&focus);
  printf(", \"keyboard_focusable\": ");
  PutBool(&focusable);
  printf(", \"reads\": {\"help_text\": \"hr 0x%08lx, vt %d\", \"full_description\": \"hr 0x%08lx, vt %d\"}}",
         (unsigned long)helpRead, (int)help.vt, (unsigned long)fullRead, (int)full.vt);
  VariantClear(&help);
  VariantClear(&full);
  VariantClear(&focus);
  VariantClear(&focusable);
  SysFreeString(name);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: uiaview.exe HWND\n");
    return 1;
  }
  SetProcessDPIAware();
  HWND window = (HWND)(INT_PTR)strtoll(argv[1], NULL, 0);
  CoInitializeEx(NULL, COINIT_MULTITHREADED);
  IUIAutomation* uia = NULL;
  if (FAILED(CoCreateInstance(&CLSID_CUIAutomation, NULL, CLSCTX_INPROC_SERVER, &IID_IUIAutomation,
                              (void**)&uia))) {
    fprintf(stderr, "uiaview: no UI Automation\n");
    return 2;
  }
  IUIAutomationElement* root = NULL;
  if (FAILED(IUIAutomation_ElementFromHandle(uia, window, &root)) || !root) {
    fprintf(stderr, "uiaview: no element for window %s\n", argv[1]);
    return 3;
  }
  IUIAutomationCondition* all = NULL;
  IUIAutomation_CreateTrueCondition(uia, &all);
  IUIAutomationElementArray* found = NULL;
  int count = 0;
  if (SUCCEEDED(IUIAutomationElement_FindAll(root, TreeScope_Subtree, all, &found)) && found)
    IUIAutomationElementArray_get_Length(found, &count);
  printf("{\"elements\": [");
  for (int i = 0; i < count; ++i) {
    IUIAutomationElement* e = NULL;
    if (FAILED(IUIAutomationElementArray_GetElement(found, i, &e)) || !e) continue;
    if (i) printf(", ");
    PutElement(e);
    IUIAutomationElement_Release(e);
  }
  printf("]}\n");
  fflush(stdout);
  if (found) IUIAutomationElementArray_Release(found);
  if (all) IUIAutomationCondition_Release(all);
  IUIAutomationElement_Release(root);
  IUIAutomation_Release(uia);
  CoUninitialize();
  return 0;
}
