/*
 * Keeps the state of one device's channels, decoded from its login answer, binary reports and JSON
 * messages, and answers what the device can do. init must come first: it stores the login answer,
 * which later calls read for capabilities and channel counts, and sizes the channel list.
 * inputStrcut then sorts binary reports by kind: status and alarms are written into the
 * ChannelStatus records and announced by signals, while several others go out as JSON objects.
 * JSON alarms from devAlaramProcess also wait in a pending map until onAlarmTimer ends them.
 */
#include "KXDevParamWrap.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

#include <algorithm>
#include <cstring>

#include <kxcommon/TimeScale.h>

#include "settings/KXAppSettings.h"

namespace {

constexpr int kIpCamera = 4;
constexpr int kNvr = 3;
constexpr int kHybridRecorder = 6;
constexpr uint32_t kWirelessHigh = 0x4B580305;
// The tick and the age below are both passed through scaledMs; unscaled, an alarm that is not
// repeated ends about 36 to 37 seconds after its last message.
constexpr int kAlarmTickMs = 1000;
constexpr int kAlarmAgeMs = 36000;
const char *const kTimeFormat = "MM-dd-yyyy HH:mm:ss";

/** Little-endian fields of a device report. A report shorter than its record reads zeros in the missing
 *  tail, so every read is bounded by the bytes actually received. */
class ReportReader
{
public:
    // Null data or a negative length gives an empty reader, whose fields read as zero.
    ReportReader(const char *data, int len) : m_data(reinterpret_cast<const uint8_t *>(data)), m_len(data ? std::max(len, 0) : 0) {}

    uint8_t u8(int off) const { return inside(off, 1) ? m_data[off] : 0; }
    int8_t i8(int off) const { return static_cast<int8_t>(u8(off)); }
    // Each byte is checked by itself, so a field cut by the end of the report keeps the bytes that
    // arrived and gets zeros for the rest.
    uint16_t u16(int off) const { return static_cast<uint16_t>(u8(off) | (u8(off + 1) << 8)); }
    uint32_t u32(int off) const
    {
        return uint32_t(u8(off)) | (uint32_t(u8(off + 1)) << 8) | (uint32_t(u8(off + 2)) << 16) |
               (uint32_t(u8(off + 3)) << 24);
    }
    int32_t i32(int off) const { return static_cast<int32_t>(u32(off)); }
    DateTime dateTime(int off) const
    {
        DateTime t;
        t.year = u16(off);
        t.month = u8(off + 2);
        t.day = u8(off + 3);
        t.hour = u8(off + 4);
        t.minute = u8(off + 5);
        t.second = u8(off + 6);
        return t;
    }
    /** A text field: up to its first NUL or the end of the field, as UTF-8. */
    QString text(int off, int width) const
    {
        QByteArray bytes;
        for (int i = 0; i < width && inside(off + i, 1) && m_data[off + i]; ++i)
            bytes.append(char(m_data[off + i]));
        return QString::fromUtf8(bytes);
    }
    /** The sub-range [off, off + size), clipped to the bytes. */
    ReportReader sub(int off, int size) const
    {
        if (off < 0 || off >= m_len || size <= 0)
            return ReportReader(nullptr, 0);
        return ReportReader(reinterpret_cast<const char *>(m_data + off), std::min(size, m_len - off));
    }
    int length() const { return m_len; }

private:
    // Subtracting width from the length, after checking that it fits, avoids the overflow that off
    // + width could cause near the largest int.
    bool inside(int off, int width) const { return off >= 0 && width <= m_len && off <= m_len - width; }

