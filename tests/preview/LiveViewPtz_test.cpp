// PTZ from the live-view page: the request texts against Python's own JSON writer, and what the panel's
// commands become at a devsim recorder (the PTZ blocks of its request log) and at an onvifsim camera (the
// SOAP requests of its dump) through the device objects and the vendor dispatch.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "preview/KXPreview.h"
#include "preview/KXPtzRequest.h"
#include "preview/KXVideoScreen.h"
#include "preview/PTZControlWidget.h"
#include "preview/PTZPushButton.h"
#include "devices/kxChannelData.h"
#include "support/LiveViewToolsFixture.h"

namespace kxpreview_test {
namespace {

// The objects the requests stand for, key order deliberately unsorted; Python writes them sorted and compact.
QStringList pythonTexts(const QJsonArray &objects)
{
    // Returns one text per object in array order. An interpreter that doesn't start, runs over 30
    // seconds or exits with an error gives an empty list, which the caller notices by the count.
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import json,sys\n"
             "for o in json.load(sys.stdin):\n"
             "    sys.stdout.write(json.dumps(o, sort_keys=True, separators=(',', ':')) + '\\n')\n")});
    if (!python.waitForStarted())
        return {};
    python.write(QJsonDocument(objects).toJson());
    // json.load reads until end of input, so without closing the channel Python would keep waiting
    // and the wait below would run out.
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    QStringList lines;
    // The split leaves an empty piece after the last newline, which is dropped. The newline is put
    // back on each line because the request texts are compared with it included.
    for (const QByteArray &line : python.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(line) + QLatin1Char('\n');
    return lines;
}

// Words of a PTZ block in a request-log line "101 COMMAND HEX": command, then channel and parameters 1 to 4.
QList<quint32> blockOf(const QString &line)
{
    // For example, "101 1 030000000000000005000000" gives {1, 3, 0, 5}: the command in decimal,
    // then the hex as little-endian 32-bit words. A line with fewer than three parts gives an
    // empty list, which matches no expected block.
    const QStringList parts = line.split(QLatin1Char(' '));
    QList<quint32> words;
    if (parts.size() < 3)
        return words;
    words << parts.at(1).toUInt();
    const QByteArray bytes = QByteArray::fromHex(parts.at(2).toLatin1());
    // Stops after six words, the command and five from the block, and ignores a tail shorter than
    // four bytes. The quint8 cast comes first because a plain char of 0x80 or more could be
    // sign-extended and spoil the higher bytes.
    for (int i = 0; i + 4 <= bytes.size() && words.size() < 6; i += 4)
        words << (quint32(quint8(bytes[i])) | quint32(quint8(bytes[i + 1])) << 8 |
                  quint32(quint8(bytes[i + 2])) << 16 | quint32(quint8(bytes[i + 3])) << 24);
    return words;
}

// The tests emit the panel's signals as its buttons would, then read what arrived from the
// simulator's log. That covers the page, the device object and the dispatch in one go, without
// depending on the panel's layout.
class LiveViewPtz : public LiveViewToolsTest
{
protected:
    // A devsim recorder (options added) with channels 1 and 3 open in cells 0 and 1; cell 1 selected.
    void givenRecorder(std::vector<std::string> options = {})
    {
        options.insert(options.end(), {"--channels", "4"});
        ASSERT_TRUE(givenDevsimEntry(options));
        givenPage();
        ch1 = newChannel(entries.front().get(), 1);
        // Channel 3 sits in cell 1, so a request carrying the cell index instead of the channel
        // number would fail the block comparisons.
        ch3 = newChannel(entries.front().get(), 3);
        openInCell(0, ch1);
        openInCell(1, ch3);
    }
    PTZControlWidget *panel() const
    {
        return page->findChild<PTZControlWidget *>(QStringLiteral("m_pPtzControl"));
    }
    QStringList ptzLog() const { return log.entries.filter(QStringLiteral("Ptz:")); }

    // Set by givenRecorder only; they stay null in a test that sets up another device.
    kxChannelData *ch1 = nullptr;
    kxChannelData *ch3 = nullptr;
};

