// The local playback page's searches as the operator runs them with the X pointer: the channels' check
// boxes, the calendar's days and Search, over a record index in a fresh database. The month search's day
// marks, the refusals and reports of the day search, the windows it fills in check order, and a page that
// goes while the database thread still owes it answers.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Readable failures; declared before any header instantiates gtest's printers.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QDate &day, std::ostream *out)
{
    *out << day.toString(Qt::ISODate).toStdString();
}

#include <future>

#include "PageFixture.h"
#include "devices/KxTreeView.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "localplayback/Widget_LocalPlayback.h"
#include "localplayback/Widget_LocalPlayback_Video.h"
#include "settings/DataBaseWrap.h"
#include "shell/KXExtensionTable.h"
#include "support/ClientStyleSheet.h"
#include "support/EventSink.h"
#include "support/PageShot.h"
#include "ui_Widget_LocalPlayback.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KxCalendar.h"
#include "widgets/WaitingDialog.h"

using kxdev_test::waitFor;
using namespace kxlocalplayback_test;

namespace {

/** A day of the month the calendar opens on (today's). */
QDate thisMonth(int day)
{
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), day);
}

QDateTime at(const QDate &day, int hour, int minute = 0)
{
    return QDateTime(day, QTime(hour, minute));
}

/** The paths of a window's record list. */
QStringList listed(Widget_LocalPlayback_Video *window)
{
    QStringList paths;
    for (const KXLocalRecordFileInfo *record : window->recordList())
        paths << record->filePath;
    return paths;
}

/** Holds the database thread in a job of its own until released, so that answers stay owed. */
class HeldDatabase
{
public:
    HeldDatabase()
    {
        std::shared_future<void> released = m_release.get_future().share();
        DataBaseWrap::getDbWrap()->postSqlexec([released] { released.wait(); });
    }
    ~HeldDatabase() { release(); }
    void release()
    {
        if (!m_released)
            m_release.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_release;
    bool m_released = false;
};

/** Ends the modal run of every waiting dialog as soon as it shows, as a closed dialog ends it. */
class WaitClosing : public QObject
{
public:
    WaitClosing() { qApp->installEventFilter(this); }
    ~WaitClosing() override { qApp->removeEventFilter(this); }
    int closed = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<WaitingDialog *>(watched);
        if (dialog && event->type() == QEvent::Show) {
            QTimer::singleShot(0, dialog, [this, dialog] {
                dialog->done(QDialog::Rejected);
                ++closed;
            });
        }
        return false;
    }
};

using LocalPlaybackSearch = PageFixture;

TEST_F(LocalPlaybackSearch, MonthMarksAreTheDaysWithFilesOfTheShownMonth)
{
    givenChannels(1);
    kxChannelData *a = m_channels[0];
    struct Case
    {
        const char *why;
        QDate month;
        QList<QDate> files; // days holding a file of the channel
        QList<QDate> marked;
    };
    const Case cases[] = {
        {"February of 2000 ends at day 29",
         QDate(2000, 2, 1),
         {QDate(2000, 1, 31), QDate(2000, 2, 29), QDate(2000, 3, 1)},
         {QDate(2000, 2, 29)}},
        {"February of 2024 ends at day 29",
         QDate(2024, 2, 1),
         {QDate(2024, 2, 1), QDate(2024, 2, 29), QDate(2024, 3, 1)},
         {QDate(2024, 2, 1), QDate(2024, 2, 29)}},
        {"February of 2100 ends at day 28: the next month's first day marks nothing",
         QDate(2100, 2, 1),
         {QDate(2100, 2, 28), QDate(2100, 3, 1)},
         {QDate(2100, 2, 28)}},
        {"April ends at day 30",
         QDate(2030, 4, 1),
         {QDate(2030, 4, 30), QDate(2030, 5, 1)},
         {QDate(2030, 4, 30)}},
        {"bit 30 is day 31",
         QDate(2030, 1, 1),
         {QDate(2029, 12, 31), QDate(2030, 1, 31), QDate(2030, 2, 1)},
         {QDate(2030, 1, 31)}},
        {"a month without files", QDate(2030, 6, 1), {}, {}},
    };
    for (const Case &c : cases) {
        for (const QDate &day : c.files)
            ASSERT_FALSE(givenFile(a, at(day, 12), 60).isEmpty());
    }
    Widget_LocalPlayback *page = givenPage();
    ASSERT_TRUE(tick(a, true));

    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The title buttons stop at 2036; the month is shown as they show one.
        page->calendar()->calenderShow(c.month);
        ASSERT_TRUE(waitFor([&] { return idle() && page->monthMasks().contains(a->getID()); }, kWaitMs));
        EXPECT_EQ(markedDays(), c.marked);
    }
    EXPECT_TRUE(takePopups().isEmpty());
}

