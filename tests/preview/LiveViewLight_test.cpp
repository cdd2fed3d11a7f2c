// Flood light and siren of the live-view page in device-login mode, on a devsim IP camera that offers light
// settings: what the buttons write back into devsim's parameter store, the channel a delayed answer is
// written to, and the camera's own light reports.
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXEventTypes.h"
#include "preview/KXPreview.h"
#include "preview/KXVideoScreen.h"
#include "settings/QDevDataEvent.h"
#include "widgets/SSToolButton.h"
#include "widgets/Widget_ConfirmBox.h"
#include "devices/kxChannelData.h"
#include "support/LiveViewToolsFixture.h"

namespace kxpreview_test {
namespace {

constexpr int kChannels = 4;
constexpr int kLight = 13; // FloodLightMode
constexpr int kSiren = 15; // AudioAlarmSwitch
constexpr int kOperBtn = 22;
constexpr int kLightMessage = 715;

struct LightState
{
    int light;
    int siren;
    int operBtn;
};

// Channel c's 64-byte live-control element; the bytes no switch covers carry the channel's own values.
QByteArray element(int channel, LightState s)
{
    QByteArray e(64, '\0');
    for (int i = 8; i < 64; ++i)
        e[i] = char(100 + 2 * channel + i);
    e[0] = 64;
    e[4] = char(1 << channel);
    e[kLight] = char(s.light);
    e[kSiren] = char(s.siren);
    e[kOperBtn] = char(s.operBtn);
    return e;
}

std::string storeWith(const QList<LightState> &states)
{
    QJsonArray elements;
    for (int c = 0; c < states.size(); ++c)
        elements.append(QString::fromLatin1(element(c, states.at(c)).toHex()));
    const QJsonObject store{
        {"params", QJsonObject{{"715", QJsonObject{{"struct", "04000000"}, {"elements", elements}}}}}};
    return QJsonDocument(store).toJson(QJsonDocument::Compact).toStdString();
}

// A light report (kind 258) of the camera for a channel.
QString lightReport(int channel, int light, int siren)
{
    QByteArray r(16, '\0');
    r[4] = char(channel);
    r[8] = char(light);
    r[9] = char(50);
    r[10] = char(siren);
    return QStringLiteral("0 258 ") + QString::fromLatin1(r.toHex());
}

// Answers the siren's confirmation with yes or cancel through the box's own buttons, once it shows.
class ConfirmAnswer
{
public:
    explicit ConfirmAnswer(bool yes)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, yes] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *frame = qobject_cast<Dialog_Base *>(top);
                auto *box = frame && frame->isVisible() ? frame->findChild<Widget_ConfirmBox *>() : nullptr;
                if (!box)
                    continue;
                m_timer.stop();
                ++shown;
                QTest::mouseClick(box->findChildren<QPushButton *>().at(yes ? 0 : 1), Qt::LeftButton);
                return;
            }
        });
        m_timer.start();
    }
    int shown = 0;

private:
    QTimer m_timer;
};

// Counts the light query answers the live pages are given, so a test knows when none is still on its way.
// It watches the whole application from before the page exists: the page queries as it starts, and an
// answer given before a watch on the page itself would be missed and the count never catch up.
class LightAnswers : public QObject
{
public:
    LightAnswers() { qApp->installEventFilter(this); }
    ~LightAnswers() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (int(event->type()) == KXEvParamQuery && qobject_cast<KXPreview *>(watched) &&
            static_cast<QDevDataEvent *>(event)->m_nParam1 == kLightMessage)
            ++count;
        return false;
    }
};