TEST(LiveViewPtzText, MatchesPythonsSortedCompactJson)
{
    struct Case
    {
        QString ours;
        QJsonObject object;
    };
    // The values include the edges: channel 0, a negative speed, and channel 1099511627776, which
    // is 2 to the 40th and so needs more than 32 bits. A double holds that number exactly, so the
    // expected side loses nothing by going through QJsonObject.
    const Case cases[] = {
        {KXPtzRequest::normal(3, 1, true, 5),
         {{"speed", 5}, {"ptz type", "normal"}, {"operation", "up"}, {"flag", "start"}, {"channel", 3}}},
        {KXPtzRequest::normal(3, 1, false, 5),
         {{"speed", 5}, {"ptz type", "normal"}, {"operation", "up"}, {"flag", "stop"}, {"channel", 3}}},
        {KXPtzRequest::normal(0, 15, true, 100),
         {{"speed", 100},
          {"ptz type", "normal"},
          {"operation", "iris close"},
          {"flag", "start"},
          {"channel", 0}}},
        {KXPtzRequest::normal(1099511627776ULL, 11, true, -1),
         {{"speed", -1},
          {"ptz type", "normal"},
          {"operation", "zoom out"},
          {"flag", "start"},
          {"channel", 1099511627776.0}}},
        {KXPtzRequest::cruise(0, 10, true, 50),
         {{"time", 10},
          {"ptz type", "cruise"},
          {"no", 1},
          {"line speed", 50},
          {"flag", "start"},
          {"channel", 0}}},
        {KXPtzRequest::cruise(7, 255, false, 0),
         {{"time", 255},
          {"ptz type", "cruise"},
          {"no", 1},
          {"line speed", 0},
          {"flag", "stop"},
          {"channel", 7}}},
        {KXPtzRequest::preset(1, 2, 18),
         {{"ptz type", "preset"}, {"operation", "call"}, {"index", 2}, {"channel", 1}}},
        {KXPtzRequest::preset(4, 0, 16),
         {{"ptz type", "preset"}, {"operation", "set"}, {"index", 0}, {"channel", 4}}},
        {KXPtzRequest::preset(4, 9, 17),
         {{"ptz type", "preset"}, {"operation", "clear"}, {"index", 9}, {"channel", 4}}},
    };
    QJsonArray objects;
    for (const Case &c : cases)
        objects.append(c.object);
    const QStringList python = pythonTexts(objects);
    // Must stop the test here: a failed Python run returns an empty list, and the loop below would
    // index past its end.
    ASSERT_EQ(python.size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].ours.toStdString(), python.at(int(i)).toStdString()) << "case " << i;

    // Every movement name the panel's numbers stand for; nothing outside them, nor for another preset code.
    const char *const moves[] = {"up",       "up right",   "right",     "down right", "auto scan",
                                 "down",     "down left",  "left",      "up left",    "zoom in",
                                 "zoom out", "focus near", "focus far", "iris open",  "iris close"};
    // Types count from 1 and the array from 0, so type 10 is checked against moves[9], "zoom in".
    // The quotes in the searched text keep "up" from being satisfied by "up right".
    for (int type = 1; type <= 15; ++type)
        EXPECT_TRUE(KXPtzRequest::normal(0, type, true, 1)
                        .contains(QStringLiteral("\"operation\":\"%1\"").arg(moves[type - 1])))
            << type;
    for (int type : {0, 16, -1})
        EXPECT_TRUE(KXPtzRequest::normal(0, type, true, 1).isEmpty()) << type;
    // Valid preset codes are 16 set, 17 clear and 18 call; 15 and 19 are the neighbours on either
    // side.
    for (int op : {15, 19, 0})
        EXPECT_TRUE(KXPtzRequest::preset(0, 1, op).isEmpty()) << op;
}

