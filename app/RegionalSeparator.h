// The time separator of the user's region, for the displays and the log.
#pragma once

#include <QString>

// The time separator of a regional time format such as "HH:mm:ss" or
// "h.mm.ss AP": the character between the hour and the minute fields,
// quotes and blanks removed. ":" unless that is a single character that is
// neither a letter nor a digit.
QString TimeSeparatorFromFormat(const QString& format);

// The user's regional time separator, validated as above.
QString RegionalTimeSeparator();
