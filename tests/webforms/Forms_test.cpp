// The encoding and recording forms against devsim: what each shows is the store's value of the selected
// channel, and what the operator edits and saves reaches the store and nothing else.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 3;
constexpr int kLastChannel = kChannels - 1;

enum class Shows { Value, Checked };

// The raw elements of a parameter number in the store file, as hex texts.
QStringList storedElements(const QString &storePath, int number)
{
    QFile file(storePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray elements = QJsonDocument::fromJson(file.readAll())
                                    .object()
                                    .value(QStringLiteral("params"))
                                    .toObject()
                                    .value(QString::number(number))
                                    .toObject()
                                    .value(QStringLiteral("elements"))
                                    .toArray();
    QStringList out;
    for (const QJsonValue &e : elements)
        out << e.toString();
    return out;
}

// The byte offsets at which two hex texts differ, with the XOR of the bytes there.
QMap<int, int> byteChanges(const QString &before, const QString &after)
{
    const QByteArray a = QByteArray::fromHex(before.toLatin1()), b = QByteArray::fromHex(after.toLatin1());
    QMap<int, int> out;
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        const int x = i < a.size() ? quint8(a[i]) : -1, y = i < b.size() ? quint8(b[i]) : -1;
        if (x != y)
            out.insert(i, x ^ y);
    }
    return out;
}

} // namespace

class WebForms : public FormFixture
{
protected:
    // What a control shows for the store's value of key (in element CHANNEL, or "main").
    void expectShows(const QString &id, int number, const QString &element, const QString &key, Shows how)
    {
        SCOPED_TRACE(id.toStdString());
        const QString stored = store({QStringLiteral("get"), QString::number(number), element, key});
        ASSERT_FALSE(stored.isEmpty()) << "no " << key.toStdString() << " in the store";
        if (how == Shows::Checked)
            EXPECT_EQ(shown(id), stored.toLongLong() != 0 ? QStringLiteral("1") : QStringLiteral("0"));
        else
            EXPECT_EQ(shown(id), stored);
    }

    QString savedText() { return js(QStringLiteral("lg.get('IDS_SAVE_SUCCESS')")).toString(); }
};

// Each form shows the selected channel's values: the last channel's, which differ from every other
// channel's byte for byte in a seeded store.
TEST_F(WebForms, ShowTheSelectedChannelsValues)
{
    struct Field
    {
        const char *key;
        Shows how;
        bool deviceWide;
    };
    struct Form
    {
        const char *pageId;
        const char *prefix;
        int number;
        std::vector<Field> fields;
    };
    const std::vector<Form> forms = {
        {"main_stream_set",
         "MainStream",
         570,
         {{"ResolutionsetIndex", Shows::Value, false},
          {"Fps", Shows::Value, false},
          {"VideoEncType", Shows::Value, false},
          {"BitrateType", Shows::Value, false},
          {"BitRateMode", Shows::Value, false},
          {"CustomBitrate", Shows::Value, false},
          {"IFrameInterval", Shows::Value, false},
          {"AudioSwitch", Shows::Checked, false}}},
        {"sub_stream_set",
         "SubStream",
         571,
         {{"VideoSwitch", Shows::Checked, false}, {"Fps", Shows::Value, false}, {"CustomBitrate", Shows::Value, false}}},
        {"mobile_stream_set",
         "MobileStream",
         572,
         {{"VideoSwitch", Shows::Checked, false}, {"IFrameInterval", Shows::Value, false}}},
        {"record_pz",
         "RecConfig",
         519,
         {{"ChnCloseOrOpen", Shows::Checked, false},
          {"RecordStreamMode", Shows::Value, false},
          {"ResolutionIndex", Shows::Value, false},
          {"PreRecSwitch", Shows::Checked, false},
          {"PackTime", Shows::Value, true},
          {"PreRecordTime", Shows::Value, true}}},
    };
    seed({570, 571, 572, 519}, kChannels);
    // The codec row shows unless the channel hides the codec choice.
    ASSERT_EQ(store({QStringLiteral("set"), QStringLiteral("570"), QString::number(kLastChannel), QStringLiteral("HideEncType"),
                     QStringLiteral("0")}),
              QString());
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    for (const Form &form : forms) {
        SCOPED_TRACE(form.pageId);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(form.pageId)));
        const QString prefix = QString::fromLatin1(form.prefix);
        ASSERT_NO_FATAL_FAILURE(selectChannel(prefix, kLastChannel));
        for (const Field &f : form.fields)
            expectShows(prefix + '_' + QLatin1String(f.key), form.number,
                        f.deviceWide ? QStringLiteral("main") : QString::number(kLastChannel),
                        QString::fromLatin1(f.key), f.how);
    }
}

