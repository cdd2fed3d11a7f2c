#include "AlarmVideoScreen.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "devices/KXChannelRights.h"
#include "emap/KXPreviewVideoForEmap.h"
#include "widgets/KXVideoScreenLayout.h"
#include "shell/Model_ServiceLocator.h"
#include "alarm_modelitem.h"
#include "devices/kxChannelData.h"

namespace {

// These are positions in the layout manager's list, not numbers of views: the nine-view layout
// stands at 4, the sixteen-view one at 10.
constexpr int kSingleLayout = 0;
constexpr int kFourLayout = 1;
constexpr int kNineLayout = 4;
constexpr int kSixteenLayout = 10;
constexpr int kSelectColourFlag = 19;

const char kPlainBorder[] = ".KXPreviewVideoForEmap { border: 1px solid rgb(0, 0, 0); }";
const char kOrangeBorder[] = ".KXPreviewVideoForEmap { border:1px solid rgb(255,153,0); }";
const char kYellowBorder[] = ".KXPreviewVideoForEmap { border:1px solid rgb(255,255,0); }";

constexpr int kTextNoLiveRight = 183;
constexpr int kPanelTitleHeight = 25;
// The rules select by object name, so the names set in makePanel must match them; namePanel finds
// the title label by its name as well.
const char kPanelStyle[] =
    "QFrame#alarmNoRightPanel { background-color: rgb(30,30,30); border: 1px solid rgb(0,0,0); }"
    "QLabel#alarmNoRightTitle { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop:0 "
    "rgb(60,60,60), stop:1.0 rgb(30,30,30)); color: rgb(255,255,255); border: none; }"
    "QLabel#alarmNoRightText { background: transparent; color: rgb(255,255,255); border: none; }";

// The stand-in of a tile for a channel the account may not watch: its name on the tile's title line and
// the live view's own no-permission text.
QWidget *makePanel(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("alarmNoRightPanel"));
    panel->setStyleSheet(QLatin1String(kPanelStyle));
    auto *title = new QLabel(panel);
    title->setObjectName(QStringLiteral("alarmNoRightTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(kPanelTitleHeight);
    auto *text = new QLabel(LoadStringFromID(kTextNoLiveRight), panel);
    text->setObjectName(QStringLiteral("alarmNoRightText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(text, 1);
    panel->hide();
    return panel;
}

void namePanel(QWidget *panel, const QString &name)
{
    if (auto *title = panel->findChild<QLabel *>(QStringLiteral("alarmNoRightTitle")))
        title->setText(name);
}

// Returns null without a manager or when the list is too short: index 16 needs at least 17
// layouts. Growing and the single view test for that null before they switch.
KXVideoScreenLayout *predefined(int index)
{
    KXVideoScreenLayoutManager *manager = KXVideoScreenLayoutManager::instance();
    return manager && index < manager->count() ? manager->getLayout(index) : nullptr;
}

} // namespace

AlarmVideoScreen::AlarmVideoScreen(QWidget *parent) : Widget_DialogBase(parent)
{
    QPalette black = palette();
    // All three groups are set so that the background stays black while the window is inactive or
    // disabled.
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
    // Frees panels only; each tile gets its own connection to this signal in restoreLayout. The
    // null test matters because a free place has a null entry in m_denied, which a null channel
    // would match.
    connect(this, &AlarmVideoScreen::longOutClosedChannel, this, [this](kxChannelData *channel) {
        for (int i = 0; i < m_denied.size(); ++i)
            if (channel && m_denied.at(i) == channel)
                releasePanel(i);
    });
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
    // The two pointers are equal after this call and differ only while maxmizeOrRestoreVideo shows
    // a single tile.
    m_pGridLayout = &layout;
    m_pCurLayout = &layout;
    m_nPageStart = 0;
    restoreLayout(0);
    // Read after restoreLayout, which hides every tile and shows the placed ones again, so a
    // hidden tile here has lost its place in the grid or has a panel standing in for it.
    if (!m_videos.isEmpty() && m_pSelectVideo && m_pSelectVideo->isHidden())
        setSelectVideo(m_videos.first());
}

void AlarmVideoScreen::restoreLayout(int first)
{
    if (!m_pCurLayout)
        return;
    for (KXPreviewVideoForEmap *tile : qAsConst(m_videos))
        tile->hide();
    for (QWidget *panel : qAsConst(m_panels))
        panel->hide();
    // A widget holds one layout at a time, so the old grid must go before the new one is
    // installed. Deleting a layout does not delete the widgets it arranged.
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
            // A cell of size 0 is skipped without using up a place index; any other cell starts a
            // square of span by span cells.
            if (span == 0)
                continue;
            // The three lists grow together, so an index valid in one is valid in all. Going from
            // four tiles to the nine-view layout at place 0 keeps tiles 0 to 3 and makes 4 to 8.
            while (m_videos.size() <= n) {
                auto *tile = new KXPreviewVideoForEmap(nullptr, this, false, true);
                tile->hide();
                tile->installEventFilter(this);
                connect(this, &AlarmVideoScreen::longOutClosedChannel, tile,
                        &KXPreviewVideoForEmap::closeChannel);
                m_videos.append(tile);
                m_panels.append(makePanel(this));
                m_denied.append(nullptr);
            }
            m_pGrid->addWidget(placeWidget(n), r, c, span, span);
            ++n;
        }
    }
    Widget_DialogBase::setLayout(m_pGrid);
    // Everything was hidden above, so just the places first to n - 1 become visible, each by its
    // tile or its panel.
    for (int i = first; i < n; ++i)
        placeWidget(i)->show();
}

QWidget *AlarmVideoScreen::placeWidget(int index) const
{
    // The entries are guarded pointers: when a channel object is destroyed its entry turns null,
    // and the place falls back to its tile.
    if (m_denied.at(index))
        return m_panels.at(index);
    return m_videos.at(index);
}

QWidget *AlarmVideoScreen::deniedPanel(int index) const
{
    if (index < 0 || index >= m_panels.size() || !m_denied.at(index))
        return nullptr;
    return m_panels.at(index);
}

// Selecting the same tile again changes nothing; null removes the old border and leaves no tile
// selected. Without settings the border is yellow.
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
    // Bounded by the tiles made so far, so that searches up to this count stay inside m_videos; 0
    // without a layout.
    return m_pCurLayout ? std::min(m_pCurLayout->count(), int(m_videos.size())) : 0;
}

