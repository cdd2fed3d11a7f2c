// The channel, output, audio and image forms against devsim: each shows its page's value from the store, and
// what the operator edits and saves reaches the store and nothing else of it.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 3;
constexpr int kLastChannel = kChannels - 1;

QJsonObject parsedObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

class ChannelForms : public FormFixture
{
protected:
    QString get(int number, const QString &element, const QString &key)
    {
        return store({QStringLiteral("get"), QString::number(number), element, key});
    }
    void put(int number, const QString &element, const QString &key, const QString &value)
    {
        ASSERT_EQ(store({QStringLiteral("set"), QString::number(number), element, key, value}), QString())
            << number << " " << element.toStdString() << " " << key.toStdString();
    }
    QString decoded(int number, const QString &element)
    {
        return store({QStringLiteral("decode"), QString::number(number), element});
    }
    // A recorder of kChannels online channels that offer the three streams, their on-screen texts (ability
    // bit 3), privacy masks (6) and image settings (11): the pages' rules allow each of them.
    void givenCameras(std::vector<std::string> extra = {})
    {
        for (int ch = 0; ch < kChannels; ++ch)
            extra.insert(extra.end(), {"--channel-caps", std::to_string(ch) + ":2:0:0x84F:0"});
        givenDevice(kChannels, extra);
    }
    // Every element's decoded keys ("main" for a page of one structure).
    QStringList decodedAll(int number, const QString &element)
    {
        if (element == QLatin1String("main"))
            return {decoded(number, element)};
        QStringList out;
        for (int ch = 0; ch < kChannels; ++ch)
            out << decoded(number, QString::number(ch));
        return out;
    }
};

// Each form shows the store's value of the selected channel (the last, whose bytes differ from every other
// channel's), and a save carries the edit to that element alone: nothing else of the page changes.
TEST_F(ChannelForms, EachFormShowsAndSavesItsPage)
{
    struct Case
    {
        const char *pageId;
        const char *prefix;
        int number;
        bool perChannel;
        const char *key; // in the store; the control is <prefix>_<key with "." as "_">
        const char *start;
        const char *edited;
    };
    const Case cases[] = {
        {"chn_live", "ChnLive", 573, true, "ChnName", "Gate", "Yard 7"},
        {"chn_live", "ChnLive", 573, true, "ChnNameFlag", "0", "1"},
        {"chn_live", "ChnLive", 573, true, "DateMode", "0", "2"},
        {"Analog_ch", "AnalogCh", 597, true, "Status", "0", "1"},
        {"Video_output", "VideoOut", 807, false, "HDMIOverscan", "0", "1"},
        {"zerochn_set", "ZeroChn", 601, false, "ChnName", "Zero", "Wall A"},
        {"zerochn_set", "ZeroChn", 601, false, "DwellTime", "5", "9"},
        {"Voice_ctrl", "Voice", 581, false, "MicInVolume", "10", "20"},
        {"Color_Setting", "Color", 508, true, "Brightness", "40", "90"},
        {"Color_Setting", "Color", 508, true, "saturation2", "7", "200"},
        {"chn_sp", "ChnSp", 509, true, "VideoCoverSwitch", "0", "1"},
        {"Img_Ctrl", "ImgCtrl", 587, true, "Mirror", "0", "1"},
        // The manual gains show while the white balance is manual: the gain first, then the mode.
        {"Img_Ctrl", "ImgCtrl", 587, true, "Rgain", "30", "200"},
        {"Img_Ctrl", "ImgCtrl", 587, true, "WBMode", "1", "0"},
    };
    seed({573, 597, 807, 601, 581, 508, 509, 587}, kChannels);
    const QString last = QString::number(kLastChannel);
    // The short name is in use, so its row shows.
    ASSERT_NO_FATAL_FAILURE(put(573, last, QStringLiteral("NewNameFlag"), QStringLiteral("0")));
    for (const Case &c : cases) {
        const QString element = c.perChannel ? last : QStringLiteral("main");
        ASSERT_NO_FATAL_FAILURE(put(c.number, element, QString::fromLatin1(c.key), QString::fromLatin1(c.start)));
    }
    // Every channel analogue: the analogue page answers each of them.
    ASSERT_NO_FATAL_FAILURE(givenCameras({"--devinfo", "245=03"}));

    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pageId) + " " + c.key);
        const QString prefix = QString::fromLatin1(c.prefix);
        const QString key = QString::fromLatin1(c.key);
        const QString element = c.perChannel ? last : QStringLiteral("main");
        const QString control = prefix + '_' + QString(key).replace('.', '_');
        const QString start = QString::fromLatin1(c.start);
        const QStringList before = decodedAll(c.number, c.perChannel ? QString() : element);

        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(c.pageId)));
        if (c.perChannel) {
            ASSERT_NO_FATAL_FAILURE(selectChannel(prefix, kLastChannel));
        }
        EXPECT_EQ(shown(control), start);
        ASSERT_NO_FATAL_FAILURE(edit(control, QString::fromLatin1(c.edited)));
        EXPECT_EQ(save(prefix), text(QStringLiteral("IDS_SAVE_SUCCESS")));

        EXPECT_EQ(get(c.number, element, key), QString::fromLatin1(c.edited));
        const QStringList after = decodedAll(c.number, c.perChannel ? QString() : element);
        ASSERT_EQ(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i) {
            QJsonObject was = parsedObject(before[i]), now = parsedObject(after[i]);
            ASSERT_FALSE(now.isEmpty()) << "element " << i << " not decoded";
            if (!c.perChannel || i == kLastChannel) {
                was.remove(key);
                now.remove(key);
            }
            EXPECT_EQ(now, was) << "element " << i << " changed beyond " << c.key;
        }
    }
}

