#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/** A local record strategy: a named week plan of half-hour cells with its recording settings.
 *  The plan is kPlanBytes bytes, byte day * 48 + cell with Sunday as day 0; bit 0 of a cell is normal
 *  recording, bit 1 alarm recording. A plain value: the store hands out copies. */
class KXLocalRecordStrategy
{
public:
    static constexpr int kCellsPerDay = 48;
    static constexpr int kDays = 7;
    static constexpr int kPlanBytes = kCellsPerDay * kDays;

    KXLocalRecordStrategy() : plan(kPlanBytes, '\0') {}
    explicit KXLocalRecordStrategy(const QString &name) : KXLocalRecordStrategy() { Name = name; }

    /** The stored text of one day: its 48 cell values in decimal, each followed by ",". */
    static QString QBitArray2String64(const QByteArray &plan, int day);
    /** A plan from up to seven day texts, Sunday first: each text split at ","; a part that is not an
     *  unsigned 16-bit number gives 0, a number gives its low 8 bits; missing cells stay 0. */
    static QByteArray quint642QbitArray(const QStringList &days);

    /** The day texts of the plan, Sunday first. */
    QStringList dayTexts() const;

    quint64 ID = 0; ///< 0 until stored
    QString Name;
    int LocalRecordStreamType = 1; ///< 0 main stream, 1 sub stream
    int RecordType = 0;            ///< editor brush: 0 normal, 1 alarm
    int TemplateType = 0;
    int switchFileTime = 30; ///< minutes after which a new file starts
    QByteArray plan;         ///< kPlanBytes bytes
};
