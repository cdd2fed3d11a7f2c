/*
 * Runs the page that searches recorded video by month and by day and plays it in a grid of
 * windows. Each search gets a tag that the device's answers carry back to customEvent; month
 * answers become calendar marks, day answers become segments in the timeline row of a window.
 * StopWaitForDialg closes a search round, either when its searches have ended or when the timer
 * fires. The play commands act on the selected window, or go to the sync functions while
 * m_bSyncMode is set. Play state, the calendar lock and the button states are kept in step by the
 * same commands.
 */
#include "Widget_Playback.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "settings/GlobalArg.h"
#include "settings/KXAppSettings.h"
#include "devices/KXChannelRights.h"
#include "settings/KXDebugLine.h"
#include "devices/KXDevParamWrap.h"
#include "settings/KXEventTypes.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXPages.h"
#include "devices/KXPlayBackModelDelege.h"
#include "KXPlaybackPageParts.h"
#include "KXRecordAnswer.h"
#include "widgets/KXVideoScreenLayoutMenu.h"
#include "widgets/KxCalendar.h"
#include "devices/KxTreeView.h"
#include "widgets/KxVolumeWidget.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "settings/QDevDataEvent.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "widgets/WaitingDialog.h"
#include "Widget_Playback_Controlbar.h"
#include "Widget_Playback_DownloadRecord_File.h"
#include "Widget_Playback_Option.h"
#include "Widget_Playback_Optionl.h"
#include "Widget_Playback_PlayControl.h"
#include "Widget_Playback_SearchConfig.h"
#include "Widget_Playback_TimeCtrl.h"
#include "Widget_Playback_Video.h"
#include "Widget_Playback_Videos.h"
#include "widgets/Widget_SearchBox.h"
#include "_recfile_info_t.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "kxcommon/TimeScale.h"
#include "ui_Widget_Playback.h"

using KXPlaybackPageParts::setStrip;
using KXPlaybackPageParts::settingsFlag;

Widget_Playback::Widget_Playback(QWidget *parent)
    : QFrame(parent), m_pUi(std::make_unique<Ui::Widget_Playback>())
{
    // The count must be settled before CreateWidget, which builds that many windows; a null
    // pointer leaves the member at its initial value.
    if (const int *count = GlobalArg::supportPlayBackWnd())
        m_nWndCount = *count;
    m_pUi->setupUi(this);
    setObjectName(kxPageName(KXPage::RemotePlayback));
    // The order matters: CreateLayout places widgets that CreateWidget made and sets
    // m_bDevLoginLayout, which InitWindows and CreateConnection then read. Connecting comes last,
    // so that the set-up itself does not run the page's handlers.
    CreateWidget();
    CreateIamgeWidget();
    CreateLayout();
    CreateImageLayout();
    InitWindows();
    InitImageWindows();
    CreateConnection();
}

Widget_Playback::~Widget_Playback()
{
    // A search still running would answer into a page that is gone.
    releaseSearches();
    // Day searches that had ended were moved out of m_vecSearch with their handles still open, so
    // they need a release of their own.
    releaseEndedDaySearches();
    m_pSearchTimer->stop();
    if (m_hSyncSession)
        endSyncSession(true);
    // The windows go first: they end their sessions and still reach the selection this page holds. The
    // grid follows (a full-screen grid has no parent), the bar over the windows with it.
    for (Widget_Playback_Video *video : m_vecVideos)
        delete video;
    // Emptied at once, so that a look-up during the rest of the teardown finds no deleted window.
    m_vecVideos.clear();
    delete m_pCtrlBar;
    m_pCtrlBar = nullptr;
    delete m_pVideos;
    m_pVideos = nullptr;
    delete m_pWaitDlg.data();
    // Frees only the struct of pointers to the form's widgets; the widgets themselves belong to
    // their Qt parents. Nothing below may go through m_pUi.
    m_pUi.reset();
    // These widgets were created without a parent, and a layout may have given them one since.
    // Deleting a child takes it off its parent's list, so the base class does not delete it a
    // second time.
    delete m_pTimeCtrl;
    m_pTimeCtrl = nullptr;
    delete m_pCtrlBar;
    m_pCtrlBar = nullptr;
    delete m_pLayoutMenu;
    m_pLayoutMenu = nullptr;
    delete m_pSearchBox;
    m_pSearchBox = nullptr;
    delete m_pTreeView;
    m_pTreeView = nullptr;
    delete m_pCalendar;
    m_pCalendar = nullptr;
    delete m_pTreeProxy;
    m_pTreeProxy = nullptr;
}

// ---- construction ---------------------------------------------------------------------------------

void Widget_Playback::CreateWidget()
{
    KXPlaybackPageParts::fillBackground(this);

    m_pTimeCtrl = new Widget_Playback_TimeCtrl(nullptr);
    m_pCtrlBar = new Widget_Playback_Controlbar(m_pUi->m_pVideosStackedWidget);
    m_pCtrlBar->setParent1(m_pUi->m_pVideosStackedWidget);
    m_pPlayControl = new Widget_Playback_PlayControl(this);
    m_pPlayControl->hide();

    m_pUi->m_volWid->hide();

    // A window's index starts out equal to its position in m_vecVideos, and the same number names
    // its row in m_pTimeCtrl. Searches rely on this when they store an index and later add
    // segments to that row.
    for (int index = 0; index < m_nWndCount; ++index) {
        auto *video = new Widget_Playback_Video(this, this);
        video->setWndIndex(index);
        video->setTimeControl(m_pTimeCtrl);
        video->installEventFilter(m_pCtrlBar);
        connectVideo(video);
        m_vecVideos.push_back(video);
    }

    m_pTreeView = new KxTreeView(nullptr);
    m_pTreeView->setFocusPolicy(Qt::NoFocus);
    m_pTreeView->setIconSize(QSize(24, 24));
    m_pTreeView->setChannelDragEnabled(true);
    m_pSearchBox = new Widget_SearchBox(nullptr);
    m_pCalendar = new KxCalendar(QDate::currentDate(), true, true, nullptr);

    if (m_nWndCount < 5)
        m_pUi->m_pBtnLayoutMenu->hide();

    // Only a login type of 1 asks for the device; with another type the pointer stays null, the
    // test below stops at its first operand and the normal option panel is built.
    DeviceIteminfo *loginDevice =
        Model_ServiceLocator::kx_nLoginType == 1 ? Model_ServiceLocator::getDevForDevLogin() : nullptr;
    m_bCompactOption =
        loginDevice && loginDevice->m_pParamWrap && loginDevice->m_pParamWrap->getDevUIType() == 3;
    // Both panels are kept behind the one m_pSearchConfig pointer, so the searches read record
    // type, stream and times without knowing which of them is shown.
    if (m_bCompactOption)
        m_pSearchConfig = new Widget_Playback_Optionl(this);
    else
        m_pSearchConfig = new Widget_Playback_Option(this);
    m_pSearchConfig->hide();

    m_pSearchTimer = new QTimer(this);
    // Only a starting value: StartWaitForDialg starts the timer with the scaled interval.
    m_pSearchTimer->setInterval(kSearchTimeoutMs);
    m_pSyncTimer = new QTimer(this);
    m_pSyncTimer->setInterval(kSyncProgressMs);
    CreateVideosGrid();
}

