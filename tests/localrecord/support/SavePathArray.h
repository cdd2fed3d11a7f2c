// Writes the save-path array of the settings file as an earlier save would have, each folder with a
// reserve of kReserveMB.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "settings/KXAppSettingItemBase.h"
#include "settings/KXSharedSettings.h"

namespace kxlocalrecord_test {

constexpr int kReserveMB = 2048;

inline void givenSavePaths(const QList<QPair<QString, int>> &paths)
{
    KXSharedSettings *settings = KXAppSettingItemBase::settings();
    settings->remove(QStringLiteral("LocalRecordSaveMng"));
    int i = 0;
    for (const auto &entry : paths) {
        ++i;
        settings->setValue(QStringLiteral("LocalRecordSaveMng/%1/Filepath").arg(i), entry.first);
        settings->setValue(QStringLiteral("LocalRecordSaveMng/%1/status").arg(i), entry.second);
        settings->setValue(QStringLiteral("LocalRecordSaveMng/%1/reservedSize").arg(i), kReserveMB);
        settings->setValue(QStringLiteral("LocalRecordSaveMng/%1/retainSize").arg(i),
                           QStringLiteral("2.000"));
    }
    settings->setValue(QStringLiteral("LocalRecordSaveMng/size"), i);
}

} // namespace kxlocalrecord_test
