// The perimeter and intrusion forms against devsim: the menu offers them by the channel's intelligent bits,
// zones and lines drawn on the picture reach the rule lines, the alarm forms their linkage, and the
// detector's singles go back as the nearest single of what the form shows.
#include <gtest/gtest.h>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 2;
constexpr int kEntry = kChannels - 1;
// Channel abilities: the three streams and 16 (intelligent analysis).
constexpr const char *kAbilities = "0x10007";
// The canvas of the overlay is 300 x 250 over the 704 x 576 frame.
constexpr double kScaleX = 704.0 / 300, kScaleY = 576.0 / 250;

// The all-status report with channel ch's intelligent page bits.
std::string allStatus(int ch, int bits)
{
    QByteArray report(1000, 0);
    report[768 + ch] = char(bits);
    return "610=" + report.toHex().toStdString();
}

int16_t at16(const QByteArray &b, int offset)
{
    return int16_t(quint8(b[offset]) | quint8(b[offset + 1]) << 8);
}

} // namespace

class PerimeterForms : public FormFixture
{
protected:
    /** Both channels with the intelligent ability; the zone and line pages on channel 1 alone. */
    void givenCameras(std::vector<std::string> extra = {})
    {
        for (int ch = 0; ch < kChannels; ++ch)
            extra.insert(extra.end(), {"--channel-caps", std::to_string(ch) + ":2:0:" + kAbilities + ":0"});
        extra.insert(extra.end(), {"--status-answer", allStatus(kEntry, 0x03)});
        ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, extra));
    }
    void waitForStatus()
    {
        ASSERT_TRUE(
            waitJs(QStringLiteral("!!gDevice.devState[%1] && gDevice.devState[%1].PageIntelligentChn === 3")
                       .arg(kEntry)))
            << "no all-status report";
    }
    void click(const QPoint &p) { dragOnOverlay(p, p); }
    /** Opens the form once the report has told which channels have the page, on channel 1. */
    void openOnEntry(const QString &pageId, const QString &prefix)
    {
        if (!m_statusSeen) {
            ASSERT_NO_FATAL_FAILURE(openTool(QStringLiteral("syswh_mr"), QStringLiteral("SysDefault")));
            ASSERT_NO_FATAL_FAILURE(waitForStatus());
            m_statusSeen = true;
        }
        ASSERT_NO_FATAL_FAILURE(openForm(pageId));
        ASSERT_NO_FATAL_FAILURE(selectChannel(prefix, kEntry));
    }

private:
    bool m_statusSeen = false;
};

// The zone page opens from the menu only when a channel has the intelligent ability and the report's zone
// bit; otherwise the refusal names the menu entry.
class PerimeterMenu : public PerimeterForms, public ::testing::WithParamInterface<bool>
{
};

TEST_P(PerimeterMenu, ZonePageOpensByTheChannelsIntelligentBits)
{
    const bool announced = GetParam();
    seed({703}, kChannels);
    if (announced) {
        ASSERT_NO_FATAL_FAILURE(givenCameras());
    } else {
        ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    }
    ASSERT_NO_FATAL_FAILURE(openTool(QStringLiteral("syswh_mr"), QStringLiteral("SysDefault")));
    ASSERT_TRUE(waitJs(QStringLiteral("gVar.menuReady === true")));
    if (announced) {
        ASSERT_NO_FATAL_FAILURE(waitForStatus());
    }

    const QString popup = answered(QStringLiteral("onPageClick(document.getElementById('Perimeter_Zone'))"));
    if (!announced) {
        EXPECT_EQ(popup, text(QStringLiteral("IDS_PAGE_FAILED")));
        EXPECT_EQ(js(QStringLiteral("document.getElementById('paopTitle').textContent")).toString(),
                  js(QStringLiteral("entryLabel(document.getElementById('NormalInt'))")).toString());
        EXPECT_FALSE(js(QStringLiteral("!!document.getElementById('PerimeterZone_form')")).toBool());
        return;
    }
    EXPECT_NE(popup, text(QStringLiteral("IDS_PAGE_FAILED")));
    ASSERT_TRUE(waitJs(QStringLiteral("!!document.getElementById('PerimeterZone_channel')")));
    // Only the channel with the bit is offered.
    EXPECT_EQ(js(QStringLiteral("(function (s) { var o = []; for (var i = 0; i < s.options.length; ++i)"
                                " o.push(s.options[i].value); return o.join(','); })"
                                "(document.getElementById('PerimeterZone_channel'))"))
                  .toString(),
              QString::number(kEntry));
}

INSTANTIATE_TEST_SUITE_P(Devices, PerimeterMenu, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Announced" : "NotAnnounced");
                         });

