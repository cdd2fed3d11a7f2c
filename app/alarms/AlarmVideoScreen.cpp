#include "AlarmVideoScreen.h"

#include <QEvent>
#include <QGridLayout>
#include <QPalette>

#include "KXAppSettings.h"
#include "KXPreviewVideoForEmap.h"
#include "KXVideoScreenLayout.h"
#include "Model_ServiceLocator.h"
#include "alarm_modelitem.h"
#include "kxChannelData.h"

namespace {

constexpr int kSingleLayout = 0;
constexpr int kFourLayout = 1;
constexpr int kNineLayout = 4;
constexpr int kSixteenLayout = 10;
constexpr int kSelectColourFlag = 19;

const char kPlainBorder[] = ".KXPreviewVideoForEmap { border: 1px solid rgb(0, 0, 0); }";
const char kOrangeBorder[] = ".KXPreviewVideoForEmap { border:1px solid rgb(255,153,0); }";
const char kYellowBorder[] = ".KXPreviewVideoForEmap { border:1px solid rgb(255,255,0); }";

KXVideoScreenLayout *predefined(int index)
{
    KXVideoScreenLayoutManager *manager = KXVideoScreenLayoutManager::instance();
    return manager && index < manager->count() ? manager->getLayout(index) : nullptr;
}

} // namespace

AlarmVideoScreen::AlarmVideoScreen(QWidget *parent) : Widget_DialogBase(parent)
{
    QPalette black = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        black.setColor(group, QPalette::Window, QColor(0, 0, 0, 255));
    setPalette(black);
    setAutoFillBackground(true);
    setFixedSize(screenSizeFor(1));
    m_pSingleLayout = predefined(kSingleLayout);
    m_pLayout4 = predefined(kFourLayout);
    m_pLayout9 = predefined(kNineLayout);
    m_pLayout16 = predefined(kSixteenLayout);
    m_pLayout15 = predefined(15);
    m_pLayout16b = predefined(16);
}

AlarmVideoScreen::~AlarmVideoScreen() = default;

QSize AlarmVideoScreen::screenSizeFor(int views)
{
    switch (views) {
    case 1:
        return {352, 288};
    case 4:
        return {704, 576};
    case 9:
        return {750, 614};
    default:
        return {800, 655};
    }
}

void AlarmVideoScreen::setLayout(KXVideoScreenLayout &layout)
{
    setFixedSize(screenSizeFor(layout.count()));
    m_pGridLayout = &layout;
    m_pCurLayout = &layout;
    m_nPageStart = 0;
    restoreLayout(0);
    if (!m_videos.isEmpty() && m_pSelectVideo && m_pSelectVideo->isHidden())
        setSelectVideo(m_videos.first());
}

void AlarmVideoScreen::restoreLayout(int first)
{
    if (!m_pCurLayout)
        return;
    for (KXPreviewVideoForEmap *tile : qAsConst(m_videos))
        tile->hide();
    delete m_pGrid;
    m_pGrid = new QGridLayout;
    m_pGrid->setContentsMargins(1, 1, 1, 1);
    m_pGrid->setHorizontalSpacing(1);
    m_pGrid->setVerticalSpacing(1);
    int rows = 0;
    int cols = 0;
    m_pCurLayout->dimension(rows, cols);
    int n = first;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int span = m_pCurLayout->cellSize(r, c);
            if (span == 0)
                continue;
            while (m_videos.size() <= n) {
                auto *tile = new KXPreviewVideoForEmap(nullptr, this, false, true);
                tile->hide();
                tile->installEventFilter(this);
                connect(this, &AlarmVideoScreen::longOutClosedChannel, tile,
                        &KXPreviewVideoForEmap::closeChannel);
                m_videos.append(tile);
            }
            m_pGrid->addWidget(m_videos.at(n), r, c, span, span);
            ++n;
        }
    }
    Widget_DialogBase::setLayout(m_pGrid);
    for (int i = first; i < n; ++i)
        m_videos.at(i)->show();
}

void AlarmVideoScreen::setSelectVideo(KXPreviewVideoForEmap *tile)
{
    if (m_pSelectVideo) {
        if (m_pSelectVideo == tile)
            return;
        m_pSelectVideo->setStyleSheet(QLatin1String(kPlainBorder));
    }
    m_pSelectVideo = tile;
    if (!tile)
        return;
    const KXAppSettings *settings = Model_ServiceLocator::getSettings();
    const bool orange = settings && settings->flag(kSelectColourFlag);
    tile->setStyleSheet(QLatin1String(orange ? kOrangeBorder : kYellowBorder));
}

