// A stage for the local playback window and grid tests: the record day of three channels (RecordDay) in the
// group model of a logged-in own device, the picture and record folders of the run's own, and play windows
// over one timeline in a shown host, loaded as the page loads them (the index's day search fills a window's
// list, the window's refresh puts the files on its timeline row).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>

#include "localplayback/KxLocalIndexObject.h"
#include "support/LiveModels.h"
#include "support/RecordDay.h"

class Widget_LocalPlayback_TimeCtrl;
class Widget_LocalPlayback_Video;
class Widget_LocalPlayback_Videos;
class kxChannelData;

/** Readable test failures and messages (found by argument-dependent lookup). */
inline std::ostream &operator<<(std::ostream &out, const QString &text)
{
    return out << '"' << text.toStdString() << '"';
}
inline std::ostream &operator<<(std::ostream &out, const QDateTime &time)
{
    return out << time.toString(Qt::ISODateWithMs).toStdString();
}

namespace kxlocalplayback_test {

/** The surface size of a stage window: the record files' own, so the view does not scale them. */
constexpr int kSurfaceWidth = 320;
constexpr int kSurfaceHeight = 240;
/** Long waits of the stage and its tests: a loaded machine runs ffmpeg and the player slowly. */
constexpr int kWaitMs = 60000;

class WindowStage
{
public:
    /** The day of RecordDay::threeChannelDay; its early hours lie on the day before in UTC here. */
    static QDate day() { return QDate(2026, 5, 3); }

    /** windows play windows (index 0 first) in a grid, the page of a stacked widget, above one timeline, in
     *  a shown host that stands for the main window. */
    explicit WindowStage(int windows = 1);
    ~WindowStage();
    WindowStage(const WindowStage &) = delete;
    WindowStage &operator=(const WindowStage &) = delete;

    /** Empty when the stage is ready, else why not. */
    QString error() const { return m_error; }

    RecordDay &records() { return *m_day; }
    kxpreview_test::LiveModels &models() { return *m_models; }
    /** Channel k (0 to 2) of the record day, and its files in time order. */
    kxChannelData *channel(int k) const { return m_channels.value(k); }
    QList<RecordFile> files(int k) const;
    QString pictureFolder() const { return m_folder.filePath(QStringLiteral("pictures")); }
    QString recordFolder() const { return m_folder.filePath(QStringLiteral("records")); }

    QWidget *host() { return &m_host; }
    Widget_LocalPlayback_Videos *grid() const { return m_grid; }
    Widget_LocalPlayback_TimeCtrl *timeline() const { return m_timeline; }
    Widget_LocalPlayback_Video *window(int i = 0) const { return m_windows.value(i); }
    KxLocalIndexObject &selection() { return m_index; }

    /** Gives window i channel k (null: none) and the day's span, fills its list through the index's day
     *  search as the page does, and refreshes its timeline row; true once the window reported the refresh
     *  (repairFileFinish). Records of the list are made by edit before the refresh, when given. */
    bool load(int i, kxChannelData *channel,
              const std::function<void(QList<KXLocalRecordFileInfo *> &)> &edit = nullptr);
    /** The day's search answer for a channel: copies of its rows. */
    QList<KXLocalRecordFileInfo> searchDay(quint64 channelId);

    /** The player's time of window i's session (local), to the millisecond; null when it has none. */
    QDateTime playedTime(int i = 0) const;
    /** Waits until window i's player time passes at; false when it does not within kWaitMs. */
    bool waitPlayedPast(const QDateTime &at, int i = 0);
    /** The picture window i's surface shows, as the X server has it. */
    QImage shownPicture(int i = 0) const;
    /** The picture of file (channel k's file f) at time, as ffmpeg decodes it at the surface's size. */
    QImage referenceAt(int k, int f, const QDateTime &time) const;
    /** Waits until window i shows the reference picture at time (PSNR of 30 dB or more); the best PSNR seen
     *  goes to *best. */
    bool waitShows(int k, int f, const QDateTime &time, double *best, int i = 0);

private:
    QString m_error;
    QTemporaryDir m_folder;
    std::unique_ptr<RecordDay> m_day;
    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    QList<kxChannelData *> m_channels;
    ChannelFiles m_files;
    QWidget m_host;
    KxLocalIndexObject m_index;
    Widget_LocalPlayback_Videos *m_grid = nullptr;
    Widget_LocalPlayback_TimeCtrl *m_timeline = nullptr;
    QList<Widget_LocalPlayback_Video *> m_windows;
};

/** The status callback's way in: a status text for the window's session, as the player's thread gives it
 *  (with the session's serial in devBase's registry); false without a session. */
bool postStatus(const Widget_LocalPlayback_Video *window, const char *json);

} // namespace kxlocalplayback_test
