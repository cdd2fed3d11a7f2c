/*
 * Runs the local playback page: it finds recorded files through queued index searches and plays
 * them in a grid of windows. Ticking a channel or changing the date starts month searches whose
 * answers mark the calendar; the Search button or a dropped channel starts day searches whose
 * answers fill the windows' file lists. The windows then refresh their timeline rows and report
 * back, and the last report ends the search. m_searches holds the receivers still waiting,
 * m_searchedWindows the windows of the running day search. Single-window controls act on
 * m_pCurrentVideo.
 */
#include "Widget_LocalPlayback.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "Widget_LocalPlayback_Controlbar.h"
#include "Widget_LocalPlayback_TimeCtrl.h"
#include "Widget_LocalPlayback_Video.h"
#include "Widget_LocalPlayback_Videos.h"
#include "devices/KXChannelRights.h"
#include "devices/KxTreeView.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "kxLocalTreeModel.h"
#include "localrecord/KXLocalPlayBackModelDelege.h"
#include "localrecord/KXLocalRecordFileInfoTable.h"
#include "localrecord/KXLocalRecordSearchEvent.h"
#include "playback/KXPlaybackPageParts.h"
#include "playback/Widget_Playback.h"
#include "playback/Widget_Playback_PlayControl.h"
#include "settings/GlobalArg.h"
#include "settings/KXAppSettings.h"
#include "shell/Model_ServiceLocator.h"
#include "ui_Widget_LocalPlayback.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXVideoScreenLayout.h"
#include "widgets/KXVideoScreenLayoutMenu.h"
#include "widgets/KxCalendar.h"
#include "widgets/KxVolumeWidget.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/SSToolButton.h"
#include "widgets/WaitingDialog.h"

namespace {

using KXPlaybackPageParts::setStrip;
using KXPlaybackPageParts::settingsFlag;

enum TextId : int
{
    kTextPlay = 193,
    // Shown for two refusals in onBtnSearchClicked: the month has no marked day, or a window is
    // still playing.
    kTextNoMarkOrPlaying = 825,
    kTextDayUnmarked = 1142,
    kTextNoFiles = 155,
    kTextFilesInSome = 156,
    kTextNoRight = 183,
    kTextSearch = 764,
    kTextSearchConfig = 820,
};

constexpr int kRefusedPopupMs = 3000;
constexpr int kMenuRaise = 150;
constexpr quint8 kNormalSpeed = Widget_LocalPlayback_Video::kNormalSpeed;

// Both ways into a day search, the Search button and a dropped channel, ask this before a window
// is given the channel.
bool mayPlayLocally(kxChannelData *channel)
{
    return KXChannelRights::allows(KXChannelRight::LocalplayBack, channel);
}

} // namespace

/** The receiver of one queued index search. The page keeps it while it waits for the answer and drops it
 *  when it no longer does; the index then finds no receiver and drops the answer. */
class Widget_LocalPlayback::SearchAnswer : public QObject
{
public:
    // The page becomes the QObject parent, so a receiver that is still waiting is destroyed with
    // the page at the latest. Month searches pass a null target.
    SearchAnswer(Widget_LocalPlayback *page, bool isMonth, quint64 id, Widget_LocalPlayback_Video *target)
        : QObject(page), month(isMonth), channelId(id), window(target), m_page(page)
    {}

    const bool month;
    // Lets localPbMonthSearchRespone find the month searches of a channel that is unticked while
    // its answer is still owed.
    const quint64 channelId;
    // A guarded pointer: it turns null if the window is deleted first, and customEvent then skips
    // the day answer.
    const QPointer<Widget_LocalPlayback_Video> window;

protected:
    void customEvent(QEvent *event) override
    {
        // A dropped receiver lives on until its deferred deletion, so an answer already posted can
        // still arrive. Being absent from m_searches is what marks it as dropped. Taking the
        // receiver out before the handlers run also matters: they test m_searches for searches
        // still open and must not count this one.
        auto *answer = dynamic_cast<KXLocalRecordSearchEvent *>(event);
        if (!answer || !m_page->m_searches.removeOne(this))
            return;
        // Deferred because this object is still inside its own event handler.
        deleteLater();
        if (month)
            m_page->onMonthAnswer(channelId, answer->m_nValue2);
        else if (window)
            m_page->onDayAnswer(window, answer->records);
    }

private:
    Widget_LocalPlayback *m_page;
};

Widget_LocalPlayback::Widget_LocalPlayback(QWidget *parent)
    : QFrame(parent), m_pUi(std::make_unique<Ui::Widget_LocalPlayback>())
{
    // The configured window count replaces the member's default only when there is one. It has to
    // be settled before createWindows, which loops up to it.
    if (const int *count = GlobalArg::supportPlayBackWnd())
        m_nWndCount = *count;
    m_pUi->setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_LocalPlayback"));
    // The order matters: createWindows hands the timeline and the control bar to each window, and
    // placeWidgets applies a layout, which needs the windows to exist.
    createWidgets();
    createWindows();
    placeWidgets();
    setTextsAndImages();
    createConnections();
}

Widget_LocalPlayback::~Widget_LocalPlayback()
{
    // Playback stops while the timeline, calendar and buttons still exist, because the page's
    // slots connected to the windows use them. The searches are dropped next, so no late answer is
    // handled for a window about to be deleted.
    stopAllPlayBack(true);
    dropSearches(true);
    dropSearches(false);
    // The windows go first: they still reach the timeline and the selection this page holds. Those in the
    // grid's layout are the grid's children, the others the page's.
    qDeleteAll(m_videos);
    m_videos.clear();
    m_pCurrentVideo = nullptr;
    delete m_pVideos;
    delete m_pLayoutMenu;
    delete m_pWaitDlg.data();
    delete m_pTimeCtrl;
    delete m_pCalendar;
    delete m_pTreeView;
    m_pUi.reset();
}

