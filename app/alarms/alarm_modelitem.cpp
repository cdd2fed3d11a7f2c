/*
 * Turns a received alarm into a record and, on request, into the cells of a table row. The
 * kAlarmKinds table drives the texts, the logging and the folding of kinds, so most differences
 * between kinds are data rather than code. setAlarmInfo() fills the fields once, while
 * toRowItems() builds fresh cells from them each time. That is why a picture path that arrives
 * later only has to be stored and the table refreshed.
 */
#include "alarm_modelitem.h"

#include <QBrush>
#include <QFileInfo>
#include <QStandardItem>

#include "widgets/CXmlLanguage.h"
#include "devices/DevMsgDistributor.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "logs/KXLog.h"
#include "shell/Model_ServiceLocator.h"
#include "alarm_tablemodel.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"

namespace {

constexpr const char *kMotionSound = "sound/motiondetection";
constexpr const char *kInputSound = "sound/alarminput";
constexpr const char *kExceptionSound = "sound/videoexception";

// Id 0 stands for "no text" in the kind table and gives an empty cell.
QString text(int id)
{
    return id > 0 ? LoadStringFromID(id) : QString();
}

// The cell holds only the file name; the full path stays in the alarm_modelitem.
QStandardItem *fileItem(const QString &path)
{
    auto *item = new QStandardItem(QFileInfo(path).fileName());
    item->setForeground(QBrush(Qt::blue));
    return item;
}

} // namespace

// alarmKind() indexes this array by type, so row n must describe type n. For example, type 7 folds
// to 4 and uses bit 2.
const KXAlarmKind kAlarmKinds[15] = {
    {0, 0, 148, 149, 147, 0, true, kMotionSound, -1},    {1, 1, 105, 116, 115, 0, true, kInputSound, -1},
    {2, 2, 308, 310, 308, 0, true, kExceptionSound, -1}, {3, 3, 102, 0, 0, 0, false, nullptr, -1},
    {4, 4, 111, 0, 0, 0, false, kMotionSound, 0},        {5, 4, 111, 187, 188, 186, true, kMotionSound, 0},
    {6, 4, 111, 121, 122, 120, true, kMotionSound, 1},   {7, 4, 111, 251, 252, 250, true, kMotionSound, 2},
    {8, 8, 190, 191, 192, 0, true, kExceptionSound, -1}, {9, 9, 309, 1242, 1241, 0, false, nullptr, -1},
    {10, 4, 111, 180, 181, 179, true, kMotionSound, 3},  {11, 4, 111, 84, 85, 83, true, kMotionSound, 4},
    {12, 4, 111, 34, 35, 33, true, kMotionSound, 5},     {13, 13, 296, 297, 298, 0, true, nullptr, -1},
    {14, 14, 257, 258, 259, 0, true, nullptr, -1},
};

const KXAlarmKind *alarmKind(qint32 type)
{
    return type >= 0 && type < 15 ? &kAlarmKinds[type] : nullptr;
}

alarm_modelitem::alarm_modelitem(DeviceIteminfo *device, const AlarmCache &alarm, QObject *parent)
    : QObject(parent)
{
    setAlarmInfo(device, alarm);
    connect(this, &alarm_modelitem::SendUpdataTab, this, &alarm_modelitem::RecUpdataTab);
}

