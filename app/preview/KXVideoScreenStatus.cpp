// The grid's saved status: what the window-status file keeps of it and the restore at the next start.
#include "KXVideoScreen.h"

#include "settings/KXAppSettings.h"
#include "devices/KXChannelRights.h"
#include "widgets/KXVideoScreenLayout.h"
#include "shell/Model_ServiceLocator.h"
#include "PreviewMap.h"
#include "PreviewVideo.h"
#include "PreviewVideoFrame.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"

namespace {

// Multiplies both the tick and the time limit of a restore, so their ratio stays the same under a
// test's scale.
double g_restoreTimeScale = 1.0;

// The last answers of a restore entry: opened, not restorable, and still waiting for its device.
constexpr int kRestored = 1;
// The only answer that is tried again. An entry that can never be restored gets -1 from
// restoreChannelStatus.
constexpr int kWaiting = 0;

} // namespace

// Zero and negative scales fall back to 1.0, since they would give the restore no time at all.
void KXVideoScreen::setRestoreTimeScaleForTests(double scale)
{
    g_restoreTimeScale = scale > 0 ? scale : 1.0;
}

// Fills in only what the grid knows: the enlarged flag, the first cell and the streams. The layout
// index is left as it was, and entries are appended, so the caller should pass a status with an
// empty stream list.
void KXVideoScreen::getLastStatus(MainViewStatus &status) const
{
    status.isScreenEnlarge = isMaximised() ? 1 : 0;
    status.screenBeginIndex = m_pageStart;
    for (int i = 0; i < m_cells.size(); ++i) {
        kxChannelData *channel = channelOf(m_cells.at(i));
        if (!channel)
            continue;
        StreamStatus entry;
        entry.groupChannelID = qint64(channel->getID());
        entry.videoIndex = i;
        entry.isCurSelected = m_cells.at(i) == m_selected ? 1 : 0;
        const PreviewVideo *video = PreviewMap::getPreviewVideo(channel);
        entry.isSoundOn = video && video->isSoundOn() ? 1 : 0;
        status.streams.append(entry);
    }
}

// Starts the restore if the setting asks for it. The status is copied because the work is spread
// over timer ticks, long after the caller's object may be gone.
void KXVideoScreen::restoreLayoutStatus(MainViewStatus &status)
{
    const KXAppSettings *settings = KXAppSettings::instance();
    if (!settings || !settings->m_genLiveViewStatus.value().toBool())
        return;
    m_restoreStatus = status;
    // One result per saved stream at the same index; doRestorePreview relies on the two lists
    // matching.
    m_restoreResults = QVector<int>(status.streams.size(), kWaiting).toList();
    m_restoreClock.start();
    // At least 1 ms, because a zero interval would fire on every pass of the event loop when the
    // scale is tiny.
    m_restoreTimer.start(qMax(1, int(kRestoreTickMs * g_restoreTimeScale)));
}

void KXVideoScreen::stopRestore()
{
    // Opening and selecting cells during a restore step may lead back here; the flag keeps the
    // restore from cancelling itself.
    if (m_inRestoreStep || !m_restoreTimer.isActive())
        return;
    m_restoreTimer.stop();
    m_restoreStatus = MainViewStatus();
    m_restoreResults.clear();
    // Also sent when the restore is cancelled, so a listener cannot take it as proof that all
    // entries opened.
    emit restoreFinished();
}

// Tries one saved cell. The lasting obstacles, an unknown channel or an impossible cell, are
// checked before the device's state, so such entries settle at once and do not use up the waiting
// time.
int KXVideoScreen::restoreChannelStatus(const StreamStatus &entry)
{
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    kxChannelData *channel = model ? model->getChForID(quint64(entry.groupChannelID)) : nullptr;
    if (!channel || !channel->getDevice() || entry.videoIndex < 0)
        return -1;
    // The file is outside input: a cell number past what the grid may hold is not restored.
    if (!ensureCell(entry.videoIndex))
        return -1;
    // An offline or sleeping channel may still come up, so it is tried again at the next tick.
    const int status = channel->getPreviewStatus();
    if (status == kxChannelData::Offline || status == kxChannelData::Asleep)
        return kWaiting;
    if (!KXChannelRights::allows(KXChannelRight::Liveview, channel))
        return -1;
    PreviewVideoFrame *cell = m_cells.at(entry.videoIndex);
    cell->setChannel(channel, true);
    if (entry.isSoundOn)
        cell->openOrCloseSound(true);
    if (entry.isCurSelected)
        setSelectedVideo(cell);
    return kRestored;
}

void KXVideoScreen::doRestorePreview()
{
    // A hidden grid does nothing on a tick, yet the clock runs on. If the time is up when the grid
    // appears, one step is still made before the restore ends.
    if (!isVisible())
        return;
    m_inRestoreStep = true;
    bool waiting = false;
    for (int i = 0; i < m_restoreResults.size(); ++i) {
        // Entries that opened or can never open are settled; only those waiting for a device try again.
        if (m_restoreResults.at(i) != kWaiting)
            continue;
        m_restoreResults[i] = restoreChannelStatus(m_restoreStatus.streams.at(i));
        waiting = waiting || m_restoreResults.at(i) == kWaiting;
    }
    m_inRestoreStep = false;
    // Goes on only while something is waiting and time remains. Entries still waiting at the limit
    // are given up.
    if (waiting && m_restoreClock.elapsed() < kRestoreBoundMs * g_restoreTimeScale)
        return;
    finishRestore();
}

void KXVideoScreen::finishRestore()
{
    m_restoreTimer.stop();
    // Copied before the members are cleared. With the timer stopped as well, a stopRestore caused
    // by the steps below returns at once and does not send restoreFinished a second time.
    const MainViewStatus status = m_restoreStatus;
    m_restoreStatus = MainViewStatus();
    m_restoreResults.clear();
    // Page, maximised cell and selection once, over the cells as they have settled.
    if (m_shownLayout && status.screenBeginIndex >= 0 && status.screenBeginIndex < m_cells.size()) {
        // Integer division rounds down to the start of a page: a saved index of 5 with four cells
        // shown gives 5 / 4 * 4 = 4.
        m_pageStart = status.screenBeginIndex / shownCount() * shownCount();
        restoreLayout(m_pageStart);
        if (status.isScreenEnlarge) {
            // Uses the saved index itself, not the rounded page start, so the cell that was
            // enlarged is enlarged again.
            setSelectedVideo(m_cells.at(status.screenBeginIndex));
            maxmizeOrRestoreVideo();
        }
    }
    // The restored page may not contain the selected cell; the selection then moves to the first
    // cell.
    if (!m_cells.isEmpty() && m_selected && !isCellVisible(m_selected))
        setSelectedVideo(m_cells.first());
    emit restoreFinished();
}

void KXVideoScreen::getOpenChAndVideoIndex(QMap<qint64, ViewChInfo> &map) const
{
    for (int i = 0; i < shownCount() && i < m_cells.size(); ++i) {
        if (const kxChannelData *channel = channelOf(m_cells.at(i))) {
            ViewChInfo info;
            info.m_nChID = channel->getID();
            info.m_nStream = channel->getStreamType();
            map.insert(i, info);
        }
    }
}