    const uint8_t *m_data;
    int m_len;
};

QJsonObject timeMembers(const DateTime &t)
{
    return {{"Year", t.year}, {"Month", t.month}, {"Day", t.day},
            {"Hour", t.hour}, {"Minute", t.minute}, {"Second", t.second}};
}

/** The stateBytes entry an alarm kind sets, -1 when it has none. */
int entryOfKind(int kind)
{
    // Entries index ChannelStatus::stateBytes; kinds 272 and 861 share entry 6, so the later
    // report of the two overwrites the earlier.
    switch (kind) {
    case 189: return KXDevParamWrap::stateVideoLoss;
    case 259: return KXDevParamWrap::stateChannelMode;
    case 191: return KXDevParamWrap::stateMotion;
    case 192: return KXDevParamWrap::stateIoAlarm;
    case 187: return KXDevParamWrap::statePir;
    case 272:
    case 861: return 6;
    case 207: return 7;
    case 218: return 8;
    case 215: return 9;
    case 216: return 10;
    case 248: return 11;
    case 249: return 12;
    case 250: return 13;
    default: return -1;
    }
}

// Kind 251 has no entry of its own: refineAlarm picks the real kind from the report's flags, so it
// must be let through here.
bool isAlarmKind(int kind)
{
    return kind == 251 || entryOfKind(kind) >= 0;
}

qint64 monotonicMs()
{
    // One clock shared by the wrappers, started by the first call. It measures elapsed time, so
    // setting the system clock does not make pending alarms end early or late.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

bool customerFlag(int number)
{
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(number);
}

// Bits count from 0 at the low end; n must stay below 64, as a longer shift is undefined.
bool bit(quint64 value, unsigned n)
{
    return (value >> n) & 1u;
}

} // namespace

bool IsDigtalDev(int deviceType, unsigned channelCount, unsigned analogChannelCount)
{
    return deviceType == kNvr || deviceType == kIpCamera || channelCount != analogChannelCount;
}

bool IsDigtalChannel(int deviceType, unsigned channelCount, unsigned analogChannelCount, unsigned long long channel)
{
    // Analog inputs come first in the numbering: with 16 channels and 8 analog ones, channels 8 to
    // 15 are digital and 0 to 7 are not.
    return IsDigtalDev(deviceType, channelCount, analogChannelCount) && channel >= analogChannelCount;
}

KXDevParamWrap::KXDevParamWrap(QObject *parent) : QObject(parent)
{
    // Signals carrying a DateTime can cross threads only when the type is registered, because
    // queued calls copy their arguments.
    qRegisterMetaType<DateTime>("DateTime");
    // A child moves with the wrapper: entries made on the database thread are handed to the GUI thread.
    m_alarmTimer.setParent(this);
    m_alarmTimer.setInterval(int(kxcommon::scaledMs(kAlarmTickMs)));
    connect(&m_alarmTimer, &QTimer::timeout, this, &KXDevParamWrap::onAlarmTimer);
}

KXDevParamWrap::~KXDevParamWrap()
{
    qDeleteAll(m_channels);
}

// May be called again with a new answer: channels that remain keep their records and state, extra
// ones are freed from the end and added ones start zeroed.
void KXDevParamWrap::init(int devType, const QJsonObject &loginAnswer, int vendorType)
{
    m_bFirstAllStatus = true;
    m_nDevType = devType;
    m_loginAnswer = loginAnswer;
    m_nVendorType = vendorType;
    m_nUiType = int(intKey("UiType"));
    // The clamp keeps a negative or oversized channel count from sizing the list; a missing count
    // reads as 0 and leaves no channels.
    const qint64 n = std::clamp<qint64>(intKey("ChannelNum"), 0, kMaxChannels);
    const qint64 a = intKey("AnalogChNum");
    const uint32_t high = uintKey("HighType");
    const uint32_t low = uintKey("LowType");

    // Every flag comes from this answer alone: the entry may now be a different model.
    m_bModel2120105 = high == kWirelessHigh && low == 0x2120105;
    m_bModel2120901 = high == kWirelessHigh && low == 0x2120901;
    m_bModel3120101 = high == kWirelessHigh && low == 0x3120101;
    m_bWireless = m_bModel2120105 || m_bModel2120901 || m_bModel3120101 || (low >= 0x2000000 && low <= 0x5FFFFFF);
    const qint64 alarmIn = intKey("AlarmInNum");
    m_bHasAlarmIn = alarmIn >= 1 && alarmIn <= 16;

    while (m_channels.size() > n)
        delete m_channels.takeLast();
    while (m_channels.size() < n) {
        auto *status = new ChannelStatus;
        std::memset(status, 0, sizeof *status);
        m_channels.append(status);
    }
    // An IP camera, or a device whose channels are all analog, starts with its channels in state
    // 2, the value setChStatus uses for online.
    if (devType == kIpCamera || (a == n && a != 0)) {
        for (ChannelStatus *status : qAsConst(m_channels))
            status->state = 2;
    }

    if (vendorType == 0) {
        KXAppSettings *settings = KXAppSettings::instance();
        const bool streamChoice = (m_loginAnswer.contains("PageControl") && bit(uintKey("PageControl"), 11)) ||
                                  KXAppSettings::loginType() == 0;
        if (settings && streamChoice)
            settings->setFlag(KXAppSettings::playbackStreamChoice, true);
    }
    if (vendorType != 0 && !m_alarmTimer.isActive())
        m_alarmTimer.start();
}

const ChannelStatus *KXDevParamWrap::channel(int ch) const
{
    return record(ch);
}

ChannelStatus *KXDevParamWrap::record(qint64 ch) const
{
    if (ch < 0 || ch >= m_channels.size() || ch >= kMaxChannels)
        return nullptr;
    return m_channels.at(int(ch));
}

qint64 KXDevParamWrap::intKey(const char *key) const
{
    // Accepts a number, a numeric text or a boolean; a missing key reads as 0, so 0 cannot be told
    // from absent.
    return m_loginAnswer.value(QLatin1String(key)).toVariant().toLongLong();
}

quint32 KXDevParamWrap::uintKey(const char *key) const
{
    return quint32(intKey(key));
}

bool KXDevParamWrap::newFormats() const
{
    // Decides the layout of alarm and status reports: a non-zero low byte means channel masks and
    // the longer device status record.
    return (uintKey("GetAlarmChns") & 0xFF) != 0;
}

QString KXDevParamWrap::getDataTime(const DateTime &t)
{
    // An invalid date, such as the zeros of a short report, gives an empty text.
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second)).toString(kTimeFormat);
}

