// The alarm linkage page over the live group tree and the linkage store on a real database file (checked
// with sqlite3): showing a channel's records, the analysis boxes' rules, Save through the modal waiting
// dialog, the copy to ticked channels, and the tick delegate's toggling.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "devices/KXAlarmConfigDelege.h"
#include "alarms/KXAlarmConfigRegistration.h"
#include "alarms/KXCopyAlarmConfig.h"
#include "shell/KXExtensionTable.h"
#include "widgets/KXSwitchControl.h"
#include "widgets/Model_MsgHelper.h"
#include "alarms/Widget_AlarmConfig.h"
#include "widgets/Widget_Popup.h"
#include "alarms/kxChannelAlarm.h"
#include "devices/kxChannelData.h"
#include "settings/kxDataBase.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "support/AlarmFixture.h"
#include "support/DevsimDevice.h"
#include "support/SqliteHolder.h"

using namespace kxalarms_test;

namespace {

using Tab = Widget_AlarmConfig::Tab;
using Column = Widget_AlarmConfig::Column;

// A test prepares linkage rows in two places, the database file and the map behind
// kxChannelAlarm::find, then drives a page by clicking a tree item. What the page shows is read
// from its widgets, and what it saved is read back from the file with storedRow.
class AlarmConfigPage : public AlarmTest
{
protected:
    /** The five linkage rows of channel, stored and in the map, with these triggers and analysis bits. */
    void givenRecords(kxChannelData *channel, bool on, int intelligentBits)
    {
        // The types as the page's tabs use them: 0 motion, 1 alarm input, 2 video loss, 8 PIR and
        // 4 analysis. Only the row of type 4 carries analysis bits; the others store 0.
        for (qint32 type : {0, 1, 2, 8, 4}) {
            sql(QStringLiteral(
                    "INSERT INTO TChannelAlarmConfig(ChannelID, AlarmType, TriggerCapture, TriggerRecord, "
                    "TriggerPopup, TriggerSound, IntelligentBit) VALUES(%1, %2, %3, %3, %3, %3, %4)")
                    .arg(channel->getID())
                    .arg(type)
                    .arg(on ? 1 : 0)
                    .arg(type == 4 ? intelligentBits : 0));
            link(channel, type, on, on, on, on, type == 4 ? intelligentBits : 0);
        }
    }
    QString storedRow(const kxChannelData *channel, int type) const
    {
        // The answer joins the columns with bars in the order selected: "1|1|0|0|0" is capture and
        // record on, pop-up and sound off, no analysis bits. It comes from the database, so a
        // value that was changed only in the map does not show here.
        return sql(
            QStringLiteral(
                "SELECT TriggerCapture, TriggerRecord, TriggerPopup, TriggerSound, IntelligentBit FROM "
                "TChannelAlarmConfig WHERE ChannelID = %1 AND AlarmType = %2")
                .arg(channel->getID())
                .arg(type));
    }
    QModelIndex indexOf(Widget_AlarmConfig &page, kxItemData *item) const
    {
        // The tree shows the proxy, so a click carries a proxy index. The model's own index
        // belongs to another model and has to be mapped first.
        return page.proxy()->mapFromSource(m_models->model()->getModelIndex(item));
    }
    static QList<bool> switchesOf(const Widget_AlarmConfig &page, Tab tab)
    {
        QList<bool> on;
        // A column without a switch is left out, not reported as false. The video loss tab has a
        // single switch and gives a list of one, so a position in the list equals the column only
        // on tabs with a full set.
        for (int column = 0; column < Widget_AlarmConfig::ColumnCount; ++column) {
            if (KXSwitchControl *sw = page.switchAt(tab, Column(column)))
                on << sw->isChecked();
        }
        return on;
    }
    static QList<bool> boxesOf(const Widget_AlarmConfig &page)
    {
        // Box i stands for bit 1 << i of IntelligentBit: the first box is 1, the third 4 and the
        // sixth 32.
        QList<bool> checked;
        for (const QCheckBox *box : page.analysisBoxes())
            checked << box->isChecked();
        return checked;
    }
};

TEST_F(AlarmConfigPage, ShowsAChannelsRecordsAndClearsForAGroup)
{
    DeviceIteminfo *device = addDevice(QStringLiteral("cfgdev"));
    const QList<kxChannelData *> channels = channelsOf(device, 1);
    ASSERT_EQ(channels.size(), 1);
    givenRecords(channels.at(0), false, 0);
    // These changes go to the map only, while the rows in the file keep their zeros, so the checks
    // below also prove that the page shows the map. Each type gets a different column, which would
    // expose a tab filled from the wrong record.
    kxChannelAlarm::find(channels.at(0)->getID(), 0)->TriggerCapture = true;
    kxChannelAlarm::find(channels.at(0)->getID(), 1)->TriggerRecord = true;
    kxChannelAlarm::find(channels.at(0)->getID(), 2)->TriggerSound = true;
    kxChannelAlarm::find(channels.at(0)->getID(), 8)->TriggerPopup = true;
    kxChannelAlarm::find(channels.at(0)->getID(), 4)->IntelligentBit = 1 | 4 | 64;

    Widget_AlarmConfig page;
    EXPECT_FALSE(page.tabs()->isEnabled());
    EXPECT_EQ(page.treeView()->width(), 210);
    page.clickTreeItemRes(indexOf(page, channels.at(0)));
    EXPECT_EQ(page.currentChannel(), channels.at(0));
    EXPECT_TRUE(page.tabs()->isEnabled());
    EXPECT_TRUE(page.saveButton()->isEnabled());
    EXPECT_EQ(switchesOf(page, Widget_AlarmConfig::MotionTab), QList<bool>({true, false, false, false}));
    EXPECT_EQ(switchesOf(page, Widget_AlarmConfig::IoTab), QList<bool>({false, true, false, false}));
    EXPECT_EQ(switchesOf(page, Widget_AlarmConfig::VideoLossTab), QList<bool>({true}));
    EXPECT_EQ(switchesOf(page, Widget_AlarmConfig::PirTab), QList<bool>({false, false, true, false}));
    // Of 1 | 4 | 64 the first two bits tick boxes 0 and 2. Bit 64 lies above the six boxes and
    // shows nowhere.
    EXPECT_EQ(boxesOf(page), QList<bool>({true, false, true, false, false, false}));
    EXPECT_EQ(page.allBox()->checkState(), Qt::PartiallyChecked);
    // A device without a capability wrapper offers neither alarm inputs nor PIR; the values still show.
    for (int column = 0; column < Widget_AlarmConfig::ColumnCount; ++column) {
        EXPECT_FALSE(page.switchAt(Widget_AlarmConfig::IoTab, Column(column))->isEnabled());
        EXPECT_FALSE(page.switchAt(Widget_AlarmConfig::PirTab, Column(column))->isEnabled());
        EXPECT_TRUE(page.switchAt(Widget_AlarmConfig::MotionTab, Column(column))->isEnabled());
    }

    kxGroupData *group = nullptr;
    // The group is looked up by its name, the device's name followed by " group". It stands for a
    // tree item that is no channel.
    for (kxGroupData *candidate : m_models->model()->getAllGroup()) {
        if (candidate->itemName() == QStringLiteral("cfgdev group"))
            group = candidate;
    }
    ASSERT_NE(group, nullptr);
    page.clickTreeItemRes(indexOf(page, group));
    EXPECT_EQ(page.currentChannel(), nullptr);
    EXPECT_FALSE(page.tabs()->isEnabled());
    EXPECT_FALSE(page.copyButton()->isEnabled());
    // The channel's values were on show just before, so this proves that choosing the group wiped
    // them and did not merely disable the tabs.
    for (int tab = 0; tab < Widget_AlarmConfig::TabCount; ++tab)
        EXPECT_FALSE(switchesOf(page, Tab(tab)).contains(true)) << tab;
    EXPECT_FALSE(boxesOf(page).contains(true));
    EXPECT_EQ(page.allBox()->checkState(), Qt::Unchecked);
}

TEST_F(AlarmConfigPage, SaveWritesTheSwitchesAndTheTickedAnalysisKinds)
{
    DeviceIteminfo *device = addDevice(QStringLiteral("savedev"));
    const QList<kxChannelData *> channels = channelsOf(device, 1);
    ASSERT_EQ(channels.size(), 1);
    // The analysis value starts at 65: box 0 ticked, plus bit 64, which has no box and must
    // survive the save.
    givenRecords(channels.at(0), false, 1 | 64);
    Widget_AlarmConfig page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.clickTreeItemRes(indexOf(page, channels.at(0)));

    page.tabs()->setCurrentIndex(Widget_AlarmConfig::MotionTab);
    QTest::mouseClick(page.switchAt(Widget_AlarmConfig::MotionTab, Widget_AlarmConfig::Capture),
                      Qt::LeftButton);
    QTest::mouseClick(page.switchAt(Widget_AlarmConfig::MotionTab, Widget_AlarmConfig::Record),
                      Qt::LeftButton);
    page.tabs()->setCurrentIndex(Widget_AlarmConfig::IntelligentTab);
    // PID off, SOD and PD on.
    for (int box : {0, 2, 3})
        page.analysisBoxes().at(box)->click();
    // Each click toggles its box: box 0 was ticked by bit 1 and goes off, boxes 2 and 3 come on.
    EXPECT_EQ(boxesOf(page), QList<bool>({false, false, true, true, false, false}));
    EXPECT_EQ(page.allBox()->checkState(), Qt::PartiallyChecked);

    // The click returns once the save has ended and its waiting dialog is gone.
    QTest::mouseClick(page.saveButton(), Qt::LeftButton);
    EXPECT_EQ(page.waitingDialog(), nullptr);
    // Text 720 is the notice of a save that worked; 721 is the one for a refusal or for channels
    // that could not be written.
    EXPECT_EQ(lastPopupText(), LoadStringFromID(720));
    EXPECT_EQ(storedRow(channels.at(0), 0), QStringLiteral("1|1|0|0|0"));
    // 76 is 4 + 8 for boxes 2 and 3, plus the 64 that was there before: clicking single boxes
    // changes only their own bits.
    EXPECT_EQ(storedRow(channels.at(0), 4), QStringLiteral("0|0|0|0|76"));
    EXPECT_EQ(storedRow(channels.at(0), 1), QStringLiteral("0|0|0|0|0"));
    // A finished save also clears the record's changed mark in the map.
    EXPECT_EQ(kxChannelAlarm::find(channels.at(0)->getID(), 4)->changed, 0);
}

// The first Save after an earlier job's commit was refused (another program reading the file): that job's
// transaction must not stay open around the save, which would then report success with nothing in the file.
TEST_F(AlarmConfigPage, TheFirstSaveReachesTheFileAfterARefusedCommitOfAnotherJob)
{
    DeviceIteminfo *device = addDevice(QStringLiteral("firstsave"));
    const QList<kxChannelData *> channels = channelsOf(device, 1);
    ASSERT_EQ(channels.size(), 1);
    givenRecords(channels.at(0), false, 0);
    {
        kxtest::SqliteHolder reader;
        // BEGIN alone takes no lock in SQLite. The SELECT makes it a read transaction with a
        // shared lock on the file, which stops another connection's commit for as long as it is
        // held.
        ASSERT_TRUE(reader.hold(m_dbFile, QStringLiteral("BEGIN; SELECT count(*) FROM TChannelAlarmConfig;")))
            << reader.error().constData();
        // Starts as true, so the false expected below proves both that the job ran and that its
        // commit was refused.
        bool kept = true;
        // The job writes to a local variable of this test by reference, so the test relies on the
        // job having run when sendSqlexec returns.
        ASSERT_TRUE(DataBaseWrap::getDbWrap()->sendSqlexec([&kept](QSqlQuery *, bool) {
            kxDataBase db;
            // In SQLite, releasing the outermost savepoint with no other transaction open is a
            // commit. If a reader makes it fail as busy, the transaction stays open, which is the
            // state this test needs before the page saves.
            db.beginSavepoint("other");
            db.execSql(KXSqlStatement("INSERT INTO TSystemLog(Comment) VALUES('x')"));
            kept = db.endSavepoint("other", true);
        }));
        EXPECT_FALSE(kept) << "the reader did not stand in the commit's way";
        // The reader has to go before the page saves, or it would stand in the way of that commit
        // too.
        reader.release();
    }

    Widget_AlarmConfig page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.clickTreeItemRes(indexOf(page, channels.at(0)));
    ASSERT_TRUE(page.saveButton()->isEnabled());
    QTest::mouseClick(page.switchAt(Widget_AlarmConfig::MotionTab, Widget_AlarmConfig::Capture),
                      Qt::LeftButton);
    QTest::mouseClick(page.switchAt(Widget_AlarmConfig::MotionTab, Widget_AlarmConfig::Popup),
                      Qt::LeftButton);
    QTest::mouseClick(page.saveButton(), Qt::LeftButton);
    EXPECT_EQ(page.waitingDialog(), nullptr);
    EXPECT_EQ(lastPopupText(), LoadStringFromID(720));
    EXPECT_EQ(storedRow(channels.at(0), 0), QStringLiteral("1|0|1|0|0"));
    // The refused job's row must not reach the file along with the page's save: its transaction
    // was undone, not carried on and committed later.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TSystemLog WHERE Comment = 'x'")),
              QStringLiteral("0"));
}

