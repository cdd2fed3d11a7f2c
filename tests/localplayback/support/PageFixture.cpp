/*
 * Puts the local playback page on screen and works it with real pointer events, each followed by a
 * wait for something the page did in answer. SetUp makes the record day, then the models and
 * services; a test then adds channels and files, opens the page with givenPage and calls the
 * gestures, which need m_page. Single clicks go through m_pointer and a wait that ends in idle().
 * Drags and menus, which run event loops of their own, go through runPointerSteps, where a timer
 * sends the next command once the last one has shown its effect.
 */
#include "PageFixture.h"

#include <QAbstractProxyModel>
#include <QDir>
#include <QDrag>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>

#include "devices/KxTreeView.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"
#include "localplayback/KXLocalPlaybackRegistration.h"
#include "localplayback/Widget_LocalPlayback.h"
#include "localplayback/Widget_LocalPlayback_Video.h"
#include "localplayback/Widget_LocalPlayback_Videos.h"
#include "localrecord/KXLocalRecordFileInfo.h"
#include "localrecord/KXLocalRecordFileInfoTable.h"
#include "settings/GlobalArg.h"
#include "shell/KXExtensionTable.h"
#include "support/EventSink.h"
#include "support/LiveModels.h"
#include "support/PopupWatch.h"
#include "ui_Widget_LocalPlayback.h"
#include "widgets/KXWidgetAction.h"
#include "widgets/KxCalendar.h"
#include "widgets/WaitingDialog.h"

namespace kxlocalplayback_test {

namespace {

QStringList moveTo(const QPoint &global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

/** Counts the events of each type that reach the watched objects. */
class EventCount : public QObject
{
public:
    explicit EventCount(std::initializer_list<QObject *> watched)
    {
        for (QObject *object : watched)
            object->installEventFilter(this);
    }
    int of(QEvent::Type type) const { return m_counts.value(type); }

protected:
    // The count goes up before the watched object handles the event. False passes the event on;
    // true would swallow it and the page would not react.
    bool eventFilter(QObject *, QEvent *event) override
    {
        ++m_counts[event->type()];
        return false;
    }

private:
    QHash<QEvent::Type, int> m_counts;
};

} // namespace

// RecordDay points the database at its temporary file before the models are made, and the services
// are registered before createServices runs. A failed ASSERT ends SetUp at once; GoogleTest then
// skips the test body but still calls TearDown, which therefore has to cope with null members.
void PageFixture::SetUp()
{
    m_day = std::make_unique<RecordDay>();
    ASSERT_TRUE(m_day->isValid()) << m_day->lastError().toStdString();
    *GlobalArg::supportPlayBackWnd() = 16; // as start-up sets it
    m_models = std::make_unique<kxpreview_test::LiveModels>();
    ASSERT_NE(m_models->model(), nullptr);
    registerLocalPlayback(KXExtensionTable::instance());
    m_models->registry()->createServices();
    kxtest::popupWatch().start();
}

// The page goes before the models it shows, and the models before the record day, whose destructor
// releases the database.
void PageFixture::TearDown()
{
    m_pointer.stop();
    m_page.reset();
    kxtest::popupWatch().stop();
    m_models.reset(); // ends the database thread
    m_day.reset();
}

// An ASSERT returns from this function only, so the test body goes on unless it checks for the
// failure. A second call replaces m_group and m_device but appends to m_channels.
void PageFixture::givenChannels(int count)
{
    m_group = m_models->addGroup(QStringLiteral("Hall"));
    ASSERT_NE(m_group, nullptr);
    m_device = m_models->addDevice(QStringLiteral("Cam"));
    for (int n = 0; n < count; ++n) {
        kxChannelData *channel = m_models->addChannel(m_group, m_device, n);
        ASSERT_NE(channel, nullptr);
        channel->setLocalRecordPlanID(1);
        m_channels << channel;
    }
}

bool PageFixture::indexFile(kxChannelData *channel, const QString &path, const QDateTime &start, int seconds)
{
    KXLocalRecordFileInfo record;
    record.ChannelId = channel->getID();
    record.GroupDevId = m_device ? m_device->m_nDevID : 0;
    record.filePath = path;
    record.SaveTime = start;
    record.StartTime = start;
    record.EndTime = start.addSecs(seconds);
    return KXLocalRecordFileInfoTable().addRecordFile(record);
}

QString PageFixture::givenFile(kxChannelData *channel, const QDateTime &start, int seconds, bool missing)
{
    const QString day = m_day->recordFolder() + QLatin1Char('/') + start.toString(QStringLiteral("yyyyMMdd"));
    if (!QDir().mkpath(day))
        return QString();
    // A start at 07:08:09 on channel Cam_1 gives Cam_1_070809.mp4; the same channel and second
    // again would overwrite that file.
    const QString path = QStringLiteral("%1/%2_%3.mp4")
                             .arg(day, channel->itemName(), start.toString(QStringLiteral("hhmmss")));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(1024, 'x')) != 1024)
        return QString();
    file.close();
    if (!indexFile(channel, path, start, seconds))
        return QString();
    if (missing)
        QFile::remove(path);
    return path;
}

