// Date patterns.
#include "platform/Dates.h"

namespace platform {

namespace {

// Pads with zeros but never cuts. Padded(7, 2) gives "07", and Padded(2024, 1) gives "2024".
QString Padded(int value, qsizetype width) {
    return QString::number(value).rightJustified(width, u'0');
}

}  // namespace

QString StringFromDate(const QDateTime& date, const QString& pattern) {
    const QDate day = date.date();
    const QTime time = date.time();
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        // Text in quotes is copied as it stands. An unclosed quote runs to the end of the pattern,
        // and i then passes the end, which stops the loop.
        if (c == u'\'') {
            // Quoted text; '' stands for one quote.
            qsizetype j = i + 1;
            // Two quotes right at the start of a quoted run write one quote and end the run.
            if (j < pattern.size() && pattern[j] == u'\'') {
                out += u'\'';
                i = j + 1;
                continue;
            }
            while (j < pattern.size()) {
                if (pattern[j] == u'\'') {
                    if (j + 1 < pattern.size() && pattern[j + 1] == u'\'') {
                        out += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += pattern[j++];
            }
            i = j + 1;
            continue;
        }
        // run counts repeats of the letter. So "yyyy" is one field of width 4, and "MMM" writes
        // March as "003".
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        switch (c.unicode()) {
        case u'y':
            // Exactly two y's give the last two digits (2024 gives "24"). Any other count gives
            // the whole year padded, so "y" gives "2024".
            out += run == 2 ? Padded(day.year() % 100, 2) : Padded(day.year(), run);
            break;
        case u'M':
            out += Padded(day.month(), run);
            break;
        case u'd':
            out += Padded(day.day(), run);
            break;
        case u'h': {
            // Hours 0 and 12 both print as 12, and hour 13 prints as 1.
            const int h = time.hour() % 12;
            out += Padded(h == 0 ? 12 : h, run);
            break;
        }
        case u'H':
            out += Padded(time.hour(), run);
            break;
        case u'm':
            out += Padded(time.minute(), run);
            break;
        case u's':
            out += Padded(time.second(), run);
            break;
        case u'a':
            // The run length is ignored here, so "aa" writes a single AM or PM.
            out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            break;
        default:
            // Any other character is written run times, so "--" stays "--".
            out += QString(run, c);
            break;
        }
        i += run;
    }
    return out;
}

// The date is converted to UTC first, so the fixed "+0000" is correct.
QString DateDescription(const QDateTime& date) {
    return StringFromDate(date.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QStringLiteral(" +0000");
}

}  // namespace platform
