// Writes the save-path array of the settings file as an earlier save would have, each folder with a
// reserve of kReserveMB.
#pragma once

#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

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

/** What a python3 program prints (trimmed) that reads the settings file with configparser as c (raw,
 *  keys lower case), after the settings were written out. */
inline QString readByConfigParser(const char *program)
{
    KXSharedSettings *settings = KXAppSettingItemBase::settings();
    settings->sync();
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser,sys\n"
                                 "c=configparser.RawConfigParser(); c.read(sys.argv[1])\n") +
                      QString::fromUtf8(program),
                  settings->fileName()});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

/** The policy and the folders with their states, one "path status" line each, as configparser reads them. */
inline QString storedPolicyAndFolders()
{
    return readByConfigParser("print('policy', c.get('localRecord','overwriteIndex',fallback='-'))\n"
                              "s=c['LocalRecordSaveMng']\n"
                              "for i in range(1,int(s['size'])+1):\n"
                              "  print(s['%d\\\\filepath'%i], s['%d\\\\status'%i])\n");
}

} // namespace kxlocalrecord_test
