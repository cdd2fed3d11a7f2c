/*
 * Holds the linkage records in one static map shared by all kxChannelAlarm objects, while each
 * object has its own table object for the database work. Loads and saves are passed to that table.
 * A save's result comes back to getDBnotify, and records announced with addChnConfig end up in
 * insertRecord.
 */
#include "kxChannelAlarm.h"

#include "widgets/CXmlLanguage.h"
#include "KXChannelAlarmConfigTable.h"
#include "widgets/Model_MsgHelper.h"

kxChannelAlarm::Map kxChannelAlarm::m_alarmChs;

namespace {
// The map owns its records: they go with it at the end of the process (defined after it, so destroyed
// before it).
struct RecordsAtExit
{
    ~RecordsAtExit() { kxChannelAlarm::clearAlarmConfig(); }
} s_recordsAtExit;
} // namespace

kxChannelAlarm::kxChannelAlarm(QObject *parent)
    : QObject(parent), m_table(new KXChannelAlarmConfigTable(this))
{
    qRegisterMetaType<KXChannelAlarmConfig *>("KXChannelAlarmConfigObject");
    connect(m_table, &KXChannelAlarmConfigTable::dbNotifyMain, this, &kxChannelAlarm::getDBnotify);
    connect(m_table, &KXChannelAlarmConfigTable::dbNotifySub, this, &kxChannelAlarm::getSubDBnotify);
    connect(this, &kxChannelAlarm::addChnConfig, this, &kxChannelAlarm::addChnConfigRes);
}

kxChannelAlarm::~kxChannelAlarm() = default;

KXChannelAlarmConfig *kxChannelAlarm::find(quint64 channelId, qint32 alarmType)
{
    return m_alarmChs.value(Key(channelId, alarmType), nullptr);
}

void kxChannelAlarm::insertRecord(KXChannelAlarmConfig *record)
{
    if (!record)
        return;
    // For a new key the slot starts as null, and deleting null does nothing. Storing the same
    // pointer again must not delete it, hence the comparison.
    KXChannelAlarmConfig *&slot = m_alarmChs[Key(record->ChannelID, record->AlarmType)];
    if (slot != record)
        delete slot;
    slot = record;
}

void kxChannelAlarm::readAlarmConfig()
{
    m_table->getAllChannelAlarmConfigs();
}

void kxChannelAlarm::saveAlarmConfig()
{
    m_table->modifyChannelAlarmConfig();
}

void kxChannelAlarm::clearAlarmConfig()
{
    // Leaves dangling pointers in the map until the clear that follows.
    qDeleteAll(m_alarmChs);
    m_alarmChs.clear();
}

void kxChannelAlarm::getDBnotify(bool ok)
{
    // Comes before the result is looked at, so the waiting dialog also closes after a failed save.
    emit StopWaitreq();
    if (!ok) {
        Msg() << LoadStringFromID(721);
        return;
    }
    // Only what this save wrote is clean now; a record changed again meanwhile stays marked.
    for (const KXChannelAlarmValues &saved : m_table->lastSaved()) {
        KXChannelAlarmConfig *record = find(saved.ChannelID, saved.AlarmType);
        // The record may have been removed while the save ran, so find can return null.
        if (record && record->sameLinkage(saved))
            record->changed = 0;
    }
    Msg() << LoadStringFromID(720);
}

void kxChannelAlarm::getSubDBnotify(bool) {}

void kxChannelAlarm::addChnConfigRes(KXChannelAlarmConfig *record)
{
    insertRecord(record);
}
