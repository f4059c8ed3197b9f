// The program's own messages: one line each on standard error, with the
// names they show made safe for a terminal.
#pragma once

#include <QByteArray>

// A name as the program's one-line messages show it: in quotes, with bytes
// other than printable ASCII as \xNN.
QByteArray Quoted(const QByteArray& name);

// One line on standard error: "divediz: " and the text.
void Say(const QByteArray& text);

// Says the problem in one line and ends the program with status 1, with
// neither Qt's abort nor its clean-up: no core file.
[[noreturn]] void Fail(const QByteArray& problem);
