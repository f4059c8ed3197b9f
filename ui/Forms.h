// Creating and releasing the program's four windows.
#pragma once

// Creates frmNormal, frmInfo, frmDebug and frmHelp in that order; each
// window's variable is set before its FormCreate runs. All stay hidden.
void CreateForms();

// Releases them in reverse order and clears the variables.
void DestroyForms();