// Renaming the channel or one of its text lines reaches the channel's element; the overlay over the picture
// draws the new name at once.
TEST_F(ChannelForms, LiveTextsRenamedReachTheStore)
{
    seed({573}, kChannels);
    const QString last = QString::number(kLastChannel);
    for (const char *key : {"NewNameFlag", "ChnName2Enable"})
        ASSERT_NO_FATAL_FAILURE(put(573, last, QString::fromLatin1(key), QStringLiteral("0")));
    for (const char *key : {"ShowMulitRowOsdEnable", "ShowMulitRowOsdFlag", "ChnNameFlag"})
        ASSERT_NO_FATAL_FAILURE(put(573, last, QString::fromLatin1(key), QStringLiteral("1")));
    const QJsonArray linesBefore = QJsonDocument::fromJson(get(573, last, QStringLiteral("MulitRowOsdContent")).toUtf8()).array();
    ASSERT_EQ(linesBefore.size(), 11);
    ASSERT_NO_FATAL_FAILURE(givenCameras());

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("chn_live")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("ChnLive"), kLastChannel));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("ChnLive_MulitRowOsdContent_3"), QStringLiteral("Dock 4")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("ChnLive_ChnName"), QStringLiteral("North gate")));
    EXPECT_TRUE(waitJs(QStringLiteral("(GetVideoParam(3) || '').indexOf('North gate') >= 0")));
    EXPECT_EQ(save(QStringLiteral("ChnLive")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    EXPECT_EQ(get(573, last, QStringLiteral("ChnName")), QStringLiteral("North gate"));
    QJsonArray expected = linesBefore;
    expected[3] = QStringLiteral("Dock 4");
    EXPECT_EQ(QJsonDocument::fromJson(get(573, last, QStringLiteral("MulitRowOsdContent")).toUtf8()).array(), expected);
}

// A name longer than the device's field is not taken: the operator is told, and a save keeps the old name.
TEST_F(ChannelForms, ANameTooLongIsRefused)
{
    seed({573}, kChannels);
    const QString last = QString::number(kLastChannel);
    ASSERT_NO_FATAL_FAILURE(put(573, last, QStringLiteral("NewNameFlag"), QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(put(573, last, QStringLiteral("ChnName"), QStringLiteral("Gate")));
    ASSERT_NO_FATAL_FAILURE(givenCameras());

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("chn_live")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("ChnLive"), kLastChannel));
    // 41 bytes: one over the field.
    EXPECT_EQ(answered(QStringLiteral("(function (el) { el.value = '%1'; var e = document.createEvent('HTMLEvents');"
                                      " e.initEvent('change', true, true); el.dispatchEvent(e); })"
                                      "(document.getElementById('ChnLive_ChnName'))")
                           .arg(QString(41, QLatin1Char('n')))),
              text(QStringLiteral("IDS_TEXT_TOO_LONG")));
    EXPECT_EQ(shown(QStringLiteral("ChnLive_ChnName")), QStringLiteral("Gate"));
    EXPECT_EQ(save(QStringLiteral("ChnLive")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(573, last, QStringLiteral("ChnName")), QStringLiteral("Gate"));
}

// A colour slider moved on the page reaches the channel's colour element; the sunrise and sunset times, which
// the device takes from the same save, stay as they were.
TEST_F(ChannelForms, ColourSliderKeepsTheSunTimes)
{
    seed({508}, kChannels);
    const QString last = QString::number(kLastChannel);
    const QStringList sunKeys = {QStringLiteral("SunRiseTime.Hour"), QStringLiteral("SunRiseTime.Minute"),
                                 QStringLiteral("SunRiseTime.Second"), QStringLiteral("SunSetTime.Hour"),
                                 QStringLiteral("SunSetTime.Minute"), QStringLiteral("SunSetTime.Second")};
    const QStringList sunValues = {QStringLiteral("5"), QStringLiteral("47"), QStringLiteral("12"),
                                   QStringLiteral("19"), QStringLiteral("3"), QStringLiteral("33")};
    for (int i = 0; i < sunKeys.size(); ++i)
        ASSERT_NO_FATAL_FAILURE(put(508, last, sunKeys[i], sunValues[i]));
    ASSERT_NO_FATAL_FAILURE(put(508, last, QStringLiteral("contrast"), QStringLiteral("64")));
    ASSERT_NO_FATAL_FAILURE(givenCameras());

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("Color_Setting")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("Color"), kLastChannel));
    EXPECT_EQ(shown(QStringLiteral("Color_contrast")), QStringLiteral("64"));
    EXPECT_EQ(shown(QStringLiteral("Color_contrast_value")), QStringLiteral("64"));
    EXPECT_EQ(shown(QStringLiteral("Color_SunRiseTime_Minute")), QStringLiteral("47"));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Color_contrast"), QStringLiteral("180")));
    EXPECT_EQ(shown(QStringLiteral("Color_contrast_value")), QStringLiteral("180"));
    EXPECT_EQ(save(QStringLiteral("Color")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    EXPECT_EQ(get(508, last, QStringLiteral("contrast")), QStringLiteral("180"));
    for (int i = 0; i < sunKeys.size(); ++i)
        EXPECT_EQ(get(508, last, sunKeys[i]), sunValues[i]) << sunKeys[i].toStdString();
}

// Every form opens on its page's answer with no script error, and every text it shows comes from the
// language file; the forms beside a picture read on the white skin.
TEST_F(ChannelForms, FormsOpenWithTheirTextsKnown)
{
    struct Form
    {
        const char *pageId;
        bool weighed;
    };
    const Form forms[] = {{"chn_live", true},      {"Analog_ch", false},     {"Chn_Info", true},
                          {"Video_output", false}, {"zerochn_set", false},   {"Voice_ctrl", true},
                          {"chn_roi", true},       {"Color_Setting", true},  {"chn_sp", false},
                          {"Img_Ctrl", true}};
    seed({573, 597, 701, 807, 601, 581, 591, 508, 509, 587}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenCameras({"--devinfo", "245=03"}));
    for (const Form &form : forms) {
        SCOPED_TRACE(form.pageId);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(form.pageId)));
        const QString missing =
            js(QStringLiteral("(function () { var out = []; var els = document.querySelectorAll('#content [data-lg],"
                              " #content option');"
                              " for (var i = 0; i < els.length; ++i) { var t = els[i].tagName === 'INPUT' ? els[i].value"
                              " : els[i].textContent; if (t.indexOf('key:') === 0) out.push(t); }"
                              " return out.join(' | '); })()"))
                .toString();
        EXPECT_EQ(missing, QString());
        if (form.weighed) {
            int checked = 0;
            EXPECT_EQ(illegibleTexts(&checked), QStringList());
            EXPECT_GE(checked, 6);
        }
    }
}

