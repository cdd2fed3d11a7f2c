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
        EXPECT_EQ(save(QStringLiteral("MainStream")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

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

// A new resolution keeps the frame rate and the preset bit rate among what that resolution offers; a bit
// rate the device cannot take is not kept, and a save sends what was there.
TEST_F(WebForms, MainStreamKeepsEditsWithinWhatTheChannelOffers)
{
    seed({570}, kChannels);
    const auto items = [](std::initializer_list<int> values) {
        QJsonArray a;
        for (int i = 0; i < 8; ++i)
            a.append(QJsonObject{{QStringLiteral("item"), i < int(values.size()) ? values.begin()[i] : 0}});
        return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
    };
    // 1920 x 1080 at 1 to 25 with presets 4 to 9, 640 x 360 at 1 to 15 with presets 0 to 3.
    const QStringList table[] = {
        {QStringLiteral("Num"), QStringLiteral("2")},
        {QStringLiteral("ResolutionsetIndex"), QStringLiteral("0")},
        {QStringLiteral("ResolutionWidth"), items({1920, 640})},
        {QStringLiteral("ResolutionHight"), items({1080, 360})},
        {QStringLiteral("FrameRateMin"), items({1, 1})},
        {QStringLiteral("FrameRateMax"), items({25, 15})},
        {QStringLiteral("BitrateRange"), items({0x3F0, 0x00F})},
        {QStringLiteral("Fps"), QStringLiteral("25")},
        {QStringLiteral("BitRateMode"), QStringLiteral("0")},
        {QStringLiteral("Bitrate"), QStringLiteral("9")},
        {QStringLiteral("CustomBitrate"), QStringLiteral("2048")},
    };
    for (const QStringList &kv : table)
        ASSERT_EQ(store({QStringLiteral("set"), QStringLiteral("570"), QString::number(kLastChannel), kv[0], kv[1]}),
                  QString());
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("main_stream_set")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("MainStream"), kLastChannel));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('MainStream_ResolutionsetIndex').options.length")).toInt(), 2);
    EXPECT_EQ(js(QStringLiteral("document.getElementById('MainStream_Fps').options.length")).toInt(), 25);

    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("MainStream_ResolutionsetIndex"), QStringLiteral("1")));
    EXPECT_EQ(shown(QStringLiteral("MainStream_Fps")), QStringLiteral("15"));
    EXPECT_EQ(shown(QStringLiteral("MainStream_Bitrate")), QStringLiteral("3"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('MainStream_Bitrate').options.length")).toInt(), 4);

    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("MainStream_BitRateMode"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("MainStream_CustomBitrate"), QStringLiteral("70000")));
    EXPECT_EQ(shown(QStringLiteral("MainStream_CustomBitrate")), QStringLiteral("2048")) << "out of the field's range";
    EXPECT_EQ(save(QStringLiteral("MainStream")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    const QStringList saved[] = {{QStringLiteral("ResolutionsetIndex"), QStringLiteral("1")},
                                 {QStringLiteral("Fps"), QStringLiteral("15")},
                                 {QStringLiteral("Bitrate"), QStringLiteral("3")},
                                 {QStringLiteral("BitRateMode"), QStringLiteral("1")},
                                 {QStringLiteral("CustomBitrate"), QStringLiteral("2048")}};
    for (const QStringList &kv : saved)
        EXPECT_EQ(store({QStringLiteral("get"), QStringLiteral("570"), QString::number(kLastChannel), kv[0]}), kv[1]) << kv[0].toStdString();
}

// A week schedule shows the stored half hours of the selected channel and kind; three half hours of one
// day ticked reach exactly those three slot bytes of that channel, by the kind's bits, and nothing else
// of the block changes.
struct ScheduleCase
{
    const char *pageId;
    const char *prefix;
    int number;
    const char *kind;
    const char *fill;
    int gridOffset; // day d, slot k at gridOffset + 48 d + k
    int bits;       // what a ticked slot changes in its byte
};

void PrintTo(const ScheduleCase &c, std::ostream *out)
{
    *out << c.pageId;
}

class WebSchedules : public WebForms, public ::testing::WithParamInterface<ScheduleCase>
{
};

TEST_P(WebSchedules, CellsShowAndReachTheirBits)
{
    const ScheduleCase &c = GetParam();
    constexpr int kDay = 2;
    constexpr int kChannel = 1;
    const int halfHours[] = {0, 31, 47};
    const QString number = QString::number(c.number), prefix = QString::fromLatin1(c.prefix);
    const QString kind = QString::fromLatin1(c.kind);
    ASSERT_EQ(store({QStringLiteral("seed"), number, QStringLiteral("--channels"), QString::number(kChannels),
                     QStringLiteral("--fill"), QString::fromLatin1(c.fill)}),
              QString());
    if (c.number == 520) {
        for (int ch = 0; ch < kChannels; ++ch)
            ASSERT_EQ(store({QStringLiteral("set"), number, QString::number(ch), QStringLiteral("SmartScheduleEnable"),
                             QStringLiteral("1")}),
                      QString());
    }
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    const QStringList before = storedElements(dev.path(QStringLiteral("store.json")), c.number);
    ASSERT_EQ(before.size(), kChannels);

    ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(c.pageId)));
    ASSERT_NO_FATAL_FAILURE(selectChannel(prefix, kChannel));
    if (c.number == 520) {
        ASSERT_NO_FATAL_FAILURE(edit(prefix + QStringLiteral("_kind"), kind));
    }
    const QJsonArray days =
        QJsonDocument::fromJson(store({QStringLiteral("get"), number, QString::number(kChannel), kind}).toUtf8()).array();
    ASSERT_EQ(days.size(), 7);
    for (int d = 0; d < 7; ++d) {
        const QJsonObject day = days[d].toObject();
        const quint64 mask = quint64(day.value(kind + QStringLiteral("Lo")).toDouble()) |
                             quint64(day.value(kind + QStringLiteral("Hi")).toDouble()) << 32;
        QString want, got;
        for (int k = 0; k < 48; ++k) {
            want += (mask >> k) & 1 ? '1' : '0';
            got += js(QStringLiteral("document.getElementById('%1_cell_%2_%3').className.indexOf('cfg_slot_on') >= 0")
                          .arg(prefix)
                          .arg(d)
                          .arg(k))
                           .toBool()
                       ? '1'
                       : '0';
        }
        EXPECT_EQ(got, want) << "day " << d;
    }

    for (int k : halfHours)
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("%1_cell_%2_%3").arg(prefix).arg(kDay).arg(k)));
    EXPECT_EQ(save(prefix), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    const QStringList after = storedElements(dev.path(QStringLiteral("store.json")), c.number);
    ASSERT_EQ(after.size(), kChannels);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
    QMap<int, int> expected;
    for (int k : halfHours)
        expected.insert(c.gridOffset + 48 * kDay + k, c.bits);
    EXPECT_EQ(byteChanges(before[kChannel], after[kChannel]), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, WebSchedules,
    ::testing::Values(
        // The smart flag the save writes back is the query's; the other kinds' bits stay as they were.
        ScheduleCase{"record_jh", "RecPlan", 520, "Motion", "distinct", 348, 0x02},
        // A ticked smart slot becomes 0x3F, an unticked one 0: from an empty schedule only the ticks change.
        ScheduleCase{"record_smart", "RecSmart", 585, "Smart", "zero", 8, 0x3F}),
    [](const ::testing::TestParamInfo<ScheduleCase> &info) { return std::string(info.param.prefix); });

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

    EXPECT_EQ(shown(QStringLiteral("RecInfo_RecStatus_0")), text(QStringLiteral("IDS_REC_STATE_ON")));
    EXPECT_EQ(shown(QStringLiteral("RecInfo_RecStatus_1")), text(QStringLiteral("IDS_REC_STATE_OFF")));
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
    EXPECT_EQ(save(QStringLiteral("MobileStream")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(store({QStringLiteral("get"), QStringLiteral("704"), QString::number(kLastChannel), QStringLiteral("rect.w")}),
              QStringLiteral("176"));
    EXPECT_EQ(store({QStringLiteral("get"), QStringLiteral("704"), QString::number(kLastChannel), QStringLiteral("rect.x")}),
              QStringLiteral("16"));
}

// A read the device fails leaves the form without anything to edit, and its save button sends nothing.
TEST_F(WebForms, AFailedReadLeavesNothingToSave)
{
    seed({519}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--param-result", "519=1"}));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("record_pz")));
    EXPECT_EQ(shown(QStringLiteral("RecConfig_ChnCloseOrOpen")), QStringLiteral("hidden"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('RecConfig_channel').options.length")).toInt(), 0);
    const int sets = dev.requests(216).size();
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("RecConfig_save")));
    kxdev_test::drainEvents(500);
    EXPECT_EQ(dev.requests(216).size(), sets);
}

// The forms read on the white skin: every text of each kind of form stands out from what lies behind it.
TEST_F(WebForms, TextsReadOnTheWhiteSkin)
{
    seed({570, 520, 702}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    for (const char *pageId : {"main_stream_set", "record_jh", "Rec_Info"}) {
        SCOPED_TRACE(pageId);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(pageId)));
        int checked = 0;
        EXPECT_EQ(illegibleTexts(&checked), QStringList());
        EXPECT_GE(checked, 10);
    }
}

// Record settings: a channel's own switch reaches that channel's element, a device-wide value edited on any
// channel reaches the device's main structure.
TEST_F(WebForms, RecordSettingsSaveChannelAndDeviceValues)
{
    seed({519}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    const auto get = [this](const QString &element, const char *key) {
        return store({QStringLiteral("get"), QStringLiteral("519"), element, QString::fromLatin1(key)});
    };
    const QString otherSwitch = get(QStringLiteral("0"), "ChnCloseOrOpen");
    ASSERT_NE(get(QStringLiteral("main"), "PackTime"), QStringLiteral("1"));

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("record_pz")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("RecConfig"), kLastChannel));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("RecConfig_ChnCloseOrOpen"), QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("RecConfig_PackTime"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("RecConfig_PreRecordTime"), QStringLiteral("10")));
    EXPECT_EQ(save(QStringLiteral("RecConfig")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    EXPECT_EQ(get(QString::number(kLastChannel), "ChnCloseOrOpen"), QStringLiteral("0"));
    EXPECT_EQ(get(QStringLiteral("0"), "ChnCloseOrOpen"), otherSwitch);
    EXPECT_EQ(get(QStringLiteral("main"), "PackTime"), QStringLiteral("1"));
    EXPECT_EQ(get(QStringLiteral("main"), "PreRecordTime"), QStringLiteral("10"));
}

// The channel list holds the channels the device has and the page's rule allows, in either page tree: the
// mobile stream needs an online channel with the mobile-stream ability, the main stream one online or
// asleep with the main-stream ability; the record settings take every channel.
class WebFormTrees : public WebForms, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(WebFormTrees, ChannelListHoldsTheChannelsThePageAllows)
{
    struct Case
    {
        const char *pageId;
        const char *prefix;
        const char *channels; // the list's texts
    };
    const Case cases[] = {
        {"mobile_stream_set", "MobileStream", "1"},
        {"main_stream_set", "MainStream", "1,2"},
        {"record_pz", "RecConfig", "1,2,3"},
    };
    const std::string tree = GetParam();
    seed({570, 572, 519}, kChannels);
    // Channel 2 online without the mobile stream; channel 3 offline with every stream ability. The login
    // answer's UI type (byte 234) chooses the tree: 50 the new one, none the old one.
    std::vector<std::string> options{"--channel-caps", "1:2:0:3:0", "--channel-caps", "2:0:0:7:0"};
    if (tree == "www5")
        options.insert(options.end(), {"--devinfo", "234=32"});
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, options));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pageId);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(c.pageId)));
        ASSERT_EQ(js(QStringLiteral("gVar.tree")).toString().toStdString(), tree);
        EXPECT_EQ(js(QStringLiteral("(function (s) { var out = []; for (var i = 0; i < s.options.length; ++i)"
                                    " out.push(s.options[i].text); return out.join(','); })"
                                    "(document.getElementById('%1_channel'))")
                         .arg(QString::fromLatin1(c.prefix)))
                      .toString(),
                  QString::fromLatin1(c.channels));
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, WebFormTrees, ::testing::Values("www4", "www5"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// Every text a form shows comes from the language file: no form shows a text id the file lacks.
TEST_F(WebForms, EveryTextIsInTheLanguageFile)
{
    seed({570, 572, 704, 519, 520, 585, 702}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "416=10000000"}));
    for (const char *pageId :
         {"main_stream_set", "mobile_stream_set", "record_pz", "record_jh", "record_smart", "Rec_Info"}) {
        SCOPED_TRACE(pageId);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(pageId)));
        const QString missing = js(QStringLiteral(
                                       "(function () { var out = []; var els = document.querySelectorAll('#content [data-lg],"
                                       " #content option');"
                                       " for (var i = 0; i < els.length; ++i) { var t = els[i].value !== undefined &&"
                                       " els[i].tagName === 'INPUT' ? els[i].value : els[i].textContent;"
                                       "  if (t.indexOf('key:') === 0) out.push(t); }"
                                       " return out.join(' | '); })()"))
                                    .toString();
        EXPECT_EQ(missing, QString());
    }
}