// ---- construction ---------------------------------------------------------------------------------

void Widget_LocalPlayback::createWidgets()
{
    KXPlaybackPageParts::fillBackground(this);

    // The tree, calendar, timeline and grid start without a parent. placeWidgets puts them into
    // layouts and the stacked widget, which reparent them.
    m_pTreeView = new KxTreeView(nullptr);
    m_pCalendar = new KxCalendar(QDate::currentDate(), true, true, nullptr);
    m_pTimeCtrl = new Widget_LocalPlayback_TimeCtrl(nullptr);
    m_pVideos = new Widget_LocalPlayback_Videos(nullptr);
    m_pCtrlBar = new Widget_LocalPlayback_Controlbar(m_pVideos);
    m_pCtrlBar->setParent1(m_pVideos);
    m_pCtrlBar->hide();
    m_pPlayControl = new Widget_Playback_PlayControl(this);
    m_pPlayControl->hide();
    m_pUi->m_volWid->hide();
}

void Widget_LocalPlayback::createWindows()
{
    // The loop index becomes the window's index, so position in m_videos and getWndIndex() agree.
    // SetScreenLayout works with positions, the signals with window indexes.
    for (int index = 0; index < m_nWndCount; ++index) {
        auto *window = new Widget_LocalPlayback_Video(this, this);
        connect(window, &Widget_LocalPlayback_Video::curIndexChanged, this,
                &Widget_LocalPlayback::curIndexChangedRes);
        connect(window, &Widget_LocalPlayback_Video::doDragSearchPlay, this,
                &Widget_LocalPlayback::playDragVideo);
        connect(window, &Widget_LocalPlayback_Video::dragSearhRequest, this,
                &Widget_LocalPlayback::dragSearhRespone);
        connect(window, &Widget_LocalPlayback_Video::repairFileFinish, this,
                &Widget_LocalPlayback::onRepairFileFinish);
        connect(window, &Widget_LocalPlayback_Video::mouseDoubleClickSignal, this,
                &Widget_LocalPlayback::mouseDoubleRes);
        connect(window, &Widget_LocalPlayback_Video::updateVideoSpeed, this, &Widget_LocalPlayback::updateSpeed);
        // The control bar's record state is updated only in full screen; m_bFullScreen is read
        // when the signal arrives, not when it is connected.
        connect(window, &Widget_LocalPlayback_Video::updateVideoRecord, this, [this](bool recording) {
            if (m_bFullScreen)
                m_pCtrlBar->updateRecordState(recording);
        });
        // One window reaching the end of its file leaves the others running. Only when none plays
        // any more is the whole page put back to its stopped state.
        connect(window, &Widget_LocalPlayback_Video::curWndPlayFileEnd, this, [this] {
            if (!isVideoPlaying())
                stopAllVideo();
        });
        window->setWndIndex(index);
        window->setTimeControl(m_pTimeCtrl);
        // As an event filter, the control bar sees each window's events before the window does.
        window->installEventFilter(m_pCtrlBar);
        m_videos.append(window);
    }
    // The layout menu exists only for more than four windows. With fewer, m_pLayoutMenu is never
    // created here and its button is hidden, so other code has to test the pointer.
    if (m_nWndCount > 4) {
        m_pLayoutMenu = new KXVideoScreenLayoutMenu(nullptr);
        m_pLayoutMenu->setLayoutNums(m_nWndCount);
        m_pLayoutMenu->hide();
        connect(m_pLayoutMenu, &KXVideoScreenLayoutMenu::currentIndexChanged, this,
                &Widget_LocalPlayback::layoutMenuResponse);
        connect(m_pUi->m_pBtnLayoutMenu, &QAbstractButton::clicked, this, &Widget_LocalPlayback::showLayoutMenu);
    } else {
        m_pUi->m_pBtnLayoutMenu->hide();
    }
}

void Widget_LocalPlayback::placeWidgets()
{
    auto *treeBox = new QVBoxLayout;
    treeBox->setContentsMargins(0, 0, 0, 0);
    treeBox->addSpacing(3);
    treeBox->addWidget(m_pTreeView);
    treeBox->addSpacing(3);
    // Index 0 puts the tree ahead of whatever the form already has in this column, while the
    // calendar is appended at its end.
    m_pUi->verticalLayout_5->insertLayout(0, treeBox);
    m_pUi->verticalLayout_5->addWidget(m_pCalendar);

    auto *timelineBox = new QVBoxLayout;
    timelineBox->addSpacing(10);
    timelineBox->addWidget(m_pTimeCtrl);
    m_pUi->m_pLayoutRight->addLayout(timelineBox);

    m_pUi->m_pVideosStackedWidget->addWidget(m_pVideos);
    m_pUi->m_pVideosStackedWidget->setCurrentWidget(m_pVideos);
    // Comes last because it fills the grid from m_videos and selects a window. If layout 1 has
    // more cells than there are windows, the call returns without doing either.
    SetScreenLayout(1);
}

