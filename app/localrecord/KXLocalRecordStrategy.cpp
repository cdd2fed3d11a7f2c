/*
 * Converts a strategy's week plan between its bytes and the comma-separated day texts.
 */
#include "KXLocalRecordStrategy.h"

QString KXLocalRecordStrategy::QBitArray2String64(const QByteArray &plan, int day)
{
    QString text;
    // A short plan or a day outside 0 to 6 gives an empty text, not a partial one.
    if (day < 0 || day >= kDays || plan.size() < kPlanBytes)
        return text;
    for (int cell = 0; cell < kCellsPerDay; ++cell) {
        text += QString::number(quint8(plan.at(day * kCellsPerDay + cell)));
        text += QLatin1Char(',');
    }
    return text;
}

QByteArray KXLocalRecordStrategy::quint642QbitArray(const QStringList &days)
{
    QByteArray plan(kPlanBytes, '\0');
    for (int day = 0; day < kDays && day < days.size(); ++day) {
        // The closing comma yields a 49th, empty part, which the cell limit drops.
        const QStringList parts = days.at(day).split(QLatin1Char(','));
        for (int cell = 0; cell < kCellsPerDay && cell < parts.size(); ++cell) {
            bool ok = false;
            const ushort value = parts.at(cell).toUShort(&ok);
            // "300" gives 300 & 255 = 44; "70000" exceeds 16 bits and gives 0.
            plan[day * kCellsPerDay + cell] = char(ok ? quint8(value & 0xff) : 0);
        }
    }
    return plan;
}

QStringList KXLocalRecordStrategy::dayTexts() const
{
    QStringList texts;
    for (int day = 0; day < kDays; ++day)
        texts << QBitArray2String64(plan, day);
    return texts;
}