TEST_F(AlarmConfigPage, TheSavedNoticeClosesInItsTimeThoughShownUnderThePointer)
{
    // The operator clicks Save where the notice then shows up (the bottom right of the screen) and reads on
    // in another page by keyboard, the mouse left where it was.
    constexpr int kNoticeMs = 3000;
    DeviceIteminfo *device = addDevice(QStringLiteral("noticedev"));
    const QList<kxChannelData *> channels = channelsOf(device, 1);
    ASSERT_EQ(channels.size(), 1);
    givenRecords(channels.at(0), false, 0);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect's right() and bottom() are the last pixel inside, not one past it. On a 1920 x 1080
    // area at the origin they are 1919 and 1079, so the notice starts at (1699, 915) and covers x
    // up to 1918 and y up to 1079.
    const QRect notice(screen.right() - 220, screen.bottom() - 164, 220, 165);
    // Two pages of one window, as the client's tabs hold them.
    QStackedWidget pages;
    // addWidget makes the stack widget the parent of both pages, so they are freed with it and
    // need no delete.
    auto *page = new Widget_AlarmConfig;
    auto *otherPage = new QWidget;
    otherPage->setObjectName(QStringLiteral("otherPage"));
    // The plain ground gives the screen check below one exact colour to look for; the two must
    // stay equal.
    otherPage->setStyleSheet(QStringLiteral("QWidget#otherPage { background: rgb(22, 30, 34); }"));
    pages.addWidget(page);
    pages.addWidget(otherPage);
    pages.setGeometry(screen);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    page->clickTreeItemRes(indexOf(*page, channels.at(0)));
    // The pointer has to be in place before the notice appears, so that the notice comes up under
    // a resting mouse. The window system may move it with a delay, hence the wait for the reported
    // position.
    QCursor::setPos(notice.center());
    ASSERT_TRUE(waitFor([&] { return QCursor::pos() == notice.center(); }, 10000));

    QElapsedTimer shown;
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    shown.start();
    // The notice may be deleted when it closes. QPointer turns null then, so the waits below
    // accept either a deleted or a hidden notice as closed.
    QPointer<Widget_Popup> popup = Msg()->lastPopup();
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->text(), LoadStringFromID(720));
    ASSERT_TRUE(popup->isVisible());
    ASSERT_EQ(popup->geometry(), notice) << "shown under the pointer";

    pages.setCurrentWidget(otherPage);
    ASSERT_TRUE(waitFor([&] { return popup.isNull() || popup->isHidden(); }, 10 * kNoticeMs))
        << "still shown after " << shown.elapsed() << " ms";
    // The limit is 3000 * 95 / 100 = 2850 ms. The notice was already up when the clock started,
    // and Qt's coarse timers may be 5% off, so a full 3000 could fail without cause.
    EXPECT_GE(shown.elapsed(), kNoticeMs * 95 / 100) << "not before its time";
    EXPECT_EQ(QCursor::pos(), notice.center()) << "the pointer stood still";
    // What the screen shows where the notice was: the other page's own ground only.
    const auto cornerIsPage = [&] {
        // Window 0 is the screen itself, so the picture holds whatever is drawn there, including
        // remains of the notice. One pixel in four each way is compared: 55 x 42 points for 220 x
        // 165 pixels.
        const QImage corner = QGuiApplication::primaryScreen()
                                  ->grabWindow(0, notice.x(), notice.y(), notice.width(), notice.height())
                                  .toImage();
        for (int y = 0; y < corner.height(); y += 4)
            for (int x = 0; x < corner.width(); x += 4)
                if (QColor(corner.pixel(x, y)) != QColor(22, 30, 34))
                    return false;
        // An empty picture has no rows, so the loops would find nothing wrong with it. It must not
        // count as a match.
        return !corner.isNull();
    };
    // The page underneath is repainted some time after the notice has gone, so the picture is
    // taken again until it fits or 10 seconds are over.
    EXPECT_TRUE(waitFor(cornerIsPage, 10000));

    // A pointer that comes onto the notice still holds it, and leaving gives it a full time again.
    Msg() << LoadStringFromID(720);
    // A new notice was shown, and the pointer kept above still refers to the first one, so it is
    // fetched again.
    popup = Msg()->lastPopup();
    ASSERT_TRUE(popup);
    // The mouse already stood at the centre, and resting there does not hold a notice. This small
    // step makes it a real movement while staying inside the 220 x 165 area.
    QCursor::setPos(notice.center() + QPoint(20, 10));
    // Twice the notice's time: without the hold it would have closed after about 3000 of these
    // 6000 ms.
    QTest::qWait(2 * kNoticeMs);
    EXPECT_FALSE(popup.isNull() || popup->isHidden()) << "held while the mouse rests on it";
    QCursor::setPos(screen.center());
    // The clock starts again as the pointer leaves. The first time had run out long ago, so a
    // notice that merely resumed it would close at once and miss the 2850 ms below.
    shown.restart();
    ASSERT_TRUE(waitFor([&] { return popup.isNull() || popup->isHidden(); }, 10 * kNoticeMs));
    EXPECT_GE(shown.elapsed(), kNoticeMs * 95 / 100);
}