void Widget_LocalPlayback::setTextsAndImages()
{
    struct ButtonLook
    {
        SSToolButton *button;
        const char *image;
        int tipId; ///< 0: none
    };
    const ButtonLook looks[] = {
        {m_pUi->m_pBtnPlay, "playback/Play", kTextPlay},
        {m_pUi->m_pBtnStop, "playback/Stop", 269},
        {m_pUi->m_pBtnPlayControl, "playback/faster_nor", 1056},
        {m_pUi->m_pBtnSlower, "playback/slower", 1131},
        {m_pUi->m_pBtnFaster, "playback/Forward", 1130},
        {m_pUi->m_pBtnPlaySingle, "playback/Single", 1057},
        {m_pUi->m_pBtnSound, "playback/Mute", 0},
        {m_pUi->m_pBtnPlayAll, "preview/PlayAll", 1049},
        {m_pUi->m_pBtnStopAll, "preview/StopAll", 1050},
        {m_pUi->m_pBtnFisheye, "fisheye/Fisheye", 88},
        {m_pUi->m_pBtnLayoutMenu, "playback/layoutMenu", 119},
        {m_pUi->m_pBtnFullScreen, "playback/Full", 99},
    };
    for (const ButtonLook &look : looks) {
        setStrip(look.button, look.image);
        // The sound button has id 0 and so gets no tooltip here.
        if (look.tipId)
            look.button->setToolTip(LoadStringFromID(look.tipId));
    }
    m_pUi->m_pSearchConfigLab->setText(LoadStringFromID(kTextSearchConfig));
    m_pUi->m_pBtnSearch->setObjectName(QStringLiteral("tablebtn"));
    m_pUi->m_pBtnSearch->setText(LoadStringFromID(kTextSearch));

    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    if (Model_ServiceLocator::kx_nLoginType == 0 && groups)
        groups->resetLocalPlaybackCheckLs();
    m_pTreeView->setIconSize(QSize(24, 24));
    m_pTreeView->setFocusPolicy(Qt::NoFocus);
    // The proxy is kept because selectChannelRow needs it to go from a channel to its row, and
    // channelOfRow to go from a clicked row back to the channel.
    m_pTreeProxy = KXPlaybackPageParts::showChannelTree(m_pTreeView, this);
    m_pTreeView->setItemDelegate(new KXLocalPlayBackModelDelege(m_pTreeView));
    if (auto *local = Model_ServiceLocator::service<kxLocalTreeModel>())
        local->setupModelData();

    m_pUi->m_pBtnSearchConfig->hide();
    m_pUi->m_pSearchConfigLab->hide();
    m_pUi->m_pBtnPlayControl->hide();
    if (!settingsFlag(KXAppSettings::fisheyeFunction))
        m_pUi->m_pBtnFisheye->hide();
    // No window has files yet, so the play controls start disabled; a finished search or a started
    // playback enables them.
    setControlBtnEnable(false);
}

void Widget_LocalPlayback::createConnections()
{
    connect(m_pUi->m_pBtnSearch, &QAbstractButton::clicked, this, &Widget_LocalPlayback::onBtnSearchClicked);
    connect(m_pCalendar, &KxCalendar::dateChanged, this,
            &Widget_LocalPlayback::searchCalendarRecFilesByMonth);
    // The search is queued before the waiting dialog opens, since that dialog runs modally and
    // returns only when it ends. Unticking a channel queues nothing and so opens no dialog.
    if (kxTreeModel *groups = Model_ServiceLocator::getGroupModel())
        connect(groups, &kxTreeModel::localPbMonthSearchReq, this,
                [this](kxChannelData *channel, bool checked) {
                    localPbMonthSearchRespone(channel, checked);
                    if (checked)
                        StartWaitForDialg();
                });
    connect(m_pVideos, &Widget_LocalPlayback_Videos::onVideoPlayStateChange, this,
            &Widget_LocalPlayback::onVideoPlayStateChange);
    createFisheyeView();
    connect(m_pVideos, &Widget_LocalPlayback_Videos::exitFullscreen, this, [this] {
        m_bFullScreen = false;
        m_pUi->m_pVideosStackedWidget->setCurrentWidget(m_pVideos);
    });
    // m_bFullScreen follows the grid's own reports, so it stays right when full screen is entered
    // or left by other means than the page's button.
    connect(m_pVideos, &Widget_LocalPlayback_Videos::openFullscreenRequest, this,
            [this](bool fullscreen) { m_bFullScreen = fullscreen; });
    connect(m_pTimeCtrl, &Widget_LocalPlayback_TimeCtrl::SendChangePos, this, &Widget_LocalPlayback::changePlayPos);
    connect(m_pTreeView, &QAbstractItemView::clicked, this, &Widget_LocalPlayback::syncCurrentPlaybackVideo);
    connect(m_pUi->m_volWid, &KxVolumeWidget::setVolumeReq, this, &Widget_LocalPlayback::setVolumeResp);
    connect(m_pUi->m_volWid, &KxVolumeWidget::SoundControlReq, this, &Widget_LocalPlayback::setSoundResp);
    connect(m_pPlayControl, &Widget_Playback_PlayControl::updatePlaySpeed, this,
            &Widget_LocalPlayback::setVideoWndSpeed);

    // The table holds member function pointers to slots without parameters; Qt drops the checked
    // flag that clicked carries. A new button whose slot takes no argument needs just one more
    // row.
    const struct
    {
        QAbstractButton *button;
        void (Widget_LocalPlayback::*slot)();
    } buttons[] = {
        {m_pUi->m_pBtnPlay, &Widget_LocalPlayback::playOrPause},
        {m_pUi->m_pBtnStop, &Widget_LocalPlayback::stopVideo},
        {m_pUi->m_pBtnPlayControl, &Widget_LocalPlayback::onBtnPlayControlClicked},
        {m_pUi->m_pBtnSlower, &Widget_LocalPlayback::slowerVideo},
        {m_pUi->m_pBtnFaster, &Widget_LocalPlayback::fasterVideo},
        {m_pUi->m_pBtnPlaySingle, &Widget_LocalPlayback::onBtnPlaySingleClicked},
        {m_pUi->m_pBtnSound, &Widget_LocalPlayback::onBtnSoundClicked},
        {m_pUi->m_pBtnPlayAll, &Widget_LocalPlayback::playAllVideo},
        {m_pUi->m_pBtnStopAll, &Widget_LocalPlayback::stopAllVideo},
        {m_pUi->m_pBtnFullScreen, &Widget_LocalPlayback::FullScreen},
    };
    for (const auto &b : buttons)
        connect(b.button, &QAbstractButton::clicked, this, b.slot);
}

// ---- layout ---------------------------------------------------------------------------------------

