#include "KXLocalRecordFileInfo.h"

namespace {
const QString kTimeFormat = QStringLiteral("yyyyMMdd hh:mm:ss");
}

QString KXLocalRecordFileInfo::timeText(const QDateTime &time)
{
    // The index is read as local wall-clock time (day tables, day searches, the timeline), like the file
    // names; the player's microsecond counts are UTC, so their times are turned to local before they are
    // written.
    return time.isValid() ? time.toLocalTime().toString(kTimeFormat) : QString();
}

QDateTime KXLocalRecordFileInfo::timeFromText(const QString &text)
{
    if (text.isEmpty())
        return QDateTime();
    const QDateTime time = QDateTime::fromString(text, kTimeFormat);
    return time.isValid() ? time : QDateTime();
}