TEST_F(AlarmConfigPage, TheAllBoxChecksEveryKindAndSavesThemAll)
{
    DeviceIteminfo *device = addDevice(QStringLiteral("alldev"));
    const QList<kxChannelData *> channels = channelsOf(device, 1);
    ASSERT_EQ(channels.size(), 1);
    // 64 | 2 ticks box 1 alone, so the all box starts partially checked, the first state in the
    // steps below.
    givenRecords(channels.at(0), false, 64 | 2);
    Widget_AlarmConfig page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.clickTreeItemRes(indexOf(page, channels.at(0)));
    page.tabs()->setCurrentIndex(Widget_AlarmConfig::IntelligentTab);

    struct Step
    {
        Qt::CheckState before, after;
        bool boxes;
    };
    // A click on the unchecked box passes partially checked and ends checked.
    const Step steps[] = {{Qt::PartiallyChecked, Qt::Checked, true},
                          {Qt::Checked, Qt::Unchecked, false},
                          {Qt::Unchecked, Qt::Checked, true}};
    // The steps form a chain on one box: each one starts in the state the last one ended in, so
    // their order matters.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.before);
        ASSERT_EQ(page.allBox()->checkState(), step.before);
        page.allBox()->click();
        EXPECT_EQ(page.allBox()->checkState(), step.after);
        EXPECT_EQ(boxesOf(page), QVector<bool>(6, step.boxes).toList());
    }
    // Unticking one box makes the all box partial again.
    page.analysisBoxes().at(5)->click();
    EXPECT_EQ(page.allBox()->checkState(), Qt::PartiallyChecked);
    page.analysisBoxes().at(5)->click();
    ASSERT_EQ(page.allBox()->checkState(), Qt::Checked);

    // Only the intelligent row changed: the save writes 63, dropping the higher bit.
    QTest::mouseClick(page.saveButton(), Qt::LeftButton);
    // 63 is 1 + 2 + 4 + 8 + 16 + 32, the six boxes. The value began as 66, and its bit 64 is gone
    // because the all box sets the whole value, unlike clicks on single boxes, which keep that
    // bit.
    EXPECT_EQ(storedRow(channels.at(0), 4), QStringLiteral("0|0|0|0|63"));
}

