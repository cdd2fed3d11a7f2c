/*
 * Gives the alarm tests a private copy of the default database, live device and channel models,
 * and helpers to build alarms, linkage records and channels. SetUp points the client at the copy
 * before it makes the models, and TearDown undoes this in reverse, since the alarm model and the
 * linkage map are shared by all tests in the process. What a test builds through addDevice is
 * remembered, so that the shared model can let go of it before the models are reset. Tests check
 * the stored result through the sqlite3 program, which reads the same file independently of the
 * client.
 */
#include "support/AlarmFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include "widgets/Model_MsgHelper.h"
#include "alarms/alarm_tablemodel.h"
#include "alarms/kxChannelAlarm.h"
#include "settings/kxDataBase.h"
#include "support/Eventually.h"

namespace kxalarms_test {

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return kxtest::eventually(
        [&] {
            // Events are processed before each check, so timers, queued signals and posted events
            // that the condition depends on can arrive while the test waits.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return done();
        },
        std::chrono::milliseconds(timeoutMs));
}

AlarmCache alarmOf(int type, quint64 channelNumber, int state, int seconds)
{
    // The offset is added to a full date and time, so it carries over: 60 seconds give 09:27:05,
    // and a negative value goes back.
    const QDateTime time = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 5)).addSecs(seconds);
    AlarmCache alarm;
    alarm.type = type;
    alarm.ch = channelNumber;
    alarm.state = state;
    alarm.time.year = uint16_t(time.date().year());
    alarm.time.month = uint8_t(time.date().month());
    alarm.time.day = uint8_t(time.date().day());
    alarm.time.hour = uint8_t(time.time().hour());
    alarm.time.minute = uint8_t(time.time().minute());
    alarm.time.second = uint8_t(time.time().second());
    return alarm;
}

void AlarmTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_dbFile = m_dir.filePath(QStringLiteral("kxclient.db"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_dbFile));
    // QFile::copy also copies the permissions, so a read-only default database would give a copy
    // that cannot be written.
    QFile::setPermissions(m_dbFile, QFile::ReadOwner | QFile::WriteOwner);
    kxDataBase::setDatabaseFile(m_dbFile);
    kxChannelAlarm::clearAlarmConfig();
    m_models = std::make_unique<kxpreview_test::LiveModels>();
    m_alarms = alarm_tablemodel::getATModel();
    ASSERT_NE(m_alarms, nullptr);
    // getATModel returns a model that earlier tests may have used, so its rows and its type filter
    // are set afresh.
    m_alarms->clearList();
    m_alarms->setShowAlarmType({ALARM_MOTION, ALARM_INPUT, ALARM_VIDEO_LOSS, ALARM_KIND_9, ALARM_PIR});
}

void AlarmTest::TearDown()
{
    // The model outlives the test: what it holds of this test's channels goes first.
    if (m_alarms) {
        for (DeviceIteminfo *device : qAsConst(m_devices))
            m_alarms->processDelRealDev(device);
        m_alarms->clearList();
    }
    kxChannelAlarm::clearAlarmConfig();
    m_models.reset();
    kxDataBase::setDatabaseFile(QString());
    QCoreApplication::sendPostedEvents();
    // A plain sendPostedEvents leaves deleteLater objects alone outside an event loop, so deferred
    // deletes are asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString AlarmTest::sql(const QString &text) const
{
    QProcess tool;
    // The timeout lets sqlite3 wait up to five seconds for a lock the client holds. Only standard
    // output is returned, so a failed statement looks like an empty result.
    tool.start(QStringLiteral("sqlite3"),
               {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dbFile, text});
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

KXChannelAlarmConfig *AlarmTest::link(kxChannelData *channel, qint32 type, bool capture, bool record,
                                      bool popup, bool sound, int intelligentBits)
{
    auto *config = new KXChannelAlarmConfig(channel->getID(), type);
    config->TriggerCapture = capture;
    config->TriggerRecord = record;
    config->TriggerPopup = popup;
    config->TriggerSound = sound;
    config->IntelligentBit = intelligentBits;
    // The record goes into the linkage map only; nothing is written to the database here. The
    // pointer is returned so a test can change the record afterwards, and it is good until
    // clearAlarmConfig.
    kxChannelAlarm::insertRecord(config);
    return config;
}

DeviceIteminfo *AlarmTest::addDevice(const QString &name, int vendor)
{
    DeviceIteminfo *device = m_models->addDevice(name, vendor);
    m_devices << device;
    return device;
}

QList<kxChannelData *> AlarmTest::channelsOf(DeviceIteminfo *device, int count)
{
    kxGroupData *group = m_models->addGroup(device->m_strName + QStringLiteral(" group"));
    QList<kxChannelData *> channels;
    for (int i = 0; i < count; ++i)
        channels << m_models->addChannel(group, device, i);
    return channels;
}

QString AlarmTest::lastPopupText()
{
    Model_MsgHelper *helper = Msg();
    return helper && helper->lastPopup() ? helper->lastPopup()->text() : QString();
}

} // namespace kxalarms_test