void Widget_Playback::CreateLayout()
{
    QVBoxLayout *left = m_pUi->verticalLayout_4;
    // Login type 0 chooses channels in the tree. Other types take the branch below, with one check
    // box per channel of the device logged in to.
    if (Model_ServiceLocator::kx_nLoginType == 0) {
        auto *treeBox = new QVBoxLayout;
        treeBox->setContentsMargins(0, 0, 0, 0);
        treeBox->addWidget(m_pSearchBox);
        treeBox->addSpacing(3);
        treeBox->addWidget(m_pTreeView, 1);
        treeBox->addSpacing(3);
        left->insertLayout(0, treeBox);
        left->addWidget(m_pCalendar);
        m_pSearchConfig->setFixedWidth(240);
        m_pUi->m_pBtnSlower->show();
        m_pUi->m_pBtnFaster->show();
        m_pUi->m_pBtnReverse->show();
        m_pUi->m_pBtnPlayControl->hide();
    } else {
        // From here on this flag decides where the searches take their channels from and what
        // channelKey returns.
        m_bDevLoginLayout = true;
        DeviceIteminfo *device = Model_ServiceLocator::getDevForDevLogin();
        const int channels = device ? device->m_nChannelNum : 0;
        for (int position = 0; position < channels; ++position) {
            kxChannelData *channel = device->getDevRemoteChannel(position);
            // Stopping at the first gap, rather than skipping it, keeps a box's position equal to
            // its channel's position. getDevLoginChannel and devChStateChange turn one into the
            // other.
            if (!channel)
                break;
            auto *box = new QCheckBox(channel->itemName(), this);
            box->setChecked(false);
            // The clicked signal comes from the user only; a setChecked from code does not start a
            // search.
            connect(box, &QCheckBox::clicked, this, [this, box] { devChStateChange(box); });
            m_vecDevChBoxes.push_back(box);
        }
        left->insertWidget(0, m_pCalendar);
        // The compact panel sits in the column for good, so the label and the button that would
        // open it are hidden.
        if (m_bCompactOption) {
            left->setSpacing(5);
            left->insertWidget(1, m_pSearchConfig);
            m_pSearchConfig->show();
            m_pSearchConfig->updateStreamRadio();
            m_pUi->m_pSearchConfigLab->hide();
            m_pUi->m_pBtnSearchConfig->hide();
        }

        auto *grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        // Two boxes per row: the box at position 5 goes to row 2, column 1.
        for (size_t i = 0; i < m_vecDevChBoxes.size(); ++i)
            grid->addWidget(m_vecDevChBoxes[i], int(i / 2), int(i % 2));
        m_pChBoxFrame = new QFrame(nullptr);
        auto *frameBox = new QVBoxLayout(m_pChBoxFrame);
        frameBox->setSpacing(0);
        frameBox->setContentsMargins(5, 3, 0, 0);
        frameBox->addLayout(grid);
        frameBox->addStretch();
        auto *scroll = new QScrollArea(nullptr);
        scroll->setObjectName(QStringLiteral("m_pChBoxScroll"));
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setWidgetResizable(true);
        scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        scroll->setWidget(m_pChBoxFrame);

        const int itemsBefore = left->count();
        left->setContentsMargins(0, 0, 0, 0);
        left->addSpacing(10);
        left->addWidget(scroll, itemsBefore);
        left->addStretch();

        m_pUi->m_pBtnSlower->hide();
        m_pUi->m_pBtnFaster->hide();
        m_pUi->m_pBtnReverse->hide();
        m_pUi->m_pBtnPlayControl->show();
    }
    auto *timeBox = new QVBoxLayout;
    timeBox->addSpacing(10);
    timeBox->addWidget(m_pTimeCtrl);
    m_pUi->m_pLayoutRight->addLayout(timeBox);
    SetScreenLayout(1);
}

void Widget_Playback::InitWindows()
{
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    const bool account = !m_bDevLoginLayout;
    // The model comes from the service locator and may hold checks from before this page was
    // built. Clearing them lets the page start with no channel chosen, in line with its empty
    // calendar and rows.
    if (account && groups) {
        groups->resetPlaybackCheckLs();
        groups->resetImagePlaybackCheckLs();
    }
    struct Tip
    {
        QAbstractButton *button;
        int text;
    };
    const Tip tips[] = {
        {m_pUi->m_pBtnDownload, 73},      {m_pUi->m_pBtnPlay, 193},        {m_pUi->m_pBtnStop, 269},
        {m_pUi->m_pBtnPlayControl, 1056}, {m_pUi->m_pBtnPlaySingle, 1057}, {m_pUi->m_pBtnPlayAll, 1049},
        {m_pUi->m_pBtnStopAll, 1050},     {m_pUi->m_pBtnFisheye, 88},      {m_pUi->m_pBtnLayoutMenu, 119},
        {m_pUi->m_pBtnFullScreen, 99},    {m_pUi->m_pBtnSlower, 1131},     {m_pUi->m_pBtnFaster, 1130},
        {m_pUi->m_pBtnReverse, 1132},     {m_pUi->m_pBtnSound, 256},
    };
    // The numbers in the table are text ids, resolved here in the language in use while the page
    // is built.
    for (const Tip &tip : tips)
        tip.button->setToolTip(LoadStringFromID(tip.text));

    m_pSearchBox->hide();
    m_pUi->m_pSearchConfigLab->setText(LoadStringFromID(820));
    m_pUi->m_pBtnSearch->setText(LoadStringFromID(764));
    // The form leaves the mode choices blank; a bare circle would not say what it chooses.
    m_pUi->m_pRadioVideo->setText(LoadStringFromID(6));
    m_pUi->m_pRadioImage->setText(LoadStringFromID(2));

    // Picture playback comes with its own service; until then its side of the page stays hidden.
    m_pUi->m_pRadioImage->hide();
    if (m_bDevLoginLayout) {
        m_pUi->m_pRadioVideo->hide();
        m_pTreeView->hide();
        m_pUi->m_pBtnClipVideo->hide();
    } else {
        // The proxy is kept because the view's indexes belong to it and not to the group model. It
        // stays null in the device login layout, so the tree handlers have to allow for that.
        m_pTreeProxy = KXPlaybackPageParts::showChannelTree(m_pTreeView, nullptr);
        // The view does not take ownership of a delegate; passing the tree as parent is what frees
        // it.
        m_pTreeView->setItemDelegate(new KXPlayBackModelDelege(1, m_pTreeView));
    }

    struct Strip
    {
        SSToolButton *button;
        const char *image;
    };
    const Strip strips[] = {
        {m_pUi->m_pBtnPlayAll, "preview/PlayAll"},    {m_pUi->m_pBtnStopAll, "preview/StopAll"},
        {m_pUi->m_pBtnPlay, "playback/Play"},         {m_pUi->m_pBtnStop, "playback/Stop"},
        {m_pUi->m_pBtnSound, "playback/Mute"},        {m_pUi->m_pBtnFaster, "playback/Forward"},
        {m_pUi->m_pBtnSlower, "playback/slower"},     {m_pUi->m_pBtnClipVideo, "playback/Cut"},
        {m_pUi->m_pBtnDownload, "playback/Download"}, {m_pUi->m_pBtnPlaySingle, "playback/Single"},
        {m_pUi->m_pBtnFisheye, "fisheye/Fisheye"},    {m_pUi->m_pBtnPlayControl, "playback/faster_nor"},
        {m_pUi->m_pBtnFullScreen, "playback/Full"},   {m_pUi->m_pBtnLayoutMenu, "playback/layoutMenu"},
        {m_pUi->m_pBtnReverse, "playback/Backward"},
    };
    for (const Strip &strip : strips)
        setStrip(strip.button, strip.image);

    m_pUi->m_pRadioVideo->setChecked(true);
    m_pUi->m_pBtnSearch->setObjectName(QStringLiteral("tablebtn"));
    m_pUi->m_pBtnSearchConfig->setObjectName(QStringLiteral("tablebtn"));
    m_pUi->m_pBtnSearch->setIcon(
        QIcon(ResFun::GetPngResUrlByName(QStringLiteral("playback/SearchBtn"), true)));
    m_pUi->m_pBtnSearchConfig->setIcon(
        QIcon(ResFun::GetPngResUrlByName(QStringLiteral("playback/FilterBtn"), true)));

    // With the customer's fisheye playback only; without it the button is absent.
    CreateFisheyeWindow();
    // The buttons stay off until a day search has found something for the selected window.
    setControlBtnEnable(false);
}

void Widget_Playback::connectVideo(Widget_Playback_Video *video)
{
    connect(video, &Widget_Playback_Video::updatePbPlayState, this,
            &Widget_Playback::onVideoPlayStateChanged);
    // Acts only when no window plays any more. stopAll then has nothing left to stop, but outside
    // sync mode it unlocks the calendar and resets the play button, and it turns the sound button
    // off.
    connect(video, &Widget_Playback_Video::otherClientPbNow, this, [this] {
        if (!isAnyVideoPlaying())
            stopAll();
    });
    // The one connection here that runs from the page to the window; a speed emitted once reaches
    // every window connected this way.
    connect(this, &Widget_Playback::updateSyncSpeed, video, &Widget_Playback_Video::setSyncPlaySpeed);
    connect(video, &Widget_Playback_Video::searhRequest, this, &Widget_Playback::searchResponseByDrag);
    connect(video, &Widget_Playback_Video::curIndexChanged, this, &Widget_Playback::curIndexChangedRes);
    connect(video, &Widget_Playback_Video::updateVideoSpeed, this, &Widget_Playback::updateSpeed);
}

