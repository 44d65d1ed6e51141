// Dates as text: a date pattern in the usual Unicode form ("yyyy-MM-dd
// hh:mm:ss": hh is the 12-hour clock, HH the 24-hour one, a the AM/PM mark,
// text in single quotes as it stands), and a date's standard description.
#pragma once

#include <QDateTime>
#include <QString>

namespace platform {

// The date in its own time zone, written with the pattern. Letters the
// pattern form does not know are written as they stand.
QString StringFromDate(const QDateTime& date, const QString& pattern);
// "yyyy-MM-dd HH:mm:ss +0000", in UTC.
QString DateDescription(const QDateTime& date);

}  // namespace platform
