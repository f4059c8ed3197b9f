// What the program is started with that Qt would take badly, made safe
// before the application object exists: a standard error nobody reads, a
// runtime folder Qt would create, a screen number or scale factor it does
// not check.
#pragma once

// Where Qt is given no runtime folder, the place it is told to make one in
// (a path below /dev/null, where nothing can be made).
inline constexpr char kNoRuntimeFolder[] = "/dev/null/runtime";

// Keeps the program running when its standard error is a pipe nobody
// reads any more: a message that cannot be written is lost, not the
// measurement.
void KeepRunningWithoutStandardError();

// Where XDG_RUNTIME_DIR is not a folder Qt takes as it is (an absolute
// path to a folder of the user's own with mode 0700), Qt would create one
// (the missing path, a relative one under the current folder, or
// $TMPDIR/runtime-USER); instead Qt is given none it can make, and the
// program runs without one. Unset, the user's /run/user/UID is taken where
// it is such a folder.
void AvoidRuntimeFolderCreation();

// Settings Qt does not check and fails on later: a screen number that no
// X display can have (":0.-1", ":0.2147483648") and a QT_SCALE_FACTOR that
// is not a positive number end the program with one line and status 1.
void RefuseWhatQtCannotTake(int argc, char* argv[]);
