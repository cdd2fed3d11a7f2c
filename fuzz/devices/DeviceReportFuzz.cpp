// A device's binary reports and JSON alarm texts through one capability view.
// Input: a device shape, then steps until the bytes run out.
//   shape (5 bytes): device type, "ChannelNum" (2 bytes, up to 319 so counts past the 288 limit occur),
//     "AnalogChNum", option bits: 0 newer report formats, 1 a non-own device (its alarm timer runs),
//     2 customer flag 2, 3 customer flag 5.
//   step: operation, length (2 bytes), that many bytes (fewer at the end):
//     0 a report: kind (2 bytes), then the report bytes;  1 the channel-online list text;
//     2 an alarm text: a name byte, then the text;  3 a new login answer: a shape;
//     4 the alarm timer ages every pending alarm (once per input).
// Every report gets a buffer of exactly its length, so ASan sees a read past it. After every step the
// records must match "ChannelNum", names must be terminated, channels outside the records must answer
// false or -1, and no signal may name a channel outside the records.
#include "settings/KXAppSettings.h"
#include "devices/KXDevParamWrap.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QThread>

#include <kxcommon/TimeScale.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kIpCamera = 4;
constexpr size_t kShapeBytes = 5;
// The 36 s alarm age and the 1 s tick both scale to 1 ms.
constexpr uint32_t kTimeDivisor = 36000;

void require(bool ok, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "capability view: %s\n", what);
    std::abort();
}

class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    size_t left() const { return m_size - m_pos; }
    uint8_t u8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t u16()
    {
        const uint16_t low = u8();
        return uint16_t(low | (u8() << 8));
    }
    /** The next n bytes, fewer at the end. */
    std::string bytes(size_t n)
    {
        n = std::min(n, left());
        std::string out(reinterpret_cast<const char *>(m_data + m_pos), n);
        m_pos += n;
        return out;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

struct Shape
{
    int devType = 0;
    int channelNum = 0;
    bool ipc() const { return devType == kIpCamera; }
};

Shape applyShape(KXDevParamWrap &wrap, Input &in)
{
    Shape shape;
    shape.devType = in.u8() % 8;
    shape.channelNum = in.u16() % 320;
    const int analog = in.u8();
    const uint8_t options = in.u8();
    if (KXAppSettings *settings = KXAppSettings::instance()) {
        settings->setFlag(KXAppSettings::customerPemra, options & 4);
        settings->setFlag(KXAppSettings::customerPirBit, options & 8);
    }
    const QJsonObject answer{{"ChannelNum", shape.channelNum},
                             {"AnalogChNum", analog},
                             {"GetAlarmChns", options & 1 ? 1 : 256},
                             {"AlarmInNum", 0}};
    wrap.init(shape.devType, answer, options & 2 ? 1 : 0);
    return shape;
}

/** Every channel the records do not hold reads as absent. */
void checkOutside(const KXDevParamWrap &wrap, const Shape &shape, int ch)
{
    require(!wrap.channel(ch), "a record outside the records");
    require(wrap.getChState(ch) == -1 && wrap.getRecordState(ch) == -1, "a state outside the records");
    require(!wrap.getRecFlag(ch, 191) && !wrap.getRecFlag(ch, 192) && !wrap.getRecFlag(ch, 187),
            "an alarm flag outside the records");
    if (shape.ipc())
        return;
    const quint64 u = quint64(qint64(ch));
    require(!wrap.isSupportFisheye(u) && !wrap.isSupportPTZCtrForCh(u) && !wrap.isSupportLightSetting(u) &&
                !wrap.isSupportAutoConnect(u) && !wrap.isSupportMobileStream(u) &&
                !wrap.isChSupportIOAlarm(ch),
            "an ability outside the records");
    require(!wrap.isSupportChannelTalk(ch), "talk outside the records"); // the answer has no "TalkMode"
}

void checkRecords(const KXDevParamWrap &wrap, const Shape &shape)
{
    const int count = wrap.channelCount();
    require(count == std::min(shape.channelNum, KXDevParamWrap::kMaxChannels),
            "records beside \"ChannelNum\"");
    for (int ch = 0; ch < count; ++ch) {
        const ChannelStatus *c = wrap.channel(ch);
        require(c && std::memchr(c->name, 0, sizeof c->name), "a name without its end");
        require(std::memchr(c->alarmTimeText, 0, sizeof c->alarmTimeText), "an alarm time without its end");
    }
    for (int ch : {-1, count, KXDevParamWrap::kMaxChannels, 1 << 20})
        checkOutside(wrap, shape, ch);
}

void watchSignals(KXDevParamWrap &wrap)
{
    KXDevParamWrap *w = &wrap;
    auto inRecords = [w](qint64 ch) { return ch >= 0 && ch < w->channelCount(); };
    QObject::connect(w, &KXDevParamWrap::updateChAlaram, [inRecords](quint64 ch, int, int, DateTime) {
        require(ch <= quint64(KXDevParamWrap::kMaxChannels) && inRecords(qint64(ch)),
                "an alarm off the records");
    });
    QObject::connect(w, &KXDevParamWrap::updatePreviewAlarmPic, [](quint64 ch, int, int, DateTime) {
        require(ch < quint64(KXDevParamWrap::kMaxChannels), "an alarm picture past the last channel");
    });
    QObject::connect(w, &KXDevParamWrap::updateChState, [inRecords](int ch, int) {
        require(ch == -1 || inRecords(ch), "a state off the records");
    });
    QObject::connect(w, &KXDevParamWrap::videoLossReq,
                     [inRecords](bool, int ch) { require(inRecords(ch), "video loss off the records"); });
}

const char *const kAlarmNames[] = {"MsgMotionAlarm", "MsgIOAlarm", "MsgVLossAlarm", "MsgVideoHideAlarm",
                                   "MsgOther"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The settings keep their data folders in the home folder: one of the build's own.
    setenv("HOME", KX_FUZZ_HOME, 1);
    kxcommon::setTimeScaleDivisor(kTimeDivisor);
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kShapeBytes)
        return 0;
    Input in(data, size);
    KXDevParamWrap wrap;
    watchSignals(wrap);
    Shape shape = applyShape(wrap, in);
    bool aged = false;
    while (in.left() > 0) {
        const uint8_t op = in.u8() % 5;
        const std::string payload = in.bytes(in.u16());
        Input p(reinterpret_cast<const uint8_t *>(payload.data()), payload.size());
        switch (op) {
        case 0: {
            const int kind = p.u16();
            const std::string bytes = p.bytes(p.left());
            // A string's terminator and spare capacity would hide a read past the end from ASan.
            std::unique_ptr<char[]> report(new char[bytes.size()]);
            std::memcpy(report.get(), bytes.data(), bytes.size());
            wrap.inputStrcut(kind, report.get(), int(bytes.size()));
            break;
        }
        case 1:
            wrap.setChStatus(payload.c_str());
            break;
        case 2: {
            const char *name = kAlarmNames[p.u8() % (sizeof kAlarmNames / sizeof kAlarmNames[0])];
            wrap.devAlaramProcess(QString::fromLatin1(name), p.bytes(p.left()).c_str());
            break;
        }
        case 3:
            shape = applyShape(wrap, p);
            break;
        default:
            if (!aged) {
                aged = true;
                QThread::msleep(2);
                QCoreApplication::processEvents();
            }
            break;
        }
        checkRecords(wrap, shape);
    }
    checkRecords(wrap, shape);
    return 0;
}