void Widget_LocalPlayback::SetScreenLayout(int layout)
{
    // An out-of-range layout is ignored and the grid stays as it was.
    KXVideoScreenLayoutManager *manager = KXVideoScreenLayoutManager::instance();
    if (!manager || layout < 0 || layout >= manager->count())
        return;
    const KXVideoScreenLayout *cells = manager->getLayout(layout);
    // A layout with more views than windows would leave cells empty.
    if (cells->count() > m_videos.size())
        return;
    // Layout 0 may be applied again, because it starts at the selected window and that can have
    // changed since. The other layouts start at window 0, so a repeat would change nothing.
    if (layout != 0 && layout == m_nCurLayout)
        return;
    m_pTimeCtrl->setSearchChlNum(layout == 1 ? 4 : 1);

    // indexOf gives -1 when nothing is selected. With window 2 selected, layout 0 fills the grid
    // from window 2; any other layout fills it from window 0, whatever is selected.
    const int current = m_videos.indexOf(m_pCurrentVideo);
    const int first = layout == 0 && current >= 0 ? current : 0;
    const QList<QWidget *> windows(m_videos.begin(), m_videos.end());
    KXPlaybackPageParts::fillVideoGrid(m_pVideos, this, windows, layout, first, 1);
    int selected = first;
    // A multi-window layout keeps the selection if its position is within the layout's limit,
    // otherwise window 0 is selected. With a limit of 3, window 2 stays selected but window 5
    // gives way to window 0. No selection counts as 0.
    if (layout != 0) {
        const int c = current < 0 ? 0 : current;
        selected = c <= KXPlaybackPageParts::keptSelectionLimit(layout) ? c : 0;
    }
    m_videos[selected]->setSelected(true);
    m_nCurLayout = layout;
}

// ---- searches -------------------------------------------------------------------------------------

void Widget_LocalPlayback::dropSearches(bool month)
{
    // Drops the waiting receivers of one kind and leaves the other kind waiting. Each leaves the
    // list at once, which makes customEvent ignore it even if its answer comes before the deferred
    // deletion. The iterator moves on through erase or ++it, never both.
    for (auto it = m_searches.begin(); it != m_searches.end();) {
        if ((*it)->month == month) {
            (*it)->deleteLater();
            it = m_searches.erase(it);
        } else {
            ++it;
        }
    }
}

// Gives the selected day as a closed range from 00:00:00 to 23:59:59. This is the day picked in
// the calendar, not the month it shows, which month searches take from GetCurrentDate.
void Widget_LocalPlayback::chosenDay(QDateTime &begin, QDateTime &end) const
{
    const QDate day = m_pCalendar->getSelectDate();
    begin = QDateTime(day, QTime(0, 0, 0));
    end = QDateTime(day, QTime(23, 59, 59));
}

void Widget_LocalPlayback::searchCalendarRecFilesByMonth()
{
    // The marks of the month shown before are gone with it, and so are the answers still owed for it.
    dropSearches(true);
    m_monthMasks.clear();
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    if (!groups)
        return;
    // Each ticked channel gets its own month search, just as if it had been ticked now.
    for (kxChannelData *channel : groups->getLocalPlaybackCheckLs())
        localPbMonthSearchRespone(channel, true);
    // Without a waiting month search no answer would come to end the modal dialog, so with no
    // channel ticked it must not open.
    if (std::any_of(m_searches.begin(), m_searches.end(), [](const SearchAnswer *s) { return s->month; }))
        StartWaitForDialg();
}

// Ticking a channel queues a search over the shown month. Unticking cancels the channel's open
// searches and takes its marks off the calendar. A null channel is ignored.
void Widget_LocalPlayback::localPbMonthSearchRespone(kxChannelData *channel, bool checked)
{
    if (!channel)
        return;
    const quint64 id = channel->getID();
    if (!checked) {
        // Deletion is scheduled in a pass of its own, because remove_if leaves unspecified
        // pointers in the tail that erase then cuts off.
        for (SearchAnswer *search : qAsConst(m_searches)) {
            if (search->month && search->channelId == id)
                search->deleteLater();
        }
        m_searches.erase(
            std::remove_if(m_searches.begin(), m_searches.end(),
                           [id](const SearchAnswer *s) { return s->month && s->channelId == id; }),
            m_searches.end());
        m_monthMasks.remove(id);
        // A day can be marked for several channels, so one channel's marks cannot simply be taken
        // away. All are cleared and redrawn from the masks left: if the removed channel had days 1
        // and 2 and another has 2 and 3, only day 1 loses its mark.
        m_pCalendar->clearAllRecordFlag();
        for (quint64 mask : qAsConst(m_monthMasks))
            setRecordFlags(mask);
        return;
    }
    // The range covers the whole shown month; for February of a leap year it runs from the 1st to
    // the 29th.
    const QDate shown = m_pCalendar->GetCurrentDate();
    const QDate first(shown.year(), shown.month(), 1);
    const QDate last(shown.year(), shown.month(), first.daysInMonth());
    auto *answer = new SearchAnswer(this, true, id, nullptr);
    // The receiver is registered before the search is queued, because an answer to an unregistered
    // receiver is thrown away.
    m_searches.append(answer);
    KXLocalRecordFileInfoTable().searchRecByMon(id, first, last, answer);
    m_pUi->m_pBtnPlaySingle->setEnabled(false);
}

void Widget_LocalPlayback::onMonthAnswer(quint64 channelId, quint64 mask)
{
    setRecordFlags(mask);
    // Kept per channel so that the calendar can be redrawn when another channel is unticked.
    m_monthMasks.insert(channelId, mask);
    const bool monthDone =
        std::none_of(m_searches.begin(), m_searches.end(), [](const SearchAnswer *s) { return s->month; });
    // Month and day searches share one waiting dialog. It closes after the last month answer,
    // unless a day search is running, which closes it in stopSearchFileByDay.
    if (monthDone && m_searchedWindows.isEmpty())
        StopWaitForDialg();
}