TEST_F(LiveViewPtz, PanelCommandsReachTheRecorderForTheSelectedChannel)
{
    givenRecorder();
    struct Case
    {
        const char *why;
        std::function<void(PTZControlWidget *)> command;
        QList<quint32> block; // command number, channel, parameters 1 to 4
        bool logged;
    };
    // The numbers change on the way: movement 10 becomes command 11, and preset row 2 becomes
    // preset number 3. In movements and cruises parameter 1 is 0 for start and 1 for stop. Only
    // starts of a movement or cruise and preset calls are expected in the operation log.
    const Case cases[] = {
        {"up pressed with speed 5",
         [](PTZControlWidget *p) { emit p->ptzNormalCtrl(1, true, 5); },
         {1, 3, 0, 5},
         true},
        {"up released", [](PTZControlWidget *p) { emit p->ptzNormalCtrl(1, false, 5); }, {1, 3, 1, 5}, false},
        {"zoom in", [](PTZControlWidget *p) { emit p->ptzNormalCtrl(10, true, 7); }, {11, 3, 0, 7}, true},
        {"preset row 2 called",
         [](PTZControlWidget *p) { emit p->ptzPresetCtrlReq(2, 18); },
         {93, 3, 3, 3},
         true},
        {"preset row 0 set",
         [](PTZControlWidget *p) { emit p->ptzPresetCtrlReq(0, 16); },
         {91, 3, 1, 3},
         false},
        {"cruise started, number 10, speed 50",
         [](PTZControlWidget *p) { emit p->ptzCruiseCtrl(10, true, 50); },
         {51, 3, 0, 1, 10, 50},
         true},
        {"cruise stopped",
         [](PTZControlWidget *p) { emit p->ptzCruiseCtrl(10, false, 50); },
         {51, 3, 1, 1, 10, 50},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Both counts are taken anew for each case, since the logs keep growing over the whole
        // loop.
        const int sent = dev.requests(101).size();
        const int logged = ptzLog().size();
        c.command(panel());
        const QStringList lines = dev.requests(101);
        // Read straight after the signal with no waiting, so the request must already be in the
        // simulator's log when emit returns.
        ASSERT_EQ(lines.size(), sent + 1);
        // Compares only as many words as the case lists; a movement names four and leaves the
        // remaining parameters unchecked.
        EXPECT_EQ(blockOf(lines.last()).mid(0, c.block.size()), c.block);
        EXPECT_EQ(ptzLog().size(), logged + (c.logged ? 1 : 0));
    }
    EXPECT_EQ(ptzLog().last(), QStringLiteral("Ptz:") + ch3->itemName());

    // The other cell selected: its channel is the one steered.
    selectCell(0);
    // Movement 8, "left", goes out as command 3, now with channel 1 from cell 0.
    emit panel()->ptzNormalCtrl(8, true, 2);
    EXPECT_EQ(blockOf(dev.requests(101).last()).mid(0, 4), (QList<quint32>{3, 1, 0, 2}));
    EXPECT_TRUE(popupTexts().isEmpty());
}

// The panel's controls are made when its area is first chosen, not with the page; made then, they show in
// the first paint, carry the enabled state the selection gave the panel meanwhile, and steer the camera.
TEST_F(LiveViewPtz, PanelControlsAreMadeWhenItsAreaIsFirstChosen)
{
    givenRecorder();
    PTZControlWidget *ptz = panel();
    ASSERT_NE(ptz, nullptr);
    EXPECT_FALSE(ptz->isBuilt());
    EXPECT_TRUE(ptz->findChildren<QWidget *>().isEmpty()) << "no control before the area shows";
    // The recorder reports no PTZ ability for its channels: the selection turned the panel off.
    EXPECT_FALSE(ptz->isEnabled());

    auto *area = page->findChild<QRadioButton *>(QStringLiteral("m_pBtnPTZ"));
    ASSERT_NE(area, nullptr);
    QTest::mouseClick(area, Qt::LeftButton);
    ASSERT_TRUE(ptz->isVisible());
    EXPECT_TRUE(ptz->isBuilt());
    auto *disc = qobject_cast<PTZPushButton *>(ptz->formControl(QStringLiteral("PtzDisc")));
    auto *zoomIn = ptz->formControl(QStringLiteral("PTZZoomIn"));
    auto *presets = qobject_cast<QTableWidget *>(ptz->formControl(QStringLiteral("swiftWidget")));
    // formControl finds by name and qobject_cast gives null for another class, so this catches
    // both a missing control and one of the wrong kind before the loop uses them.
    ASSERT_TRUE(disc && zoomIn && presets);
    for (QWidget *control : {static_cast<QWidget *>(disc), zoomIn, static_cast<QWidget *>(presets)}) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(control->isVisible()) << "shown with the panel, not a queued show later";
        // The control's corner is mapped into the panel's coordinates first, because its own
        // position is relative to its direct parent.
        EXPECT_TRUE(ptz->rect().contains(QRect(control->mapTo(ptz, QPoint(0, 0)), control->size())))
            << "laid out inside the panel";
        EXPECT_FALSE(control->isEnabled()) << "off with the panel";
    }
    // Disabled widgets ignore the mouse, so without this the presses below would send nothing.
    // Enabling the panel also enables the children that were off only because of it.
    ptz->setEnabled(true); // as a channel with the ability selected does

    const int sent = dev.requests(101).size();
    // Press and release each send a request, start and then stop; with the preset click that makes
    // the three counted below.
    QTest::mousePress(zoomIn, Qt::LeftButton);
    QTest::mouseRelease(zoomIn, Qt::LeftButton);
    QTest::mouseClick(ptz->formControl(QStringLiteral("m_preset_set")), Qt::LeftButton);
    const QStringList lines = dev.requests(101);
    ASSERT_EQ(lines.size(), sent + 3);
    EXPECT_EQ(blockOf(lines.at(sent)).mid(0, 4), (QList<quint32>{11, 3, 0, 50}));
    EXPECT_EQ(blockOf(lines.at(sent + 1)).mid(0, 4), (QList<quint32>{11, 3, 1, 50}));
    // The first table row, 0, is sent as preset number 1.
    EXPECT_EQ(blockOf(lines.at(sent + 2)).mid(0, 3), (QList<quint32>{91, 3, 1}));
    ASSERT_NE(presets->item(0, 1), nullptr);
    EXPECT_EQ(presets->item(0, 1)->text(), LoadStringFromID(202)) << "the set preset is named";
}