void Widget_Playback::CreateConnection()
{
    Ui::Widget_Playback *ui = m_pUi.get();
    connect(ui->m_volWid, &KxVolumeWidget::setVolumeReq, this, &Widget_Playback::setVolumeResp);
    connect(ui->m_volWid, &KxVolumeWidget::SoundControlReq, this, &Widget_Playback::setSoundResp);
    connect(ui->m_pBtnPlay, &QAbstractButton::clicked, this, &Widget_Playback::playOrPause);
    connect(ui->m_pBtnStop, &QAbstractButton::clicked, this, &Widget_Playback::stopVideo);
    connect(ui->m_pBtnPlayAll, &QAbstractButton::clicked, this, &Widget_Playback::playAll);
    connect(ui->m_pBtnStopAll, &QAbstractButton::clicked, this, &Widget_Playback::stopAll);
    connect(ui->m_pBtnDownload, &QAbstractButton::clicked, this, &Widget_Playback::onBtnDownloadClicked);
    connect(ui->m_pBtnSearch, &QAbstractButton::clicked, this, &Widget_Playback::searchRecFilesByDay);
    connect(ui->m_pBtnSearchConfig, &QAbstractButton::clicked, this, &Widget_Playback::openSearchConfig);
    connect(ui->m_pBtnSound, &QAbstractButton::clicked, this, &Widget_Playback::onBtnSoundClicked);
    connect(ui->m_pBtnPlaySingle, &QAbstractButton::clicked, this, &Widget_Playback::onBtnPlaySingleClicked);
    connect(ui->m_pBtnPlayControl, &QAbstractButton::clicked, this,
            &Widget_Playback::onBtnPlayControlClicked);
    connect(ui->m_pBtnReverse, &QAbstractButton::clicked, this, &Widget_Playback::reverseVideo);
    connect(ui->m_pBtnFaster, &QAbstractButton::clicked, this, &Widget_Playback::fasterVideo);
    connect(ui->m_pBtnSlower, &QAbstractButton::clicked, this, &Widget_Playback::slowerVideo);
    // A change in the calendar starts a new month search over all chosen channels, while a single
    // check in the tree, connected below, searches just that channel.
    connect(m_pCalendar, &KxCalendar::dateChanged, this, &Widget_Playback::searchCalendarRecFilesByMonth);
    connect(m_pTreeView, &QAbstractItemView::doubleClicked, this, &Widget_Playback::onTreeViewDoubleClicked);
    connect(m_pTreeView, &QAbstractItemView::clicked, this, &Widget_Playback::syncCurrentPlaybackVideo);
    connect(m_pTimeCtrl, &Widget_Playback_TimeCtrl::SendChangePos, this, &Widget_Playback::changePlayPos);
    connect(m_pSearchTimer, &QTimer::timeout, this, &Widget_Playback::searchTimeOut);
    connect(m_pPlayControl, &Widget_Playback_PlayControl::updatePlaySpeed, this,
            &Widget_Playback::setVideoWndSpeed);
    // In the device login layout the check boxes call devChStateChange instead, which ends in the
    // same searchRecFilesByMonth.
    if (!m_bDevLoginLayout) {
        if (kxTreeModel *groups = Model_ServiceLocator::getGroupModel())
            connect(groups, &kxTreeModel::SendCkBoxChangeToPB, this, &Widget_Playback::searchRecFilesByMonth);
    }
    // A change of account ends what the previous account played.
    if (const KXUserChangeConnector &userChange = KXExtensionTable::instance().usersHooks().userChange)
        userChange(this, [this] {
            stopAll();
            endForUserChange();
        });
    CreateSyncConnection();
    CreateClipConnection();
    connect(ui->m_pRadioVideo, &QRadioButton::clicked, this, [this] {
        m_nPageMode = 0;
        m_pUi->m_ptreestackedwidget->setCurrentWidget(m_pUi->m_pVideoBack);
        m_pUi->m_pshowstackedwidget->setCurrentWidget(m_pUi->m_pVideoWidget);
    });
}

void Widget_Playback::openSearchConfig()
{
    const QPoint right = m_pUi->m_pshowstackedwidget->mapToGlobal(QPoint(0, 0));
    QAbstractButton *button = m_pUi->m_pBtnSearchConfig;
    const QPoint buttonAt = m_pUi->m_pLeftFrame->mapToGlobal(button->pos());
    // Aligns the panel's lower edge with that of the button: a button at y 700 that is 30 high and
    // a panel 400 high give y 330. The x is the left edge of the video area.
    m_pSearchConfig->move(right.x(), buttonAt.y() + button->height() - m_pSearchConfig->height());
    if (m_bOptionShown) {
        m_pSearchConfig->hide();
    } else {
        // The stream choice is brought up to date at each opening, before the panel becomes
        // visible.
        m_pSearchConfig->updateStreamRadio();
        m_pSearchConfig->show();
    }
    m_bOptionShown = !m_bOptionShown;
}

// ---- the shell's interface -------------------------------------------------------------------------

void Widget_Playback::stopAllPlayBack(bool clearBars)
{
    // Goes first because it also ends synchronous playback and resets the play button and speed.
    // The loop then stops the windows that were not selected but still play.
    stopVideo();
    // The shell leaves or closes the page: no window keeps playing behind it.
    for (Widget_Playback_Video *video : m_vecVideos) {
        if (video->isPlaying())
            video->stop();
        video->closeWnd();
        // Without clearBars the segments stay in the timeline, so the rows keep showing what the
        // last search found.
        if (clearBars)
            m_pTimeCtrl->ClearWndRecFile(video->getWndIndex());
    }
}

void Widget_Playback::openOrCloseSoundForPageChange(bool stop)
{
    if (stop) {
        // stopAll leaves the windows alone in sync mode, so the session has to be ended through
        // stopVideo there.
        if (m_bSyncMode)
            stopVideo();
        else
            stopAll();
    }
    if (m_pCurSelectedVideo && m_pCurSelectedVideo->getChannel())
        setSoundButtonOff();
}

void Widget_Playback::onVideoPlayStateChanged()
{
    // Each window reports its own change; as long as one still plays, the session, the calendar
    // lock and the play button must stay as they are.
    if (isAnyVideoPlaying())
        return;
    if (m_hSyncSession)
        endSyncSession(false);
    m_bSyncPause = false;
    m_pCalendar->setEnabled(true);
    m_pCalendar->clearAllRecordFlag();
    setPlayOrPauseState(0, 0);
}

// ---- look-ups --------------------------------------------------------------------------------------

Widget_Playback_Video *Widget_Playback::videoAt(int position) const
{
    // The sign is tested before the cast, because a negative position would turn into a huge
    // unsigned one.
    return position >= 0 && size_t(position) < m_vecVideos.size() ? m_vecVideos[size_t(position)] : nullptr;
}

Widget_Playback_Video *Widget_Playback::videoByIndex(int index) const
{
    // Compares the number a window carries, not its place in the vector. This is the look-up for
    // numbers that come from a timeline row or a search.
    for (Widget_Playback_Video *video : m_vecVideos)
        if (video->getWndIndex() == index)
            return video;
    return nullptr;
}

bool Widget_Playback::isAnyVideoPlaying() const
{
    for (Widget_Playback_Video *video : m_vecVideos)
        if (video->isPlaying())
            return true;
    return false;
}

kxChannelData *Widget_Playback::getVideoChannel(int index) const
{
    Widget_Playback_Video *video = videoByIndex(index);
    return video ? video->getChannel() : nullptr;
}

kxChannelData *Widget_Playback::getDevLoginChannel(int n) const
{
    DeviceIteminfo *device = Model_ServiceLocator::getDevForDevLogin();
    return device && n >= 0 ? device->getDevRemoteChannel(n) : nullptr;
}

