/*
 * Runs the live preview of one channel inside a frame with a title and a hover control bar. The
 * video cell is reached through cell(), which yields null once the cell's widget is gone, and most
 * methods start by checking it. setChannel binds and starts a channel, stopPreview unbinds it but
 * keeps the cell, and closeChannel destroys the cell, which the next setChannel then rebuilds.
 * Stopping for good goes through stopAndLog, with m_bStopped keeping the destructor from repeating
 * it after OnClose.
 */
#include "KXPreviewVideoForEmap.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "logs/KXLog.h"
#include "KXVideoControlBar.h"
#include "devices/kxChannelData.h"

namespace {

constexpr int kTipHeadingText = 108;
constexpr int kTipKindText = 12;
constexpr int kTipTimeText = 11;
constexpr int kBarHeight = 30;
constexpr int kTitleHeight = 25;

const char kTitleStyle[] =
    "QLabel#alarmVideoLab{background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop:0 "
    "rgb(60,60,60),stop:1.0 rgb(30,30,30));color:rgb(255,255,255);}";

// The text of an alarm kind by the device's raw alarm type; 0 for kinds without one.
int kindText(int rawType)
{
    switch (rawType) {
    case 0:
        return 148;
    case 1:
        return 733;
    case 4:
    case 5:
    case 6:
    case 7:
    case 10:
    case 11:
    case 12:
        return 111;
    case 8:
        return 190;
    case 9:
        return 309;
    default:
        return 0;
    }
}

} // namespace

KXPreviewVideoForEmap::KXPreviewVideoForEmap(kxChannelData *channel, QWidget *parent, bool bCifSize,
                                             bool bInGrid)
    : QFrame(parent), m_pChannel(channel), bInGrid(bInGrid), bCifSize(bCifSize)
{
    // The small size wins when both flags are set; only a grid tile without it is free to follow
    // its layout.
    if (bCifSize)
        setFixedSize(352, 288);
    else if (!bInGrid)
        setFixedSize(400, 300);

    m_pTitleLabel = new QLabel(this);
    m_pTitleLabel->setObjectName(QStringLiteral("alarmVideoLab"));
    m_pTitleLabel->setAlignment(Qt::AlignCenter);
    m_pTitleLabel->setStyleSheet(QLatin1String(kTitleStyle));
    m_pTitleLabel->setVisible(bInGrid);

    // Must exist before makeCell, which adds the video widget to this layout, below the title.
    auto *layout = new QVBoxLayout(this);
    const int margin = bInGrid ? 0 : 3;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(m_pTitleLabel);
    if (KXMapCell *made = makeCell()) {
        // The channel is bound before the start; the same order is used in setChannel.
        made->setPreviewChannelForEMap(channel);
        made->startPreviewForMap();
    }

    m_pControlBar = new KXVideoControlBar(cell(), this);
    if (!bInGrid) {
        m_pControlBar->setFixedHeight(kBarHeight);
        if (!bCifSize)
            m_pControlBar->setFixedWidth(400);
    }
    // The bar is not part of the layout: it floats over the video, so it has to be raised and
    // placed by hand.
    m_pControlBar->raise();
    m_pControlBar->move(1, height() - kBarHeight);
    m_pControlBar->hide();
}

KXPreviewVideoForEmap::~KXPreviewVideoForEmap()
{
    if (!m_bStopped)
        stopAndLog();
    m_bStopped = true;
}

KXMapCell *KXPreviewVideoForEmap::makeCell()
{
    KXMapCell *made = KXMapCell::make(this);
    if (!made)
        return nullptr;
    QWidget *video = made->widget();
    video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    static_cast<QVBoxLayout *>(layout())->addWidget(video);
    video->show();
    // The widget is held by a guarded pointer that clears itself if Qt deletes the widget. m_pCell
    // has no such guard, so read it through cell().
    m_pVideo = video;
    m_pCell = made;
    return made;
}

