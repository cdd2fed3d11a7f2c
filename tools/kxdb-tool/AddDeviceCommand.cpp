/*
 * Adds a device with its group and channels to a client database, or removes the devices of a
 * given name. An add first removes earlier devices of that name, so repeating the command replaces
 * the device. The add is asynchronous: a hook writes the extra channel rows on the database
 * thread, and an event reports the outcome to a local event loop. The new IDs are then read from
 * the same device and channel objects that were handed in, so these must outlive the wait.
 */
#include "AddDeviceCommand.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

#include "settings/DataBaseWrap.h"
#include "devices/DeviceIteminfo.h"
#include "alarms/KXChannelAlarmConfigTable.h"
#include "devices/KXEquipmentTable.h"
#include "settings/KXEventTypes.h"
#include "settings/KXStoredSecret.h"
#include "settings/QDataBaseEvent.h"
#include "devices/kxChannelData.h"
#include "settings/kxDataBase.h"
#include "devices/kxGroupData.h"
#include "kxtool/Password.h"

namespace {

constexpr int kMaxChannels = 256;
// Half a minute; when it runs out, the add is reported as not stored.
constexpr int kAnswerTimeoutMs = 30000;
constexpr int kOnvifFactoryType = 3;

int usage()
{
    QTextStream(stderr)
        << "usage: kxdb-tool [--settings FILE.ini] add-device DATABASE --name NAME --address HOST "
           "--port PORT --user USER --password-file FILE --channels N [--vendor own|onvif]\n";
    return 2;
}

// Waits for the batch add's answer.
class Answer : public QObject
{
public:
    // Runs a nested loop until customEvent or the timer quits it. An answer posted before exec()
    // starts stays queued and is delivered by the loop. On a time-out m_success is still false. A
    // timer that fires after the answer only quits a loop that is no longer running.
    bool wait()
    {
        QTimer::singleShot(kAnswerTimeoutMs, &m_loop, &QEventLoop::quit);
        m_loop.exec();
        return m_success;
    }

protected:
    void customEvent(QEvent *event) override
    {
        // The cast below is valid only for this event type, so the check must stay in front of it.
        if (event->type() != QEvent::Type(KXEvDbDevice))
            return;
        m_success = static_cast<QDataBaseEvent *>(event)->m_bSuccess;
        m_loop.quit();
    }

private:
    QEventLoop m_loop;
    bool m_success = false;
};

// The rows the client's own add gives each new channel: its five alarm-linkage rows, all switched off, and
// a rights row per account, every right for super users and none for the others (the tool has no current
// account). Without them the linkage page has nothing to edit and operators see nothing of the channel.
const char kLinkageRow[] = "INSERT INTO TChannelAlarmConfig(ChannelID, AlarmType) VALUES(?, ?)";
// One statement covers all accounts: the single placeholder is the channel ID, and f is the result
// of the comparison, 1 for Type 0 and 0 for another type. With one super user and two operators it
// inserts three rows, one holding eight ones and two holding eight zeros. The number of f columns
// must match the rights columns named above.
const char kRightsRows[] =
    "INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, Record, Playback, "
    "DownloadRecord, RemoteRecord, LocalPlayBack) "
    "SELECT ID, ?, f, f, f, f, f, f, f, f FROM (SELECT ID, (Type = 0) AS f FROM TUser ORDER BY ID)";

// Runs inside the device's own transaction, on the database thread; counts the statements that failed.
void storeChannelRows(kxDataBase *db, const QList<kxChannelData *> &channels, std::atomic<int> &failed)
{
    // A failure is counted and the loop goes on, so the device itself is kept and the command
    // reports the count at the end. Each channel takes five linkage statements and one rights
    // statement, so four channels make 24. A failed rights statement counts once, however many
    // accounts it covers.
    for (const kxChannelData *channel : channels) {
        // An ID of 0 means the channel has no stored row that the others could refer to.
        if (!channel || channel->getID() == 0)
            continue;
        const QVariant id = kxSqlInt(channel->getID());
        for (qint32 type : KXChannelAlarmConfigTable::kRowTypes) {
            if (!db->execSql({QString::fromLatin1(kLinkageRow), {id, type}}))
                ++failed;
        }
        if (!db->execSql({QString::fromLatin1(kRightsRows), {id}}))
            ++failed;
    }
}

// Removes every device with this name, together with its channels, their linkage and rights rows,
// and its group. A name that matches nothing deletes nothing and still counts as success, which
// lets the add call this without looking for an earlier device.
bool removeDevicesNamed(DataBaseWrap *wrap, const QString &name)
{
    const QVariantList bound{kxSqlText(name)};
    // Dependent rows go first. Each statement finds its rows through the name in TDevice, and the
    // first two also through TGroupChannel, so deleting either table earlier would leave the
    // others nothing to match. Each has exactly one placeholder, filled by the same bound name.
    const char *const statements[] = {
        "DELETE FROM TChannelAlarmConfig WHERE ChannelID IN (SELECT ID FROM TGroupChannel WHERE DeviceID IN "
        "(SELECT ID FROM TDevice WHERE Name = ?))",
        "DELETE FROM TChannelRight WHERE GroupChannelID IN (SELECT ID FROM TGroupChannel WHERE DeviceID IN "
        "(SELECT ID FROM TDevice WHERE Name = ?))",
        "DELETE FROM TGroupChannel WHERE DeviceID IN (SELECT ID FROM TDevice WHERE Name = ?)",
        "DELETE FROM TGroup WHERE ID IN (SELECT GroupID FROM TDevice WHERE Name = ?)",
        "DELETE FROM TDevice WHERE Name = ?",
    };
    bool ok = true;
    // One failure makes the result false for good, but the remaining statements still run.
    for (const char *statement : statements) {
        const bool ran = wrap->sendSqlexec(KXSqlStatement(QString::fromLatin1(statement), bound),
                                           [&ok](QSqlQuery *, bool success) { ok = ok && success; });
        ok = ok && ran;
    }
    return ok;
}

} // namespace