kxChannelData *AlarmVideoScreen::channelAt(int index) const
{
    if (kxChannelData *shown = m_videos.at(index)->channel())
        return shown;
    return m_denied.at(index);
}

// Searches all tiles made, in the grid or not, so a channel hidden behind the single view does not
// get a second place. Free places yield null, so channel must not be null.
int AlarmVideoScreen::placeOf(kxChannelData *channel) const
{
    for (int i = 0; i < m_videos.size(); ++i)
        if (channelAt(i) == channel)
            return i;
    return -1;
}

int AlarmVideoScreen::firstFreePlaced() const
{
    for (int i = 0; i < placedCount(); ++i)
        if (!channelAt(i))
            return i;
    return -1;
}

void AlarmVideoScreen::bindPlace(int index, kxChannelData *channel, int rawType, const QDateTime &time)
{
    // A panel whose channel went with its device may still stand in the grid.
    releasePanel(index);
    if (KXChannelRights::allows(KXChannelRight::Liveview, channel)) {
        m_videos.at(index)->setChannel(channel);
        m_videos.at(index)->setAlarmToolTip(rawType, time);
        return;
    }
    // From here on the right is missing: the tile gets no channel, and the panel takes its name
    // from channel, which must not be null.
    QWidget *panel = m_panels.at(index);
    KXPreviewVideoForEmap *tile = m_videos.at(index);
    m_denied[index] = channel;
    namePanel(panel, channel->itemName());
    panel->setToolTip(KXPreviewVideoForEmap::alarmToolTip(rawType, time));
    // If the tile is not in the grid, as while another one is shown alone, setting m_denied is
    // enough: restoreLayout picks the panel later.
    if (m_pGrid && m_pGrid->indexOf(tile) >= 0) {
        // replaceWidget hands back the old layout item, which the caller has to delete; the tile
        // itself lives on and only needs hiding.
        delete m_pGrid->replaceWidget(tile, panel);
        tile->hide();
        panel->show();
    }
}

