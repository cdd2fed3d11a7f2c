/*
 * Keeps one live cell bound to at most one channel, and turns mouse drags between frames into swap
 * requests for the grid. Binding a channel first stops whatever ran here and wherever else that
 * channel is shown, then hands it to the cell; starting goes through one path that checks status
 * and right, opens the stream and logs only if a preview really runs. The bound channel is
 * remembered here so that a stop can be logged and signalled after the cell has let go. A table of
 * live frames, filled on construction and emptied on destruction, lets a drop find its source by
 * number.
 */
#include "PreviewVideoFrame.h"

#include <QApplication>
#include <QDataStream>
#include <QDebug>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHash>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

#include "widgets/CXmlLanguage.h"
#include "settings/KXDebugLog.h"
#include "devices/KXChannelRights.h"
#include "widgets/KXDragData.h"
#include "widgets/KXKitServices.h"
#include "logs/KXLog.h"
#include "widgets/Model_MsgHelper.h"
#include "PreviewMap.h"
#include "PreviewVideo.h"
#include "widgets/ResFun.h"
#include "devices/kxChannelData.h"

namespace {

constexpr int kTextNoLiveRight = 183;
constexpr int kDragPixmapHeight = 20;
const QPoint kDragHotSpot(20, 13);

// A function-local static is built on first use, so the first frame can register whatever the
// order of static initialisation. It does not own the frames; constructor and destructor keep its
// entries in step with them.
QHash<quint64, PreviewVideoFrame *> &liveFrames()
{
    static QHash<quint64, PreviewVideoFrame *> frames;
    return frames;
}

bool startableStatus(int status)
{
    return status == kxChannelData::Online || status == kxChannelData::Alarm ||
           status == kxChannelData::Asleep;
}

} // namespace

PreviewVideoFrame::PreviewVideoFrame(QWidget *parent) : QFrame(parent), m_pParent(parent)
{
    // The counter is raised before use, so the first frame gets 1 and 0 stays free as the "no
    // frame" value that dropEvent starts with. It has no lock, which is enough only while frames
    // are created on the GUI thread.
    static quint64 lastNumber = 0;
    m_nNumber = ++lastNumber;
    liveFrames().insert(m_nNumber, this);
    setAcceptDrops(true);
    m_pVideo = new PreviewVideo(this, this);
    connect(m_pVideo, &PreviewVideo::videoStatusChanged, this, &PreviewVideoFrame::videoStatusChanged);
}

PreviewVideoFrame::~PreviewVideoFrame()
{
    // Leaving the table comes first, so from here on a drag that still carries this number
    // resolves to null.
    liveFrames().remove(m_nNumber);
    // No signal from here: the grid that receives them may be half destroyed already.
    if (m_pChannel && m_pVideo->isPreviewing()) {
        kxChannelData *channel = m_pChannel;
        m_pVideo->stopPreview();
        if (KXLog *log = KXLog::instance())
            log->StopNetworkPreviewOperation(channel);
    }
    m_pChannel = nullptr;
}

PreviewVideoFrame *PreviewVideoFrame::frameByNumber(quint64 number)
{
    return liveFrames().value(number, nullptr);
}

// QDataStream writes both integers at fixed width, 8 bytes and then 4, so the payload is 12 bytes
// long. decodeDrag relies on that length and on this order of fields.
QByteArray PreviewVideoFrame::encodeDrag(quint64 frameNumber, qint32 cellIndex)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << frameNumber << cellIndex;
    return data;
}

// The outputs are written only after every check has passed, so on false the caller's values are
// untouched. The length check turns away shorter and longer data; a 12-byte payload with an
// unknown number still decodes and is stopped later by frameByNumber.
bool PreviewVideoFrame::decodeDrag(const QByteArray &data, quint64 *frameNumber, qint32 *cellIndex)
{
    if (data.size() != int(sizeof(quint64) + sizeof(qint32)))
        return false;
    QDataStream stream(data);
    quint64 number = 0;
    qint32 index = 0;
    stream >> number >> index;
    if (stream.status() != QDataStream::Ok)
        return false;
    *frameNumber = number;
    *cellIndex = index;
    return true;
}

