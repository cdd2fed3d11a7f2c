/*
 * Builds a shown host with play windows over a recorded day, then lets a test load a window and
 * compare what it plays with ffmpeg's pictures. The constructor goes in steps that need the ones
 * before: settings, record day, group model, files under the model's channel ids, widgets. The
 * first step to fail puts its reason in m_error and returns, leaving the later members null or
 * empty, so error() has to be checked first. load() then fills a window's list, and the waiting
 * helpers poll with kWaitMs as their limit.
 */
#include "support/WindowStage.h"

#include <QGridLayout>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <mutex>

#include "devices/devBase.h"
#include "devicesdk/DeviceSdk.h"
#include "localplayback/Widget_LocalPlayback_TimeCtrl.h"
#include "localplayback/Widget_LocalPlayback_Video.h"
#include "localplayback/Widget_LocalPlayback_Videos.h"
#include "localrecord/KXLocalRecordFileInfoTable.h"
#include "playback/Widget_Video.h"
#include "settings/GlobalArg.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXEventTypes.h"
#include "settings/KXSharedSettings.h"
#include "support/EventSink.h"
#include "support/Pictures.h"

namespace kxlocalplayback_test {
namespace {

constexpr int kWindowCount = 16;
// The frame's border and title bar around the surface.
constexpr int kFrameWidth = kSurfaceWidth + 2;
// With the 320 by 240 surface a window becomes 322 by 262.
constexpr int kFrameHeight = kSurfaceHeight + 22;

} // namespace

WindowStage::WindowStage(int windows)
{
    *GlobalArg::supportPlayBackWnd() = kWindowCount;
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // filePath only composes these paths; it creates neither folder.
    KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/picture"), pictureFolder());
    KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/video"), recordFolder());
    m_day = std::make_unique<RecordDay>();
    if (!m_day->isValid()) {
        m_error = m_day->lastError();
        return;
    }
    m_models = std::make_unique<kxpreview_test::LiveModels>();
    kxGroupData *group = m_models->addGroup(QStringLiteral("records"));
    DeviceIteminfo *device = m_models->addDevice(QStringLiteral("nvr"));
    QList<quint64> ids;
    // Without a group the loop does not run, and the size check below reports it along with a
    // refused channel.
    for (int k = 0; k < 3 && group; ++k) {
        kxChannelData *channel = m_models->addChannel(group, device, k);
        if (!channel)
            break;
        m_channels << channel;
        ids << channel->getID();
    }
    if (m_channels.size() != 3) {
        m_error = QStringLiteral("the group model refused the channels");
        return;
    }
    // The files are recorded under the ids the model gave out, so the channels have to exist
    // first.
    m_files = m_day->threeChannelDay(day(), ids);
    if (m_files.size() != 3) {
        m_error = m_day->lastError();
        return;
    }

    // The page's arrangement: the grid as a page of a stacked widget above the timeline.
    auto *layout = new QVBoxLayout(&m_host);
    auto *stack = new QStackedWidget(&m_host);
    auto *grid = m_grid = new Widget_LocalPlayback_Videos;
    stack->addWidget(grid);
    layout->addWidget(stack);
    m_timeline = new Widget_LocalPlayback_TimeCtrl(&m_host);
    layout->addWidget(m_timeline);
    for (int i = 0; i < windows; ++i) {
        // The host is only the first parent: adding the window to the grid's layout moves it under
        // the grid.
        auto *window = new Widget_LocalPlayback_Video(&m_host, &m_index);
        window->setWndIndex(i);
        window->setTimeControl(m_timeline);
        window->setFixedSize(kFrameWidth, kFrameHeight);
        static_cast<QGridLayout *>(grid->layout())->addWidget(window, 0, i);
        QObject::connect(window, &Widget_LocalPlayback_Video::curIndexChanged, grid,
                         [grid, window] { grid->setCurSelWnd(window); });
        m_windows << window;
    }
    // One window needs 342 pixels and gets the minimum of 1000; four need 4 * 322 + 20 = 1308.
    m_host.resize(std::max(1000, windows * kFrameWidth + 20), kFrameHeight + 200);
    m_host.move(0, 0);
    m_host.show();
    if (!QTest::qWaitForWindowExposed(&m_host))
        m_error = QStringLiteral("the host was not exposed");
}

WindowStage::~WindowStage()
{
    // Windows stop their sessions before the models and the index go.
    for (Widget_LocalPlayback_Video *window : qAsConst(m_windows))
        window->stop();
    m_host.hide();
    // A grid left full screen has no parent.
    if (m_grid && !m_grid->parent())
        delete m_grid;
    // The children have to go here: m_index is declared after m_host and so destroyed before it,
    // while the windows still hold its address.
    qDeleteAll(m_host.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    QCoreApplication::sendPostedEvents();
    // Deferred deletes have to be asked for by type, as the plain call above may leave them
    // queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_models.reset();
    m_day.reset();
}

QList<RecordFile> WindowStage::files(int k) const
{
    return k >= 0 && k < m_channels.size() ? m_files.value(m_channels.at(k)->getID()) : QList<RecordFile>();
}

QList<KXLocalRecordFileInfo> WindowStage::searchDay(quint64 channelId)
{
    DaySearchAnswers answers;
    KXLocalRecordFileInfoTable().searchRecByDay(channelId, QDateTime(day(), QTime(0, 0)),
                                                QDateTime(day(), QTime(23, 59, 59)), &answers);
    // The answer comes as an event to the local object, so this waits for the channel's key; after
    // a timeout the result is an empty list.
    kxdev_test::waitFor([&] { return answers.rows.contains(channelId); }, kWaitMs);
    return answers.rows.value(channelId);
}

bool WindowStage::load(int i, kxChannelData *channel,
                       const std::function<void(QList<KXLocalRecordFileInfo *> &)> &edit)
{
    Widget_LocalPlayback_Video *target = window(i);
    if (!target)
        return false;
    target->resetRecordFileLs();
    target->setCurChannel(channel);
    target->setSearchTimeInterval(QDateTime(day(), QTime(0, 0)), QDateTime(day(), QTime(23, 59, 59)));
    if (channel)
        for (const KXLocalRecordFileInfo &row : searchDay(channel->getID()))
            target->recordList().append(new KXLocalRecordFileInfo(row));
    // The edit sees the rows already copied in; with a null channel the search is skipped and it
    // can supply records of its own.
    if (edit)
        edit(target->recordList());
    // The spy exists before the refresh starts, so a signal sent during the call itself is counted
    // too.
    QSignalSpy refreshed(target, &Widget_LocalPlayback_Video::repairFileFinish);
    target->resetTimeCtrlBarRespone();
    return kxdev_test::waitFor([&] { return refreshed.count() == 1; }, kWaitMs);
}

QDateTime WindowStage::playedTime(int i) const
{
    const Widget_LocalPlayback_Video *target = window(i);
    const quint64 ms =
        target && target->session() ? qt_get_current_time_millisecond(kVendorOwn, target->session()) : 0;
    // A time of 0 stands for no session or no time yet and becomes a null QDateTime, which
    // waitPlayedPast does not accept as played.
    return ms ? QDateTime::fromMSecsSinceEpoch(qint64(ms)) : QDateTime();
}

bool WindowStage::waitPlayedPast(const QDateTime &at, int i)
{
    return kxdev_test::waitFor(
        [&] {
            const QDateTime now = playedTime(i);
            return now.isValid() && now > at;
        },
        kWaitMs);
}

QImage WindowStage::shownPicture(int i) const
{
    return kxdev_test::grabWindow(window(i)->renderSurface());
}

QImage WindowStage::referenceAt(int k, int f, const QDateTime &time) const
{
    const RecordFile file = files(k).value(f);
    // ffmpeg cannot read the private format, so its H.264 stream, equal frame for frame, stands
    // in.
    const QString source = file.format == RecordFormat::Private ? file.stream : file.path;
    // A time 1500 ms after the file's begin asks for the frame at 1.5 s.
    return RecordDay::referenceFrame(source, file.begin.msecsTo(time) / 1000.0,
                                     QSize(kSurfaceWidth, kSurfaceHeight));
}

bool WindowStage::waitShows(int k, int f, const QDateTime &time, double *best, int i)
{
    // The reference is decoded once, before polling; *best keeps the highest value of all polls,
    // so a failed wait still tells how close it came.
    const QImage reference = referenceAt(k, f, time);
    *best = 0;
    if (reference.isNull())
        return false;
    return kxdev_test::waitFor(
        [&] {
            *best = std::max(*best, kxdev_test::psnr(shownPicture(i), reference));
            return *best >= 30;
        },
        kWaitMs);
}

bool postStatus(const Widget_LocalPlayback_Video *window, const char *json)
{
    quint64 serial = 0;
    {
        // The registry is keyed by serial, so the session is looked up by its handle; the lock
        // ends with this block, before the status is posted.
        std::lock_guard<std::mutex> lock(devBase::s_devMutex);
        for (auto it = devBase::m_preview_local.cbegin(); it != devBase::m_preview_local.cend(); ++it)
            if (it->handle == window->session())
                serial = it.key();
    }
    // The serial itself travels in the pointer argument; 0 means that no entry matched.
    return serial && devBase::postLocalPlayStatus(json, reinterpret_cast<void *>(quintptr(serial)));
}

} // namespace kxlocalplayback_test