// A value counts only while its enable word is set; otherwise the state is 0.
void KXDevParamWrap::ipcStatusFill(char &out, unsigned value, unsigned enable)
{
    out = enable ? char(value & 0xFF) : 0;
}

// ---- reports -------------------------------------------------------------------------------------------

void KXDevParamWrap::inputStrcut(int kind, const char *data, int len)
{
    if (!data || len < 0)
        len = 0;
    switch (kind) {
    case 610: applyAllStatus(data, std::min(len, 2220)); return;
    case 611: applyChannelInfo(data, len); return;
    case 190: applyDevStatus(data, len); return;
    default: break;
    }
    if (isAlarmKind(kind))
        applyAlarmReport(kind, data, len);
    else
        emitJsonReport(kind, data, len);
}

// Each case reads the fixed offsets of its own record; 32-bit unsigned fields are widened to
// qint64 so that values from 2147483648 up stay positive in JSON.
void KXDevParamWrap::emitJsonReport(int kind, const char *data, int len)
{
    const ReportReader r(data, len);
    switch (kind) {
    case 113: {
        QJsonObject val = timeMembers(r.dateTime(8));
        val["times"] = r.i32(4);
        val["mac"] = r.text(16, 32);
        val["serialNumber"] = r.text(48, 480);
        emit updateLoginForbidIP(val);
        break;
    }
    case 203:
        emit updateUpgradeStatus({{"UpgradeProcess", r.u8(0)}, {"UpgradeStatus", r.u8(1)}});
        break;
    case 213: {
        const DateTime t = r.dateTime(36);
        const int status = r.u8(0);
        emit updateHddStatus({{"HddStatus", status}, {"HddSN", r.text(4, 32)}, {"AlarmTime", getDataTime(t)}});
        emit updateHddAlarm(213, status, t);
        break;
    }
    case 252:
        emit updateFishEyeIpcStatus({{"code_mode", r.u8(0)}, {"curShowMode", r.u8(1)}, {"curStreamNum", r.u8(2)}});
        break;
    case 253:
        emit updatePTZIpcStat({{"ChannelMask", qint64(r.u32(4))}, {"curZoomValue", qint64(r.u32(8))},
                               {"zoomStep", qint64(r.u32(12))}, {"curFocusValue", qint64(r.u32(16))},
                               {"focusStep", qint64(r.u32(20))}, {"autoFocusState", r.u8(24)}});
        break;
    case 258:
        emit updateFloodLight({{"chn", qint64(r.u32(4))}, {"FloodLightMode", r.u8(8)}, {"FloodLightValue", r.u8(9)},
                               {"AudioAlarmSwitch", r.u8(10)}, {"FlashLight", r.u8(11)}, {"LineOutVolume", r.u8(12)},
                               {"FlashFrequency", r.u8(13)}, {"isDualtalkWorking", r.u8(14)}});
        break;
    case 275:
        emit updateClientAutoLogoutTime({{"ClientAutoLogoutTime", qint64(r.u32(556))}});
        break;
    case 615:
        emit httpUgradeInfo({{"OldVersion", r.text(0, 8)}, {"NewVersion", r.text(8, 8)}, {"model", r.text(16, 16)},
                             {"message", r.text(32, 256)}});
        break;
    case 616:
        emit updateDevLastRecord(
            {{"ChannelNo", r.u8(8)}, {"RecType", r.u8(9)}, {"LastTime", getDataTime(r.dateTime(0))}});
        break;
    default:
        break; // 205, 206, 212 and unknown kinds are not used
    }
}