// A new bit rate reaches the store for the selected channel alone; the preset one is a bit the chosen
// resolution offers.
TEST_F(WebForms, MainStreamBitrateIsSaved)
{
    struct Case
    {
        const char *why;
        const char *mode;
        const char *control;
        const char *value;
    };
    const Case cases[] = {
        {"custom bit rate", "1", "CustomBitrate", "3000"},
        {"preset bit rate", "0", "Bitrate", "6"},
    };
    seed({570}, kChannels);
    // A capability table the preset case can choose from: 1920 x 1080 with presets 4 to 9.
    const auto items = [](int first) {
        return QStringLiteral("[{\"item\":%1}").arg(first) + QStringLiteral(",{\"item\":0}").repeated(7) + ']';
    };
    const QStringList table[] = {
        {QStringLiteral("Num"), QStringLiteral("1")},
        {QStringLiteral("ResolutionsetIndex"), QStringLiteral("0")},
        {QStringLiteral("ResolutionWidth"), items(1920)},
        {QStringLiteral("ResolutionHight"), items(1080)},
        {QStringLiteral("BitrateRange"), items(0x3F0)},
    };
    for (const QStringList &kv : table)
        ASSERT_EQ(store({QStringLiteral("set"), QStringLiteral("570"), QString::number(kLastChannel), kv[0], kv[1]}),
                  QString());
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QStringList before;
        for (int ch = 0; ch < kChannels; ++ch)
            before << store({QStringLiteral("decode"), QStringLiteral("570"), QString::number(ch)});
        ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("main_stream_set")));
        ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("MainStream"), kLastChannel));
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("MainStream_BitRateMode"), QString::fromLatin1(c.mode)));
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("MainStream_") + QLatin1String(c.control), QString::fromLatin1(c.value)));
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("MainStream_save")));
        ASSERT_TRUE(waitJs(QStringLiteral("gPopups.length > 1")));
        EXPECT_EQ(popups().last(), savedText());

        EXPECT_EQ(store({QStringLiteral("get"), QStringLiteral("570"), QString::number(kLastChannel), QString::fromLatin1(c.control)}),
                  QString::fromLatin1(c.value));
        EXPECT_EQ(store({QStringLiteral("get"), QStringLiteral("570"), QString::number(kLastChannel), QStringLiteral("BitRateMode")}),
                  QString::fromLatin1(c.mode));
        for (int ch = 0; ch < kLastChannel; ++ch)
            EXPECT_EQ(store({QStringLiteral("decode"), QStringLiteral("570"), QString::number(ch)}), before[ch])
                << "channel " << ch << " changed";
        // The last channel: only the two edited keys differ.
        QJsonObject was = QJsonDocument::fromJson(before[kLastChannel].toUtf8()).object();
        QJsonObject now =
            QJsonDocument::fromJson(store({QStringLiteral("decode"), QStringLiteral("570"), QString::number(kLastChannel)}).toUtf8())
                .object();
        for (const QString &key : {QStringLiteral("BitRateMode"), QString::fromLatin1(c.control)}) {
            was.remove(key);
            now.remove(key);
        }
        EXPECT_EQ(now, was);
    }
}

// Three half hours of one day ticked for the motion kind: exactly those three slot bytes of that channel
// change, by the motion bit, and nothing else of the block.
TEST_F(WebForms, ScheduleCellsReachTheirBits)
{
    seed({520}, kChannels);
    // The smart flag the save writes back is the query's: keep it what the store holds.
    for (int ch = 0; ch < kChannels; ++ch)
        ASSERT_EQ(store({QStringLiteral("set"), QStringLiteral("520"), QString::number(ch), QStringLiteral("SmartScheduleEnable"),
                         QStringLiteral("1")}),
                  QString());
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    const QStringList before = storedElements(dev.path(QStringLiteral("store.json")), 520);
    ASSERT_EQ(before.size(), kChannels);

    constexpr int kDay = 2;
    const int halfHours[] = {0, 31, 47};
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("record_jh")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("RecPlan"), 1));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("RecPlan_kind"), QStringLiteral("Motion")));
    for (int slot : halfHours)
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("RecPlan_cell_%1_%2").arg(kDay).arg(slot)));
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("RecPlan_save")));
    ASSERT_TRUE(waitJs(QStringLiteral("gPopups.length > 1")));
    EXPECT_EQ(popups().last(), savedText());

    const QStringList after = storedElements(dev.path(QStringLiteral("store.json")), 520);
    ASSERT_EQ(after.size(), kChannels);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
    // The byte grid: day d, slot k at 348 + 48 d + k; motion is bit 1.
    QMap<int, int> expected;
    for (int slot : halfHours)
        expected.insert(348 + 48 * kDay + slot, 0x02);
    EXPECT_EQ(byteChanges(before[1], after[1]), expected);
}