// Adds marks and never removes any, so the masks of several channels combine on the calendar. Bit
// 0 stands for day 1: a mask of 5 has bits 0 and 2 set and marks the 1st and the 3rd.
void Widget_LocalPlayback::setRecordFlags(quint64 mask)
{
    if (mask == 0)
        return;
    const QDate shown = m_pCalendar->GetCurrentDate();
    for (int bit = 0; bit <= 30; ++bit) {
        // In shorter months the high bits give no valid date, such as bit 30 in April, and are
        // skipped.
        const QDate day(shown.year(), shown.month(), bit + 1);
        if ((mask & (quint64(1) << bit)) && day.isValid())
            m_pCalendar->setRecordFlag(day);
    }
}

// Refuses with a message when the shown month has no marks, then when the chosen day has none,
// then while a window plays. Only a search that passes all three tests touches the file lists.
void Widget_LocalPlayback::onBtnSearchClicked()
{
    if (!m_pCalendar->curMonthHasRecord()) {
        Msg() << LoadStringFromID(kTextNoMarkOrPlaying);
        return;
    }
    if (!m_pCalendar->curDateHasRecord()) {
        Msg() << LoadStringFromID(kTextDayUnmarked);
        return;
    }
    if (isVideoPlaying()) {
        Msg() << LoadStringFromID(kTextNoMarkOrPlaying);
        return;
    }
    // Every window is emptied, also those this search will not fill, so no files of an earlier day
    // stay behind.
    for (Widget_LocalPlayback_Video *window : qAsConst(m_videos))
        window->resetRecordFileLs();
    searchFileByDay();
}

// Needs a non-null window and channel, with the right to play already checked. The window learns
// its channel and time range first, and is entered in both lists before the search is queued,
// since the answer and the later refresh report are matched against them.
void Widget_LocalPlayback::searchDay(Widget_LocalPlayback_Video *window, kxChannelData *channel)
{
    QDateTime begin;
    QDateTime end;
    chosenDay(begin, end);
    window->setCurChannel(channel);
    window->setSearchTimeInterval(begin, end);
    auto *answer = new SearchAnswer(this, false, channel->getID(), window);
    m_searches.append(answer);
    m_searchedWindows.append(window);
    KXLocalRecordFileInfoTable().searchRecByDay(channel->getID(), begin, end, answer);
}

void Widget_LocalPlayback::searchFileByDay()
{
    // A day search the operator stopped waiting for is not answered into this one.
    dropSearches(false);
    m_searchedWindows.clear();
    m_refusedNames.clear();
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    const QList<kxChannelData *> checked =
        groups ? groups->getLocalPlaybackCheckLs() : QList<kxChannelData *>();
    // The k-th ticked channel goes to window k, and channels beyond the window count are not
    // searched. A refused channel leaves its window unused instead of moving the others up: with
    // the second of three refused, windows 0 and 2 are searched.
    for (int k = 0; k < checked.size() && k < m_nWndCount; ++k) {
        Widget_LocalPlayback_Video *window = getPlaybackWndByIndex(k);
        kxChannelData *channel = checked[k];
        if (!window || !channel)
            continue;
        if (mayPlayLocally(channel))
            searchDay(window, channel);
        else
            m_refusedNames += channel->itemName() + QLatin1Char(' ');
    }
    // Nothing was queued, so no answer would end a waiting dialog. The refusals are shown at once.
    if (m_searchedWindows.isEmpty()) {
        displayNoPermissionChInfo();
        return;
    }
    // Stays disabled until stopSearchFileByDay, even if the dialog is closed earlier, so the
    // button cannot start a second search over this one.
    m_pUi->m_pBtnSearch->setEnabled(false);
    StartWaitForDialg();
}

// Searches the chosen day for one channel dropped on one window. It replaces a day search still
// running but leaves month searches alone, and the other windows keep their files.
void Widget_LocalPlayback::dragSearhRespone(kxChannelData *channel, int wndIndex)
{
    Widget_LocalPlayback_Video *window = getPlaybackWndByIndex(wndIndex);
    if (!window || !channel)
        return;
    if (!mayPlayLocally(channel)) {
        window->setDragSearchPending(false);
        m_refusedNames = channel->itemName() + QLatin1Char(' ');
        displayNoPermissionChInfo();
        return;
    }
    dropSearches(false);
    m_searchedWindows.clear();
    m_refusedNames.clear();
    // The files of a search before would be shown and played with the dropped channel's.
    window->resetRecordFileLs();
    // The mark stays set through the search and its refresh; playDragVideo clears it once it has
    // called play().
    window->setDragSearchPending(true);
    searchDay(window, channel);
    m_pUi->m_pBtnSearch->setEnabled(false);
    StartWaitForDialg();
}

void Widget_LocalPlayback::onDayAnswer(Widget_LocalPlayback_Video *window,
                                       const QList<KXLocalRecordFileInfo> &records)
{
    // Every record is copied to the heap because the window's list holds pointers, while the
    // answer's own list ends with the event.
    QList<KXLocalRecordFileInfo *> &list = window->recordList();
    for (const KXLocalRecordFileInfo &record : records)
        list.append(new KXLocalRecordFileInfo(record));
    // Earlier answers only add their records. With three windows searched, the third answer is the
    // one that goes on to refresh all three.
    if (std::any_of(m_searches.begin(), m_searches.end(), [](const SearchAnswer *s) { return !s->month; }))
        return;
    emit resetTimeCtrlBarRequest();
    // Only the searched windows refresh their rows: the others' rows would get their segments twice.
    const QList<QPointer<Widget_LocalPlayback_Video>> searched = m_searchedWindows;
    // The loop runs over a copy because a window may report back during its refresh. That report
    // can lead through onRepairFileFinish to stopSearchFileByDay, which clears m_searchedWindows.
    for (const QPointer<Widget_LocalPlayback_Video> &searchedWindow : searched) {
        if (searchedWindow)
            searchedWindow->resetTimeCtrlBarRespone();
    }
}