class LiveViewLight : public LiveViewToolsTest
{
protected:
    void givenCamera(const QList<LightState> &states, std::vector<std::string> options = {})
    {
        dev.writeStore(storeWith(states));
        options.insert(options.end(), {"--kind", "ipc", "--channels", std::to_string(kChannels), "--devinfo",
                                       "432=00000008"}); // PageControl2 bit 27: light settings
        ASSERT_NE(givenDeviceLogin(options), nullptr);
        ASSERT_EQ(devLogin->m_lstChannels.size(), kChannels);
        givenPage();
    }
    // Opens the camera's channel in the cell of the same number and selects it.
    void givenSelected(int channel) { openInCell(channel, devLogin->m_lstChannels.at(channel)); }
    SSToolButton *light() const { return page->findChild<SSToolButton *>(QStringLiteral("m_pBtnLight")); }
    SSToolButton *siren() const { return page->findChild<SSToolButton *>(QStringLiteral("m_pBtnBuzzer")); }
    QByteArray stored(int channel) const
    {
        QFile file(dev.path(QStringLiteral("store.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonArray elements =
            QJsonDocument::fromJson(file.readAll())["params"]["715"]["elements"].toArray();
        return QByteArray::fromHex(elements.at(channel).toString().toLatin1());
    }
    bool storedIs(int channel, LightState s) const
    {
        const QByteArray e = stored(channel);
        return e.size() == 64 && e[kLight] == s.light && e[kSiren] == s.siren && e[kOperBtn] == s.operBtn;
    }
    int queries() const { return dev.requests(211, 715).size(); }
    // Whether the last light query devsim received asked for this channel: its request ("MAIN SUB HEX")
    // carries the channel mask at byte 8.
    bool lastQueryIsOf(int channel) const
    {
        const QStringList all = dev.requests(211, 715);
        const QByteArray request =
            all.isEmpty() ? QByteArray()
                          : QByteArray::fromHex(all.last().section(QLatin1Char(' '), 2, 2).toLatin1());
        if (request.size() < 12)
            return false;
        quint32 mask = 0;
        for (int i = 3; i >= 0; --i)
            mask = mask << 8 | quint8(request[8 + i]);
        return mask == 1u << channel;
    }
};

TEST_F(LiveViewLight, ButtonsWriteTheSwitchesBackIntoTheSelectedChannel)
{
    const QList<LightState> before{{0, 0, 9}, {1, 0, 9}, {1, 0, 7}, {2, 1, 9}};
    LightAnswers answers;
    givenCamera(before);
    struct Case
    {
        const char *why;
        int channel;
        bool siren; // the siren button clicked (and confirmed), else the light's
        LightState written;
    };
    const Case cases[] = {
        {"light on, siren off", 0, false, {1, 0, 2}},
        {"siren on while the light is on", 1, true, {1, 1, 1}},
        {"both off: the device's OperBtn stays", 2, false, {0, 0, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        givenSelected(c.channel);
        ASSERT_TRUE(light()->isVisible());
        ASSERT_TRUE(siren()->isVisible());
        // The buttons show the channel's state before the click toggles one of them. The last channel's
        // written state may look the same, so the selection's query must have been sent and answered too:
        // an answer that came during the siren's confirmation would undo the click. A query still on its way
        // is not in devsim's log yet, so "every logged query answered" alone can hold before it arrives.
        ASSERT_TRUE(kxdev_test::waitFor([&] {
            return lastQueryIsOf(c.channel) && answers.count == queries() &&
                   light()->isChecked() == (before.at(c.channel).light == 1) &&
                   siren()->isChecked() == (before.at(c.channel).siren == 1);
        })) << answers.count
            << " answers to " << queries()
            << " queries; last: " << dev.requests(211, 715).value(queries() - 1).toStdString();
        std::unique_ptr<ConfirmAnswer> yes;
        if (c.siren)
            yes = std::make_unique<ConfirmAnswer>(true);
        QTest::mouseClick(c.siren ? siren() : light(), Qt::LeftButton);
        ASSERT_TRUE(kxdev_test::waitFor([&] { return storedIs(c.channel, c.written); }))
            << stored(c.channel).toHex().toStdString();
        if (yes) {
            EXPECT_EQ(yes->shown, 1);
        }
        const QByteArray own = element(c.channel, before.at(c.channel));
        for (int i : {8, 12, 14, 16, 17, 18, 23, 40, 63})
            EXPECT_EQ(stored(c.channel)[i], own[i]) << "byte " << i;
    }
    for (int channel : {3})
        EXPECT_EQ(stored(channel), element(channel, before.at(channel)));

    // A camera reporting light mode 2 has its light off as far as the button goes.
    givenSelected(3);
    ASSERT_TRUE(kxdev_test::waitFor([&] { return siren()->isChecked(); }));
    EXPECT_FALSE(light()->isChecked());
}

TEST_F(LiveViewLight, RefusedSirenSendsNothing)
{
    LightAnswers answers;
    givenCamera({{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    givenSelected(0);
    // Every query answered: a late one would show the device's state over the click being confirmed.
    ASSERT_TRUE(kxdev_test::waitFor([&] { return light()->isChecked() && answers.count == queries(); }));
    const int before = queries();
    ConfirmAnswer cancel(false);
    QTest::mouseClick(siren(), Qt::LeftButton);
    EXPECT_EQ(cancel.shown, 1);
    EXPECT_TRUE(siren()->isChecked()) << "the button stays as the click left it";
    EXPECT_TRUE(dev.requests(216, 715).isEmpty());
    // The siren's state goes out with the next click that writes.
    QTest::mouseClick(light(), Qt::LeftButton);
    ASSERT_TRUE(kxdev_test::waitFor([&] { return storedIs(0, {0, 1, 1}); }));
    EXPECT_GT(queries(), before);
}

TEST_F(LiveViewLight, DelayedAnswerIsWrittenToTheChannelItWasReadFrom)
{
    const QString hold = folder() + QStringLiteral("/answer");
    QFile(hold).open(QIODevice::WriteOnly);
    const QList<LightState> before{{1, 0, 9}, {0, 1, 9}, {0, 0, 9}, {0, 0, 9}};
    LightAnswers answers;
    givenCamera(before, {"--query-hold", hold.toStdString()});
    openInCell(1, devLogin->m_lstChannels.at(1));
    givenSelected(0);
    // Device-login mode opens the device's channels as the page starts, so how many queries the selections
    // cost depends on how far that got; what counts is that each has been answered before the hold.
    ASSERT_TRUE(kxdev_test::waitFor([&] { return light()->isChecked() && answers.count == queries(); }))
        << answers.count << " answers to " << queries() << " queries";

    // The answer to the click waits while the operator moves on to an empty cell.
    QFile::remove(hold);
    const int clickQuery = queries() + 1;
    QTest::mouseClick(light(), Qt::LeftButton);
    ASSERT_TRUE(kxdev_test::waitFor([&] { return queries() == clickQuery; }));
    page->videoScreen()->setSelectedVideo(nullptr);
    EXPECT_FALSE(light()->isVisible());
    QFile(hold).open(QIODevice::WriteOnly);

    ASSERT_TRUE(kxdev_test::waitFor([&] {
        return storedIs(0, {0, 0, 9});
    })) << stored(0).toHex().toStdString();
    EXPECT_EQ(dev.requests(216, 715).size(), 1);
    for (int channel : {1, 2, 3})
        EXPECT_EQ(stored(channel), element(channel, before.at(channel))) << "channel " << channel;
}

TEST_F(LiveViewLight, UnansweredQueryUnchecksBoth)
{
    givenCamera({{1, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {"--param-result", "715=1"});
    givenSelected(0);
    QTest::mouseClick(light(), Qt::LeftButton);
    ASSERT_TRUE(light()->isChecked());
    EXPECT_TRUE(kxdev_test::waitFor([&] { return !light()->isChecked(); }));
    EXPECT_FALSE(siren()->isChecked());
    EXPECT_TRUE(dev.requests(216).isEmpty());
}

TEST_F(LiveViewLight, ReportOfAnotherChannelLeavesTheButtonsAlone)
{
    const QString first = folder() + QStringLiteral("/first");
    const QString second = folder() + QStringLiteral("/second");
    QFile reports(folder() + QStringLiteral("/reports.txt"));
    ASSERT_TRUE(reports.open(QIODevice::WriteOnly));
    reports.write(QStringLiteral("wait %1\n%2\nwait %3\n%4\n")
                      .arg(first, lightReport(1, 1, 1), second, lightReport(0, 1, 0))
                      .toUtf8());
    reports.close();
    givenCamera({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                {"--reports", reports.fileName().toStdString()});
    givenSelected(0);
    ASSERT_TRUE(kxdev_test::waitFor([&] { return queries() == 1; }));
    QSignalSpy reported(devLogin, &DeviceIteminfo::updateFloodLightBtnStatus);

    QFile(first).open(QIODevice::WriteOnly);
    ASSERT_TRUE(reported.wait(20000));
    EXPECT_EQ(reported.last().at(0).toJsonObject()[QStringLiteral("chn")].toInt(), 1);
    EXPECT_FALSE(light()->isChecked());
    EXPECT_FALSE(siren()->isChecked());

    QFile(second).open(QIODevice::WriteOnly);
    ASSERT_TRUE(reported.wait(20000));
    EXPECT_TRUE(light()->isChecked());
    EXPECT_FALSE(siren()->isChecked());
}

} // namespace
} // namespace kxpreview_test