// Applies a snapshot of the whole device. A camera has value and enable pairs for its single
// channel 0; a recorder has one bit or byte per channel, in groups of 32.
void KXDevParamWrap::applyAllStatus(const char *data, int len)
{
    const ReportReader r(data, len);
    if (m_nDevType == kIpCamera) {
        if (ChannelStatus *c = record(0)) {
            char v = 0;
            ipcStatusFill(v, r.u32(12), r.u32(8));
            c->stateBytes[stateRecord] = uint8_t(v);
            ipcStatusFill(v, r.u32(20), r.u32(16));
            c->stateBytes[stateMotion] = uint8_t(v);
            ipcStatusFill(v, r.u32(28), r.u32(24));
            c->stateBytes[stateIoAlarm] = uint8_t(v);
            ipcStatusFill(v, r.u32(1412), r.u32(1408));
            c->stateBytes[statePir] = uint8_t(v);
        }
    } else {
        const qint64 count = std::min<qint64>({m_channels.size(), std::max<qint64>(intKey("ChannelNum"), 0), kMaxChannels});
        for (int ch = 0; ch < count; ++ch) {
            ChannelStatus *c = m_channels.at(ch);
            // Channel 70 is group 2, bit 6: its record byte lies at 448 + 32 + 6 = 486 and its
            // motion flag is bit 6 of the word at 388.
            const int g = ch / 32;
            const int b = ch % 32;
            if (g == 0) {
                c->stateBytes[stateRecord] = r.u8(300 + b);
                c->stateBytes[stateMotion] = bit(r.u32(20), b);
                c->stateBytes[stateIoAlarm] = bit(r.u32(28), b);
                c->stateBytes[statePir] = bit(r.u32(1412), b);
                const uint8_t lost = bit(r.u32(32), b);
                // Video loss is taken from this report for analog inputs of the first group only,
                // and the signal goes out only for a change seen in the first report after init.
                if (!isDigtalChannel(ch) && lost != c->stateBytes[stateVideoLoss]) {
                    c->stateBytes[stateVideoLoss] = lost;
                    if (m_bFirstAllStatus)
                        emit videoLossReq(lost == 1, ch);
                }
            } else {
                const int word = (g - 1) * 4;
                c->stateBytes[stateRecord] = r.u8(448 + (g - 1) * 32 + b);
                c->stateBytes[stateMotion] = bit(r.u32(384 + word), b);
                c->stateBytes[stateIoAlarm] = bit(r.u32(416 + word), b);
                c->stateBytes[statePir] = bit(r.u32(704 + word), b);
            }
        }
    }
    m_bFirstAllStatus = false;
    emit updateChState(-1, 1);
    // Reports the first of the eight disk bytes above 1; with none above 1 the last byte, at
    // offset 43, is sent. Bytes 1, 0, 3, 2 at the front give 3.
    int hdd = r.u8(36 + 7);
    for (int i = 0; i < 8; ++i) {
        if (r.u8(36 + i) > 1) {
            hdd = r.u8(36 + i);
            break;
        }
    }
    emit hddAlaramSig(hdd);
}

void KXDevParamWrap::applyChannelInfo(const char *data, int len)
{
    const ReportReader r(data, len);
    constexpr int kFieldsEnd = 196;
    const int first = r.i32(0);
    // The first record's size gives an estimate of how many records there are: 400 bytes with size
    // 200 make 2. The walk itself goes by each record's own size.
    if (len >= 4 && first > 0) {
        const int count = std::min({len / first, int(m_channels.size()), kMaxChannels});
        int pos = 0;
        for (int ch = 0; ch < count; ++ch) {
            const int size = r.i32(pos);
            if (size <= 0 || size > len - pos)
                break; // a chain that runs past the bytes or does not advance ends the walk
            // Clipping to the record's own size makes a short record read zeros instead of the
            // start of the next one.
            const ReportReader e = r.sub(pos, std::min(size, kFieldsEnd));
            ChannelStatus *c = m_channels.at(ch);
            // One byte is kept back so that the zeroed buffer still ends the name with a NUL.
            const QByteArray name = e.text(56, 128).toUtf8().left(int(sizeof c->name) - 1);
            std::memset(c->name, 0, sizeof c->name);
            std::memcpy(c->name, name.constData(), size_t(name.size()));
            c->state = e.i8(36);
            c->stateBytes[stateChannelMode] = uint8_t(e.i8(184));
            c->IPCDevTypeFlag = e.u8(46);
            c->ProtocolType = e.i32(48);
            c->Abilities = e.u32(52);
            c->AbilitiesEx = e.u32(192);
            pos += size;
        }
    }
    emit updateChState(-1, 0);
}

// Updates one channel from a record whose layout depends on newFormats. The older layout sets
// neither the record state nor AbilitiesEx, so these keep their former values.
void KXDevParamWrap::applyDevStatus(const char *data, int len)
{
    const ReportReader r(data, len);
    const bool newer = newFormats();
    // A report too short for its fields is not applied: zeros would wipe the channel's abilities.
    if (len < (newer ? 564 : 29))
        return;
    const int ch = r.i32(0);
    ChannelStatus *c = record(ch);
    if (!c)
        return;
    if (!newer && quint64(quint32(ch)) > quint64(std::max<qint64>(intKey("ChannelNum"), 0)))
        return;
    c->state = int8_t(r.u8(4));
    if (newer) {
        // The record state at byte 16 counts only while byte 19 is non-zero.
        c->stateBytes[stateRecord] = r.u8(19) ? r.u8(16) : 0;
        c->ProtocolType = r.i32(20);
        c->Abilities = r.u32(24);
        c->IPCDevTypeFlag = r.u8(92);
        c->AbilitiesEx = r.u32(560);
    } else {
        c->ProtocolType = r.i32(16);
        c->Abilities = r.u32(20);
        c->IPCDevTypeFlag = r.u8(28);
    }
    if (c->state == 2)
        emit queryDevStatus();
    emit updateChState(ch, 0);
}

// Entries are matched to channels by position. Extra entries are ignored, channels without an
// entry keep their state, and text that is not a JSON array changes nothing, though the update
// signal still goes out.
void KXDevParamWrap::setChStatus(const char *json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json ? json : ""));
    if (doc.isArray()) {
        const QJsonArray list = doc.array();
        const int count = std::min(list.size(), int(m_channels.size()));
        for (int i = 0; i < count; ++i)
            m_channels.at(i)->state = list.at(i).toObject().value("online").toBool() ? 2 : -1;
    }
    emit updateChState(-1, 0);
}