QList<kxChannelData *> Widget_Playback::getDevLoginCkChannel() const
{
    QList<kxChannelData *> channels;
    // The channels come out in the order of the boxes, and searchRecFilesByDay hands out its
    // windows in that order.
    for (size_t i = 0; i < m_vecDevChBoxes.size(); ++i) {
        if (!m_vecDevChBoxes[i]->isChecked())
            continue;
        if (kxChannelData *channel = getDevLoginChannel(int(i)))
            channels.append(channel);
    }
    return channels;
}

int Widget_Playback::getCurVideoWndRecordFiles() const
{
    return m_pCurSelectedVideo ? m_pTimeCtrl->getAllRecFilesCount(m_pCurSelectedVideo->getWndIndex()) : 0;
}

// ---- searches --------------------------------------------------------------------------------------

void Widget_Playback::releaseSearches(bool keepEndedDay)
{
    for (std::unique_ptr<KXRecordSearch> &search : m_vecSearch) {
        // An ended day search that still has a handle can be kept open after its round is over; it
        // is moved to the second list. Month searches and unfinished ones are stopped at once.
        if (keepEndedDay && !search->month && search->ended && search->handle && search->device)
            m_vecEndedDaySearches.push_back(std::move(search));
        else
            stopSearch(*search);
    }
    // Drops the contexts as well as the empty pointers left by the moves. An answer that arrives
    // later finds no search with its tag and is ignored.
    m_vecSearch.clear();
}

void Widget_Playback::releaseEndedDaySearches()
{
    // Runs before the next search by day and when the page is destroyed, so the kept handles last
    // at most until then.
    for (const std::unique_ptr<KXRecordSearch> &search : m_vecEndedDaySearches)
        stopSearch(*search);
    m_vecEndedDaySearches.clear();
}

void Widget_Playback::stopSearch(KXRecordSearch &search)
{
    // Without a handle no search was started, and without a device there is nothing to stop it on.
    if (!search.handle || !search.device)
        return;
    search.device->stopRecordSearch(search.handle);
    if (kxChannelData *channel = search.channel) {
        // The channel's stored handle is cleared only while it is still this one; a newer search
        // of the same channel may have put its own there.
        if (search.month && channel->getRecordMonID() == search.handle)
            channel->setRecordMonID(nullptr);
        if (!search.month && channel->getRecordDayID() == search.handle)
            channel->setRecordDayID(nullptr);
    }
}

namespace {

void *tagPointer(quint64 tag)
{
    // The number travels in the pointer-sized user field of a request and comes back in m_pUser.
    // It is never dereferenced, so an answer that outlives its search does no harm: findSearch
    // just does not match it.
    return reinterpret_cast<void *>(quintptr(tag));
}

devBase *deviceOf(kxChannelData *channel)
{
    DeviceIteminfo *entry = channel ? channel->getDevice() : nullptr;
    return entry ? entry->m_pDev : nullptr;
}

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

DateTime withTime(DateTime value, const QTime &time)
{
    // Works on its own copy and replaces only the time; year, month and day stay.
    value.hour = uint8_t(time.hour());
    value.minute = uint8_t(time.minute());
    value.second = uint8_t(time.second());
    return value;
}

} // namespace

void Widget_Playback::message(int textId)
{
    Msg() << LoadStringFromID(textId);
}

KXRecordSearch *Widget_Playback::findSearch(quint64 tag) const
{
    for (const std::unique_ptr<KXRecordSearch> &search : m_vecSearch)
        if (search->tag == tag)
            return search.get();
    return nullptr;
}

bool Widget_Playback::allEnded(bool month) const
{
    // Searches of the other kind do not count, and with none of the asked kind the result is true.
    for (const std::unique_ptr<KXRecordSearch> &search : m_vecSearch)
        if (search->month == month && !search->ended)
            return false;
    return true;
}

quint64 Widget_Playback::channelKey(kxChannelData *channel) const
{
    // A channel number tells channels apart only within one device, which is enough for a device
    // login. With channels of several devices the id is used.
    return m_bDevLoginLayout ? channel->getChNo() : channel->getID();
}

bool Widget_Playback::syncTestPasses(const QList<kxChannelData *> &channels) const
{
    // One group session plays the windows in step; only own devices offer it.
    for (kxChannelData *channel : channels) {
        DeviceIteminfo *entry = channel ? channel->getDevice() : nullptr;
        // A null channel or one without a device entry does not fail the test; only a known device
        // with a non-zero factory type does.
        if (entry && entry->m_nFactoryType != 0)
            return false;
    }
    return true;
}

void Widget_Playback::StartWaitForDialg()
{
    // One dialog serves the whole round, and a second call must neither stack another one nor
    // restart the timer.
    if (m_pWaitDlg)
        return;
    // Started before the dialog, so that a wait whose answers never come is still ended by
    // searchTimeOut.
    m_pSearchTimer->start(int(kxcommon::scaledMs(kSearchTimeoutMs)));
    KXPlaybackPageParts::execWaitingDialog(m_pWaitDlg, m_pUi->m_pVideosStackedWidget);
}

void Widget_Playback::StopWaitForDialg()
{
    bool found = false;
    if (m_nPageMode != 1) {
        // Kind 0 is a month search and ends in calendar marks; kinds 1 and 2, by button and by
        // drag, are day searches and are judged by their timeline rows. For a month search found
        // stays false.
        if (m_nSearchKind == 0)
            markMonthDays();
        else
            found = evaluateDaySearch();
        // Must follow the evaluation, which still walks m_vecSearch. After a day search the ended
        // ones are kept open rather than stopped.
        releaseSearches(m_nSearchKind != 0);
        // A hit in some window is not enough: the buttons act on the selected window, so that one
        // needs segments of its own.
        const bool enable = found && m_pCurSelectedVideo &&
                            m_pTimeCtrl->getAllRecFilesCount(m_pCurSelectedVideo->getWndIndex()) > 0;
        setControlBtnEnable(enable);
    }
    m_pSearchTimer->stop();
    KXPlaybackPageParts::endWaitingDialog(m_pWaitDlg);
    m_pUi->m_pBtnSearch->setEnabled(true);
    // Emitted last, when the searches are released, the dialog is ended and the search button
    // works again, so a receiver may start the next search.
    emit searchFinished(found);
}

bool Widget_Playback::evaluateDaySearch()
{
    int pending = 0;
    int found = 0;
    Widget_Playback_Video *last = nullptr;
    for (const std::unique_ptr<KXRecordSearch> &search : m_vecSearch) {
        if (search->month)
            continue;
        ++pending;
        // For a day search this field holds the window index; for a month search it holds a
        // channel key, which is why those are skipped above.
        const int index = int(search->wndIndexOrKey);
        if (m_pTimeCtrl->getAllRecFilesCount(index) <= 0)
            continue;
        ++found;
        if (Widget_Playback_Video *video = videoByIndex(index)) {
            video->showVideoCtrlBar(true);
            last = video;
        }
    }
    // If the device refused a channel, the notice about rights takes the place of the plain
    // message, which would wrongly suggest that there are no records.
    if (found == 0) {
        if (m_bNoAuthority)
            notifyForNoAuthority();
        else
            message(155);
        return false;
    }
    if (m_nSearchKind == 2) {
        // Lets the window that took the drop react as if the pointer had just entered it.
        // postEvent takes ownership, so the event has to come from new.
        if (last)
            QCoreApplication::postEvent(last, new QEvent(QEvent::Enter));
        return true;
    }
    // With three searches and segments in two rows, pending is 3 and found is 2: the user is told,
    // but the result is still true.
    if (found < pending) {
        if (m_bNoAuthority)
            notifyForNoAuthority();
        else
            message(156);
    }
    return true;
}

void Widget_Playback::searchTimeOut()
{
    // In this mode StopWaitForDialg skips its evaluation and would say nothing, so the message is
    // given here.
    if (m_nPageMode == 1)
        message(1224);
    // What has arrived is evaluated; every search still running is stopped with its context.
    StopWaitForDialg();
}

QString Widget_Playback::noAuthorityText() const
{
    QString text;
    for (size_t n = 0; n < m_noAuthority.size(); ++n)
        if (m_noAuthority.test(n))
            text += QStringLiteral("CH%1,").arg(n + 1);
    return text + LoadStringFromID(183);
}

void Widget_Playback::notifyForNoAuthority()
{
    Msg() << noAuthorityText();
}