// The region chooser edits the chosen stream's chosen region: its entries reach that stream's element at that
// region's place, and every other stream and region stays as it was.
TEST_F(ChannelForms, RegionOfTheChosenStreamIsSaved)
{
    constexpr int kStream = 1, kRegion = 2;
    seed({591}, kChannels);
    const QString stream = QString::number(kStream);
    const auto entries = [this, &stream](const char *key) {
        return QJsonDocument::fromJson(get(591, stream, QString::fromLatin1(key)).toUtf8()).array();
    };
    const QStringList before = {decoded(591, QStringLiteral("0")), decoded(591, QStringLiteral("2"))};
    const QJsonArray levels = entries("ROILevel"), widths = entries("Rect_w");
    ASSERT_EQ(levels.size(), 8);
    ASSERT_NO_FATAL_FAILURE(givenCameras());

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("chn_roi")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("ChnRoi_stream"), stream));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("ChnRoi_region"), QString::number(kRegion)));
    EXPECT_EQ(shown(QStringLiteral("ChnRoi_ROILevel")), QString::number(levels[kRegion].toInt()));
    EXPECT_EQ(shown(QStringLiteral("ChnRoi_Rect_w")), QString::number(widths[kRegion].toInt()));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("ChnRoi_ROILevel"), QStringLiteral("9")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("ChnRoi_Rect_w"), QStringLiteral("120")));
    EXPECT_EQ(save(QStringLiteral("ChnRoi")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    QJsonArray wantLevels = levels, wantWidths = widths;
    wantLevels[kRegion] = 9;
    wantWidths[kRegion] = 120;
    EXPECT_EQ(entries("ROILevel"), wantLevels);
    EXPECT_EQ(entries("Rect_w"), wantWidths);
    // The regions are numbered by their place on every save; nothing else of the other streams changes.
    const QJsonArray numbered = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 2; ++i) {
        QJsonObject was = parsedObject(before[i]);
        QJsonObject now = parsedObject(decoded(591, QString::number(i * 2)));
        EXPECT_EQ(now.take(QStringLiteral("RoiIndex")).toArray(), numbered);
        was.remove(QStringLiteral("RoiIndex"));
        EXPECT_EQ(now, was) << "stream " << i * 2;
    }
}