// ---- alarms --------------------------------------------------------------------------------------------

int KXDevParamWrap::refineAlarm(int kind, unsigned flags)
{
    if (kind != 251)
        return kind;
    static const struct
    {
        unsigned mask;
        int kind;
    } kPicks[] = {{0x8, 215}, {0x20, 216}, {0x40, 218}, {0x80, 248},
                  {0x100, 249}, {0x200, 250}, {0x400, 272}, {0x800, 207}};
    // The lowest listed bit wins when several are set: flags 0x60 match 0x20 first and give 216.
    // Flags with no listed bit, such as 0x10, give 0, which entryOfKind rejects.
    for (const auto &pick : kPicks) {
        if (flags & pick.mask)
            return pick.kind;
    }
    return 0;
}

// Stores an alarm state in the channel's entry; false when nothing was stored, which callers use
// to hold back updateChAlaram. Video loss (189) is refused for digital channels.
bool KXDevParamWrap::fillChAlaramStatus(int kind, char state, int ch, unsigned flags)
{
    ChannelStatus *c = record(ch);
    const int picked = refineAlarm(kind, flags);
    const int entry = entryOfKind(picked);
    if (!c || entry < 0 || (picked == 189 && isDigtalChannel(ch)))
        return false;
    c->stateBytes[entry] = uint8_t(state);
    return true;
}

void KXDevParamWrap::applyAlarmReport(int kind, const char *data, int len)
{
    const ReportReader r(data, len);
    // The newer layout names its channels by bit masks, one word for channels 0 to 31 and eight
    // for those above; the older one carries a single channel number.
    if (newFormats()) {
        KxNetAlarmRpt rpt;
        rpt.chMask = r.u32(0);
        rpt.states = r.u32(4);
        rpt.time = r.dateTime(8);
        for (int i = 0; i < 8; ++i) {
            rpt.chMaskExt[i] = r.u32(28 + 4 * i);
            rpt.statesExt[i] = r.u32(60 + 4 * i);
        }
        rpt.flags = r.u32(100);
        chAlaramStatus(kind, rpt);
    } else {
        DevStatRpt rpt;
        rpt.channel = r.i32(0);
        rpt.status = r.i32(4);
        rpt.time = r.dateTime(8);
        rpt.flags = r.u32(24);
        chAlaramStatus(kind, rpt);
    }
}

void KXDevParamWrap::chAlaramStatus(int kind, const KxNetAlarmRpt &rpt)
{
    const int count = int(std::min<qint64>({std::max<qint64>(intKey("ChannelNum"), 0), m_channels.size(), kMaxChannels}));
    const QByteArray timeText = getDataTime(rpt.time).toUtf8().left(63);
    const int picked = refineAlarm(kind, rpt.flags);
    for (int ch = 0; ch < count; ++ch) {
        // Channel 100 uses extension word (100 - 32) / 32 = 2 and bit 100 % 32 = 4.
        const uint32_t mask = ch < 32 ? rpt.chMask : rpt.chMaskExt[(ch - 32) / 32];
        const uint32_t states = ch < 32 ? rpt.states : rpt.statesExt[(ch - 32) / 32];
        const unsigned b = unsigned(ch % 32);
        // A channel outside the mask is not part of this report; its state bit must not be read as
        // alarm ended.
        if (!bit(mask, b))
            continue;
        const int state = bit(states, b);
        ChannelStatus *c = m_channels.at(ch);
        // The time is noted before fillChAlaramStatus, so it changes even when the kind turns out
        // to have no entry.
        std::memset(c->alarmTimeText, 0, sizeof c->alarmTimeText);
        std::memcpy(c->alarmTimeText, timeText.constData(), size_t(timeText.size()));
        if (fillChAlaramStatus(kind, char(state), ch, rpt.flags)) {
            emit updatePreviewAlarmPic(quint64(ch), picked, state, rpt.time);
            emit updateChAlaram(quint64(ch), picked, state, rpt.time);
        }
    }
}

void KXDevParamWrap::chAlaramStatus(int kind, const DevStatRpt &rpt)
{
    // An alarm for a channel the device does not have is dropped rather than shown on another camera.
    ChannelStatus *c = record(rpt.channel);
    if (!c)
        return;
    const QByteArray timeText = getDataTime(rpt.time).toUtf8().left(63);
    std::memset(c->alarmTimeText, 0, sizeof c->alarmTimeText);
    std::memcpy(c->alarmTimeText, timeText.constData(), size_t(timeText.size()));
    if (fillChAlaramStatus(kind, char(rpt.status & 0xFF), rpt.channel, rpt.flags))
        emit updateChAlaram(quint64(rpt.channel), refineAlarm(kind, rpt.flags), rpt.status, rpt.time);
}