void Widget_LocalPlayback::onRepairFileFinish()
{
    // The slot carries no argument, so the reporting window is known only through sender(). Called
    // directly instead of by a signal, it would do nothing.
    auto *window = qobject_cast<Widget_LocalPlayback_Video *>(sender());
    const bool answersIn =
        std::none_of(m_searches.begin(), m_searches.end(), [](const SearchAnswer *s) { return !s->month; });
    // Reports of windows outside the running search, or before its answers are in, are not its own.
    if (!window || !answersIn || !m_searchedWindows.contains(window))
        return;
    // A set, so a window that reports more than once is still counted once.
    m_refreshed.insert(window);
    if (m_refreshed.size() == m_searchedWindows.size())
        stopSearchFileByDay();
}

void Widget_LocalPlayback::stopSearchFileByDay()
{
    // Must run before m_searchedWindows is cleared. No window with files gives one message, files
    // in 2 of 3 windows another, and files in all of them none.
    int found = 0;
    for (const QPointer<Widget_LocalPlayback_Video> &window : qAsConst(m_searchedWindows)) {
        if (window && window->getRecFileCount() > 0)
            ++found;
    }
    const int searched = m_searchedWindows.size();
    m_searchedWindows.clear();
    m_refreshed.clear();
    if (found == 0)
        Msg() << LoadStringFromID(kTextNoFiles);
    else if (found < searched)
        Msg() << LoadStringFromID(kTextFilesInSome);
    // The buttons follow the selected window, which need not be one of those searched.
    setControlBtnEnable(m_pCurrentVideo && m_pCurrentVideo->getRecFileCount() > 0);
    StopWaitForDialg();
    // Channels refused at the start of the search are named only now, after the wait has ended.
    displayNoPermissionChInfo();
    m_pUi->m_pBtnSearch->setEnabled(true);
    // Emitted last, so receivers find the lists cleared and the Search button enabled again.
    emit daySearchFinished();
}

void Widget_LocalPlayback::playDragVideo(int wndIndex)
{
    Widget_LocalPlayback_Video *window = getPlaybackWndByIndex(wndIndex);
    if (!window)
        return;
    // Plays the window the channel was dropped on, whether or not it is selected, and gives it the
    // sound settings too. The Play button changes only if playback really runs.
    window->play();
    window->setDragSearchPending(false);
    setSoundForPlay(window);
    if (window->isPlaying() && !window->isPaused())
        setPlayOrPauseState(true, NormalPlay);
    m_pCalendar->setEnabled(false);
    setControlBtnEnable(true);
}

void Widget_LocalPlayback::displayNoPermissionChInfo()
{
    if (m_refusedNames.isEmpty())
        return;
    // Each name was stored with a trailing space, so the names and the message join up without
    // further separators. Clearing them keeps the same refusal from being shown again later.
    const QString text = m_refusedNames + LoadStringFromID(kTextNoRight);
    m_refusedNames.clear();
    if (Model_MsgHelper *helper = Msg())
        helper->Popup(text, 0, false, false, kRefusedPopupMs, true);
}

void Widget_LocalPlayback::StartWaitForDialg()
{
    // The answers, the windows' refreshes and the completion run inside this modal run.
    KXPlaybackPageParts::execWaitingDialog(m_pWaitDlg, m_pUi->m_pVideosStackedWidget);
}

void Widget_LocalPlayback::StopWaitForDialg()
{
    KXPlaybackPageParts::endWaitingDialog(m_pWaitDlg);
}

// ---- button states --------------------------------------------------------------------------------

void Widget_LocalPlayback::setControlBtnEnable(bool enable)
{
    // Play and Stop need only enable, which callers base on files being there or playback being
    // started. The other buttons also need the selected window to be playing. The volume widget
    // follows the same rule, and comes back only if the user had it open.
    const bool playing = m_pCurrentVideo && m_pCurrentVideo->isPlaying();
    m_pUi->m_pBtnPlay->setEnabled(enable);
    m_pUi->m_pBtnStop->setEnabled(enable);
    for (QAbstractButton *button : {m_pUi->m_pBtnSound, m_pUi->m_pBtnPlaySingle, m_pUi->m_pBtnPlayControl,
                                    m_pUi->m_pBtnFaster, m_pUi->m_pBtnSlower, m_pUi->m_pBtnFisheye})
        button->setEnabled(enable && playing);
    if (!enable || !playing)
        m_pUi->m_volWid->hide();
    else if (m_bVolumeShown)
        m_pUi->m_volWid->show();
}

void Widget_LocalPlayback::setPlayOrPauseState(quint8 playing, uint state)
{
    KXPlaybackPageParts::showPlayOrPause(m_pUi->m_pBtnPlay, playing != 0);
    // playing sets only the button's picture; state is what playOrPause acts on at the next click.
    // They can differ: at another speed the picture is the Play one although the video runs.
    m_playState = state;
}

void Widget_LocalPlayback::updateSpeedIcon(quint8 code)
{
    setStrip(m_pUi->m_pBtnPlayControl, Widget_Playback::speedImage(code));
}

void Widget_LocalPlayback::setSoundButtonOff()
{
    KXPlaybackPageParts::muteSound(m_pUi->m_volWid, m_pUi->m_pBtnSound);
}

void Widget_LocalPlayback::setSoundForPlay(Widget_LocalPlayback_Video *window)
{
    // Null stands for the selected window. Sound is opened only if the volume widget has it on,
    // and the volume is set after opening.
    if (!window)
        window = m_pCurrentVideo;
    if (!window)
        return;
    if (m_bVolumeShown)
        m_pUi->m_volWid->show();
    if (m_pUi->m_volWid->isSoundOn()) {
        window->openSound();
        window->setVolume(m_pUi->m_volWid->volume());
    }
}

