// The live-view page follows the grid's selected cell: the sound button, the volume widget, the light
// buttons and the PTZ panel; tree and list clicks select or open channels; leaving the tab silences and
// pauses the cells.
#include "KXPreview.h"

#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "KXVideoScreen.h"
#include "widgets/KxVolumeWidget.h"
#include "shell/Model_ServiceLocator.h"
#include "PreviewMap.h"
#include "PreviewVideo.h"
#include "PreviewVideoFrame.h"
#include "VideoControlBarManager.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "ui_KXPreview.h"

namespace {

// Gives null both for no frame and for a frame without a channel, so a caller that gets a channel
// back may go on to use the frame without testing it again.
kxChannelData *channelOfFrame(PreviewVideoFrame *frame)
{
    return frame ? KXVideoScreen::channelOf(frame) : nullptr;
}

} // namespace

// ---- selecting from the tree and the list -----------------------------------------------------------------

void KXPreview::syncCurrentVideo(QModelIndex index)
{
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    if (!model || !m_pTreeProxy)
        return;
    // The tree shows the proxy, so its index must be mapped before the source model is asked about
    // it; the model's lookups do not fit proxy rows.
    const QModelIndex source = m_pTreeProxy->mapToSource(index);
    if (!source.isValid() || model->objectTypeFromIndex(source) != kxItemData::Channel) {
        // A group row, or an index that maps to nothing, clears the selection instead of leaving
        // the former cell selected.
        m_pVideoScreen->setSelectedVideo(nullptr);
        return;
    }
    auto *channel = static_cast<kxChannelData *>(model->objectPointFromIndex(source));
    PreviewVideo *cell = PreviewMap::getPreviewVideo(channel);
    KXVideoScreen *grid = cell ? cell->getGrid() : nullptr;
    if (cell && grid == m_pVideoScreen) {
        m_pVideoScreen->setSelectedVideo(cell->getFrame());
        m_pVideoScreen->controlBarManager()->hideControlBar();
        return;
    }
    // Here the channel has no cell in this page's grid. This grid drops its selection first; if
    // another grid shows the channel, the selection moves to the cell there.
    m_pVideoScreen->setSelectedVideo(nullptr);
    m_pVideoScreen->controlBarManager()->hideControlBar();
    if (cell && grid) {
        grid->setSelectedVideo(cell->getFrame());
        grid->controlBarManager()->hideControlBar();
    }
}

void KXPreview::OnChListItemClick(QListWidgetItem *item)
{
    // The list row doubles as the index into the logged-in device's channel list. An unknown item
    // gives row -1, which deviceChannel turns into null.
    kxChannelData *channel = deviceChannel(ui->m_pListCh->row(item));
    if (!channel)
        return;
    PreviewVideo *cell = PreviewMap::getPreviewVideo(channel);
    KXVideoScreen *grid = cell ? cell->getGrid() : nullptr;
    if (cell && grid && grid != m_pVideoScreen) {
        m_pVideoScreen->setSelectedVideo(nullptr);
        grid->setSelectedVideo(cell->getFrame());
        m_pVideoScreen->controlBarManager()->hideControlBar();
        grid->controlBarManager()->hideControlBar();
        return;
    }
    // Covers both a channel shown in this grid and one that has no cell: the second clears the
    // selection, so the page does not keep following an unrelated cell.
    m_pVideoScreen->setSelectedVideo(cell ? cell->getFrame() : nullptr);
    m_pVideoScreen->controlBarManager()->hideControlBar();
}

void KXPreview::OnTreeItemDbClick(QModelIndex index)
{
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    if (!model || !m_pTreeProxy)
        return;
    const QModelIndex source = m_pTreeProxy->mapToSource(index);
    if (!source.isValid() || model->objectTypeFromIndex(source) != kxItemData::Channel)
        return;
    auto *channel = static_cast<kxChannelData *>(model->objectPointFromIndex(source));
    PreviewVideo *cell = PreviewMap::getPreviewVideo(channel);
    // A channel that already has a cell in a grid is not opened again: the double click maximizes
    // or restores there. Whether the cell is playing is not asked, unlike in OnChListItemDbClick.
    if (cell && cell->getGrid()) {
        cell->getGrid()->controlBarManager()->hideControlBar();
        cell->getGrid()->maxmizeOrRestoreVideo(false);
        return;
    }
    // openChannel reports nothing back, so the map is asked afterwards. The controls are refreshed
    // only if the channel has a cell now.
    m_pVideoScreen->openChannel(channel);
    if (PreviewMap::getPreviewVideo(channel))
        doCurVideoStatusChanged(m_pVideoScreen->selectedVideo());
}

void KXPreview::OnChListItemDbClick(QListWidgetItem *item)
{
    kxChannelData *channel = deviceChannel(ui->m_pListCh->row(item));
    if (!channel)
        return;
    PreviewVideo *cell = PreviewMap::getPreviewVideo(channel);
    // Only a playing cell is maximized or restored; a channel whose cell has stopped goes on to
    // openChannel.
    if (cell && cell->getGrid() && cell->isPreviewing()) {
        cell->getGrid()->controlBarManager()->hideControlBar();
        cell->getGrid()->maxmizeOrRestoreVideo(false);
        return;
    }
    m_pVideoScreen->openChannel(channel);
    if (PreviewMap::getPreviewVideo(channel))
        doCurVideoStatusChanged(m_pVideoScreen->selectedVideo());
}