QColor Widget_Playback::getRecordFileFillColor(quint64 recordType, bool pemra)
{
    // Compares whole values, not bits: a combination such as 6 matches no case and gets the
    // default green. Only types 2 and 8 depend on pemra, which swaps their red and blue.
    switch (recordType) {
    case 1:
        return QColor(0, 255, 0);
    case 2:
        return pemra ? QColor(0, 129, 199) : QColor(255, 0, 0);
    case 4:
        return QColor(255, 255, 0);
    case 8:
        return pemra ? QColor(255, 0, 0) : QColor(0, 129, 199);
    case 16:
    case 32:
    case 64:
        return QColor(0, 102, 178);
    case 128:
        return QColor(50, 160, 225);
    case 256:
        return QColor(177, 0, 0);
    case 65536:
        return QColor(158, 51, 255);
    case 262144:
        return QColor(0, 255, 0);
    case 291440:
        return QColor(0, 102, 178);
    case 524288:
        return QColor(6, 6, 251);
    case 2147483647:
        return QColor(255, 120, 0);
    case 4294967295u:
        return QColor(16, 170, 16);
    default:
        return QColor(0, 255, 0);
    }
}

QColor Widget_Playback::getRecordFileFillColor(quint64 recordType) const
{
    return getRecordFileFillColor(recordType, settingsFlag(KXAppSettings::customerPemra));
}

bool Widget_Playback::compareTheRecFileTime(RecordDetailRsp *record) const
{
    const QTime startLimit = QTime::fromString(m_strDayStartTime, QStringLiteral("hh:mm:ss"));
    const QTime endLimit = QTime::fromString(m_strDayEndTime, QStringLiteral("hh:mm:ss"));
    const QDate day = m_pCalendar->getSelectDate();
    // Besides judging the entry this function trims it in place. One that ends on another date is
    // refused, and false tells dayAnswer to drop it.
    if (QDate(record->end.year, record->end.month, record->end.day) != day)
        return false;
    // The record began before the chosen day: one from 23:50 to 00:20 is moved to begin at
    // 00:00:00, so its bar starts at the left end of the day.
    if (QDate(record->begin.year, record->begin.month, record->begin.day) != day) {
        record->begin.year = uint16_t(day.year());
        record->begin.month = uint8_t(day.month());
        record->begin.day = uint8_t(day.day());
        record->begin = withTime(record->begin, QTime(0, 0, 0));
    }
    const QTime begin(record->begin.hour, record->begin.minute, record->begin.second);
    // With a limit of 08:00:00 a record from 07:30 to 08:30 becomes 08:00 to 08:30. A limit text
    // that does not parse gives an invalid time and trims nothing.
    if (startLimit.isValid() && begin < startLimit)
        record->begin = withTime(record->begin, startLimit);
    const QTime end(record->end.hour, record->end.minute, record->end.second);
    if (endLimit.isValid() && end >= endLimit)
        record->end = withTime(record->end, endLimit);
    return true;
}

bool Widget_Playback::search(kxChannelData *channel, int wndIndex)
{
    m_noAuthority.reset();
    m_bNoAuthority = false;
    devBase *device = deviceOf(channel);
    if (!device)
        return false;
    // The second argument chooses the kind: 0 here for the day search, 1 in the month functions.
    // The channel's earlier day search has to go before its new handle is stored.
    channel->stopRemoteRecordSearch(device, 0);

    auto search = std::make_unique<KXRecordSearch>();
    // Each search takes a fresh number, so a late answer to an earlier search of the same channel
    // cannot be mistaken for one to this.
    search->tag = m_nextSearchTag++;
    search->wndIndexOrKey = wndIndex;
    search->channelNo = channel->getChNo();
    search->device = device;
    search->channel = channel;

    Widget_Playback_Video *video = videoByIndex(wndIndex);
    if (!video)
        video = videoAt(0);
    video->setChannel(channel);

    const quint64 recordType = m_pSearchConfig->getRecordType(false);
    const QString stream = m_pSearchConfig->getStreamType();
    // Kept in members because compareTheRecFileTime needs them when the answers arrive, and the
    // panel may have been changed by then.
    m_strDayEndTime = m_pSearchConfig->getEndTime();
    m_strDayStartTime = m_pSearchConfig->getStartTime();
    const QString day = m_pCalendar->getSelectDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString begin = day + QLatin1Char(' ') + m_strDayStartTime;
    const QString end = day + QLatin1Char(' ') + m_strDayEndTime;
    // The window gets the same range, stream and type as the request below, so what it plays
    // matches what was searched.
    video->setStartRecoedInfo(begin, end, stream, recordType);

    QJsonObject request;
    request[QStringLiteral("channel")] = double(channel->getChNo());
    request[QStringLiteral("record type")] = double(recordType);
    request[QStringLiteral("stream type")] = stream;
    request[QStringLiteral("begin time")] = begin;
    request[QStringLiteral("end time")] = end;
    _Record_Params_ params;
    params.receiver = this;
    params.user = tagPointer(search->tag);
    params.request = compactJson(request);
    search->handle = device->searchRecordByDay(params);
    // The context is dropped with the unique_ptr and never enters m_vecSearch, so the round does
    // not wait for an answer. The window keeps the channel set above.
    if (!search->handle)
        return false;
    channel->setRecordDayID(search->handle);
    m_vecSearch.push_back(std::move(search));
    return true;
}

void Widget_Playback::searchRecFilesByDay()
{
    if (m_pUi->m_pRadioImage->isChecked()) {
        searchPictures();
        return;
    }
    m_nPageMode = 0;
    // Both lists go, since a new round would otherwise run beside day searches the device still
    // holds open from the last one.
    releaseSearches();
    releaseEndedDaySearches();
    m_nSearchKind = 1;
    // The marks come from a month search, so a month without them is refused before a device is
    // asked.
    if (!m_pCalendar->curMonthHasRecord()) {
        message(825);
        emit searchFinished(false);
        return;
    }
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    const QList<kxChannelData *> channels = m_bDevLoginLayout ? getDevLoginCkChannel()
                                            : groups          ? groups->getPlaybackCheckLs()
                                                              : QList<kxChannelData *>();
    QPushButton *button = m_pUi->m_pBtnSearch;
    // From here each early return must switch the button on again; on the normal way
    // StopWaitForDialg does it. The refusals also emit searchFinished(false), so a receiver hears
    // of each attempt.
    button->setEnabled(false);
    // Each channel needs a window of its own, so more channels than windows cannot be served.
    if (channels.isEmpty() || channels.size() > m_nWndCount) {
        button->setEnabled(true);
        message(285);
        emit searchFinished(false);
        return;
    }
    if (m_bSyncMode && !syncTestPasses(channels)) {
        button->setEnabled(true);
        message(278);
        emit searchFinished(false);
        return;
    }
    if (isAnyVideoPlaying()) {
        button->setEnabled(true);
        message(826);
        emit searchFinished(false);
        return;
    }
    for (int index = 0; index < m_nWndCount; ++index) {
        // Answers only add segments, so without this the rows would mix the results of two
        // searches.
        m_pTimeCtrl->ClearWndRecFile(index);
        if (Widget_Playback_Video *video = videoAt(index))
            video->showVideoCtrlBar(false);
    }
    m_nWndCounter = 0;
    m_nFinishedSearchCount = 0;
    for (kxChannelData *channel : channels) {
        if (!channel)
            continue;
        // The counter advances even if the search could not start, so the channels after it still
        // get the next window. A null entry uses up no window.
        search(channel, m_nWndCounter);
        ++m_nWndCounter;
    }
    // Nothing to wait for when no device took its search.
    if (m_vecSearch.empty()) {
        // Goes through the normal end of a round, which reports that nothing was found and frees
        // the button.
        StopWaitForDialg();
        return;
    }
    StartWaitForDialg();
}