void KXPreviewVideoForEmap::setChannel(kxChannelData *channel)
{
    KXMapCell *shown = cell();
    if (!channel) {
        // Only the cell is stopped; m_pChannel and the title keep their values, unlike in
        // stopPreview.
        if (shown)
            shown->StopForMap();
        return;
    }
    // Both the tile and its cell must agree on the channel. m_pChannel alone is not enough, since
    // a null call leaves it set after the stop.
    if (channel == m_pChannel && shown && shown->getChannel() == channel)
        return;
    if (shown) {
        shown->StopForMap();
    } else {
        shown = makeCell();
        if (!shown)
            return;
        m_pControlBar->setVideo(shown);
        // A newly added widget lies on top of its siblings, so without this the new video would
        // cover the bar.
        m_pControlBar->raise();
        m_pTitleLabel->setVisible(bInGrid);
    }
    shown->setPreviewChannelForEMap(channel);
    m_pChannel = channel;
    m_pTitleLabel->setText(channel->itemName());
    shown->startPreviewForMap();
    m_pControlBar->updateButtonStatus();
}

void KXPreviewVideoForEmap::stopPreview()
{
    KXMapCell *shown = cell();
    if (!shown || !m_pChannel)
        return;
    shown->StopForMap();
    m_pTitleLabel->clear();
    setToolTip(QString());
    m_pChannel = nullptr;
    m_pControlBar->hide();
}

void KXPreviewVideoForEmap::closeChannel(kxChannelData *channel)
{
    KXMapCell *shown = cell();
    // The call is ignored unless this tile shows exactly this channel, so one signal can be sent
    // to several tiles.
    if (!channel || channel != m_pChannel || !shown || !shown->getChannel())
        return;
    shown->StopForMap();
    m_pTitleLabel->clear();
    m_pTitleLabel->hide();
    setToolTip(QString());
    m_pChannel = nullptr;
    m_pControlBar->hide();
    // The bar lets go of the cell before it is deleted, so it keeps no pointer to a destroyed
    // object.
    m_pControlBar->setVideo(nullptr);
    QWidget *video = m_pVideo;
    // Both members are cleared before the deletion, so cell() already answers null for anything
    // that runs while the widget is being destroyed.
    m_pVideo = nullptr;
    m_pCell = nullptr;
    video->setParent(nullptr);
    delete video;
}

void KXPreviewVideoForEmap::setAlarmToolTip(int rawType, const QDateTime &time)
{
    setToolTip(alarmToolTip(rawType, time));
}

QString KXPreviewVideoForEmap::alarmToolTip(int rawType, const QDateTime &time)
{
    // A type without a text gives 0 and leaves the kind empty after its colon. Types 4 to 7 and 10
    // to 12 share one text, so the tip does not tell them apart.
    const int kind = kindText(rawType);
    return QStringLiteral("%1:\n%2:%3\n%4:%5")
        .arg(LoadStringFromID(kTipHeadingText), LoadStringFromID(kTipKindText),
             kind ? LoadStringFromID(kind) : QString(), LoadStringFromID(kTipTimeText),
             time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

void KXPreviewVideoForEmap::OnClose()
{
    stopAndLog();
    m_bStopped = true;
}

void KXPreviewVideoForEmap::stopAndLog()
{
    KXMapCell *video = cell();
    if (!video)
        return;
    // Read before the stop, so the log entry can name the channel whatever the cell does with it
    // when stopping.
    kxChannelData *shown = video->getChannel();
    if (!shown)
        return;
    video->StopForMap();
    if (KXLog *log = KXLog::instance())
        log->StopNetworkPreviewOperation(shown);
}

void KXPreviewVideoForEmap::enterEvent(QEvent *event)
{
    // A free tile has no channel to control, so the bar stays hidden there.
    if (m_pControlBar && m_pChannel) {
        m_pControlBar->show();
        m_pControlBar->raise();
    }
    event->ignore();
}

void KXPreviewVideoForEmap::leaveEvent(QEvent *event)
{
    if (m_pControlBar && m_pChannel)
        m_pControlBar->hide();
    event->ignore();
}

void KXPreviewVideoForEmap::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // A 400 x 300 tile puts the bar at (1, 268) with a width of 397, replacing the width set in
    // the constructor. The constructor fixes the size before the bar and title exist; this is not
    // reached then, because Qt holds back the resize event of a hidden widget until it is shown.
    m_pControlBar->move(1, height() - 32);
    m_pControlBar->setFixedWidth(width() - 3);
    m_pTitleLabel->setFixedSize(width() - 3, kTitleHeight);
}