// Four clicks make a zone of four corners, kept as the chain of rule lines 0 to 3; the lines of the larger
// zone before are no longer in use, and the lines past them stay as they were.
TEST_F(PerimeterForms, ZoneClickedOnThePictureBecomesTheRuleLines)
{
    seed({703}, kChannels);
    const QString sixCorners = QStringLiteral("[10,100,100,10,10,10,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,"
                                              "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1]");
    ASSERT_NO_FATAL_FAILURE(put(703, kEntry, QStringLiteral("RuleLine.x1"), sixCorners));
    ASSERT_NO_FATAL_FAILURE(givenCameras());
    const QByteArray before = elementsOf(703).value(kEntry);
    const QByteArray other = elementsOf(703).value(0);

    ASSERT_NO_FATAL_FAILURE(openOnEntry(QStringLiteral("Perimeter_Zone"), QStringLiteral("PerimeterZone")));
    const QPoint clicks[] = {{30, 40}, {250, 40}, {260, 200}, {40, 210}};
    for (const QPoint &p : clicks)
        ASSERT_NO_FATAL_FAILURE(click(p));
    EXPECT_EQ(save(QStringLiteral("PerimeterZone")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    const QByteArray after = elementsOf(703).value(kEntry);
    ASSERT_EQ(after.size(), 424);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const QPoint a = clicks[k], b = clicks[(k + 1) % 4];
        EXPECT_NEAR(at16(after, 32 + 8 * k), a.x() * kScaleX, 2.5);
        EXPECT_NEAR(at16(after, 34 + 8 * k), a.y() * kScaleY, 2.5);
        EXPECT_NEAR(at16(after, 36 + 8 * k), b.x() * kScaleX, 2.5);
        EXPECT_NEAR(at16(after, 38 + 8 * k), b.y() * kScaleY, 2.5);
    }
    EXPECT_EQ(at16(after, 32 + 8 * 4), -1);
    EXPECT_EQ(at16(after, 32 + 8 * 5), -1);
    EXPECT_EQ(after.mid(32 + 8 * 6, 8 * 26).toHex(), before.mid(32 + 8 * 6, 8 * 26).toHex());
    EXPECT_EQ(elementsOf(703).value(0).toHex(), other.toHex()) << "the channel without the page";
}

// A line dragged for the second rule, with both directions counting: the rule's line and its two bits of
// the direction byte change, the other rules' bits and lines stay.
TEST_F(PerimeterForms, LineDraggedWithItsDirection)
{
    seed({566}, kChannels);
    ASSERT_NO_FATAL_FAILURE(put(566, kEntry, QStringLiteral("NewRuleType"), QStringLiteral("0xE1")));
    ASSERT_NO_FATAL_FAILURE(givenCameras());
    const QByteArray before = elementsOf(566).value(kEntry);

    ASSERT_NO_FATAL_FAILURE(openOnEntry(QStringLiteral("Perimeter_Line"), QStringLiteral("PerimeterLine")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PerimeterLine_RuleIndex"), QStringLiteral("1")));
    EXPECT_EQ(shown(QStringLiteral("PerimeterLine_RuleDirection")), QStringLiteral("0"));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PerimeterLine_RuleDirection"), QStringLiteral("2")));
    ASSERT_NO_FATAL_FAILURE(dragOnOverlay(QPoint(50, 60), QPoint(220, 180)));
    EXPECT_EQ(js(QStringLiteral("DrawOverlay.data(9).directions[1]")).toInt(), 2)
        << "the drawing shows the direction";
    EXPECT_EQ(save(QStringLiteral("PerimeterLine")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    const QByteArray after = elementsOf(566).value(kEntry);
    ASSERT_EQ(after.size(), 424);
    EXPECT_EQ(quint8(after[29]), 0xE9) << "rule 1 both ways, the others as they were";
    EXPECT_NEAR(at16(after, 40), 50 * kScaleX, 2.5);
    EXPECT_NEAR(at16(after, 42), 60 * kScaleY, 2.5);
    EXPECT_NEAR(at16(after, 44), 220 * kScaleX, 2.5);
    EXPECT_NEAR(at16(after, 46), 180 * kScaleY, 2.5);
    EXPECT_EQ(after.mid(32, 8).toHex(), before.mid(32, 8).toHex()) << "rule line 0";
    EXPECT_EQ(after.mid(48, 240).toHex(), before.mid(48, 240).toHex()) << "rule lines 2 to 31";
}

// The alarm forms show and save their page's linkage for the selected channel alone.
TEST_F(PerimeterForms, AlarmFormsSaveTheirLinkage)
{
    struct Case
    {
        const char *pageId;
        const char *prefix;
        int number;
        const char *key;
        const char *start;
        const char *edited;
        const char *stored;
    };
    const Case cases[] = {
        {"Alarm_PID", "AlarmPid", 703, "RecordDelayTime", "1", "3", "3"},
        {"Alarm_PID", "AlarmPid", 703, "AlarmOutManager_2", "0", "1", "[0,0,1,0]"},
        {"Alarm_LCD", "AlarmLcd", 566, "AlarmOutTime", "2", "0", "0"},
        {"Alarm_LCD", "AlarmLcd", 566, "PushSwitch", "0", "1", "1"},
    };
    seed({566, 703}, kChannels);
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        if (key.startsWith(QLatin1String("AlarmOutManager")))
            ASSERT_NO_FATAL_FAILURE(
                put(c.number, kEntry, QStringLiteral("AlarmOutManager"), QStringLiteral("[0,0,0,0]")));
        else
            ASSERT_NO_FATAL_FAILURE(put(c.number, kEntry, key, QString::fromLatin1(c.start)));
    }
    ASSERT_NO_FATAL_FAILURE(givenCameras());

    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pageId) + " " + c.key);
        const QString prefix = QString::fromLatin1(c.prefix), key = QString::fromLatin1(c.key);
        const QList<QByteArray> before = elementsOf(c.number);
        ASSERT_NO_FATAL_FAILURE(openOnEntry(QString::fromLatin1(c.pageId), prefix));
        EXPECT_EQ(shown(prefix + '_' + key), QString::fromLatin1(c.start));
        ASSERT_NO_FATAL_FAILURE(edit(prefix + '_' + key, QString::fromLatin1(c.edited)));
        EXPECT_EQ(save(prefix), text(QStringLiteral("IDS_SAVE_SUCCESS")));
        const QString storedKey = key.section(QLatin1Char('_'), 0, 0);
        EXPECT_EQ(get(c.number, kEntry, storedKey), QString::fromLatin1(c.stored));
        EXPECT_EQ(elementsOf(c.number).value(0).toHex(), before.value(0).toHex())
            << "another channel changed";
    }
}

// The detector's singles show to four decimals and go back as the single nearest to what shows; a device
// polygon of 17 points reads and saves as 16.
TEST_F(PerimeterForms, IntrusionFormSavesSingles)
{
    seed({725}, kChannels);
    ASSERT_NO_FATAL_FAILURE(put(725, kEntry, QStringLiteral("minPersonConf"), QStringLiteral("0.12345")));
    ASSERT_NO_FATAL_FAILURE(put(725, kEntry, QStringLiteral("imgResizeFactor"), QStringLiteral("0.5")));
    ASSERT_NO_FATAL_FAILURE(put(725, kEntry, QStringLiteral("totalPoints"), QStringLiteral("17")));
    ASSERT_NO_FATAL_FAILURE(givenCameras());
    const QByteArray before = elementsOf(725).value(kEntry);

    ASSERT_NO_FATAL_FAILURE(openOnEntry(QStringLiteral("Intrusion_Detection"), QStringLiteral("Intrusion")));
    EXPECT_EQ(shown(QStringLiteral("Intrusion_minPersonConf")).toDouble(), 0.1235);
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Intrusion_imgResizeFactor"), QStringLiteral("0.25")));
    EXPECT_EQ(save(QStringLiteral("Intrusion")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    EXPECT_EQ(get(725, kEntry, QStringLiteral("minPersonConf")).toDouble(), double(0.1235f));
    EXPECT_EQ(get(725, kEntry, QStringLiteral("imgResizeFactor")).toDouble(), 0.25);
    EXPECT_EQ(get(725, kEntry, QStringLiteral("totalPoints")), QStringLiteral("16"));
    const QByteArray after = elementsOf(725).value(kEntry);
    EXPECT_EQ(after.mid(12, 128).toHex(), before.mid(12, 128).toHex()) << "the 16 points";
}

// Every text of the forms is one the language file knows, and reads on the white skin.
TEST_F(PerimeterForms, FormsOpenWithTheirTextsKnown)
{
    seed({566, 703, 725}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenCameras());
    for (const char *pageId :
         {"Perimeter_Zone", "Perimeter_Line", "Alarm_PID", "Alarm_LCD", "Intrusion_Detection"}) {
        SCOPED_TRACE(pageId);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(pageId)));
        EXPECT_EQ(unknownTexts(), QString());
        int checked = 0;
        EXPECT_EQ(illegibleTexts(&checked), QStringList());
        EXPECT_GE(checked, 5);
    }
}
