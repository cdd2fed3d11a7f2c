// The linkage load on a real database file whose devices were stored without all their linkage rows (by
// another program, or an earlier client): the missing rows are made, switched off, before the map is filled,
// and the rows that were there keep their values (sqlite3 reads the file).
#include <QSignalSpy>

#include "alarms/KXChannelAlarmConfigTable.h"
#include "alarms/kxChannelAlarm.h"
#include "support/AlarmFixture.h"

using namespace kxalarms_test;

namespace {

class LinkageRowsAtLoad : public AlarmTest
{
protected:
    /** Runs the load the client runs at start; whether it reported success. */
    bool load()
    {
        KXChannelAlarmConfigTable table;
        QSignalSpy ended(&table, &KXChannelAlarmConfigTable::dbNotifySub);
        table.getAllChannelAlarmConfigs();
        if (!waitFor([&ended] { return ended.count() == 1; }, 60000))
            return false;
        return ended.first().first().toBool();
    }
    QString rowsOf(int channelId) const
    {
        return sql(
            QStringLiteral("SELECT AlarmType || ':' || TriggerCapture || TriggerRecord || TriggerPopup || "
                           "TriggerSound || ':' || IntelligentBit FROM TChannelAlarmConfig WHERE "
                           "ChannelID = %1 ORDER BY AlarmType")
                .arg(channelId));
    }
};

const QString kDefaultRows = QStringLiteral("0:0000:0\n1:0000:0\n2:0000:0\n4:0000:0\n8:0000:0");

} // namespace

TEST_F(LinkageRowsAtLoad, MakesTheMissingRowsOfStoredChannelsAndKeepsTheOthers)
{
    // Device 7 with four channels: 71 has all its rows (set), 72 only motion (set), 73 and 74 none. Channel
    // 80 belongs to no stored device and gets nothing.
    sql(QStringLiteral(
        "INSERT INTO TDevice(ID, Name, Address, Port, ChannelNum) VALUES(7, 'seven', '127.0.0.1', 9000, 4);"
        "INSERT INTO TGroupChannel(ID, Name, GroupID, DeviceID, NO) VALUES(71, 'c1', 1, 7, 0), "
        "(72, 'c2', 1, 7, 1), (73, 'c3', 1, 7, 2), (74, 'c4', 1, 7, 3), (80, 'stray', 1, 99, 0);"
        "INSERT INTO TChannelAlarmConfig(ChannelID, AlarmType, TriggerCapture, TriggerPopup, IntelligentBit) "
        "VALUES(71, 0, 1, 1, 0), (71, 1, 0, 0, 0), (71, 2, 0, 0, 0), (71, 8, 0, 1, 0), (71, 4, 1, 0, 320), "
        "(72, 0, 0, 1, 0);"));

    ASSERT_TRUE(load());
    EXPECT_EQ(rowsOf(71), QStringLiteral("0:1010:0\n1:0000:0\n2:0000:0\n4:1000:320\n8:0010:0"));
    EXPECT_EQ(rowsOf(72), QStringLiteral("0:0010:0\n1:0000:0\n2:0000:0\n4:0000:0\n8:0000:0"));
    EXPECT_EQ(rowsOf(73), kDefaultRows);
    EXPECT_EQ(rowsOf(74), kDefaultRows);
    EXPECT_EQ(rowsOf(80), QString());

    // The map holds every row with its key, so the page can edit each channel.
    EXPECT_EQ(kxChannelAlarm::m_alarmChs.size(), 20);
    for (int channel : {71, 72, 73, 74}) {
        for (qint32 type : KXChannelAlarmConfigTable::kRowTypes) {
            const KXChannelAlarmConfig *record = kxChannelAlarm::find(quint64(channel), type);
            ASSERT_NE(record, nullptr) << channel << " " << type;
            EXPECT_EQ(sql(QStringLiteral("SELECT ChannelID || '|' || AlarmType FROM TChannelAlarmConfig "
                                         "WHERE ID = %1")
                              .arg(record->ID)),
                      QStringLiteral("%1|%2").arg(channel).arg(type));
        }
    }
    EXPECT_TRUE(kxChannelAlarm::find(72, ALARM_MOTION)->TriggerPopup);

    // A second load finds nothing missing: no row twice.
    kxChannelAlarm::clearAlarmConfig();
    ASSERT_TRUE(load());
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TChannelAlarmConfig")), QStringLiteral("20"));
}