void Widget_Playback::searchResponseByDrag(kxChannelData *channel, QWidget *target)
{
    releaseSearches();
    // Kind 2 makes evaluateDaySearch judge the one dropped channel and leave out the message about
    // partial results.
    m_nSearchKind = 2;
    auto *video = qobject_cast<Widget_Playback_Video *>(target);
    // The target arrives as a plain widget; it has to be one of this page's windows, since its
    // index picks the timeline row.
    if (!channel || !video || std::find(m_vecVideos.begin(), m_vecVideos.end(), video) == m_vecVideos.end())
        return;
    // A channel is shown in one window at most; a drop of one that already has a window is
    // ignored.
    for (Widget_Playback_Video *other : m_vecVideos)
        if (other->getChannel() == channel)
            return;
    m_nFinishedSearchCount = 0;
    video->setChannel(channel);
    // The row still holds the segments of the channel the window showed before.
    m_pTimeCtrl->ClearWndRecFile(video->getWndIndex());
    if (search(channel, video->getWndIndex())) {
        m_nPageMode = 0;
        StartWaitForDialg();
        // What the window still plays is stopped first, so that play starts afresh on the new
        // channel.
        if (video->isPlaying())
            video->stop();
        video->play();
    }
    // While something plays the calendar stays locked, so the chosen day cannot move away from the
    // recordings on show.
    if (video->isPlaying())
        m_pCalendar->setEnabled(false);
}

void Widget_Playback::customEvent(QEvent *event)
{
    const int type = int(event->type());
    // The type is tested before each cast: static_cast checks nothing, and only these event
    // numbers are read as QDevDataEvent. Everything else goes to the base class.
    if (type == KXEvRemotePlaybackStatus) {
        syncStatus(static_cast<const QDevDataEvent *>(event));
        return;
    }
    if (type != KXEvRecordSearchDay && type != KXEvRecordSearchMonth) {
        QFrame::customEvent(event);
        return;
    }
    const auto *answer = static_cast<const QDevDataEvent *>(event);
    if (type == KXEvRecordSearchDay)
        dayAnswer(answer);
    else
        monthAnswer(answer);
}

void Widget_Playback::dayAnswer(const QDevDataEvent *event)
{
    // An answer whose search was released (stopped with it) finds no search here and is dropped.
    KXRecordSearch *search = findSearch(quint64(reinterpret_cast<quintptr>(event->m_pUser)));
    if (!search || search->month)
        return;
    const QJsonObject object = recordAnswerObject(event);
    if (object.isEmpty()) {
        // A repeated end answer must not be counted again.
        if (search->ended)
            return;
        search->ended = true;
        ++m_nFinishedSearchCount;
        // The round closes with the last day search; until then a finished one just waits for the
        // others.
        if (allEnded(false))
            StopWaitForDialg();
        return;
    }
    if (object.value(QStringLiteral("status")).toString() == QLatin1String("no authority")) {
        // Only noted here. The search goes on until its empty answer, and evaluateDaySearch turns
        // the flag into one notice for the whole round.
        m_bNoAuthority = true;
        // The bound is tested first, because setting a bit past the end of the set is an error.
        // The flag above is set in either case, so the user is told even without a channel number.
        if (search->channelNo < m_noAuthority.size())
            m_noAuthority.set(size_t(search->channelNo));
        return;
    }
    RecordDetailRsp detail;
    // An entry with an unreadable time or outside the chosen day is dropped without a message; the
    // search itself continues.
    if (!recordDetailOfAnswer(object, &detail) || !compareTheRecFileTime(&detail))
        return;
    _recfile_info_t record;
    record.fileIndex = object.value(QStringLiteral("index")).toInt();
    record.fillColor = getRecordFileFillColor(detail.type);
    record.detail = detail;
    // As an unsigned value a negative index becomes huge, so the one comparison covers both ends
    // of the range.
    if (quint64(search->wndIndexOrKey) < quint64(m_nWndCount))
        m_pTimeCtrl->AddWndRecTime(int(search->wndIndexOrKey), record);
}

// ---- month search ---------------------------------------------------------------------------------

bool Widget_Playback::startMonthSearch(kxChannelData *channel)
{
    devBase *device = deviceOf(channel);
    if (!device)
        return false;
    channel->stopRemoteRecordSearch(device, 1);
    // A month search of the same channel still pending is the one just stopped.
    m_vecSearch.erase(std::remove_if(m_vecSearch.begin(), m_vecSearch.end(),
                                     [channel](const std::unique_ptr<KXRecordSearch> &s) {
                                         return s->month && s->channel == channel;
                                     }),
                      m_vecSearch.end());
    auto search = std::make_unique<KXRecordSearch>();
    search->tag = m_nextSearchTag++;
    search->month = true;
    // Holds the channel's key instead of a window index, so that its days can be taken back when
    // the channel is unchecked.
    search->wndIndexOrKey = qint64(channelKey(channel));
    search->device = device;
    search->channel = channel;

    QJsonObject request;
    request[QStringLiteral("channel")] = double(channel->getChNo());
    // Asks for every record type whatever the panel says, so a day is marked even if its records
    // are of a type now filtered out; only the stream follows the panel.
    request[QStringLiteral("record type")] = double(Widget_Playback_SearchConfig::kAllTypes);
    request[QStringLiteral("stream type")] = m_pSearchConfig->getStreamType();
    // Uses the month the calendar shows, while the day search uses the selected date.
    request[QStringLiteral("time")] = m_pCalendar->GetCurrentDate().toString(QStringLiteral("yyyy-MM"));
    _Record_Params_ params;
    params.receiver = this;
    params.user = tagPointer(search->tag);
    params.request = compactJson(request);
    search->handle = device->searchRecordByMonth(params);
    if (!search->handle)
        return false;
    channel->setRecordMonID(search->handle);
    m_vecSearch.push_back(std::move(search));
    // Counts only the searches a device took; searchCalendarRecFilesByMonth uses it to see whether
    // there is anything to wait for.
    ++m_nMonthSearchCount;
    return true;
}

void Widget_Playback::searchCalendarRecFilesByMonth()
{
    releaseSearches();
    // The whole selection is asked again, so days found earlier must go along with their marks;
    // they carry no month and would be marked in the new one.
    m_vecMonthDays.clear();
    m_nSearchKind = 0;
    m_nMonthSearchCount = 0;
    m_nFinishedSearchCount = 0;
    m_pCalendar->clearAllRecordFlag();
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    const QList<kxChannelData *> channels = m_bDevLoginLayout ? getDevLoginCkChannel()
                                            : groups          ? groups->getPlaybackCheckLs()
                                                              : QList<kxChannelData *>();
    if (channels.isEmpty() || channels.size() > m_nWndCount) {
        emit searchFinished(false);
        return;
    }
    KXDebugLine() << "search count:" << channels.size();
    for (kxChannelData *channel : channels)
        if (channel)
            startMonthSearch(channel);
    // Without a running search no answer would come and the dialog would stay until the timeout.
    if (m_nMonthSearchCount == 0) {
        message(229);
        emit searchFinished(false);
        return;
    }
    m_nPageMode = 0;
    StartWaitForDialg();
}

void Widget_Playback::searchRecFilesByMonth(kxChannelData *channel)
{
    if (!channel)
        return;
    // Only this channel is searched, without a waiting dialog; the days of the other channels stay
    // in m_vecMonthDays and keep their marks.
    if (channel->getPlaybackCheck() == Qt::Checked) {
        m_nSearchKind = 0;
        m_nMonthSearchCount = 0;
        m_nFinishedSearchCount = 0;
        if (!startMonthSearch(channel)) {
            // The failure is shown only for a channel that has a device; without one the search
            // ends silently, but the signal still goes out.
            if (deviceOf(channel))
                message(229);
            emit searchFinished(false);
        }
        return;
    }
    // Unchecked: its pending search goes, and its days leave the marks that no other channel holds.
    if (devBase *device = deviceOf(channel))
        channel->stopRemoteRecordSearch(device, 1);
    m_vecSearch.erase(std::remove_if(m_vecSearch.begin(), m_vecSearch.end(),
                                     [channel](const std::unique_ptr<KXRecordSearch> &s) {
                                         return s->month && s->channel == channel;
                                     }),
                      m_vecSearch.end());
    const quint64 key = channelKey(channel);
    const QDate shown = m_pCalendar->GetCurrentDate();
    // The loop walks a copy because it erases from the original.
    const std::vector<std::pair<quint64, int>> days = m_vecMonthDays;
    for (const std::pair<quint64, int> &pair : days) {
        if (pair.first != key)
            continue;
        // If this channel has days 3 and 5 and another has day 5, only the mark of day 3 is
        // cleared. Both entries of this channel leave the list all the same.
        const bool heldByOther =
            std::any_of(m_vecMonthDays.begin(), m_vecMonthDays.end(), [&](const std::pair<quint64, int> &p) {
                return p.first != key && p.second == pair.second;
            });
        const QDate date(shown.year(), shown.month(), pair.second);
        if (!heldByOther && date.isValid())
            m_pCalendar->clearRecordFlag(date);
        auto it = std::find(m_vecMonthDays.begin(), m_vecMonthDays.end(), pair);
        if (it != m_vecMonthDays.end())
            m_vecMonthDays.erase(it);
    }
}