Widget_LocalPlayback *PageFixture::givenPage()
{
    m_page = std::make_unique<Widget_LocalPlayback>();
    m_page->resize(1400, 860);
    m_page->move(0, 0);
    m_page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->treeView()->expandAll();
    m_popupsSeen = kxtest::popupWatch().texts().size();
    return m_page.get();
}

bool PageFixture::idle() const
{
    return m_page && !m_page->isSearching() && !m_page->waitingDialog();
}

bool PageFixture::tick(kxChannelData *channel, bool checked)
{
    KxTreeView *view = m_page->treeView();
    // The channel's index belongs to the source model, while the view measures rows by its proxy's
    // indexes. A row the proxy filters out has no valid index, and nothing is clicked.
    const QModelIndex index =
        static_cast<QAbstractProxyModel *>(view->model())->mapFromSource(channel->getModelIndex());
    if (!index.isValid())
        return false;
    // Scrolling comes before visualRect, or the click could land outside the viewport.
    view->scrollTo(index);
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    // Without this flag the style reserves no room for a check box and gives no usable rectangle
    // for it.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    const int wanted = checked ? Qt::Checked : Qt::Unchecked;
    return m_pointer.clickAt(view->viewport()->mapToGlobal(box.center())) &&
           kxdev_test::waitFor([&] { return channel->getLocalPbCheck() == wanted && idle(); }, kWaitMs);
}

bool PageFixture::clickDay(const QDate &day)
{
    KxCalendar *calendar = m_page->calendar();
    for (KxCalendarButton *cell : calendar->cells()) {
        if (cell->getDate() != day || !cell->isVisible())
            continue;
        int shown = 0;
        // Connected before the click, so that a quick dateChanged is not missed. The count is
        // needed because idle() can still be true just after the click, before the page has taken
        // it.
        const QMetaObject::Connection counting =
            QObject::connect(calendar, &KxCalendar::dateChanged, [&shown] { ++shown; });
        const bool done =
            m_pointer.click(cell) && kxdev_test::waitFor([&] { return shown > 0 && idle(); }, kWaitMs);
        // The lambda refers to a local variable and the calendar outlives this call, so the
        // connection has to end here.
        QObject::disconnect(counting);
        return done && calendar->getSelectDate() == day;
    }
    return false;
}

bool PageFixture::clickSearch()
{
    QPushButton *search = m_page->form()->m_pBtnSearch;
    int clicks = 0;
    const QMetaObject::Connection counting =
        QObject::connect(search, &QPushButton::clicked, [&clicks] { ++clicks; });
    // A disabled button emits no clicked signal, so testing it first saves waiting out the full
    // kWaitMs.
    const bool done = search->isEnabled() && m_pointer.click(search) &&
                      kxdev_test::waitFor([&] { return clicks > 0 && idle(); }, kWaitMs);
    QObject::disconnect(counting);
    return done;
}

QList<QDate> PageFixture::markedDays() const
{
    QList<QDate> days;
    for (const KxCalendarButton *cell : m_page->calendar()->cells()) {
        if (cell->hasRecord())
            days << cell->getDate();
    }
    return days;
}

QStringList PageFixture::takePopups()
{
    const QStringList all = kxtest::popupWatch().texts();
    // With 5 texts in all and 3 seen, this gives the last 2, and the mark moves to 5.
    const QStringList fresh = all.mid(m_popupsSeen);
    m_popupsSeen = all.size();
    return fresh;
}

} // namespace kxlocalplayback_test

