#include "RegionalSeparator.h"

#include <QList>
#include <QLocale>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

QString TimeSeparatorFromFormat(const QString& format) {
  qsizetype i = 0;
  while (i < format.size() && format[i] != u'h' && format[i] != u'H') ++i;
  while (i < format.size() && (format[i] == u'h' || format[i] == u'H')) ++i;
  QString between;
  for (; i < format.size() && format[i] != u'm'; ++i) {
    if (format[i] != u'\'' && !format[i].isSpace()) between += format[i];
  }
  // A separator is one punctuation mark; "h" (fr_CA) or an hour word is a
  // unit name, and a display reading "00h00h00" would be wrong.
  const QList<uint> chars = between.toUcs4();
  if (chars.size() != 1) return QStringLiteral(":");
  const uint c = chars.front();
  if (QChar::isLetterOrNumber(c) || QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control)
    return QStringLiteral(":");
  return between;
}

QString RegionalTimeSeparator() {
#ifdef Q_OS_WIN
  // Windows keeps the separator as a setting of its own (Region, additional
  // settings), which the user may change apart from the time formats. It is
  // checked like one read from a format.
  wchar_t separator[16] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, separator, 16) <= 0)
    return QStringLiteral(":");
  return TimeSeparatorFromFormat(QStringLiteral("H") + QString::fromWCharArray(separator) +
                                 QStringLiteral("mm"));
#else
  // The short time format carries the separator the user sees in clocks;
  // the long one may spell units out (ja_JP "H時mm分ss秒").
  return TimeSeparatorFromFormat(QLocale::system().timeFormat(QLocale::ShortFormat));
#endif
}