TEST_F(AlarmConfigPage, SaveWithoutAChannelOrItsRecordIsRefused)
{
    DeviceIteminfo *device = addDevice(QStringLiteral("bare"));
    const QList<kxChannelData *> channels = channelsOf(device, 1);
    ASSERT_EQ(channels.size(), 1);
    Widget_AlarmConfig page;
    // Called directly and not through the button, because no channel has been chosen yet.
    page.SaveAlarmConfig();
    EXPECT_EQ(lastPopupText(), LoadStringFromID(721));
    EXPECT_EQ(page.waitingDialog(), nullptr);
    // A channel without records keeps the page as it was.
    page.clickTreeItemRes(indexOf(page, channels.at(0)));
    EXPECT_FALSE(page.tabs()->isEnabled());
    EXPECT_FALSE(page.SaveCurConfig());
}

TEST_F(AlarmConfigPage, CopySavesWhatItCopiedAndNamesChannelsWithoutRecords)
{
    DeviceIteminfo *device = addDevice(QStringLiteral("copydev"));
    const QList<kxChannelData *> channels = channelsOf(device, 4);
    ASSERT_EQ(channels.size(), 4);
    // The source has its triggers on and analysis bits 5, which is 1 + 4; the targets start at
    // zero, so a one in their rows later can only come from the copy.
    givenRecords(channels.at(0), true, 5);
    givenRecords(channels.at(1), false, 0);
    givenRecords(channels.at(2), false, 0);
    // channels.at(3) has no record.
    Widget_AlarmConfig page;
    page.clickTreeItemRes(indexOf(page, channels.at(0)));
    // The tick is written as the tree stores it, 2 for checked. The third target has no record and
    // is ticked on purpose.
    for (int target : {1, 2, 3})
        m_models->model()->setData(m_models->model()->getModelIndex(channels.at(target)), 2,
                                   kxTreeModel::AlarmConfigCheckRole);

    bool accepted = false;
    // CopyChannelConfig blocks in a modal dialog, so the answer has to be queued before the call.
    // The timer fires inside the dialog's event loop, waits for the dialog and presses OK.
    QTimer::singleShot(0, &page, [&accepted] {
        ASSERT_TRUE(waitFor([] { return qobject_cast<Dialog_Base *>(QApplication::activeModalWidget()); }));
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        // The modal window is a general frame; the copy page is the widget it holds.
        auto *copy = qobject_cast<KXCopyAlarmConfig *>(frame->getMainWidget());
        ASSERT_NE(copy, nullptr);
        QTest::mouseClick(copy->okButton(), Qt::LeftButton);
        accepted = true;
    });
    page.CopyChannelConfig();
    // An ASSERT inside the lambda leaves only the lambda. This flag, set as its last step, lets
    // the test itself stop when the dialog was not answered.
    ASSERT_TRUE(accepted);
    for (int target : {1, 2}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(storedRow(channels.at(target), 0), QStringLiteral("1|1|1|1|0"));
        EXPECT_EQ(storedRow(channels.at(target), 4), QStringLiteral("1|1|1|1|5"));
        // The source's video loss row has its four triggers on, yet only sound arrives: that tab
        // has just the one switch, and the copy takes no more than the page offers.
        EXPECT_EQ(storedRow(channels.at(target), 2), QStringLiteral("0|0|0|1|0"));
        // Neither alarm inputs nor PIR without a capability wrapper: those rows are not copied.
        EXPECT_EQ(storedRow(channels.at(target), 1), QStringLiteral("0|0|0|0|0"));
        EXPECT_EQ(storedRow(channels.at(target), 8), QStringLiteral("0|0|0|0|0"));
    }
    // One channel that can't be written does not hold back the others: targets 1 and 2 were saved
    // above, and the notice names just the one without records.
    EXPECT_EQ(lastPopupText(), LoadStringFromID(721) + QLatin1Char(' ') + channels.at(3)->itemName());
    // The ticks are cleared for the failed target too, so the next copy starts from an empty
    // choice.
    for (kxChannelData *channel : channels)
        EXPECT_EQ(channel->getAlarmConfigCheck(), 0);
}

