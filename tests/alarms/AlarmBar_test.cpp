// The alarm bar's own widgets: the status bar's sound and pop-up switches (kept in the settings file, read
// back by Python's configparser, and handed to the message distributor), its folding by button and by the
// dock's pointer events, and the kinds the filter boxes ask for.
#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "devices/DevMsgDistributor.h"
#include "settings/GlobalArg.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "alarms/KxDockWidget.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/SSToolButton.h"
#include "alarms/Widget_StatusBar.h"
#include "alarms/Widget_StatusBottom.h"
#include "support/CellFixture.h"

using namespace kxpreview_test;

namespace {

// The switch as Python's configparser reads it from the settings file; "" when it is not there.
QString storedSwitch(const QString &key)
{
    // The reader below is another process and sees only the file, so values still held in memory
    // have to be written out first.
    KXAppSettingItemBase::settings()->sync();
    const QStringList parts = key.split(QLatin1Char('/'));
    QProcess python;
    // With -c the script's own arguments start at sys.argv[1]: the file's path, then the two
    // halves of key, so "function-customize/AlarmSound" asks for option AlarmSound in section
    // function-customize. Setting optionxform to str keeps the capitals, which configparser would
    // otherwise lower-case. The fallback covers a missing section as well as a missing option.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser, sys\n"
                                 "c = configparser.RawConfigParser()\n"
                                 "c.optionxform = str\n"
                                 "c.read(sys.argv[1])\n"
                                 "print(c.get(sys.argv[2], sys.argv[3], fallback=''))\n"),
                  *GlobalArg::settingConfigPath(), parts.value(0), parts.value(1)});
    // A failed start, a run over 30 seconds and a script error give a text that is neither "true",
    // "false" nor empty, so a broken reader can't pass for a stored value.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QStringLiteral("<python failed>");
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

// Sets a test's starting state. A bar reads the settings while it is built, so this has to run
// before its constructor.
void storeSwitches(bool sound, bool popup)
{
    KXSharedSettings *settings = KXAppSettingItemBase::settings();
    settings->setValue(QStringLiteral("function-customize/AlarmSound"), sound);
    settings->setValue(QStringLiteral("function-customize/AlarmPopup"), popup);
    settings->sync();
}

} // namespace

// The login type is a static member and the ALSA variable belongs to the process, so both outlive
// a test and TearDown sets them again.
class AlarmBar : public CellTest
{
protected:
    void SetUp() override
    {
        // The distributor takes the sound switch only where an audio output exists: the tests' ALSA file.
        m_alsaConfig = qgetenv("ALSA_CONFIG_PATH");
        qputenv("ALSA_CONFIG_PATH", KX_SOURCE_DIR "/tests/data/audio/asound.conf");
        CellTest::SetUp();
    }
    void TearDown() override
    {
        Model_ServiceLocator::kx_nLoginType = 0;
        CellTest::TearDown();
        qputenv("ALSA_CONFIG_PATH", m_alsaConfig);
    }
    static DevMsgDistributor *distributor() { return Model_ServiceLocator::getMsgDistributor(); }

private:
    QByteArray m_alsaConfig;
};

