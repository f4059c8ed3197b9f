// Qt's messages, and a display that cannot be opened: what Qt says while
// it opens the display tells, where that fails, what went wrong.
#pragma once

// Around the construction of the application object: where no display can
// be opened, or the one opened has no screen, the program says so in one
// line and ends with status 1 instead of Qt's abort; otherwise Qt's
// messages from opening it are passed on as usual (at once where Qt is
// told to end the program at a warning).
// Qt's messages are passed on to standard error with control characters
// shown as \xNN, as the program's own lines show names.
void BeginOpeningDisplay(int argc, char* argv[]);
void EndOpeningDisplay();