void KXDevParamWrap::devAlaramProcess(const QString &msgName, const char *json)
{
    static const struct
    {
        const char *name;
        int kind;
        int subKind;
    } kNames[] = {{"MsgMotionAlarm", 191, 1}, {"MsgIOAlarm", 192, 2}, {"MsgVLossAlarm", 189, 0}, {"MsgVideoHideAlarm", 207, 0}};
    const auto *found = std::find_if(std::begin(kNames), std::end(kNames),
                                     [&](const auto &n) { return msgName == QLatin1String(n.name); });
    if (found == std::end(kNames))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json ? json : ""));
    if (!doc.isArray())
        return;
    for (const QJsonValue &value : doc.array()) {
        const QJsonObject alarm = value.toObject();
        const int ch = alarm.value("Channel").toInt();
        if (ch < 0 || ch >= kMaxChannels)
            continue;
        DevAlarmInfo info;
        info.kind = found->kind;
        info.subKind = found->subKind;
        info.status = alarm.value("Status").toInt();
        info.alarmTime = QDateTime::fromString(alarm.value("AlarmTime").toString(), kTimeFormat);
        info.receivedMs = monotonicMs();
        // Channel and kind together name an alarm. The first message is announced at once; a
        // repeat while it is pending only replaces the entry, and its new receivedMs postpones the
        // end.
        const QPair<int, int> key(ch, info.kind);
        if (!m_pendingAlarms.contains(key))
            updateAlarm(ch, info);
        m_pendingAlarms.insert(key, info);
    }
}

// Announces one JSON alarm, on arrival or with status 0 at its end; returns 1 if the channel's
// state was stored. updatePreviewAlarmPic goes out in either case, also for a channel the wrapper
// does not have.
int KXDevParamWrap::updateAlarm(int ch, const DevAlarmInfo &info)
{
    const QDate d = info.alarmTime.date();
    const QTime t = info.alarmTime.time();
    DateTime time;
    // An invalid QTime returns -1 for its parts, which would turn into 255 in a uint8_t, so an
    // unreadable time is not copied.
    if (info.alarmTime.isValid()) {
        time.year = uint16_t(d.year());
        time.month = uint8_t(d.month());
        time.day = uint8_t(d.day());
        time.hour = uint8_t(t.hour());
        time.minute = uint8_t(t.minute());
        time.second = uint8_t(t.second());
    }
    emit updatePreviewAlarmPic(quint64(ch), info.kind, info.status, time);
    if (!fillChAlaramStatus(info.kind, char(info.status & 0xFF), ch, unsigned(info.subKind)))
        return 0;
    emit updateChAlaram(quint64(ch), info.kind, info.status, time);
    return 1;
}

// Ends alarms that no message has renewed for the full age: the entry is removed and sent once
// more with status 0.
void KXDevParamWrap::onAlarmTimer()
{
    const qint64 now = monotonicMs();
    const qint64 ageMs = qint64(kxcommon::scaledMs(kAlarmAgeMs));
    for (auto it = m_pendingAlarms.begin(); it != m_pendingAlarms.end();) {
        const qint64 elapsedMs = now - it->receivedMs;
        if (elapsedMs < ageMs) {
            ++it;
            continue;
        }
        DevAlarmInfo ended = it.value();
        ended.status = 0;
        // The end time is the alarm's own time plus the whole seconds waited: 36500 ms adds 36
        // seconds.
        ended.alarmTime = ended.alarmTime.addSecs(elapsedMs / 1000);
        const int ch = it.key().first;
        // Key and value are copied out first because erase destroys the entry; it also returns the
        // next position, which keeps the loop valid.
        it = m_pendingAlarms.erase(it);
        updateAlarm(ch, ended);
    }
}

// ---- queries -------------------------------------------------------------------------------------------

bool KXDevParamWrap::isIPCDevice() const
{
    return m_nDevType == kIpCamera;
}

bool KXDevParamWrap::isWirelessDev() const
{
    return m_bWireless;
}

bool KXDevParamWrap::isSupportHttpUpgrade() const
{
    return bit(uintKey("ControlBit"), 25);
}

bool KXDevParamWrap::isSupportFtpUpgrade() const
{
    return intKey("RemoteFtpUpgradeSupport") != 0 && intKey("ISAdmin") != 0;
}

bool KXDevParamWrap::isIPCSupportSDCard() const
{
    return !isIPCDevice() || isContentedControlBit(0, 2);
}

bool KXDevParamWrap::isSupportIOAlarm() const
{
    // Inputs on the device itself suffice; otherwise one digital channel with ability bit 9 is
    // enough. Analog channels are skipped by starting at AnalogChNum.
    if (intKey("AlarmInNum") != 0)
        return true;
    for (qint64 ch = std::max<qint64>(intKey("AnalogChNum"), 0); ch < m_channels.size(); ++ch) {
        if (bit(m_channels.at(int(ch))->Abilities, 9))
            return true;
    }
    return false;
}