TEST_F(AlarmBar, SwitchesAreReadStoredAndHandedToTheDistributor)
{
    ASSERT_NE(distributor(), nullptr);
    // The switches start with opposite values, so a bar that mixed up the two keys would fail the
    // checks below.
    storeSwitches(true, false);
    Widget_StatusBar bar(false, false);
    EXPECT_TRUE(bar.isSoundOn());
    EXPECT_FALSE(bar.isPopupOn());
    EXPECT_EQ(bar.iconNameOf(bar.soundButton()), QStringLiteral("Alarm/AlarmSoundOn"));
    EXPECT_EQ(bar.iconNameOf(bar.popupButton()), QStringLiteral("Alarm/AlarmPopupOff"));
    EXPECT_TRUE(distributor()->getAlarmSoundSwitch());
    EXPECT_FALSE(distributor()->getAlarmPopupSwitch());
    EXPECT_FALSE(bar.popupButton()->toolTip().isEmpty()) << "account login gives the pop-up button its tip";

    QSignalSpy sound(&bar, &Widget_StatusBar::AlarmSoundClicked);
    QSignalSpy popup(&bar, &Widget_StatusBar::AlarmPopupClicked);
    QTest::mouseClick(bar.soundButton(), Qt::LeftButton);
    EXPECT_EQ(storedSwitch(QStringLiteral("function-customize/AlarmSound")), QStringLiteral("false"));
    EXPECT_EQ(bar.iconNameOf(bar.soundButton()), QStringLiteral("Alarm/AlarmSoundOff"));
    QTest::mouseClick(bar.soundButton(), Qt::LeftButton);
    EXPECT_EQ(storedSwitch(QStringLiteral("function-customize/AlarmSound")), QStringLiteral("true"));
    EXPECT_EQ(bar.iconNameOf(bar.soundButton()), QStringLiteral("Alarm/AlarmSoundOn"));
    // Each signal carries the state after its click: the sound started on, so the first click
    // reports false and the second true.
    ASSERT_EQ(sound.count(), 2);
    EXPECT_FALSE(sound[0][0].toBool());
    EXPECT_TRUE(sound[1][0].toBool());

    bar.setPopVisiable(true);
    QTest::mouseClick(bar.popupButton(), Qt::LeftButton);
    EXPECT_EQ(storedSwitch(QStringLiteral("function-customize/AlarmPopup")), QStringLiteral("true"));
    EXPECT_EQ(bar.iconNameOf(bar.popupButton()), QStringLiteral("Alarm/AlarmPopupOn"));
    ASSERT_EQ(popup.count(), 1);
    EXPECT_TRUE(popup[0][0].toBool());

    // A new bar (the next start) reads what the last one stored.
    Widget_StatusBar next(false, false);
    EXPECT_TRUE(next.isSoundOn());
    // Two clicks had brought the sound back to where it began, so the pop-up switch is the telling
    // one: stored false at the start, true after its click.
    EXPECT_TRUE(next.isPopupOn());
    EXPECT_TRUE(distributor()->getAlarmPopupSwitch());
}

TEST_F(AlarmBar, DeviceLoginLeavesBothSwitchesOff)
{
    // Both switches are on in the settings and in the distributor, so the off states below can
    // only come from the login type.
    storeSwitches(true, true);
    distributor()->alarmSoundControl(true);
    distributor()->alarmPopupControl(true);
    Model_ServiceLocator::kx_nLoginType = 1;
    Widget_StatusBar bar(false, false);
    EXPECT_FALSE(bar.isSoundOn());
    EXPECT_FALSE(bar.isPopupOn());
    EXPECT_EQ(bar.iconNameOf(bar.soundButton()), QStringLiteral("Alarm/AlarmSoundOff"));
    EXPECT_FALSE(distributor()->getAlarmSoundSwitch());
    EXPECT_FALSE(distributor()->getAlarmPopupSwitch());
    EXPECT_TRUE(bar.popupButton()->toolTip().isEmpty());
}