// ---- channel, start and stop --------------------------------------------------------------------------

bool PreviewVideoFrame::mayStart(kxChannelData *channel) const
{
    if (!channel || !startableStatus(channel->getPreviewStatus()))
        return false;
    // Status is tested before the right, so an offline channel is refused silently and the message
    // appears only when the right alone is in the way.
    if (!KXChannelRights::allows(KXChannelRight::Liveview, channel)) {
        if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
            *helper << LoadStringFromID(kTextNoLiveRight);
        return false;
    }
    return true;
}

// Shared by startPreview and setChannel. It takes the channel from the cell, so setPreviewChannel
// must have run before.
void PreviewVideoFrame::startAndLog()
{
    kxChannelData *channel = m_pVideo->getChannel();
    if (!mayStart(channel))
        return;
    m_pVideo->startPreview();
    // A start that got no session is no preview and is not logged.
    if (m_pVideo->isPreviewing())
        if (KXLog *log = KXLog::instance())
            log->StartNetworkPreviewOperation(channel);
}

void PreviewVideoFrame::startPreview()
{
    // Without this test a second call would log another start for a preview that is already
    // running.
    if (!m_pVideo->isPreviewing())
        startAndLog();
}

void PreviewVideoFrame::openSoundSwitchVideo(bool on)
{
    if (!m_pVideo->getChannel() || !m_pVideo->isPreviewing())
        return;
    if (on)
        m_pVideo->openSoundSwitchVideo();
    else
        m_pVideo->closeSoundSwitchVideo();
}

void PreviewVideoFrame::openOrCloseSound(bool on)
{
    m_pVideo->setSound(on);
}

void PreviewVideoFrame::setVolume(int value)
{
    if (m_pVideo->isPreviewing())
        m_pVideo->setVolumeResp(value);
}

void PreviewVideoFrame::stopPreview()
{
    // Sent ahead of the guard below, so it goes out even when no channel is bound, whereas
    // previewStoped follows only a bound one.
    emit previewStopRequested(this);
    if (!m_pVideo->getChannel() || !m_pChannel)
        return;
    // Channel and running state are read before the stop because the log entry needs both
    // afterwards. A channel that was bound but not running is released without a log entry.
    kxChannelData *channel = m_pChannel;
    const bool wasPreviewing = m_pVideo->isPreviewing();
    m_pVideo->stopPreview();
    if (wasPreviewing)
        if (KXLog *log = KXLog::instance())
            log->StopNetworkPreviewOperation(channel);
    // Cleared before the signal, so a slot that asks getChannel() already sees null.
    m_pChannel = nullptr;
    emit previewStoped(this);
}

void PreviewVideoFrame::setChannel(kxChannelData *channel, bool start)
{
    if (!channel) {
        stopPreview();
        return;
    }
    // The same channel already running is not restarted: its status is refreshed and neither stop
    // signal is sent.
    if (channel == m_pVideo->getChannel() && m_pVideo->isPreviewing()) {
        channel->setPreviewStatus(kxChannelData::OnlineShown, true);
        KXDebugLog::write("opend vido ch: %s", qPrintable(channel->itemName()));
        return;
    }
    stopPreview();
    // The other cell is stopped through its frame when it has one, so that stop is logged and
    // signalled too; a cell without a frame is stopped directly.
    if (PreviewVideo *other = PreviewMap::getPreviewVideo(channel)) {
        if (other != m_pVideo && other->getFrame())
            other->getFrame()->stopPreview();
        else if (other != m_pVideo)
            other->stopPreview();
    }
    m_pVideo->setPreviewChannel(channel);
    m_pVideo->setGeometry(1, 1, width() - 2, height() - 2);
    // Set before the start and whatever its outcome, so a channel whose start was refused still
    // counts as bound and is released by the next stopPreview.
    m_pChannel = channel;
    if (start)
        startAndLog();
    m_pVideo->show();
}