bool KXDevParamWrap::isSupportPir() const
{
    // The support bit sits at place 5 or 12 of PageControl2, depending on the customer settings
    // and, for one of them, on the device type and model.
    const bool lowBit = customerFlag(KXAppSettings::customerPirBit) ||
                        (customerFlag(KXAppSettings::customerPemra) && m_nDevType == kNvr && !m_bModel3120101);
    return bit(uintKey("PageControl2"), lowBit ? 5 : 12);
}

int KXDevParamWrap::getChState(int ch) const
{
    const ChannelStatus *c = record(ch);
    return c ? c->state : -1;
}

int KXDevParamWrap::getRecordState(int ch) const
{
    const ChannelStatus *c = record(ch);
    // Read as signed, so a stored 0xFF gives -1, the same answer as for an unknown channel.
    return c ? int8_t(c->stateBytes[stateRecord]) : -1;
}

bool KXDevParamWrap::getRecFlag(int ch, int kind) const
{
    const ChannelStatus *c = record(ch);
    if (!c)
        return false;
    switch (kind) {
    case 187: return c->stateBytes[statePir] == 1;
    case 192: return c->stateBytes[stateIoAlarm] == 1;
    case 191: return c->stateBytes[stateMotion] == 1;
    default: return false;
    }
}

bool KXDevParamWrap::isSupportDevTalk() const
{
    return intKey("DualtalkShowTag") != 0;
}

bool KXDevParamWrap::isSupportChannelTalk(int ch) const
{
    if (isIPCDevice())
        return isSupportDevTalk();
    // With 8 analog channels, TalkMode 4 and AudioNum 4, channel 3 can talk and channel 5 cannot;
    // from channel 8 on the channel's own ability bits 28 and 29 decide.
    if (ch >= 0 && ch < intKey("AnalogChNum"))
        return intKey("TalkMode") == 4 && ch < intKey("AudioNum");
    const ChannelStatus *c = record(ch);
    return c && (bit(c->Abilities, 28) || bit(c->Abilities, 29));
}

QString KXDevParamWrap::getDevTalkMode(int &mode, qint64 ch) const
{
    const qint64 talkMode = intKey("TalkMode");
    mode = int(talkMode);
    QString text;
    if (talkMode == 0 || talkMode == 3) {
        text = QStringLiteral("old mode");
    } else if (talkMode == 4) {
        text = QStringLiteral("analogue audio");
    } else if (isIPCDevice()) {
        return talkMode == 1 ? QStringLiteral("half duplex") : QStringLiteral("full duplex");
    }
    if (ch >= intKey("AnalogChNum")) {
        if (const ChannelStatus *c = record(ch)) {
            // An existing channel past the analog ones sets mode to 1 whatever the device reports.
            // Its bits replace the text, with bit 29 winning over bit 28; with neither set, the
            // device's text stays.
            mode = 1;
            if (bit(c->Abilities, 28))
                text = QStringLiteral("half duplex");
            if (bit(c->Abilities, 29))
                text = QStringLiteral("full duplex");
        }
    }
    return text;
}

bool KXDevParamWrap::isSupportFisheye(quint64 ch) const
{
    if (isIPCDevice())
        return m_loginAnswer.value("FishEye").toObject().value("isFishEye").toVariant().toLongLong() != 0;
    const ChannelStatus *c = ch < quint64(kMaxChannels) ? record(qint64(ch)) : nullptr;
    return c && bit(c->Abilities, 19);
}

bool KXDevParamWrap::isSupportFaceAlarm() const
{
    return isContentedControlBit(4, 6);
}

bool KXDevParamWrap::isSupportFaceOperator() const
{
    return isContentedControlBit(4, 7);
}

bool KXDevParamWrap::isSupportPicPlayBack() const
{
    return isContentedControlBit(4, 11);
}

bool KXDevParamWrap::isSupportMobileStream(quint64 ch) const
{
    // For a camera the bit works the other way round: set means no mobile stream.
    if (isIPCDevice())
        return !bit(uintKey("PageControl2"), 6);
    if (ch >= quint64(kMaxChannels) || !isDigtalChannel(int(ch)))
        return false;
    const ChannelStatus *c = record(qint64(ch));
    return c && bit(c->Abilities, 2);
}

bool KXDevParamWrap::isSupportAutoConnect(quint64 ch) const
{
    if (isIPCDevice())
        return true;
    const ChannelStatus *c = ch < quint64(kMaxChannels) ? record(qint64(ch)) : nullptr;
    if (!c)
        return false;
    // Channels without bit 25 follow the device: yes unless it is wireless. With the bit, the
    // channel's mode byte from the reports decides.
    if (!bit(c->Abilities, 25))
        return !m_bWireless;
    return c->stateBytes[stateChannelMode] != 0;
}

bool KXDevParamWrap::isSupportLightSetting(quint64 ch) const
{
    if (isIPCDevice())
        return bit(uintKey("PageControl2"), 27);
    const ChannelStatus *c = ch < quint64(kMaxChannels) ? record(qint64(ch)) : nullptr;
    return c && bit(c->Abilities, 26);
}