TEST_F(LiveViewPtz, NothingIsSentWithoutAChannelOrForUnknownCommands)
{
    givenRecorder();
    const int sent = dev.requests(101).size();
    // Movements 16 and 0 and preset code 19 lie just outside the known ranges. Channel 3 is still
    // selected here, so the command number alone must be what holds them back.
    emit panel()->ptzNormalCtrl(16, true, 5);
    emit panel()->ptzNormalCtrl(0, true, 5);
    emit panel()->ptzPresetCtrlReq(1, 19);
    selectCell(2); // an empty cell
    // From here the commands themselves are valid; what is lacking is a channel in the selected
    // cell, and after that any selected cell at all.
    emit panel()->ptzNormalCtrl(1, true, 5);
    emit panel()->ptzCruiseCtrl(3, true, 5);
    emit panel()->ptzPresetCtrlReq(1, 18);
    page->videoScreen()->setSelectedVideo(nullptr);
    emit panel()->ptzNormalCtrl(1, true, 5);
    EXPECT_EQ(dev.requests(101).size(), sent);
    EXPECT_TRUE(ptzLog().isEmpty());
    EXPECT_TRUE(popupTexts().isEmpty());
}

TEST_F(LiveViewPtz, DeviceRefusingTheUserShowsText183)
{
    // Makes the simulator answer request 101 with result 50, which the page reports as text 183.
    givenRecorder({"--param-result", "101=50"});
    emit panel()->ptzNormalCtrl(3, true, 4);
    emit panel()->ptzCruiseCtrl(2, true, 9);
    EXPECT_EQ(popupTexts(), QStringList({LoadStringFromID(183), LoadStringFromID(183)}));
    // The preset's answer is not looked at: no text, and the call is still logged.
    emit panel()->ptzPresetCtrlReq(0, 18);
    EXPECT_EQ(popupTexts().size(), 2);
    // The single entry belongs to the preset call; the refused movement and cruise left none.
    EXPECT_EQ(ptzLog(), QStringList({QStringLiteral("Ptz:") + ch3->itemName()}));
    // The refusal lies in the answer only: all three requests did reach the device.
    EXPECT_EQ(dev.requests(101).size(), 3);
}

TEST_F(LiveViewPtz, OnvifCameraMovesStopsAndGoesToPresets)
{
    ASSERT_TRUE(givenOnvifEntry({}));
    givenPage();
    openInCell(0, newChannel(entries.front().get(), 0));
    struct Case
    {
        const char *why;
        std::function<void(PTZControlWidget *)> command;
        const char *operation;
        const char *detail;
    };
    // Speed 50 becomes a velocity of 0.5, and row 2 becomes preset token 3. The brackets around
    // the 3 keep a token such as 30 from matching.
    const Case cases[] = {
        {"up pressed", [](PTZControlWidget *p) { emit p->ptzNormalCtrl(1, true, 50); }, "ContinuousMove",
         "y=\"0.5\""},
        {"up released", [](PTZControlWidget *p) { emit p->ptzNormalCtrl(1, false, 50); }, ":Stop>", nullptr},
        {"preset row 2 called", [](PTZControlWidget *p) { emit p->ptzPresetCtrlReq(2, 18); }, "GotoPreset",
         "PresetToken>3<"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const size_t before = onvif->requestsWith(c.operation).size();
        c.command(panel());
        // Unlike the recorder's log, the camera's dump is polled until a further request of this
        // operation shows up.
        ASSERT_TRUE(kxdev_test::waitFor([&] { return onvif->requestsWith(c.operation).size() > before; }));
        // The stop has no detail to look for, and a null pointer must not reach find.
        if (c.detail) {
            EXPECT_NE(onvif->requestsWith(c.operation).back().find(c.detail), std::string::npos)
                << onvif->requestsWith(c.operation).back();
        }
    }
    EXPECT_TRUE(popupTexts().isEmpty());
}

} // namespace
} // namespace kxpreview_test