// ---- following the selected cell --------------------------------------------------------------------------

void KXPreview::doCurVideoStatusChanged(PreviewVideoFrame *cell)
{
    // Brings the page's controls in line with the given cell. Null and a cell without a channel
    // both take the early exit, where the volume widget is hidden but m_bVolumeShown is kept, so
    // the widget returns with the next cell that has a channel. Only when a cell was given and the
    // whole grid has stopped does setSoundButtonOff clear that flag too.
    KxVolumeWidget *volume = ui->m_volWid;
    kxChannelData *channel = channelOfFrame(cell);
    if (!channel) {
        ui->m_pBtnVolume->setEnabled(false);
        hideLightButtons();
        if (cell && m_pVideoScreen->isAllPreviewStop())
            setSoundButtonOff();
        volume->hide();
        return;
    }
    ui->m_pBtnVolume->setEnabled(true);
    if (volume->isHidden() && m_bVolumeShown)
        volume->show();
    PreviewVideo *video = cell->getVideo();
    // The sound setting belongs to the widget, not to the cell: while it is on, each newly
    // followed cell that is playing gets its sound opened and then the widget's volume.
    if (volume->isSoundOn() && video && video->isPreviewing()) {
        video->openSound();
        video->setVolumeResp(volume->volume());
    }
    updateLightButtons(channel);
    DeviceIteminfo *dev = channel->getDevice();
    // The panel needs the device's parameters to answer for this channel number; without a device
    // or its parameters it is disabled.
    ui->m_pPtzControl->setEnabled(dev && dev->m_pParamWrap &&
                                  dev->m_pParamWrap->isSupportPTZCtrForCh(channel->getChNo()));
}

// ---- sound ------------------------------------------------------------------------------------------------

void KXPreview::doSoundButtonClicked()
{
    m_pVideoScreen->controlBarManager()->hideControlBar();
    PreviewVideoFrame *cell = m_pVideoScreen->selectedVideo();
    if (!channelOfFrame(cell) || !cell->getVideo() || !cell->getVideo()->isPreviewing())
        return;
    // m_bVolumeShown records the user's choice apart from the widget's visibility, because
    // doCurVideoStatusChanged also hides the widget for cells without a channel.
    if (ui->m_volWid->isHidden()) {
        ui->m_volWid->show();
        m_bVolumeShown = true;
    } else {
        ui->m_volWid->hide();
        m_bVolumeShown = false;
    }
}

// Without a channel in the selected cell neither the sound nor the button image changes. On
// opening, the volume is sent after the sound, and only to a cell that is playing.
void KXPreview::setSoundResp(bool bOpen)
{
    PreviewVideoFrame *cell = m_pVideoScreen->selectedVideo();
    if (!channelOfFrame(cell))
        return;
    cell->openOrCloseSound(bOpen);
    if (bOpen) {
        setButtonImage(ui->m_pBtnVolume, QStringLiteral("preview/sound"));
        if (cell->getVideo() && cell->getVideo()->isPreviewing())
            cell->getVideo()->setVolumeResp(ui->m_volWid->volume());
    } else {
        setButtonImage(ui->m_pBtnVolume, QStringLiteral("preview/sound_off"));
    }
}

void KXPreview::setVolumeResp(int value)
{
    PreviewVideoFrame *cell = m_pVideoScreen->selectedVideo();
    if (channelOfFrame(cell))
        cell->setVolume(value);
}

// Clears the whole sound state, including the remembered choice; with m_bVolumeShown left true,
// the next selected channel would bring the widget back.
void KXPreview::setSoundButtonOff()
{
    setButtonImage(ui->m_pBtnVolume, QStringLiteral("preview/sound_off"));
    ui->m_pBtnVolume->setEnabled(false);
    ui->m_volWid->Reset();
    ui->m_volWid->hide();
    m_bVolumeShown = false;
}

// ---- leaving and showing the tab --------------------------------------------------------------------------

void KXPreview::openOrCloseSoundForPageChange(bool hidden)
{
    PreviewVideoFrame *cell = m_pVideoScreen->selectedVideo();
    // The widget stays switched on while the page is hidden and so serves as the memory: sound
    // returns with the page only if it was on before.
    if (!channelOfFrame(cell) || !ui->m_volWid->isSoundOn())
        return;
    cell->openOrCloseSound(!hidden);
}

void KXPreview::openOrClosePreviewForPageChange(bool hidden)
{
    for (int i = 0; i < m_pVideoScreen->cellCount(); ++i) {
        PreviewVideoFrame *frame = m_pVideoScreen->cellAt(i);
        PreviewVideo *video = frame ? frame->getVideo() : nullptr;
        if (!video || !channelOfFrame(frame))
            continue;
        if (hidden && video->isPreviewing()) {
            video->pausePlayer();
            // The mark tells a cell paused by the page from one stopped in another way. When the
            // page shows again, only marked cells are started.
            video->setPagePaused(true);
        } else if (video->isPagePaused()) {
            video->startPreview();
        }
    }
}