bool KXDevParamWrap::isChSupportIOAlarm(int ch) const
{
    // With 4 alarm inputs and 8 analog channels, channel 2 passes here, channel 5 fails below and
    // channel 9 depends on its ability bit 9.
    if (quint64(quint32(ch)) < quint64(uintKey("AlarmInNum")))
        return true;
    if (ch < intKey("AnalogChNum"))
        return false;
    const ChannelStatus *c = record(ch);
    return c && bit(c->Abilities, 9);
}

bool KXDevParamWrap::LostIoAlarm() const
{
    return intKey("AlarmInNum") == 0;
}

bool KXDevParamWrap::isSupportRemoteLogOP() const
{
    return m_loginAnswer.value("RemoteSearchLogFlag").toVariant().toBool() && bit(uintKey("UserSetRight"), 4);
}

bool KXDevParamWrap::isSupportPTZCtr() const
{
    return !m_loginAnswer.value("PtzHiddenFlag").toVariant().toBool();
}

bool KXDevParamWrap::isSupportPTZCtrForCh(quint64 ch) const
{
    if (isIPCDevice())
        return isSupportPTZCtr();
    const ChannelStatus *c = ch < quint64(kMaxChannels) ? record(qint64(ch)) : nullptr;
    return c && bit(c->Abilities, 10);
}

bool KXDevParamWrap::isSupportRemotePlaybackReverse() const
{
    return !isIPCDevice() && isContentedControlBit(1, 1);
}

bool KXDevParamWrap::isLoadImage(quint64 ch) const
{
    const uint32_t high = uintKey("HighType");
    const uint32_t low = uintKey("LowType");
    // A device-wide bit or one of two models answers for all its channels; the channel's ability
    // bit 25 is consulted after these and for digital channels only.
    if (bit(uintKey("ControlBit"), 0))
        return true;
    if (customerFlag(KXAppSettings::customerPemra) && high == kWirelessHigh && low == 0x3120101)
        return true;
    if (high == kWirelessHigh && low == 0x2120901)
        return true;
    if (ch >= quint64(kMaxChannels) || !isDigtalChannel(int(ch)))
        return false;
    const ChannelStatus *c = record(qint64(ch));
    return c && bit(c->Abilities, 25);
}

bool KXDevParamWrap::isUseHDAndSD() const
{
    if (m_nDevType != kHybridRecorder || !customerFlag(KXAppSettings::customerPemra))
        return false;
    static const QPair<uint32_t, uint32_t> kPlainNames[] = {
        {0x4B580609, 0x140700}, {0x4B580609, 0x110900}, {0x4B580609, 0x140500},
        {0x4B580605, 0x140500}, {0x4B580605, 0x120900}, {0x4B580605, 0x110700}};
    const QPair<uint32_t, uint32_t> model(uintKey("HighType"), uintKey("LowType"));
    return std::find(std::begin(kPlainNames), std::end(kPlainNames), model) == std::end(kPlainNames);
}

bool KXDevParamWrap::is5MPIPC() const
{
    return isIPCDevice() && uintKey("HighType") == 0x4B580406 && uintKey("LowType") == 0xD0000;
}

// max is set on each path; the result tells whether it is a real limit or just the channel count.
bool KXDevParamWrap::isLimitPreviewMainStream(int &max) const
{
    const quint64 devType = quint64(intKey("DevType"));
    const uint32_t high = uint32_t(devType >> 32);
    const uint32_t low = uint32_t(devType & 0xFFFFFFFFu);
    if (customerFlag(KXAppSettings::customerPemra) &&
        ((high == 0x4B580609 && low == 0x140500) || (high == 0x4B580306 && low == 0xE0301))) {
        max = 8;
        return true;
    }
    if (const qint64 previewNum = intKey("PreviewNum")) {
        max = int(previewNum);
        return true;
    }
    max = int(intKey("ChannelNum"));
    return false;
}

bool KXDevParamWrap::isDigtalChannel(int ch) const
{
    return IsDigtalChannel(m_nDevType, unsigned(intKey("ChannelNum")), unsigned(intKey("AnalogChNum")),
                           static_cast<unsigned long long>(static_cast<long long>(ch)));
}

bool KXDevParamWrap::isContentedControlBit(quint64 source, quint64 bitNumber) const
{
    static const char *const kWords[] = {"ControlBit", "ControlBit2", "PageControl", "PageControl2"};
    if (source < 4) {
        // The word is sign-extended to 64 bits, so bit numbers 32 to 63 repeat bit 31 and stay
        // defined.
        const qint64 value = qint32(uintKey(kWords[source]));
        return bit(quint64(value), unsigned(bitNumber % 64));
    }
    if (source != 4)
        return false;
    const QJsonValue words = m_loginAnswer.value("ControlBitArray");
    if (!words.isArray())
        return false;
    const QJsonArray list = words.toArray();
    // Bit 39 is bit 7 of the second array element; a bit beyond the list counts as not set.
    const quint64 index = bitNumber / 32;
    if (index >= quint64(list.size()))
        return false;
    return bit(quint32(list.at(int(index)).toVariant().toLongLong()), unsigned(bitNumber % 32));
}