TEST_F(LocalPlaybackSearch, UncheckingAChannelLeavesTheOthersMarks)
{
    givenChannels(2);
    kxChannelData *a = m_channels[0];
    kxChannelData *b = m_channels[1];
    ASSERT_FALSE(givenFile(a, at(thisMonth(3), 9), 60).isEmpty());
    ASSERT_FALSE(givenFile(a, at(thisMonth(5), 9), 60).isEmpty());
    ASSERT_FALSE(givenFile(b, at(thisMonth(5), 10), 60).isEmpty());
    ASSERT_FALSE(givenFile(b, at(thisMonth(7), 10), 60).isEmpty());
    Widget_LocalPlayback *page = givenPage();

    ASSERT_TRUE(tick(a, true));
    EXPECT_EQ(markedDays(), (QList<QDate>{thisMonth(3), thisMonth(5)}));
    ASSERT_TRUE(tick(b, true));
    EXPECT_EQ(markedDays(), (QList<QDate>{thisMonth(3), thisMonth(5), thisMonth(7)}));
    ASSERT_TRUE(tick(a, false));
    EXPECT_EQ(markedDays(), (QList<QDate>{thisMonth(5), thisMonth(7)}));
    EXPECT_EQ(page->monthMasks().keys(), QList<quint64>{b->getID()});
    ASSERT_TRUE(tick(b, false));
    EXPECT_TRUE(markedDays().isEmpty());
    EXPECT_TRUE(page->monthMasks().isEmpty());
}

TEST_F(LocalPlaybackSearch, SearchRefusesOrReportsWhatItFound)
{
    givenChannels(2);
    kxChannelData *a = m_channels[0];
    kxChannelData *b = m_channels[1];
    const QDate both = thisMonth(10);
    const QDate gone = thisMonth(12); // indexed, but its file was removed
    const QDate empty = thisMonth(14);
    ASSERT_FALSE(givenFile(a, at(both, 8), 600).isEmpty());
    ASSERT_FALSE(givenFile(b, at(both, 9), 600, true).isEmpty());
    ASSERT_FALSE(givenFile(a, at(gone, 8), 600, true).isEmpty());
    const QDate nextMonth = thisMonth(1).addMonths(1);

    struct Case
    {
        const char *why;
        QList<kxChannelData *> checked;
        QDate day;
        QStringList popups;
        int windowsWithFiles;
    };
    const Case cases[] = {
        {"a day without marks", {a}, empty, {LoadStringFromID(1142)}, 0},
        {"a month without marks", {a}, nextMonth, {LoadStringFromID(825)}, 0},
        {"files in no window", {a}, gone, {LoadStringFromID(155)}, 0},
        {"files in fewer windows than searched", {a, b}, both, {LoadStringFromID(156)}, 1},
        {"files in every window searched", {a}, both, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        givenPage();
        for (kxChannelData *channel : c.checked)
            ASSERT_TRUE(tick(channel, true));
        ASSERT_TRUE(clickDay(c.day));
        ASSERT_TRUE(clickSearch());
        EXPECT_EQ(takePopups(), c.popups);
        int withFiles = 0;
        for (Widget_LocalPlayback_Video *window : m_page->videos())
            withFiles += window->getRecFileCount() > 0 ? 1 : 0;
        EXPECT_EQ(withFiles, c.windowsWithFiles);
        EXPECT_TRUE(m_page->form()->m_pBtnSearch->isEnabled());
        m_page.reset();
    }
}

TEST_F(LocalPlaybackSearch, CheckedChannelsFillTheWindowsInCheckOrder)
{
    givenChannels(4);
    const QDate day = thisMonth(10);
    QMap<kxChannelData *, QStringList> files;
    for (int n = 0; n < 4; ++n) {
        kxChannelData *channel = m_channels[n];
        for (int hour : {8, 11}) {
            const QString path = givenFile(channel, at(day, hour + n % 2, 10 * n), 600);
            ASSERT_FALSE(path.isEmpty());
            files[channel] << path;
        }
    }
    // Another day's file is not the chosen day's.
    ASSERT_FALSE(givenFile(m_channels[2], at(thisMonth(11), 8), 600).isEmpty());
    Widget_LocalPlayback *page = givenPage();
    const QList<kxChannelData *> order{m_channels[2], m_channels[0], m_channels[3]};
    for (kxChannelData *channel : order)
        ASSERT_TRUE(tick(channel, true));
    ASSERT_TRUE(clickDay(day));
    ASSERT_TRUE(clickSearch());
    EXPECT_TRUE(takePopups().isEmpty());

    for (int k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(k);
        Widget_LocalPlayback_Video *window = page->getPlaybackWndByIndex(k);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getChannel(), order[k]);
        EXPECT_EQ(listed(window), files[order[k]]);
        EXPECT_EQ(window->getRecFileCount(), 2);
    }
    for (int k = order.size(); k < page->videos().size(); ++k) {
        Widget_LocalPlayback_Video *window = page->getPlaybackWndByIndex(k);
        EXPECT_EQ(window->getChannel(), nullptr) << k;
        EXPECT_TRUE(window->recordList().isEmpty()) << k;
    }

    // Unchecked and searched again: the windows move up, the last one is emptied.
    ASSERT_TRUE(tick(m_channels[0], false));
    ASSERT_TRUE(clickSearch());
    EXPECT_EQ(page->getPlaybackWndByIndex(0)->getChannel(), m_channels[2]);
    EXPECT_EQ(page->getPlaybackWndByIndex(1)->getChannel(), m_channels[3]);
    EXPECT_EQ(listed(page->getPlaybackWndByIndex(1)), files[m_channels[3]]);
    EXPECT_TRUE(page->getPlaybackWndByIndex(2)->recordList().isEmpty());
}

