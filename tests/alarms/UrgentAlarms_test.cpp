// The urgent alarm dialog: entries handed to the alarms subsystem's seam reach the red bar (one per device
// and kind), the bar's click lists them in a modal window whose close control drops what it showed, and
// the bar's close button discards everything. Only account login has the dialog.
#include <QApplication>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include "alarms/AlarmListDialog.h"
#include "widgets/CXmlLanguage.h"
#include "alarms/Dialog_Alarm.h"
#include "alarms/Dialog_AlarmBar.h"
#include "widgets/Dialog_Base.h"
#include "widgets/Dialog_TitleBar.h"
#include "alarms/KXAlarmService.h"
#include "shell/Model_ServiceLocator.h"
#include "support/AlarmFixture.h"

using namespace kxalarms_test;

namespace {

// The time is the same for every entry, so entries differ only in device, kind and detail. The
// kind is given as a text ID and looked up here, so the tests do not depend on the language.
EagerAlarm entry(const QString &device, int kindText, const QString &detail)
{
    return {QStringLiteral("2026-03-14 09:26:05"), device, LoadStringFromID(kindText), detail};
}

class UrgentAlarms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Model_ServiceLocator::kx_nLoginType = 0;
        // Connects the seam to the real service before the dialog is made, so what report sends
        // takes the same path as an alarm from a device entry.
        KXAlarms::setInstance(&KXAlarmService::instance());
        m_window.resize(800, 600);
        m_dialog = qobject_cast<Dialog_Alarm *>(makeUrgentAlarmDialog(&m_window));
        ASSERT_NE(m_dialog, nullptr);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    void TearDown() override
    {
        // The service outlives the test, so its list is emptied before the seam is taken away;
        // entries left in it would show up in the next test.
        KXAlarmService::instance().setUrgentAlarmList({});
        KXAlarms::setInstance(nullptr);
    }
    /** Hands the entry to the seam the device entries use. */
    static void report(const EagerAlarm &alarm) { KXAlarms::instance()->inSertAlarmList(alarm); }
    QStringList pendingDevices() const
    {
        QStringList devices;
        for (const EagerAlarm &alarm : m_dialog->pending())
            devices << alarm.devName + QLatin1Char('/') + alarm.alarmInfo;
        return devices;
    }
    /** Clicks the bar and runs inside the list window's modal loop: looks at the rows, then ends it. */
    void openListAndThen(const std::function<void(Dialog_Base *, AlarmListDialog *)> &inside)
    {
        bool ran = false;
        // Queued before the click because the click does not return while the list window is open.
        // The timer fires inside that window's own event loop, where the callback can look at the
        // rows and end it.
        QTimer::singleShot(0, m_dialog, [&] {
            // Waits until the list window really is the active modal one; the cast gives null for
            // any other widget, and the wait goes on.
            ASSERT_TRUE(
                waitFor([] { return qobject_cast<Dialog_Base *>(QApplication::activeModalWidget()); }));
            auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
            auto *list = qobject_cast<AlarmListDialog *>(frame->getMainWidget());
            ASSERT_NE(list, nullptr);
            inside(frame, list);
            ran = true;
        });
        QTest::mouseClick(m_dialog->bar(), Qt::LeftButton);
        // A failed ASSERT in the lambda leaves only the lambda, so this flag shows whether the
        // callback was reached and came back.
        EXPECT_TRUE(ran);
    }

    QMainWindow m_window;
    Dialog_Alarm *m_dialog = nullptr;
};

TEST_F(UrgentAlarms, OneEntryPerDeviceAndKind)
{
    report(entry(QStringLiteral("gate"), 567, QStringLiteral("first conflict")));
    EXPECT_TRUE(m_dialog->isVisible());
    report(entry(QStringLiteral("yard"), 567, QStringLiteral("other device")));
    report(entry(QStringLiteral("gate"), 567, QStringLiteral("second conflict")));
    report(entry(QStringLiteral("gate"), 71, QStringLiteral("disk")));
    // The second conflict of gate replaces the first and moves behind yard, while the disk entry
    // of the same device stands on its own because its kind differs.
    EXPECT_EQ(pendingDevices(),
              QStringList({QStringLiteral("yard/other device"), QStringLiteral("gate/second conflict"),
                           QStringLiteral("gate/disk")}));
    // The bar sits at the window's right edge.
    EXPECT_EQ(m_dialog->size(), QSize(252, 32));
}

TEST_F(UrgentAlarms, TheListsCloseControlDropsWhatItShowed)
{
    struct Case
    {
        const char *why;
        bool byCloseControl;
        int left;
    };
    // The same three entries are shown twice. The close control drops them all, and any other end
    // of the window keeps all three pending.
    for (const Case &c : {Case{"closed by its close control", true, 0}, Case{"ended otherwise", false, 3}}) {
        SCOPED_TRACE(c.why);
        m_dialog->closeDialog();
        for (const char *device : {"gate", "yard", "dock"})
            report(entry(QString::fromLatin1(device), 71, QStringLiteral("disk")));
        openListAndThen([&c](Dialog_Base *frame, AlarmListDialog *list) {
            QStandardItemModel *rows = list->model();
            ASSERT_EQ(rows->rowCount(), 3);
            // Column 0 is a running number from 1, column 1 the kind and column 2 the device, in
            // the order the entries were reported.
            EXPECT_EQ(rows->item(0, 0)->text(), QStringLiteral("1"));
            EXPECT_EQ(rows->item(1, 2)->text(), QStringLiteral("yard"));
            EXPECT_EQ(rows->item(2, 1)->text(), LoadStringFromID(71));
            if (c.byCloseControl) {
                // The close button is reachable only by its object name within the title bar of
                // the frame.
                QToolButton *close =
                    frame->getDialogTitle()->findChild<QToolButton *>(QStringLiteral("toolbutton"));
                ASSERT_NE(close, nullptr);
                close->click();
            } else {
                // Ends the modal loop with a result code and without touching the close control.
                frame->done(ResultConfirmed);
            }
        });
        // The bar is hidden in both cases, even when three entries are still pending, so
        // visibility says nothing about what is left.
        EXPECT_FALSE(m_dialog->isVisible());
        EXPECT_EQ(m_dialog->pending().size(), c.left);
    }
}

TEST_F(UrgentAlarms, TheBarsCloseButtonDiscardsAndARightPressOpensNothing)
{
    report(entry(QStringLiteral("gate"), 567, QStringLiteral("conflict")));
    QTest::mouseClick(m_dialog->bar(), Qt::RightButton);
    // mouseClick has already delivered press and release, so a null modal widget shows that the
    // right button opened no list.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(m_dialog->isVisible());
    m_dialog->bar()->closeButton()->click();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_TRUE(m_dialog->pending().isEmpty());
}

TEST(UrgentAlarmsDeviceLogin, HasNoDialog)
{
    Model_ServiceLocator::kx_nLoginType = 1;
    QWidget window;
    // EXPECT rather than ASSERT, so a failure still reaches the next line, which puts the static
    // login type back for later tests.
    EXPECT_EQ(makeUrgentAlarmDialog(&window), nullptr);
    Model_ServiceLocator::kx_nLoginType = 0;
}

} // namespace
