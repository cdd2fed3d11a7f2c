/*
 * Drives record searches through the page's own channel tree, calendar and Search button, and
 * turns the results into plain day sets and strings. givenDevsim() comes first, then givenPage():
 * ticking looks up channels, and the waiting methods listen to the page. A search counts as over
 * when the page emits searchFinished, after which markedDays() and rowSegments() can be read.
 */
#include "PlaybackPageSearchFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "devices/DeviceIteminfo.h"
#include "widgets/KxCalendar.h"
#include "widgets/KxCalendarButton.h"
#include "playback/Widget_Playback.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "widgets/Widget_Popup.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "support/LiveModels.h"
#include "support/PopupWatch.h"
#include "ui_Widget_Playback.h"

namespace kxtest {

namespace {

// An upper limit only; the waits return as soon as the signal arrives.
constexpr int kSearchWaitMs = 60000;

// Pads to two digits, so 9:05:03 becomes "09:05:03" and segments can be compared as text.
QString timeOf(const DateTime &t)
{
    return QTime(t.hour, t.minute, t.second).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

PlaybackPageSearchTest::PlaybackPageSearchTest() = default;
PlaybackPageSearchTest::~PlaybackPageSearchTest() = default;

void PlaybackPageSearchTest::SetUp()
{
    models = std::make_unique<kxpreview_test::LiveModels>();
    m_group = models->addGroup(QStringLiteral("playback"));
    ASSERT_NE(m_group, nullptr);
    kxtest::popupWatch().start();
}

void PlaybackPageSearchTest::TearDown()
{
    // The page goes while the models still exist. It has no parent here, so the unique_ptr is its
    // sole owner.
    page.reset();
    kxtest::popupWatch().stop();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<Widget_Popup *>(w))
            w->deleteLater();
    models.reset();
    entry = nullptr;
    channels.clear();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Adds no recordings by itself; a test that needs some passes them in extra. Channels are numbered
// 0 to count - 1 and stored in that order, which tick() depends on.
bool PlaybackPageSearchTest::givenDevsim(std::vector<std::string> extra, int count)
{
    std::vector<std::string> args{"--channels", std::to_string(count), "--main-video", "352x288@25"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!dev.startDevsim(args))
        return false;
    entry = models->addDevsimDevice(QStringLiteral("Recorder"), dev);
    if (!kxpreview_test::LiveModels::logIn(entry))
        return false;
    for (int ch = 0; ch < count; ++ch) {
        kxChannelData *channel = models->addChannel(m_group, entry, ch);
        if (!channel)
            return false;
        channels.push_back(channel);
    }
    return true;
}

void PlaybackPageSearchTest::givenPage(QDate day)
{
    page = std::make_unique<Widget_Playback>();
    page->resize(1246, 720);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    page->calendar()->setSelectDate(day);
}

bool PlaybackPageSearchTest::tick(int channel, bool on)
{
    kxTreeModel *model = models->model();
    const QModelIndex index = model->getModelIndex(channels.at(size_t(channel)));
    // The change goes through the model under the playback check role, so its result tells whether
    // the model accepted it.
    return model->setData(index, on ? Qt::Checked : Qt::Unchecked, kxTreeModel::PlaybackCheckRole);
}

bool PlaybackPageSearchTest::tickAndWaitForMarks(int channel, bool on)
{
    QSignalSpy ended(page.get(), &Widget_Playback::searchFinished);
    if (!tick(channel, on))
        return false;
    // Unticking returns at once without waiting for a search. wait() counts only signals that
    // arrive while it runs, so the month search has to end from the event loop.
    return !on || ended.wait(kSearchWaitMs);
}

void PlaybackPageSearchTest::pressSearchLater()
{
    // The button is also the timer's context object, so the click is dropped if the button is
    // destroyed first.
    QTimer::singleShot(0, page->form()->m_pBtnSearch, &QPushButton::click);
}

bool PlaybackPageSearchTest::search()
{
    QSignalSpy ended(page.get(), &Widget_Playback::searchFinished);
    // The click is queued, not made directly, so that it happens inside wait()'s event loop. A
    // search that ended during a direct click would have emitted its signal before wait() began,
    // and the wait would run to its limit.
    pressSearchLater();
    return ended.wait(kSearchWaitMs);
}

QSet<int> PlaybackPageSearchTest::markedDays() const
{
    QSet<int> days;
    const QDate shown = page->calendar()->GetCurrentDate();
    // Cells can belong to a neighbouring month, and the set holds only day numbers: without the
    // month check a marked 30 November shown beside December would add 30.
    for (const KxCalendarButton *cell : page->calendar()->cells())
        if (cell->hasRecord() && cell->getDate().month() == shown.month())
            days.insert(cell->getDate().day());
    return days;
}

QStringList PlaybackPageSearchTest::rowSegments(int wnd) const
{
    QStringList out;
    // A null list gives the same empty result as a row without segments, so callers can't tell the
    // two apart.
    if (QList<_recfile_info_t> *records = page->timeCtrl()->getAllRecFiles(wnd))
        for (const _recfile_info_t &r : *records)
            out << timeOf(r.detail.begin) + QLatin1Char('-') + timeOf(r.detail.end);
    return out;
}

QStringList PlaybackPageSearchTest::popupTexts()
{
    return kxtest::popupWatch().texts();
}

} // namespace kxtest