// ---- geometry ---------------------------------------------------------------------------------------------

void PreviewVideoFrame::placeVideo()
{
    // One pixel is left free on each side. A 320 by 240 frame gives the cell 318 by 238, or 318 by
    // 208 under a 30 pixel control bar.
    if (m_pChannel && m_bControlBarShown)
        m_pVideo->setGeometry(1, 1, width() - 2, height() - 2 - m_nControlBarHeight);
    else
        m_pVideo->setGeometry(1, 1, width() - 2, height() - 2);
}

void PreviewVideoFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_pVideo->setGeometry(1, 1, width() - 2, height() - 2);
}

void PreviewVideoFrame::controlBarEnter(bool shown, int height)
{
    m_bControlBarShown = shown;
    m_nControlBarHeight = height;
    placeVideo();
}

// ---- mouse and drag ---------------------------------------------------------------------------------------

void PreviewVideoFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Origin for the distance test in mouseMoveEvent.
    m_pressPos = event->pos();
    event->accept();
}

void PreviewVideoFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void PreviewVideoFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pChannel || m_pVideo->isZooming())
        return;
    if (!(event->buttons() & Qt::LeftButton) || !m_bDragArmed) {
        event->ignore();
        return;
    }
    // The Manhattan length adds both axes: 6 pixels right and 5 down make 11, which passes Qt's
    // default distance of 10.
    if ((event->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        auto *data = new QMimeData;
        data->setData(QString::fromLatin1(kDragFormat), encodeDrag(m_nNumber, m_nCellIndex));
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const QPixmap icon(ResFun::GetPngResUrlByName(QStringLiteral("model/ch_online"), true));
        if (!icon.isNull())
            drag->setPixmap(icon.scaledToHeight(kDragPixmapHeight));
        drag->setHotSpot(kDragHotSpot);
        // Blocks in its own event loop until the drag ends, so the target frame's dropEvent runs
        // before this returns.
        drag->exec(Qt::MoveAction);
    }
    event->accept();
}

void PreviewVideoFrame::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat)) && KXDragData::isOwnDrop(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        m_bDragOver = true;
    } else {
        event->ignore();
    }
}

void PreviewVideoFrame::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_bDragOver = false;
    QFrame::dragLeaveEvent(event);
}

void PreviewVideoFrame::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat))) {
        event->ignore();
        return;
    }
    m_bDragOver = false;
    quint64 number = 0;
    qint32 index = -1;
    PreviewVideoFrame *source = nullptr;
    // If this is not an own drop or the payload does not decode, source stays null and the drop
    // ends without a swap.
    if (KXDragData::isOwnDrop(event) &&
        decodeDrag(event->mimeData()->data(QString::fromLatin1(kDragFormat)), &number, &index))
        source = frameByNumber(number);
    // Taken only from the frame that started the drag, in this process, while it is still there.
    if (source && source != this && event->source() == source)
        emit switchVideoFrame(source, this);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void PreviewVideoFrame::startCapture()
{
    if (m_pVideo->isPreviewing() && mayUseTool(KXChannelRight::Capture))
        m_pVideo->capture();
}

void PreviewVideoFrame::startOrStopRecord()
{
    if (m_pVideo->isPreviewing() && mayUseTool(KXChannelRight::Record))
        m_pVideo->record();
}

void PreviewVideoFrame::switchDispalyScale(int kind)
{
    if (m_pVideo->isPreviewing())
        m_pVideo->swtichDisplayScale(kind);
}

// Callers test isPreviewing first, so an idle cell does nothing and shows no message about rights.
bool PreviewVideoFrame::mayUseTool(KXChannelRight right) const
{
    if (KXChannelRights::allows(right, m_pVideo->getChannel()))
        return true;
    if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
        *helper << LoadStringFromID(kTextNoLiveRight);
    return false;
}