void Widget_Playback::monthAnswer(const QDevDataEvent *event)
{
    KXRecordSearch *search = findSearch(quint64(reinterpret_cast<quintptr>(event->m_pUser)));
    if (!search || !search->month)
        return;
    const QJsonObject object = recordAnswerObject(event);
    if (object.isEmpty()) {
        if (search->ended)
            return;
        search->ended = true;
        ++m_nFinishedSearchCount;
        // Every month search of the page counts, so that a channel checked meanwhile is not cut short.
        if (allEnded(true))
            StopWaitForDialg();
        return;
    }
    // Reported at once for each refusal, unlike the day search, which gathers them. The search
    // still waits for its end answer.
    if (object.value(QStringLiteral("status")).toString() == QLatin1String("no authority")) {
        message(183);
        return;
    }
    const QJsonValue day = object.value(QStringLiteral("day"));
    // The day is only collected; markMonthDays sets the marks when the round ends. An answer
    // without a numeric day is ignored.
    if (day.isDouble())
        m_vecMonthDays.emplace_back(quint64(search->wndIndexOrKey), day.toInt());
}

void Widget_Playback::markMonthDays()
{
    const QDate shown = m_pCalendar->GetCurrentDate();
    for (const std::pair<quint64, int> &pair : m_vecMonthDays) {
        // The entries are bare day numbers and are joined to the month shown now. One that the
        // month does not have, such as 31 in April, gives an invalid date and is skipped.
        const QDate date(shown.year(), shown.month(), pair.second);
        if (date.isValid())
            m_pCalendar->setRecordFlag(date);
    }
}

void Widget_Playback::devChStateChange(QCheckBox *box)
{
    // The clicked box already has its new state, so it is part of the count: with four windows the
    // fifth box brings the message and no search.
    const auto checked = std::count_if(m_vecDevChBoxes.begin(), m_vecDevChBoxes.end(),
                                       [](QCheckBox *b) { return b->isChecked(); });
    if (checked > m_nWndCount) {
        message(285);
        return;
    }
    const auto it = std::find(m_vecDevChBoxes.begin(), m_vecDevChBoxes.end(), box);
    if (it == m_vecDevChBoxes.end())
        return;
    kxChannelData *channel = getDevLoginChannel(int(it - m_vecDevChBoxes.begin()));
    if (!channel)
        return;
    // Has to come before the call below, which reads this state to choose between searching and
    // taking the days back.
    channel->setPlaybackCheck(box->isChecked() ? Qt::Checked : Qt::Unchecked);
    searchRecFilesByMonth(channel);
}

// ---- channel tree and windows ---------------------------------------------------------------------

void Widget_Playback::onTreeViewDoubleClicked(const QModelIndex &index)
{
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    if (!index.isValid() || !groups || !m_pTreeProxy)
        return;
    // The view's index belongs to the proxy and must be mapped before the model can read it, while
    // expanding below needs the view's own index.
    const int kind = groups->objectTypeFromIndex(m_pTreeProxy->mapToSource(index));
    if (kind == 3 || kind == 8)
        return;
    m_pTreeView->setExpanded(index, !m_pTreeView->isExpanded(index));
}

void Widget_Playback::syncCurrentPlaybackVideo(const QModelIndex &index)
{
    kxChannelData *channel = KXPlaybackPageParts::channelOfRow(m_pTreeProxy, index);
    if (!channel)
        return;
    for (Widget_Playback_Video *video : m_vecVideos) {
        // Selects the window that shows the clicked channel; a channel without a window changes
        // nothing. syncPlayBackGroupTree is the opposite way, from window to tree row.
        if (video->getChannel() == channel) {
            video->setSelected(true);
            return;
        }
    }
}

void Widget_Playback::syncPlayBackGroupTree(Widget_Playback_Video *window)
{
    KXPlaybackPageParts::selectChannelRow(m_pTreeView, m_pTreeProxy, window ? window->getChannel() : nullptr);
}

// ---- commands -------------------------------------------------------------------------------------

const char *Widget_Playback::speedImage(int code)
{
    static const char *const kImages[] = {"playback/slower_16", "playback/slower_8",   "playback/slower_4",
                                          "playback/slower_2",  "playback/faster_nor", "playback/faster_2",
                                          "playback/faster_4",  "playback/faster_8",   "playback/faster_16"};
    // Code 5 gives the normal picture, 1 the slowest and 9 the fastest; code 7 takes index 6,
    // "playback/faster_4". A code outside 1 to 9 falls back to normal instead of reading past the
    // table.
    return code >= 1 && code <= 9 ? kImages[code - 1] : "playback/faster_nor";
}

void Widget_Playback::updateSpeedIcon(unsigned char code)
{
    setStrip(m_pUi->m_pBtnPlayControl, speedImage(code));
}

void Widget_Playback::setPlayOrPauseState(int state, int speed)
{
    KXPlaybackPageParts::showPlayOrPause(m_pUi->m_pBtnPlay, state != 0);
    // The value says what the next press of the play button does in playOrPause: 0 starts, 1
    // returns to normal play, 2 pauses. The first argument only picks the picture, so (1, 2) means
    // playing and ready to pause.
    m_nPlayState = speed;
}

void Widget_Playback::setControlBtnEnable(bool enable)
{
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    const bool rightToDownload =
        current && KXChannelRights::allows(KXChannelRight::DownRecord, current->getChannel());
    const bool playing = current && current->isPlaying();
    const bool sync = m_bSyncMode;
    // In sync mode a window without records may be selected while others play, so these two stay
    // usable as long as something plays.
    m_pUi->m_pBtnPlay->setEnabled(enable || (sync && isAnyVideoPlaying()));
    m_pUi->m_pBtnStop->setEnabled(enable || (sync && isAnyVideoPlaying()));
    // Both save recordings and so need the channel's download right besides enable.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(m_pUi->m_pBtnDownload),
                                    static_cast<QAbstractButton *>(m_pUi->m_pBtnClipVideo)})
        button->setEnabled(enable && rightToDownload);
    for (QAbstractButton *button :
         {m_pUi->m_pBtnSound, m_pUi->m_pBtnPlayControl, m_pUi->m_pBtnFaster, m_pUi->m_pBtnSlower})
        button->setEnabled(enable && playing);
    // These work on a single window's playback and are therefore off in sync mode.
    for (QAbstractButton *button : {m_pUi->m_pBtnFisheye, m_pUi->m_pBtnPlaySingle, m_pUi->m_pBtnReverse})
        button->setEnabled(enable && !sync && playing);
    // The volume panel must not stay open beside buttons that have just been switched off.
    if (!(enable && !sync && playing))
        m_pUi->m_volWid->hide();
}

void Widget_Playback::playOrPause()
{
    switch (m_nPlayState) {
    case 0:
        playVideo();
        break;
    case 1:
        normalPlayVideo();
        break;
    case 2:
        pauseVideo(QStringLiteral("pause"));
        break;
    default:
        break;
    }
}

void Widget_Playback::playVideo()
{
    if (m_bSyncMode) {
        syncPlay();
        return;
    }
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    if (!current)
        return;
    current->play();
    // The window is asked for its real state, since play may have failed; the button then keeps
    // its picture and the next press tries again.
    if (current->isPlaying() && !current->isPause())
        setPlayOrPauseState(1, 2);
    m_pCalendar->setEnabled(false);
}

void Widget_Playback::normalPlayVideo()
{
    if (m_bSyncMode) {
        syncResume();
        return;
    }
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    if (!current)
        return;
    // Zero means the window took the command; otherwise the speed picture and the play button stay
    // as they were.
    if (current->normalPlay() == 0) {
        updateSpeedIcon(Widget_Playback_Video::kSpeedNormal);
        setPlayOrPauseState(1, 2);
    }
    m_pCalendar->setEnabled(false);
}