void AlarmVideoScreen::releasePanel(int index)
{
    QWidget *panel = m_panels.at(index);
    m_denied[index] = nullptr;
    panel->setToolTip(QString());
    namePanel(panel, QString());
    // Asks the grid, not m_denied: the entry of a destroyed channel is already null while its
    // panel still stands there. For a place without a panel in the grid no widgets are swapped.
    if (m_pGrid && m_pGrid->indexOf(panel) >= 0) {
        delete m_pGrid->replaceWidget(panel, m_videos.at(index));
        panel->hide();
        m_videos.at(index)->show();
    }
}

void AlarmVideoScreen::setChannlePreview(kxChannelData *channel, int rawType, const QDateTime &time)
{
    if (!channel)
        return;
    const int shown = placeOf(channel);
    if (shown >= 0) {
        if (m_denied.at(shown))
            m_panels.at(shown)->setToolTip(KXPreviewVideoForEmap::alarmToolTip(rawType, time));
        else
            m_videos.at(shown)->setAlarmToolTip(rawType, time);
        return;
    }
    const int free = firstFreePlaced();
    if (free >= 0)
        bindPlace(free, channel, rawType, time);
    // Also runs after a binding; the first loop there then finds the channel and returns before
    // the grid can grow.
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
        if (channelAt(i) == channel)
            return;
    // Grows one step at most: with four places bound, a fifth channel switches to nine views and
    // takes place 4. Other layouts stay as they are, so with sixteen bound places a further
    // channel is not shown.
    if (m_pCurLayout == m_pLayout4 && m_pLayout9)
        setLayout(*m_pLayout9);
    else if (m_pCurLayout == m_pLayout9 && m_pLayout16)
        setLayout(*m_pLayout16);
    const int free = firstFreePlaced();
    if (free >= 0)
        bindPlace(free, channel, rawType, time);
}

bool AlarmVideoScreen::showsAnyChannel() const
{
    for (int i = 0; i < m_videos.size(); ++i)
        if (channelAt(i))
            return true;
    return false;
}

void AlarmVideoScreen::stopChPreview(kxChannelData *channel)
{
    for (int i = 0; i < m_videos.size(); ++i) {
        if (!channel || channelAt(i) != channel)
            continue;
        releasePanel(i);
        m_videos.at(i)->stopPreview();
    }
    // Has to follow the loop, as it tests what the stops left behind. A null channel matches no
    // place, yet the test still runs and may signal.
    IsAllPreviewStop();
    if (m_pCurLayout == m_pSingleLayout)
        maxmizeOrRestoreVideo();
}

// Unlike stopChPreview, this neither emits allPreviewStop nor leaves the single view.
void AlarmVideoScreen::stopAllPreview()
{
    for (int i = 0; i < m_videos.size(); ++i) {
        releasePanel(i);
        if (m_videos.at(i)->channel())
            m_videos.at(i)->stopPreview();
    }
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
        // A tile without a channel is not enlarged, and that includes one whose place is held by a
        // panel.
        if (!m_pSelectVideo->channel() || !m_pSingleLayout)
            return;
        m_pCurLayout = m_pSingleLayout;
        m_nPageStart = index;
    } else {
        m_pCurLayout = m_pGridLayout;
        const int views = m_pGridLayout->count();
        // Integer division gives the first place of the tile's page: with nine views, place 11
        // gives 11 / 9 * 9 = 9 and place 5 gives 0.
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
    // With four views, place 6 gives (1, 2): second page, third view.
    return {index / views, index % views};
}

void AlarmVideoScreen::turnToPage(int page)
{
    // Page 2 of a four-view layout starts at place 8; the grid follows once that start is passed
    // to restoreLayout.
    m_nPageStart = page * (m_pCurLayout ? m_pCurLayout->count() : 1);
}

bool AlarmVideoScreen::eventFilter(QObject *watched, QEvent *event)
{
    auto *tile = qobject_cast<KXPreviewVideoForEmap *>(watched);
    if (tile && m_videos.contains(tile)) {
        // Qt sends a press ahead of the double click, so the tile is already selected when the
        // toggle runs. Neither event is consumed here; the base class decides that.
        if (event->type() == QEvent::MouseButtonDblClick) {
            maxmizeOrRestoreVideo();
        } else if (event->type() == QEvent::MouseButtonPress) {
            setSelectVideo(tile);
            tile->setFocus(Qt::OtherFocusReason);
        }
    }
    return Widget_DialogBase::eventFilter(watched, event);
}