// What is dragged on the picture reaches the store in the device's 704 x 576 frame: the channel name's new
// place on the live page, a rectangle drawn on the privacy-mask page as the first area that was off.
TEST_F(ChannelForms, DragsOnThePictureReachTheStore)
{
    seed({573, 509}, kChannels);
    const QString last = QString::number(kLastChannel);
    for (const auto &kv : std::vector<std::pair<const char *, const char *>>{
             {"NewNameFlag", "0"}, {"ChnNameFlag", "1"}, {"ChnName", "Gate"}, {"ChnNamePos_X", "100"},
             {"ChnNamePos_Y", "100"}, {"PreviewTimeFlag", "0"}})
        ASSERT_NO_FATAL_FAILURE(put(573, last, QString::fromLatin1(kv.first), QString::fromLatin1(kv.second)));
    // Four areas offered, the first on and the others off: the drawn one becomes the second.
    for (const auto &kv : std::vector<std::pair<const char *, const char *>>{
             {"ShelterMode", "0"}, {"VideoCoverNum", "4"}, {"VideoCoverSwitch", "1"},
             {"VideoCoverArea.CoverSwitch", "[1,0,0,0,0,0,0,0]"}, {"VideoCoverArea.x", "[8,0,0,0,0,0,0,0]"},
             {"VideoCoverArea.y", "[8,0,0,0,0,0,0,0]"}, {"VideoCoverArea.w", "[16,0,0,0,0,0,0,0]"},
             {"VideoCoverArea.h", "[16,0,0,0,0,0,0,0]"}})
        ASSERT_NO_FATAL_FAILURE(put(509, last, QString::fromLatin1(kv.first), QString::fromLatin1(kv.second)));
    ASSERT_NO_FATAL_FAILURE(givenCameras());
    const auto entry = [this, &last](const char *key, int n) {
        return QJsonDocument::fromJson(get(509, last, QString::fromLatin1(key)).toUtf8()).array().at(n).toInt();
    };

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("chn_live")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("ChnLive"), kLastChannel));
    // The name's box starts at (100, 100) of 704 x 576, about (43, 43) of the canvas; moved 60 right, 40 down.
    const QPoint grab(46, 47);
    ASSERT_NO_FATAL_FAILURE(dragOnOverlay(grab, grab + QPoint(60, 40)));
    EXPECT_EQ(save(QStringLiteral("ChnLive")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_NEAR(get(573, last, QStringLiteral("ChnNamePos_X")).toDouble(), 100 + 60 * 704.0 / 300, 3);
    EXPECT_NEAR(get(573, last, QStringLiteral("ChnNamePos_Y")).toDouble(), 100 + 40 * 576.0 / 250, 3);

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("chn_sp")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("ChnSp"), kLastChannel));
    ASSERT_NO_FATAL_FAILURE(dragOnOverlay(QPoint(60, 50), QPoint(160, 130)));
    EXPECT_EQ(shown(QStringLiteral("ChnSp_VideoCoverArea_1_CoverSwitch")), QStringLiteral("1"));
    EXPECT_EQ(save(QStringLiteral("ChnSp")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(entry("VideoCoverArea.CoverSwitch", 0), 1);
    EXPECT_EQ(entry("VideoCoverArea.x", 0), 8);
    EXPECT_EQ(entry("VideoCoverArea.CoverSwitch", 1), 1);
    EXPECT_NEAR(entry("VideoCoverArea.x", 1), 60 * 704.0 / 300, 3);
    EXPECT_NEAR(entry("VideoCoverArea.y", 1), 50 * 576.0 / 250, 3);
    EXPECT_NEAR(entry("VideoCoverArea.w", 1), 100 * 704.0 / 300, 3);
    EXPECT_NEAR(entry("VideoCoverArea.h", 1), 80 * 576.0 / 250, 3);
    EXPECT_EQ(entry("VideoCoverArea.CoverSwitch", 2), 0);
}