// When the channel is not found, m_bValid turns false and the remaining fields are not filled, so
// the caller must test it before using the item.
void alarm_modelitem::setAlarmInfo(DeviceIteminfo *device, const AlarmCache &alarm)
{
    m_strDevName = device ? device->m_strName : QString();
    m_type = alarm.type;
    kxChannelData *channel = Channel(device, alarm.ch);
    if (!channel) {
        // Kind 3 may do without a channel: its row shows the device name alone.
        if (m_type != ALARM_KIND_3) {
            m_bValid = false;
            return;
        }
    } else {
        m_strChName = channel->itemName();
    }
    setAlarmDateTime(alarm.time);

    const KXAlarmKind *kind = alarmKind(m_type);
    // Kind 3 is the only one that can get here with a null channel, and its logged flag is false,
    // so chAlarm() is not handed a null one.
    if (kind && kind->logged && KXAppSettings::loginType() == 0) {
        if (KXLog *log = KXLog::instance())
            m_strLog = log->chAlarm(m_type, channel, m_time);
    }

    m_strAlarmText.clear();
    m_nStart = 0;
    // These cases keep an empty text and m_nStart 0, so they never start a linkage. The raw type
    // is compared, so the kinds that merely fold to ALARM_INTELLIGENT go on.
    if (!kind || m_type == ALARM_KIND_3 || m_type == ALARM_INTELLIGENT)
        return;
    // On an IP camera any state counts as a start. Type 5 with state 0 gives text 186 and m_nStart
    // 1 there, but text 187 and m_nStart 0 on another device.
    if (kind->ipCameraText && device && device->isIPCDevice()) {
        m_strAlarmText = text(kind->ipCameraText);
        m_nStart = 1;
    } else if (alarm.state == 0) {
        m_strAlarmText = text(kind->endText);
    } else if (alarm.state == 1) {
        m_strAlarmText = text(kind->startText);
        m_nStart = 1;
    }
}

// Returns four cells, or six for login type 0; the count must match the headers set in
// alarm_tablemodel::refresh().
QList<QStandardItem *> alarm_modelitem::toRowItems() const
{
    QList<QStandardItem *> items;
    auto *time = new QStandardItem(m_time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    time->setData(QVariant::fromValue<quint64>(m_nRowId), kRowIdRole);
    items << time;
    items << new QStandardItem(m_type == ALARM_KIND_3 ? m_strDevName
                                                      : m_strDevName + QLatin1Char(' ') + m_strChName);
    const KXAlarmKind *kind = alarmKind(m_type);
    items << new QStandardItem(kind ? text(kind->typeText) : QString());
    items << new QStandardItem(m_strAlarmText);
    if (KXAppSettings::loginType() == 0) {
        // Three cases: no answer yet, an answer with an empty path because the capture failed, and
        // a picture file.
        if (!m_bHasPic)
            items << new QStandardItem(text(152));
        else if (m_strPicPath.isEmpty())
            items << new QStandardItem(text(1229));
        else
            items << fileItem(m_strPicPath);
        items << (m_strRecFile.isEmpty() ? new QStandardItem(text(153)) : fileItem(m_strRecFile));
    }
    return items;
}

kxChannelData *alarm_modelitem::Channel(DeviceIteminfo *device, quint64 channelNumber)
{
    if (!device)
        return nullptr;
    QList<kxChannelData *> candidates;
    if (KXAppSettings::loginType() == 1) {
        candidates = device->m_lstChannels;
    } else if (kxTreeModel *groups = Model_ServiceLocator::getGroupModel()) {
        candidates = groups->getmChannel().values();
    }
    // Both the device id and the number must match, since channels of different devices can share
    // a number.
    for (kxChannelData *channel : qAsConst(candidates)) {
        if (channel && channel->getDevID() == device->m_nDevID && channel->getChNo() == channelNumber)
            return channel;
    }
    return nullptr;
}

// A type outside the table comes back unchanged: 11 gives 4, but 20 stays 20.
qint32 alarm_modelitem::foldedType(qint32 type)
{
    const KXAlarmKind *kind = alarmKind(type);
    return kind ? kind->folded : type;
}

qint32 alarm_modelitem::alarmType() const
{
    return foldedType(m_type);
}

// An impossible date makes m_time invalid, and its cell then comes out empty.
void alarm_modelitem::setAlarmDateTime(DateTime time)
{
    m_time = QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second));
}

// The fields are set before the refresh because the refresh rebuilds the cells from them. The
// model is null once the exit teardown has run.
void alarm_modelitem::RecUpdataTab(QString path)
{
    m_bHasPic = true;
    m_strPicPath = path;
    if (alarm_tablemodel *model = alarm_tablemodel::getATModel())
        model->RefreshTable();
}