int AlarmVideoScreen::placedCount() const
{
    return m_pCurLayout ? std::min(m_pCurLayout->count(), int(m_videos.size())) : 0;
}

KXPreviewVideoForEmap *AlarmVideoScreen::tileOf(kxChannelData *channel) const
{
    for (KXPreviewVideoForEmap *tile : m_videos)
        if (tile->channel() == channel)
            return tile;
    return nullptr;
}

KXPreviewVideoForEmap *AlarmVideoScreen::firstFreePlaced() const
{
    for (int i = 0; i < placedCount(); ++i)
        if (!m_videos.at(i)->channel())
            return m_videos.at(i);
    return nullptr;
}

void AlarmVideoScreen::setChannlePreview(kxChannelData *channel, int rawType, const QDateTime &time)
{
    if (!channel)
        return;
    if (KXPreviewVideoForEmap *shown = tileOf(channel)) {
        shown->setAlarmToolTip(rawType, time);
        return;
    }
    if (KXPreviewVideoForEmap *tile = firstFreePlaced()) {
        tile->setChannel(channel);
        tile->setAlarmToolTip(rawType, time);
    }
    doSetLayoutForChCount(channel, rawType, time);
}

void AlarmVideoScreen::setChannlePreview(kxChannelData *channel, alarm_modelitem *row)
{
    if (row)
        setChannlePreview(channel, row->m_type, row->m_time);
}

void AlarmVideoScreen::doSetLayoutForChCount(kxChannelData *channel, int rawType, const QDateTime &time)
{
    for (int i = 0; i < placedCount(); ++i)
        if (m_videos.at(i)->channel() == channel)
            return;
    if (m_pCurLayout == m_pLayout4 && m_pLayout9)
        setLayout(*m_pLayout9);
    else if (m_pCurLayout == m_pLayout9 && m_pLayout16)
        setLayout(*m_pLayout16);
    if (KXPreviewVideoForEmap *tile = firstFreePlaced()) {
        tile->setChannel(channel);
        tile->setAlarmToolTip(rawType, time);
    }
}

bool AlarmVideoScreen::showsAnyChannel() const
{
    for (KXPreviewVideoForEmap *tile : m_videos)
        if (tile->channel())
            return true;
    return false;
}

void AlarmVideoScreen::stopChPreview(kxChannelData *channel)
{
    for (KXPreviewVideoForEmap *tile : qAsConst(m_videos))
        if (channel && tile->channel() == channel)
            tile->stopPreview();
    IsAllPreviewStop();
    if (m_pCurLayout == m_pSingleLayout)
        maxmizeOrRestoreVideo();
}

void AlarmVideoScreen::stopAllPreview()
{
    for (KXPreviewVideoForEmap *tile : qAsConst(m_videos))
        if (tile->channel())
            tile->stopPreview();
}

void AlarmVideoScreen::IsAllPreviewStop()
{
    if (!showsAnyChannel())
        emit allPreviewStop();
}

void AlarmVideoScreen::maxmizeOrRestoreVideo()
{
    if (!m_pSelectVideo || !m_pCurLayout)
        return;
    const int index = m_videos.indexOf(m_pSelectVideo);
    if (m_pCurLayout == m_pGridLayout) {
        if (!m_pSelectVideo->channel() || !m_pSingleLayout)
            return;
        m_pCurLayout = m_pSingleLayout;
        m_nPageStart = index;
    } else {
        m_pCurLayout = m_pGridLayout;
        const int views = m_pGridLayout->count();
        m_nPageStart = index / views * views;
    }
    restoreLayout(m_nPageStart);
}

QPair<int, int> AlarmVideoScreen::videoAtPage(KXPreviewVideoForEmap *tile) const
{
    const int index = m_videos.indexOf(tile);
    const int views = m_pCurLayout ? m_pCurLayout->count() : 1;
    if (index < 0)
        return {-1, -1};
    return {index / views, index % views};
}

void AlarmVideoScreen::turnToPage(int page)
{
    m_nPageStart = page * (m_pCurLayout ? m_pCurLayout->count() : 1);
}

bool AlarmVideoScreen::eventFilter(QObject *watched, QEvent *event)
{
    auto *tile = qobject_cast<KXPreviewVideoForEmap *>(watched);
    if (tile && m_videos.contains(tile)) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            maxmizeOrRestoreVideo();
        } else if (event->type() == QEvent::MouseButtonPress) {
            setSelectVideo(tile);
            tile->setFocus(Qt::OtherFocusReason);
        }
    }
    return Widget_DialogBase::eventFilter(watched, event);
}