void Widget_LocalPlayback::curIndexChangedRes(int index)
{
    // The index goes only to the timeline. Grid, tree and sound work with m_pCurrentVideo, which
    // the window has already set when it selected itself.
    Widget_LocalPlayback_Video *current = m_pCurrentVideo;
    if (!current)
        return;
    m_pTimeCtrl->setCurSelWnd(index);
    m_pVideos->setCurSelWnd(current);
    syncPlayBackGroupTree(current);
    setSoundForPlay(current);
}

void Widget_LocalPlayback::syncPlayBackGroupTree(Widget_LocalPlayback_Video *window)
{
    KXPlaybackPageParts::selectChannelRow(m_pTreeView, m_pTreeProxy, window ? window->getChannel() : nullptr);
}

void Widget_LocalPlayback::onVideoPlayStateChange(bool playing)
{
    // The calendar is locked as soon as one window plays and freed only when the last has stopped,
    // which keeps the date fixed during playback. Sound is switched off at that point too.
    if (playing) {
        if (m_pCurrentVideo)
            setSoundForPlay(m_pCurrentVideo);
        m_pCalendar->setEnabled(false);
    } else if (!isVideoPlaying()) {
        m_pCalendar->setEnabled(true);
        setSoundButtonOff();
    }
}

// ---- play controls --------------------------------------------------------------------------------

void Widget_LocalPlayback::playOrPause()
{
    // Play starts a stopped window, brings a paused or differently paced one back to normal speed,
    // and pauses one at normal speed. Other states, which updateSpeed can store from a window, are
    // ignored.
    switch (m_playState) {
    case Stopped:
        playVideo();
        break;
    case PausedOrOtherSpeed:
        normalPlayVideo();
        break;
    case NormalPlay:
        pauseVideo(QStringLiteral("pause"));
        break;
    default:
        break;
    }
}

void Widget_LocalPlayback::playVideo()
{
    Widget_LocalPlayback_Video *current = m_pCurrentVideo;
    if (!current)
        return;
    current->play();
    setSoundForPlay(current);
    // play() gives no result here, so the window is asked whether it runs; if not, button and
    // state stay as they were.
    if (current->isPlaying() && !current->isPaused())
        setPlayOrPauseState(true, NormalPlay);
    m_pCalendar->setEnabled(false);
    setControlBtnEnable(true);
}

void Widget_LocalPlayback::normalPlayVideo()
{
    Widget_LocalPlayback_Video *current = m_pCurrentVideo;
    if (!current)
        return;
    // Zero means success; on any other result the icon, button and state are left unchanged.
    if (current->normalPlay() == 0) {
        updateSpeedIcon(kNormalSpeed);
        setPlayOrPauseState(true, NormalPlay);
    }
    m_pCalendar->setEnabled(false);
}

void Widget_LocalPlayback::pauseVideo(QString operation)
{
    Widget_LocalPlayback_Video *current = m_pCurrentVideo;
    if (!current)
        return;
    current->pause(operation);
    // The state changes only if the window really paused, so a failed pause can be tried again
    // with the next click.
    if (current->isPaused())
        setPlayOrPauseState(false, PausedOrOtherSpeed);
    updateSpeedIcon(kNormalSpeed);
}

void Widget_LocalPlayback::stopVideo()
{
    Widget_LocalPlayback_Video *current = m_pCurrentVideo;
    if (!current)
        return;
    current->stop();
    updateSpeedIcon(kNormalSpeed);
    setPlayOrPauseState(false, Stopped);
    // The speed control goes back to normal as well, so it does not show the speed of the playback
    // just ended.
    m_pPlayControl->SetCurPlaySpeed(kNormalSpeed);
    if (!isVideoPlaying()) {
        m_pCalendar->setEnabled(true);
        setSoundButtonOff();
    }
}

void Widget_LocalPlayback::playAllVideo()
{
    // Windows already playing are left alone. play() is called on each of the others whatever
    // started holds, since the short-circuit skips only the isPlaying() test. If none starts, for
    // example because none has files, the controls stay untouched.
    bool started = false;
    for (Widget_LocalPlayback_Video *window : qAsConst(m_videos)) {
        if (window->isPlaying())
            continue;
        window->play();
        started = started || window->isPlaying();
    }
    if (!started)
        return;
    setControlBtnEnable(true);
    setPlayOrPauseState(true, NormalPlay);
    m_pCalendar->setEnabled(false);
    setSoundForPlay(m_pCurrentVideo);
}

void Widget_LocalPlayback::stopAllVideo()
{
    // Touches only windows that play, unlike stopAllPlayBack, which stops every window without
    // asking.
    for (Widget_LocalPlayback_Video *window : qAsConst(m_videos)) {
        if (window->isPlaying())
            window->stop();
    }
    setPlayOrPauseState(false, Stopped);
    m_pCalendar->setEnabled(true);
    setSoundButtonOff();
}

void Widget_LocalPlayback::fasterVideo()
{
    if (Widget_LocalPlayback_Video *current = m_pCurrentVideo) {
        current->faster();
        // This state makes the next click on Play return to normal speed instead of pausing. The
        // speed icon is left to updateSpeed, which the window's updateVideoSpeed signal runs.
        setPlayOrPauseState(false, PausedOrOtherSpeed);
    }
}

void Widget_LocalPlayback::slowerVideo()
{
    if (Widget_LocalPlayback_Video *current = m_pCurrentVideo) {
        current->slower();
        setPlayOrPauseState(false, PausedOrOtherSpeed);
    }
}

void Widget_LocalPlayback::onBtnPlaySingleClicked()
{
    if (Widget_LocalPlayback_Video *current = m_pCurrentVideo)
        current->single();
}