void Widget_Playback::pauseVideo(QString type)
{
    if (m_bSyncMode) {
        syncPause(type);
        return;
    }
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    if (!current)
        return;
    current->pause(type);
    // The button changes only if the window really is paused; its next press then leads to
    // normalPlayVideo.
    if (current->isPause())
        setPlayOrPauseState(0, 1);
}

void Widget_Playback::stopVideo()
{
    if (m_bSyncMode) {
        syncStop();
        return;
    }
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    if (!current)
        return;
    current->stop();
    // Speed picture, play button and speed popup are reset together, so the next start does not
    // show the speed of the last one.
    updateSpeedIcon(Widget_Playback_Video::kSpeedNormal);
    setPlayOrPauseState(0, 0);
    m_pPlayControl->SetCurPlaySpeed(Widget_Playback_Video::kSpeedNormal);
    // Another window may still be playing recordings of the chosen day, so the calendar stays
    // locked until the last one has stopped.
    if (!isAnyVideoPlaying()) {
        m_pCalendar->setEnabled(true);
        setSoundButtonOff();
    }
}

void Widget_Playback::playAll()
{
    if (m_bSyncMode)
        return;
    // Running windows are passed over so that their playback is not started again from the
    // beginning of the command.
    for (Widget_Playback_Video *video : m_vecVideos)
        if (!video->isPlaying())
            video->play();
    if (isAnyVideoPlaying())
        m_pCalendar->setEnabled(false);
}

void Widget_Playback::stopAll()
{
    // In sync mode the windows belong to one session that syncStop ends, so here only the sound is
    // turned off.
    if (!m_bSyncMode) {
        for (Widget_Playback_Video *video : m_vecVideos)
            if (video->isPlaying())
                video->stop();
        m_pCalendar->setEnabled(true);
        setPlayOrPauseState(0, 0);
    }
    setSoundButtonOff();
}

void Widget_Playback::fasterVideo()
{
    if (m_bSyncMode) {
        syncFaster();
        return;
    }
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    if (!current)
        return;
    current->faster();
    // State 1 makes the next press of the play button go back to normal speed; the other changes
    // of pace below do the same.
    setPlayOrPauseState(0, 1);
}

void Widget_Playback::slowerVideo()
{
    if (m_bSyncMode) {
        syncSlower();
        return;
    }
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    if (!current)
        return;
    current->slower();
    setPlayOrPauseState(0, 1);
}

void Widget_Playback::reverseVideo()
{
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    if (m_bSyncMode || !current)
        return;
    // Backward play is offered for factory type 0 only; for another type the user gets a message
    // and the window is left as it is.
    if (Model_ServiceLocator::getChFactoryType(current->getChannel()) != 0) {
        message(1147);
        return;
    }
    if (current->reverse() == 0)
        setPlayOrPauseState(0, 1);
}

void Widget_Playback::onBtnPlaySingleClicked()
{
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    if (m_bSyncMode || !current)
        return;
    current->single();
    setPlayOrPauseState(0, 1);
}

void Widget_Playback::onBtnPlayControlClicked()
{
    KXPlaybackPageParts::showPopupBelow(m_pPlayControl, m_pUi->m_pBtnPlayControl);
}

void Widget_Playback::setVideoWndSpeed(unsigned char code)
{
    if (m_bSyncMode) {
        syncSpeed(code);
        return;
    }
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    if (!current)
        return;
    current->setVideoSpeed(code);
    setPlayOrPauseState(0, 1);
    // The picture follows the speed the window reports, not the code asked for, because the window
    // may not have taken it.
    updateSpeedIcon(uchar(current->getSpeed()));
}

void Widget_Playback::updateSpeed(quint32 speed)
{
    // The sender is known only while a signal runs this slot. A direct call, or a sender that is
    // not one of the windows, just disables the buttons.
    auto *sender = qobject_cast<Widget_Playback_Video *>(QObject::sender());
    if (!sender || std::find(m_vecVideos.begin(), m_vecVideos.end(), sender) == m_vecVideos.end()) {
        setControlBtnEnable(false);
        return;
    }
    if (!m_bSyncMode) {
        // Only a window in state 2 shows the pause picture; in other states its own state number
        // becomes what the next press does.
        if (sender->isPlaying() && sender->getPlayState() == 2)
            setPlayOrPauseState(1, 2);
        else
            setPlayOrPauseState(0, sender->getPlayState());
        updateSpeedIcon(uchar(speed));
        m_pPlayControl->SetCurPlaySpeed(uchar(speed));
    }
    // Also runs in sync mode, where the speed display is left alone but the buttons must follow
    // the selected window's records.
    setControlBtnEnable(getCurVideoWndRecordFiles() > 0);
}

void Widget_Playback::changePlayPos(QTime time, int wndIndex)
{
    // In sync mode the row that was moved does not matter, since the session seeks as a whole;
    // otherwise only the window of that row moves, and a negative index is ignored.
    if (m_bSyncMode) {
        syncSeek(time);
        return;
    }
    if (Widget_Playback_Video *video = wndIndex >= 0 ? videoByIndex(wndIndex) : nullptr)
        video->changeVideoPlayTime(time);
}

// ---- sound ----------------------------------------------------------------------------------------

void Widget_Playback::onBtnSoundClicked()
{
    if (Widget_Playback_Video *current = m_pCurSelectedVideo)
        KXPlaybackPageParts::toggleVolume(m_pUi->m_volWid, current->isPlaying(), m_bVolumeShown);
}

void Widget_Playback::setSoundResp(bool bOpen)
{
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    if (!current)
        return;
    KXDebugLine() << "Widget_Playback::setSoundResp: " << (bOpen ? "true" : "false");
    if (bOpen) {
        current->openSound();
        // The opened window takes over the slider's present value, which may have been set while
        // another window was selected.
        current->setVolume(m_pUi->m_volWid->volume());
        m_pUi->m_pBtnSound->setToolTip(LoadStringFromID(256));
        setStrip(m_pUi->m_pBtnSound, "playback/Volume");
    } else {
        current->closeSound();
        setStrip(m_pUi->m_pBtnSound, "playback/Mute");
    }
}

void Widget_Playback::setVolumeResp(int value)
{
    if (Widget_Playback_Video *current = m_pCurSelectedVideo)
        current->setVolume(value);
}

void Widget_Playback::setSoundButtonOff()
{
    KXPlaybackPageParts::muteSound(m_pUi->m_volWid, m_pUi->m_pBtnSound);
}

void Widget_Playback::curIndexChangedRes(int index)
{
    // The selection is read from the shared member, so the window has to store itself there before
    // it emits the signal.
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    if (!current) {
        KXDebugLine() << "stop";
        return;
    }
    m_pTimeCtrl->setCurSelWnd(index);
    syncPlayBackGroupTree(current);
    if (m_bVolumeShown)
        m_pUi->m_volWid->show();
    // The sound setting belongs to the page: if it is on, the newly selected window is opened too
    // and gets the slider's volume.
    if (m_pUi->m_volWid->isSoundOn()) {
        current->openSound();
        current->setVolume(m_pUi->m_volWid->volume());
    }
}

// ---- downloads ---------------------------------------------------------------------------------------

void Widget_Playback::onBtnDownloadClicked()
{
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    if (!current)
        return;
    const int wnd = current->getWndIndex();
    // An empty row means there is nothing to list, so the user gets a message instead of an empty
    // dialog.
    if (m_pTimeCtrl->getAllRecFilesCount(wnd) <= 0) {
        message(824);
        return;
    }
    // Hands over a pointer to the row's own list, not a copy made here.
    downloadRecordByFile(current, m_pTimeCtrl->getAllRecFiles(wnd));
}

void Widget_Playback::downloadRecordByFile(Widget_Playback_Video *window, QList<_recfile_info_t> *records)
{
    auto *content = new Widget_Playback_DownloadRecord_File;
    content->SetChannelInfo(window->getChannel(), records);
    Dialog_Base frame(content, LoadStringFromID(72));
    // Blocks in its own event loop until the dialog is closed, so the page still receives events
    // meanwhile; frame lives on the stack just as long.
    frame.exec();
}