TEST_F(AlarmBar, FoldingFollowsTheButtonsAndTheDockUnlessMaximised)
{
    KxDockWidget dock; // first: the widgets it lays out become its children
    // Declared after the dock, the bar and the list are destroyed before it and leave its
    // children. The other way round the dock would delete them, though they live on the stack.
    Widget_StatusBar bar(true, false);
    QWidget list;
    dock.setTitleBarWidget(&bar);
    dock.setWidget(&list);
    // hide is a signal here, despite QWidget's slot of that name; it carries the dock's pointer
    // events to the bar.
    QObject::connect(&dock, &KxDockWidget::hide, &bar, &Widget_StatusBar::setAutoHide);
    QSignalSpy hides(&bar, &Widget_StatusBar::HideClicked);
    QSignalSpy alarms(&bar, &Widget_StatusBar::AlarmClicked);

    // While the bar is not maximised, one click on the list button both toggles the fold, reported
    // by HideClicked, and emits AlarmClicked.
    QTest::mouseClick(bar.alarmButton(), Qt::LeftButton);
    EXPECT_TRUE(bar.isHide());
    EXPECT_EQ(bar.iconNameOf(bar.hideButton()), QStringLiteral("Alarm/AlarmOpen"));
    QTest::mouseClick(bar.alarmButton(), Qt::LeftButton);
    EXPECT_FALSE(bar.isHide());
    ASSERT_EQ(hides.count(), 2);
    EXPECT_TRUE(hides[0][0].toBool());
    EXPECT_FALSE(hides[1][0].toBool());
    EXPECT_EQ(alarms.count(), 2);

    // Auto-hide on: the pointer leaving the dock folds the bar, entering unfolds it.
    QEvent leave(QEvent::Leave);
    QEvent enter(QEvent::Enter);
    // sendEvent delivers before it returns, so the fold can be checked at once without running the
    // event loop.
    QApplication::sendEvent(&dock, &leave);
    EXPECT_TRUE(bar.isHide());
    QApplication::sendEvent(&dock, &enter);
    EXPECT_FALSE(bar.isHide());
    EXPECT_EQ(hides.count(), 4);

    // Maximised: the list button only reports, the dock's events change nothing.
    bar.setMaximised(true);
    QTest::mouseClick(bar.alarmButton(), Qt::LeftButton);
    QApplication::sendEvent(&dock, &leave);
    EXPECT_FALSE(bar.isHide());
    EXPECT_EQ(hides.count(), 4);
    EXPECT_EQ(alarms.count(), 3);

    // Auto-hide switched off by its button: the dock's events change nothing either.
    bar.setMaximised(false);
    // The maximised state was taken back first, so auto-hide is the only thing left that can stop
    // the leave event.
    QTest::mouseClick(bar.autoHideButton(), Qt::LeftButton);
    EXPECT_FALSE(bar.isAutoHide());
    EXPECT_EQ(bar.iconNameOf(bar.autoHideButton()), QStringLiteral("Alarm/AutoHideDisable"));
    QApplication::sendEvent(&dock, &leave);
    EXPECT_FALSE(bar.isHide());
    EXPECT_EQ(hides.count(), 4);

    // The fold button itself.
    QTest::mouseClick(bar.hideButton(), Qt::LeftButton);
    EXPECT_TRUE(bar.isHide());
    EXPECT_EQ(bar.iconNameOf(bar.hideButton()), QStringLiteral("Alarm/AlarmOpen"));

    bar.setButtonVisiable(false);
    // isHidden reports a widget's own hiding. The dock is never shown, so isVisible would be false
    // for the three buttons alike.
    EXPECT_TRUE(bar.hideButton()->isHidden());
    EXPECT_TRUE(bar.maxButton()->isHidden());
    EXPECT_FALSE(bar.restoreButton()->isHidden());
}

TEST_F(AlarmBar, FilterBoxesAskForTheirKinds)
{
    Widget_StatusBottom row;
    // The kinds come in a fixed order: motion 0, video loss 2 and 9, alarm input 1, PIR 8. Video
    // loss is one box for two kinds, so unticking it leaves {0, 1, 8}.
    EXPECT_EQ(row.checkedKinds(), (QVector<int>{0, 2, 9, 1, 8}));
    EXPECT_TRUE(row.unusedBox()->isHidden());
    QSignalSpy changes(&row, &Widget_StatusBottom::filterChanged);

    struct Case
    {
        const char *why;
        QCheckBox *box;
        QVector<int> kinds;
    };
    // The cases build on one another: a box stays unticked for the cases after it, so their order
    // matters.
    const Case cases[] = {
        {"video loss unticked", row.videoLossBox(), {0, 1, 8}},
        {"motion unticked too", row.motionBox(), {1, 8}},
        {"alarm input unticked too", row.ioBox(), {8}},
        {"PIR unticked too", row.pirBox(), {}},
    };
    int expectedChanges = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        c.box->click();
        EXPECT_EQ(row.checkedKinds(), c.kinds);
        EXPECT_EQ(changes.count(), ++expectedChanges);
    }
    // click() needs a button to be enabled, not visible, so the hidden box does toggle here.
    row.unusedBox()->click();
    EXPECT_EQ(changes.count(), expectedChanges) << "the fourth box is connected to nothing";
}
