#include "KXLocalRecordFileInfo.h"

namespace {
const QString kTimeFormat = QStringLiteral("yyyyMMdd hh:mm:ss");
}

QString KXLocalRecordFileInfo::timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(kTimeFormat) : QString();
}

QDateTime KXLocalRecordFileInfo::timeFromText(const QString &text)
{
    if (text.isEmpty())
        return QDateTime();
    const QDateTime time = QDateTime::fromString(text, kTimeFormat);
    return time.isValid() ? time : QDateTime();
}
