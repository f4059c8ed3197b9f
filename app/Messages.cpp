#include "Messages.h"

#include <cstdio>
#include <cstdlib>

// Bytes other than printable ASCII (and the quote and backslash) as \xNN,
// so that no name can end the line or send the terminal a control sequence.
QByteArray Quoted(const QByteArray& name) {
  QByteArray out = "\"";
  for (const char c : name) {
    if (c >= ' ' && c <= '~' && c != '\\' && c != '"')
      out += c;
    else
      out += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
  }
  return out + '"';
}

void Say(const QByteArray& text) {
  std::fprintf(stderr, "divediz: %s\n", text.constData());
  std::fflush(stderr);
}

void Fail(const QByteArray& problem) {
  Say(problem);
  std::_Exit(1);  // neither Qt's abort nor its clean-up: no core file
}