// Two devsims logged in through the real dispatch: one with one alarm input and PIR, one with four alarm
// inputs and no PIR. The page offers IO and PIR by channel, and a copy writes the IO row only where the
// target channel has an input and the PIR row only where its device has PIR.
TEST_F(AlarmConfigPage, IoAndPirFollowTheTargetsCapabilities)
{
    // The option's value lists bytes in file order: 00 10 00 00 read as a little-endian word is
    // 0x1000, which is bit 12.
    kxdev_test::DevsimDevice pirDevsim;
    kxdev_test::DevsimDevice ioDevsim;
    // Byte 168 of the device information: the alarm inputs; bit 12 of the word at 432: PIR.
    ASSERT_TRUE(pirDevsim.startDevsim(
        {"--kind", "hdvr", "--channels", "2", "--devinfo", "168=01", "--devinfo", "432=00100000"}));
    ASSERT_TRUE(ioDevsim.startDevsim({"--kind", "hdvr", "--channels", "2", "--devinfo", "168=04"}));
    DeviceIteminfo *pirDevice = m_models->addDevsimDevice(QStringLiteral("pirdev"), pirDevsim);
    DeviceIteminfo *ioDevice = m_models->addDevsimDevice(QStringLiteral("iodev"), ioDevsim);
    m_devices << pirDevice << ioDevice;
    const QList<kxChannelData *> pirChannels = channelsOf(pirDevice, 2);
    const QList<kxChannelData *> ioChannels = channelsOf(ioDevice, 2);
    ASSERT_EQ(pirChannels.size(), 2);
    ASSERT_EQ(ioChannels.size(), 2);
    for (DeviceIteminfo *device : {pirDevice, ioDevice}) {
        device->login(true);
        // The login ends later than the call. The page's offers depend on what it brings, so the
        // test waits until the device is online and both of its objects exist.
        ASSERT_TRUE(
            waitFor([device] { return device->m_bOnline && device->m_pDev && device->m_pParamWrap; }));
    }
    givenRecords(pirChannels.at(0), true, 3);
    givenRecords(pirChannels.at(1), false, 0);
    givenRecords(ioChannels.at(1), false, 0);

    Widget_AlarmConfig page;
    struct Shown
    {
        kxChannelData *channel;
        bool io, pir;
    };
    // Alarm inputs count per channel and PIR per device. With one input, the second channel of
    // pirdev has none but still has PIR; iodev has four inputs, so its second channel has one, and
    // no PIR.
    for (const Shown &c : {Shown{pirChannels.at(0), true, true}, Shown{pirChannels.at(1), false, true},
                           Shown{ioChannels.at(1), true, false}}) {
        SCOPED_TRACE(c.channel->itemName().toStdString());
        page.clickTreeItemRes(indexOf(page, c.channel));
        EXPECT_EQ(page.switchAt(Widget_AlarmConfig::IoTab, Widget_AlarmConfig::Capture)->isEnabled(), c.io);
        EXPECT_EQ(page.switchAt(Widget_AlarmConfig::PirTab, Widget_AlarmConfig::Sound)->isEnabled(), c.pir);
    }

    // The loop above ended on an iodev channel, so the source of the copy has to be chosen again.
    page.clickTreeItemRes(indexOf(page, pirChannels.at(0)));
    for (kxChannelData *target : {pirChannels.at(1), ioChannels.at(1)})
        m_models->model()->setData(m_models->model()->getModelIndex(target), 2,
                                   kxTreeModel::AlarmConfigCheckRole);
    QTimer::singleShot(0, &page, [] {
        ASSERT_TRUE(waitFor([] { return qobject_cast<Dialog_Base *>(QApplication::activeModalWidget()); }));
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        qobject_cast<KXCopyAlarmConfig *>(frame->getMainWidget())->okButton()->click();
    });
    page.CopyChannelConfig();
    // A row left out because the target lacks the capability is no failure: the notice is the
    // plain 720, without channel names.
    EXPECT_EQ(lastPopupText(), LoadStringFromID(720));
    EXPECT_EQ(storedRow(pirChannels.at(1), 1), QStringLiteral("0|0|0|0|0"));
    EXPECT_EQ(storedRow(pirChannels.at(1), 8), QStringLiteral("1|1|1|1|0"));
    EXPECT_EQ(storedRow(ioChannels.at(1), 1), QStringLiteral("1|1|1|1|0"));
    EXPECT_EQ(storedRow(ioChannels.at(1), 8), QStringLiteral("0|0|0|0|0"));
    // The analysis row depends on neither capability, so both targets get the four triggers and
    // bits 3.
    for (kxChannelData *target : {pirChannels.at(1), ioChannels.at(1)})
        EXPECT_EQ(storedRow(target, 4), QStringLiteral("1|1|1|1|3"));
    // The devices log out while their devsims, locals of this test, still run.
    for (DeviceIteminfo *device : {pirDevice, ioDevice})
        device->logout();
}