// The waiting dialog's modal run ends while the answers are still owed; then the page goes. The answers
// that come afterwards reach nothing of it (the address sanitizer watches).
TEST_F(LocalPlaybackSearch, APageClosedWhileAnswersAreOwed)
{
    givenChannels(3);
    const QDate day = thisMonth(10);
    for (kxChannelData *channel : m_channels)
        ASSERT_FALSE(givenFile(channel, at(day, 8), 600).isEmpty());

    struct Case
    {
        const char *why;
        bool daySearch; // else the month search of a check
    };
    for (const Case &c : {Case{"the day search", true}, Case{"the month search", false}}) {
        SCOPED_TRACE(c.why);
        givenPage();
        for (int n = 0; n < 2; ++n)
            ASSERT_TRUE(tick(m_channels[n], true));
        ASSERT_TRUE(clickDay(day));

        auto held = std::make_unique<HeldDatabase>();
        WaitClosing closing;
        int asked = 0;
        QObject context;
        if (c.daySearch) {
            QPushButton *search = m_page->form()->m_pBtnSearch;
            QObject::connect(search, &QPushButton::clicked, &context, [&asked] { ++asked; });
            ASSERT_TRUE(m_pointer.click(search));
        } else {
            QObject::connect(m_models->model(), &kxTreeModel::localPbMonthSearchReq, &context,
                             [&asked] { ++asked; });
            const QModelIndex row = m_channels[2]->getModelIndex();
            ASSERT_TRUE(row.isValid());
            ASSERT_TRUE(m_models->model()->setData(row, Qt::Checked, kxTreeModel::LocalPlaybackCheckRole));
        }
        ASSERT_TRUE(waitFor([&] { return asked > 0 && closing.closed > 0; }, kWaitMs));
        EXPECT_TRUE(m_page->isSearching());
        m_page.reset();

        held->release();
        held.reset();
        // The database thread answers in order: once this job ran, the owed answers were sent.
        ASSERT_TRUE(DataBaseWrap::getDbWrap()->sendSqlexec([](QSqlQuery *, bool) {}));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_models->model()->resetLocalPlaybackCheckLs();
    }
}

// The page as the shell opens it for its kind, legible under the client's style sheet, with a month marked.
TEST_F(LocalPlaybackSearch, TheRegisteredPageIsLegible)
{
    const kxtest::ClientStyleSheet style;
    ASSERT_TRUE(style.loaded());
    givenChannels(2);
    ASSERT_FALSE(givenFile(m_channels[0], at(thisMonth(4), 8), 600).isEmpty());
    const KXPageMaker make = KXExtensionTable::instance().pageMaker(KXPage::LocalPlayback);
    ASSERT_TRUE(bool(make));
    m_page.reset(qobject_cast<Widget_LocalPlayback *>(make(nullptr)));
    ASSERT_NE(m_page, nullptr);
    m_page->resize(1400, 860);
    m_page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->treeView()->expandAll();
    ASSERT_TRUE(tick(m_channels[0], true));
    ASSERT_EQ(markedDays(), QList<QDate>{thisMonth(4)});

    const kxtest::PageShot shot = kxtest::PageShot::take(m_page.get());
    const QStringList faults = shot.check(
        QStringLiteral(KX_BINARY_DIR "/shots/localplayback"), QStringLiteral("local-playback-page"),
        {"m_pLayoutLeft", "m_pLeftFrame", "tablebtn", "m_pVideosStackedWidget", "m_pControlBar", "m_pBtnPlay",
         "m_pBtnStop", "m_pBtnPlayAll", "m_pBtnStopAll", "m_pBtnFullScreen"},
        kxtest::PageShot::Checks::ShownAndLegible);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(';').toStdString();
    // Sixteen windows: the layout menu's button shows; the hidden ones stay hidden.
    EXPECT_TRUE(m_page->form()->m_pBtnLayoutMenu->isVisible());
    for (QWidget *hidden : {static_cast<QWidget *>(m_page->form()->m_pBtnSearchConfig),
                            static_cast<QWidget *>(m_page->form()->m_pSearchConfigLab),
                            static_cast<QWidget *>(m_page->form()->m_pBtnPlayControl),
                            static_cast<QWidget *>(m_page->form()->m_volWid)})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_EQ(m_page->form()->m_pBtnSearch->text(), LoadStringFromID(764));
}

} // namespace