int runAddDeviceCommand(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return usage();
    const QString database = arguments.first();
    QMap<QString, QString> options;
    for (int i = 1; i + 1 < arguments.size(); i += 2)
        options.insert(arguments.at(i), arguments.at(i + 1));
    const QStringList required = {"--name", "--address", "--port", "--user", "--password-file", "--channels"};
    for (const QString &option : required) {
        if (!options.contains(option))
            return usage();
    }
    const QString vendor = options.value("--vendor", QStringLiteral("own"));
    const int optional = options.contains("--vendor") ? 1 : 0;
    // The database plus complete pairs is an odd count, 13 without --vendor and 15 with it, so an
    // even count means an option lacks its value. An unknown option makes the map too large. A
    // repeated one does not, and its last value wins.
    if (arguments.size() % 2 == 0 || options.size() != required.size() + optional)
        return usage();
    if (vendor != QLatin1String("own") && vendor != QLatin1String("onvif"))
        return usage();
    const bool onvif = vendor == QLatin1String("onvif");
    bool portOk = false;
    bool channelsOk = false;
    const uint port = options.value("--port").toUInt(&portOk);
    const int channels = options.value("--channels").toInt(&channelsOk);
    // The upper limit also keeps the later cast to quint16 exact: 70000 would become 4464.
    if (!portOk || port == 0 || port > 65535 || !channelsOk || channels < 1 || channels > kMaxChannels) {
        QTextStream(stderr) << "kxdb-tool: the port must be 1 to 65535 and the channels 1 to " << kMaxChannels
                            << '\n';
        return 2;
    }
    // An ONVIF camera is one channel: the client makes no more of it.
    if (onvif && channels != 1) {
        QTextStream(stderr) << "kxdb-tool: an ONVIF camera has one channel\n";
        return 2;
    }
    std::string secret;
    std::string error;
    if (!kxtool::findPassword(nullptr, options.value("--password-file").toLocal8Bit().constData(), nullptr,
                              secret, error)) {
        QTextStream(stderr) << "kxdb-tool: " << QString::fromStdString(error) << '\n';
        return 2;
    }
    // Whitespace at either end of the password is dropped before it is stored.
    const QString password = QString::fromStdString(secret).trimmed();
    if (!QFileInfo(database).isFile()) {
        QTextStream(stderr) << "kxdb-tool: no database file " << database << '\n';
        return 1;
    }

    kxDataBase::setDatabaseFile(database);
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    auto device = std::make_unique<DeviceIteminfo>();
    device->m_strName = options.value("--name");
    device->m_strAddress = options.value("--address");
    device->m_nPort = quint16(port);
    device->m_strUser = options.value("--user");
    device->m_strPassword = password;
    device->m_nChannelNum = channels;
    device->m_nFactoryType = onvif ? kOnvifFactoryType : 0;
    // The client opens what is sealed here only with the key file beside the database: made here when
    // missing.
    QString keyError;
    if (!KXStoredSecret::ensureKey(&keyError)) {
        QTextStream(stderr) << "kxdb-tool: " << keyError << '\n';
        DataBaseWrap::releaseDbWrap();
        return 1;
    }
    // Checked before the removal below, so a replacement with unusable credentials leaves the
    // earlier device in place.
    if (!KXEquipmentTable::credentialsStorable(*device)) {
        QTextStream(stderr)
            << "kxdb-tool: the user name or password cannot be stored (over 32 characters, or "
               "not Latin-1)\n";
        DataBaseWrap::releaseDbWrap();
        return 1;
    }
    if (!removeDevicesNamed(wrap, device->m_strName)) {
        QTextStream(stderr) << "kxdb-tool: the earlier device of that name could not be removed\n";
        DataBaseWrap::releaseDbWrap();
        return 1;
    }
    // The device gets a group of its own, bearing its name; removeDevicesNamed later finds that
    // group through the device's GroupID.
    kxGroupData group;
    group.setTreeItemName(device->m_strName);
    group.m_nParentID = 1;
    // The vector owns the channels while the entry holds plain pointers to them. Growth moves only
    // the owning pointers, not the channels, so those addresses stay valid.
    std::vector<std::unique_ptr<kxChannelData>> channelItems;
    kxDeviceInfos entry{device.get(), &group, {}};
    for (int number = 0; number < channels; ++number) {
        channelItems.push_back(std::make_unique<kxChannelData>());
        // Names count from 1 with at least two digits, channel numbers from 0: for a device
        // "Door", channel 0 is "Door-01" and channel 99 is "Door-100".
        channelItems.back()->setTreeItemName(
            QStringLiteral("%1-%2").arg(device->m_strName).arg(number + 1, 2, 10, QLatin1Char('0')));
        channelItems.back()->m_nChannelNo = quint64(number);
        entry.channels << channelItems.back().get();
    }
    // Atomic because the hook raises it on the database thread and this function reads it.
    std::atomic<int> failedRows{0};
    // Must be set before addDevices, which leads to its call. It holds failedRows by reference, so
    // the counter has to live until the add is over.
    KXEquipmentTable::addNewChannelsHook([&failedRows](kxDataBase *db, const QList<kxChannelData *> &stored) {
        storeChannelRows(db, stored, failedRows);
    });
    Answer answer;
    KXEquipmentTable().addDevices({{0u, entry}}, &answer);
    // The device ID is looked at only after the wait, since the add fills it in. Success needs
    // both a positive answer and an ID.
    const bool stored = answer.wait() && device->m_nDevID != 0;
    DataBaseWrap::releaseDbWrap();
    if (!stored) {
        QTextStream(stderr) << "kxdb-tool: the device was not stored\n";
        return 1;
    }
    // Exit code 1 here does not mean that the device is missing: it is in the database, and only
    // some of its extra rows are not.
    if (failedRows > 0) {
        QTextStream(stderr) << "kxdb-tool: the device was stored, but " << failedRows
                            << " of its alarm-linkage or rights statements failed\n";
        return 1;
    }
    // This temporary stream flushes at the end of the statement, so its line comes out ahead of
    // the IDs written by the next stream.
    QTextStream(stdout) << "device " << device->m_nDevID << " \"" << device->m_strName << "\" with "
                        << channels << " channels\n";
    // The channel ids, in channel order, for whoever writes the window status of the new channels.
    QTextStream ids(stdout);
    ids << "channel ids:";
    for (const auto &channel : channelItems)
        ids << ' ' << channel->getID();
    ids << '\n';
    return 0;
}

// Needs neither key nor password, as it only deletes by name. A name that no device has ends with
// 0, like a real removal.
int runRemoveDeviceCommand(const QStringList &arguments)
{
    // The count is tested first, which makes the two index reads after it valid.
    if (arguments.size() != 3 || arguments.at(1) != QLatin1String("--name") || arguments.at(2).isEmpty()) {
        QTextStream(stderr) << "usage: kxdb-tool remove-device DATABASE --name NAME\n";
        return 2;
    }
    const QString database = arguments.first();
    if (!QFileInfo(database).isFile()) {
        QTextStream(stderr) << "kxdb-tool: no database file " << database << '\n';
        return 1;
    }
    kxDataBase::setDatabaseFile(database);
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    const bool removed = removeDevicesNamed(wrap, arguments.at(2));
    DataBaseWrap::releaseDbWrap();
    if (!removed) {
        QTextStream(stderr) << "kxdb-tool: the devices of that name could not be removed\n";
        return 1;
    }
    return 0;
}