namespace kxlocalplayback_test {

// A small state machine on a 5 ms timer: one tick runs a step's command, later ticks ask taken()
// until it holds, then the next step begins. A timer is used because a drag or a menu may run a
// nested event loop, in which timers still fire while the waitFor below is held up.
QString PageFixture::runPointerSteps(const QList<PointerStep> &steps)
{
    int next = 0;
    bool ran = false;
    bool busy = false;
    QString failure;
    QElapsedTimer clock;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // busy drops ticks that arrive while command() or taken() is still running, so a step is
        // not entered twice.
        if (busy || next >= steps.size() || !failure.isEmpty())
            return;
        busy = true;
        const PointerStep &step = steps[next];
        if (!ran) {
            // xdotool only sends its events: nothing waits for the application while it runs.
            if (QProcess::execute(QStringLiteral("xdotool"), step.command()) != 0)
                failure = step.why + QStringLiteral(": xdotool failed");
            ran = true;
            // Started after xdotool has ended, so its run time does not count against the step's
            // kWaitMs.
            clock.start();
        } else if (step.taken()) {
            ++next;
            ran = false;
        } else if (clock.elapsed() > kWaitMs) {
            failure = step.why + QStringLiteral(": not taken");
        }
        busy = false;
    });
    tick.start(5);
    // One kWaitMs more than the steps have together: 5 steps get 6 * 30 s = 180 s, which leaves
    // room for a stuck step to be reported by its own limit first.
    kxdev_test::waitFor([&] { return next >= steps.size() || !failure.isEmpty(); },
                        kWaitMs * (steps.size() + 1));
    tick.stop();
    if (failure.isEmpty() && next < steps.size())
        failure = steps[next].why + QStringLiteral(": steps left");
    return failure;
}

bool PageFixture::dragChannel(kxChannelData *channel, QWidget *target)
{
    KxTreeView *view = m_page->treeView();
    const QModelIndex row =
        static_cast<QAbstractProxyModel *>(view->model())->mapFromSource(channel->getModelIndex());
    if (!row.isValid())
        return false;
    view->scrollTo(row);
    const QRect rect = view->visualRect(row);
    const QPoint press = view->viewport()->mapToGlobal(QPoint(rect.left() + 40, rect.center().y()));
    const QPoint over = target->mapToGlobal(target->rect().center());
    // Mouse events of an item view arrive at its viewport, so that is what is watched. Drops are
    // counted on target alone, which therefore has to receive the drag itself.
    EventCount source{view->viewport()};
    EventCount drop{target};
    // A move of 3 pixels stays under Qt's default drag distance of 10; the next one, 30 from the
    // press, passes it. The drag counts as started once the view has a QDrag child, and the button
    // is released only after target got a DragMove.
    const QList<PointerStep> steps = {
        {QStringLiteral("press"),
         [&] {
             return moveTo(press) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
         },
         [&] { return source.of(QEvent::MouseButtonPress) > 0; }},
        {QStringLiteral("begin the drag"), [&] { return moveTo(press + QPoint(3, 0)); },
         [&] { return source.of(QEvent::MouseMove) > 0; }},
        {QStringLiteral("start the drag"), [&] { return moveTo(press + QPoint(30, 0)); },
         [&] { return view->findChild<QDrag *>() != nullptr; }},
        {QStringLiteral("hover"), [&] { return moveTo(over); },
         [&] { return drop.of(QEvent::DragMove) > 0; }},
        {QStringLiteral("drop"),
         [] {
             return QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
         },
         [&] { return drop.of(QEvent::Drop) > 0; }},
    };
    const QString failure = runPointerSteps(steps);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The filter counts the Drop before target handles it, so the work it sets off is awaited
    // here.
    return failure.isEmpty() && kxdev_test::waitFor([&] { return idle(); }, kWaitMs);
}

bool PageFixture::playFromMenu(Widget_LocalPlayback_Video *window)
{
    Widget_LocalPlayback_Videos *grid = m_page->videosGrid();
    QMenu *menu = grid->contextMenu();
    KXWidgetAction *play = grid->menuAction(Widget_LocalPlayback_Videos::MenuPlay);
    const QPoint title = window->mapToGlobal(QPoint(window->width() / 2, 8));
    const QList<PointerStep> steps = {
        {QStringLiteral("right click"),
         [&] {
             return moveTo(title) + QStringList{QStringLiteral("click"), QStringLiteral("3")};
         },
         [&] { return menu->isVisible() && grid->curSelWnd() == window; }},
        {QStringLiteral("play"),
         [&] {
             // Worked out when the step runs, because the menu has no place on the screen until
             // the right click has opened it.
             return moveTo(menu->mapToGlobal(menu->actionGeometry(play).center())) +
                    QStringList{QStringLiteral("click"), QStringLiteral("1")};
         },
         [&] { return window->isPlaying(); }},
    };
    const QString failure = runPointerSteps(steps);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    // isPlaying() alone does not show that the title has a time, so that is awaited too.
    return failure.isEmpty() && kxdev_test::waitFor([&] { return !window->titleTime().isEmpty(); }, kWaitMs);
}

} // namespace kxlocalplayback_test