void Widget_LocalPlayback::onBtnPlayControlClicked()
{
    KXPlaybackPageParts::showPopupBelow(m_pPlayControl, m_pUi->m_pBtnPlayControl);
}

void Widget_LocalPlayback::setVideoWndSpeed(quint8 code)
{
    Widget_LocalPlayback_Video *current = m_pCurrentVideo;
    if (!current)
        return;
    current->setVideoSpeed(code);
    setPlayOrPauseState(false, PausedOrOtherSpeed);
    // Uses the speed the window reports afterwards, not the one asked for, so the icon stays true
    // if the window did not take the code.
    updateSpeedIcon(current->speedCode());
}

void Widget_LocalPlayback::updateSpeed(quint8 code)
{
    auto *window = qobject_cast<Widget_LocalPlayback_Video *>(sender());
    // Only signals from the page's own windows count; for any other sender, or a direct call, the
    // controls are disabled.
    if (!window || !m_videos.contains(window)) {
        setControlBtnEnable(false);
        return;
    }
    // Relies on playState() using the same numbers as the page's own states, because the value is
    // stored and later read by playOrPause.
    const unsigned state = unsigned(window->playState());
    setPlayOrPauseState(window->isPlaying() && state == NormalPlay, state);
    updateSpeedIcon(code);
    m_pPlayControl->SetCurPlaySpeed(code);
    setControlBtnEnable(window->getRecFileCount() > 0);
}

void Widget_LocalPlayback::changePlayPos(QTime time, int wndIndex)
{
    // -1 means that no window belongs to the position, so there is nothing to move.
    if (wndIndex == -1)
        return;
    if (Widget_LocalPlayback_Video *window = getPlaybackWndByIndex(wndIndex))
        window->changeVideoPlayTime(time);
}

void Widget_LocalPlayback::onBtnSoundClicked()
{
    // m_bVolumeShown remembers whether the user has the volume widget open, so it can be shown
    // again when playback starts after a stop had hidden it.
    if (Widget_LocalPlayback_Video *current = m_pCurrentVideo)
        KXPlaybackPageParts::toggleVolume(m_pUi->m_volWid, current->isPlaying(), m_bVolumeShown);
}

void Widget_LocalPlayback::setSoundResp(bool on)
{
    Widget_LocalPlayback_Video *current = m_pCurrentVideo;
    if (!current)
        return;
    if (on) {
        // Opens the sound before setting the volume, in the same order as setSoundForPlay.
        current->openSound();
        current->setVolume(m_pUi->m_volWid->volume());
        setStrip(m_pUi->m_pBtnSound, "playback/Volume");
    } else {
        current->closeSound();
        setStrip(m_pUi->m_pBtnSound, "playback/Mute");
    }
}

void Widget_LocalPlayback::setVolumeResp(int volume)
{
    if (Widget_LocalPlayback_Video *current = m_pCurrentVideo)
        current->setVolume(volume);
}

void Widget_LocalPlayback::syncCurrentPlaybackVideo(const QModelIndex &index)
{
    kxChannelData *channel = KXPlaybackPageParts::channelOfRow(m_pTreeProxy, index);
    if (!channel)
        return;
    const quint64 id = channel->getID();
    // Channels are compared by id, and the first matching window is selected. If no window has the
    // channel, the selection stays. Selecting a window also selects its tree row, but this does
    // not loop, since clicked comes only from the mouse.
    for (Widget_LocalPlayback_Video *window : qAsConst(m_videos)) {
        if (window->getChannel() && window->getChannel()->getID() == id) {
            window->setSelected(true);
            return;
        }
    }
}

// ---- layouts and full screen ----------------------------------------------------------------------

void Widget_LocalPlayback::mouseDoubleRes()
{
    SetScreenLayout(KXPlaybackPageParts::layoutAfterDoubleClick(m_nCurLayout, m_nSavedLayout));
}

void Widget_LocalPlayback::showLayoutMenu()
{
    if (m_pLayoutMenu)
        KXPlaybackPageParts::showMenuLeftOf(m_pLayoutMenu, m_pUi->m_pBtnLayoutMenu, kMenuRaise);
}

void Widget_LocalPlayback::layoutMenuResponse(int layout)
{
    // Choosing the current layout again, or one with too many cells, changes nothing in the grid,
    // but the menu still closes.
    SetScreenLayout(layout);
    if (m_pLayoutMenu && m_pLayoutMenu->isVisible())
        m_pLayoutMenu->hide();
}

void Widget_LocalPlayback::FullScreen()
{
    m_pVideos->doFullscreen();
    // A grid that found no stacked parent stays where it is.
    m_bFullScreen = m_pVideos->isFullscreen();
}

// ---- look-ups -------------------------------------------------------------------------------------

void Widget_LocalPlayback::stopAllPlayBack(bool clearLists)
{
    // Stops each window before emptying its list, so files are not taken away from a running
    // playback.
    for (Widget_LocalPlayback_Video *window : qAsConst(m_videos)) {
        window->stop();
        if (clearLists)
            window->resetRecordFileLs();
    }
}

// Looks for the window's own index and returns null if none has it, as with -1; callers have to
// test the result.
Widget_LocalPlayback_Video *Widget_LocalPlayback::getPlaybackWndByIndex(int wndIndex) const
{
    const auto it = std::find_if(m_videos.begin(), m_videos.end(), [wndIndex](Widget_LocalPlayback_Video *w) {
        return w->getWndIndex() == wndIndex;
    });
    return it != m_videos.end() ? *it : nullptr;
}

// Covers all windows, not just the selected one, which is why the calendar stays locked while a
// window in the background plays.
bool Widget_LocalPlayback::isVideoPlaying() const
{
    return std::any_of(m_videos.begin(), m_videos.end(),
                       [](Widget_LocalPlayback_Video *w) { return w->isPlaying(); });
}