// The recording state table: one row per channel the device has, the states as texts.
TEST_F(WebForms, RecordInfoShowsEachChannelsState)
{
    seed({702}, kChannels);
    const QStringList sets[] = {
        {QStringLiteral("0"), QStringLiteral("RecStatus"), QStringLiteral("1")},
        {QStringLiteral("1"), QStringLiteral("RecStatus"), QStringLiteral("0")},
        {QStringLiteral("2"), QStringLiteral("ChnPresent"), QStringLiteral("0")},
    };
    for (const QStringList &s : sets)
        ASSERT_EQ(store(QStringList{QStringLiteral("set"), QStringLiteral("702")} + s), QString());
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("Rec_Info")));

    EXPECT_EQ(shown(QStringLiteral("RecInfo_RecStatus_0")), js(QStringLiteral("lg.get('IDS_REC_STATE_ON')")).toString());
    EXPECT_EQ(shown(QStringLiteral("RecInfo_RecStatus_1")), js(QStringLiteral("lg.get('IDS_REC_STATE_OFF')")).toString());
    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch);
        expectShows(QStringLiteral("RecInfo_Fps_%1").arg(ch), 702, QString::number(ch), QStringLiteral("Fps"), Shows::Value);
        expectShows(QStringLiteral("RecInfo_Bitrate_%1").arg(ch), 702, QString::number(ch), QStringLiteral("Bitrate"),
                    Shows::Value);
        EXPECT_EQ(shown(QStringLiteral("RecInfo_Resolution_%1").arg(ch)),
                  store({QStringLiteral("get"), QStringLiteral("702"), QString::number(ch), QStringLiteral("Resolution.width")}) +
                      QStringLiteral(" x ") +
                      store({QStringLiteral("get"), QStringLiteral("702"), QString::number(ch), QStringLiteral("Resolution.height")}));
    }
    EXPECT_EQ(shown(QStringLiteral("RecInfo_row_2")), QStringLiteral("missing")) << "a channel the device lacks";
    EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('#RecInfo_form .cfg_save').length")).toInt(), 0);
}

// A device with area streams: the mobile-stream form shows the area and saves an edited area.
TEST_F(WebForms, MobileStreamUsesTheAreaForm)
{
    seed({704}, kChannels);
    const QStringList area[] = {{QStringLiteral("res_w"), QStringLiteral("704")},   {QStringLiteral("res_h"), QStringLiteral("576")},
                                {QStringLiteral("rect.x"), QStringLiteral("16")},   {QStringLiteral("rect.y"), QStringLiteral("32")},
                                {QStringLiteral("rect.w"), QStringLiteral("352")},  {QStringLiteral("rect.h"), QStringLiteral("288")},
                                {QStringLiteral("areaSwitch"), QStringLiteral("1")}};
    for (const QStringList &kv : area)
        ASSERT_EQ(store({QStringLiteral("set"), QStringLiteral("704"), QString::number(kLastChannel), kv[0], kv[1]}), QString());
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "416=10000000"}));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("mobile_stream_set")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("MobileStream"), kLastChannel));

    EXPECT_EQ(shown(QStringLiteral("MobileStream_res_w")), QStringLiteral("704 x 576"));
    for (const char *key : {"rect.x", "rect.y", "rect.w", "rect.h"})
        expectShows(QStringLiteral("MobileStream_") + QString::fromLatin1(key).replace('.', '_'), 704,
                    QString::number(kLastChannel), QString::fromLatin1(key), Shows::Value);
    expectShows(QStringLiteral("MobileStream_areaSwitch"), 704, QString::number(kLastChannel), QStringLiteral("areaSwitch"),
                Shows::Checked);

    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("MobileStream_rect_w"), QStringLiteral("176")));
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("MobileStream_save")));
    ASSERT_TRUE(waitJs(QStringLiteral("gPopups.length > 1")));
    EXPECT_EQ(popups().last(), savedText());
    EXPECT_EQ(store({QStringLiteral("get"), QStringLiteral("704"), QString::number(kLastChannel), QStringLiteral("rect.w")}),
              QStringLiteral("176"));
    EXPECT_EQ(store({QStringLiteral("get"), QStringLiteral("704"), QString::number(kLastChannel), QStringLiteral("rect.x")}),
              QStringLiteral("16"));
}