// A model whose items carry the alarm-copy tick as the group tree does.
class TickModel
{
public:
    TickModel()
    {
        // Rows 0 to 2 hold unchecked, partially checked and checked; row 3 holds the text that
        // asks for no box.
        for (const QVariant &tick :
             {QVariant(0), QVariant(1), QVariant(2), QVariant(QStringLiteral("UnShowCheckBox"))}) {
            auto *item = new QStandardItem(QStringLiteral("channel"));
            // Checkable by flag only: the tick lives in its own role, as in the group tree.
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setData(tick, kxTreeModel::AlarmConfigCheckRole);
            model.appendRow(item);
        }
    }
    QStandardItemModel model;
};

// Makes initStyleOption, which is protected in Qt's delegates, callable from the test, and takes
// over the constructors.
class TickDelegate : public KXAlarmConfigDelege
{
public:
    using KXAlarmConfigDelege::initStyleOption;
    using KXAlarmConfigDelege::KXAlarmConfigDelege;
};

TEST(AlarmConfigDelegate, ToggleOnlyForALeftPressInsideTheIndicator)
{
    TickModel ticks;
    TickDelegate delegate(1);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 25);
    option.state = QStyle::State_Enabled;
    // Runs the delegate's own styling on a copy of the option and asks the style where the box is.
    // A fixed point would break with another style or font, and an unstyled option has no box to
    // place.
    const auto indicatorOf = [&](const QModelIndex &index) {
        QStyleOptionViewItem styled(option);
        delegate.initStyleOption(&styled, index);
        return QApplication::style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &styled, nullptr);
    };
    // Hands the event straight to the delegate without a view. The result says whether the
    // delegate took the event.
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, QPoint at, int row) {
        QMouseEvent event(type, at, button, button, Qt::NoModifier);
        return delegate.editorEvent(&event, &ticks.model, option, ticks.model.index(row, 0));
    };
    const auto tickOf = [&](int row) {
        return ticks.model.index(row, 0).data(kxTreeModel::AlarmConfigCheckRole);
    };
    QSignalSpy updates(&delegate, &KXAlarmConfigDelege::UpDateConfigView);

    struct Case
    {
        int row;
        int after;
    };
    // Unchecked and partially checked both go to checked, and checked goes to unchecked.
    for (const Case &c : {Case{0, 2}, Case{1, 2}, Case{2, 0}}) {
        SCOPED_TRACE(c.row);
        const QPoint inside = indicatorOf(ticks.model.index(c.row, 0)).center();
        EXPECT_TRUE(send(QEvent::MouseButtonPress, Qt::LeftButton, inside, c.row));
        EXPECT_EQ(tickOf(c.row).toInt(), c.after);
        // The release is taken but changes nothing; if it toggled as well, a single click would
        // undo itself.
        EXPECT_TRUE(send(QEvent::MouseButtonRelease, Qt::LeftButton, inside, c.row));
        EXPECT_EQ(tickOf(c.row).toInt(), c.after);
        // The double-click of a press-release-double-click toggles back.
        EXPECT_TRUE(send(QEvent::MouseButtonDblClick, Qt::LeftButton, inside, c.row));
        // Row 1 goes from 1 to 2 and then to 0: a toggle does not bring back the partial state.
        EXPECT_EQ(tickOf(c.row).toInt(), c.after == 2 ? 0 : 2);
    }
    // Three rows with two toggles each, the press and the double-click; the releases announce
    // nothing.
    EXPECT_EQ(updates.count(), 6);

    const QPoint inside = indicatorOf(ticks.model.index(0, 0)).center();
    const int before = tickOf(0).toInt();
    EXPECT_FALSE(send(QEvent::MouseButtonPress, Qt::RightButton, inside, 0));
    // x = 190 lies near the right end of the 200 pixel row, away from the box, so this press
    // belongs to the view.
    EXPECT_FALSE(send(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(190, 12), 0));
    EXPECT_EQ(tickOf(0).toInt(), before);
    EXPECT_EQ(updates.count(), 6);

    // "UnShowCheckBox" draws no indicator.
    QStyleOptionViewItem hidden(option);
    delegate.initStyleOption(&hidden, ticks.model.index(3, 0));
    EXPECT_FALSE(hidden.features & QStyleOptionViewItem::HasCheckIndicator);
    QStyleOptionViewItem shown(option);
    // The same steps on an ordinary checked row do give a box, so its absence above is due to the
    // text in row 3 and not to the way the option was built.
    delegate.initStyleOption(&shown, ticks.model.index(2, 0));
    EXPECT_TRUE(shown.features & QStyleOptionViewItem::HasCheckIndicator);
}

TEST(AlarmConfigRegistration, OffersThePageOfKindSeven)
{
    KXExtensionTable &table = KXExtensionTable::instance();
    // The table is shared by the whole process. Clearing it first keeps entries of earlier tests
    // out of the count, and clearing it at the end leaves nothing for later ones.
    table.clear();
    registerAlarmConfig(table);
    EXPECT_TRUE(table.hasPageMaker(KXPage::AlarmConfig));
    EXPECT_EQ(table.schemaRepairs().size(), 1);
    table.clear();
}

} // namespace
