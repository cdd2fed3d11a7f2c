/*
 * Runs the live-view page: a left panel for channels, views and PTZ, a grid of video cells and a
 * control bar. The login type shapes the page at construction: account login works with the group
 * tree, device login with a flat channel list and the capabilities of its one device. Buttons and
 * menu entries lead to slots here or straight to the grid, and the grid reports page, layout and
 * selection back through signals. The current layout is an index shared by the menu, the grid and
 * the saved status. Device answers arrive as posted events.
 */
#include "KXPreview.h"

#include <QAction>
#include <QButtonGroup>
#include <QIntValidator>
#include <QKeyEvent>
#include <QPalette>
#include <QRadioButton>
#include <QTimer>

#include <climits>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "devices/KXDevParamWrap.h"
#include "settings/KXEventTypes.h"
#include "KXPreviewModelDelege.h"
#include "KXVideoScreen.h"
#include "widgets/KXVideoScreenLayout.h"
#include "widgets/KXVideoScreenLayoutMenu.h"
#include "widgets/KXWidgetAction.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "PreviewMap.h"
#include "PreviewVideo.h"
#include "PreviewVideoFrame.h"
#include "settings/QDevDataEvent.h"
#include "widgets/ResFun.h"
#include "VideoControlBarManager.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "ui_KXPreview.h"

// Shared by all pages. Init sets it to 0 for an IP camera in device login and to 1 otherwise, and
// gives the grid the same value.
int KXPreview::s_streamType = 1;
bool KXPreview::s_bOpenDevTalk = false;

namespace {

// The light parameter set of a channel (flood light and siren).
constexpr int kLightParamMessage = 715;
// Layouts of 128 views exist only in account login outside the customer variant of flag 2.
constexpr int kFlagLimitedViews = 2;
constexpr int kFlagDarkTheme = 80;
constexpr int kFlagGreenTheme = 66;
constexpr int kFlagFaceAlarm = 87;
// Views per layout, in the order of the layout manager's indices. The ascending order lets
// layoutIndexForViews stop at the first entry that fits; 10 and 13 occur twice, so asking for 10
// views gives index 5, not 6.
constexpr int kLayoutViews[] = {1, 4, 6, 8, 9, 10, 10, 13, 13, 14, 16, 17, 19, 22, 25, 32, 64};
constexpr int kAllViews = 128;

bool accountLogin()
{
    return Model_ServiceLocator::kx_nLoginType == 0;
}

// Without a settings object each flag counts as off, so callers need no null check of their own.
bool settingsFlag(int number)
{
    KXAppSettings *settings = Model_ServiceLocator::getSettings();
    return settings && settings->flag(number);
}

// Null in account login. Init allows for null in device login too, so code that needs the login
// type asks accountLogin() and does not conclude it from this result.
DeviceIteminfo *loginDevice()
{
    return accountLogin() ? nullptr : Model_ServiceLocator::getDevForDevLogin();
}

QString themed(const char *name)
{
    return ResFun::GetPngResUrlByName(QLatin1String(name), true);
}

} // namespace

KXPreview::KXPreview(QWidget *parent) : QFrame(parent), ui(new Ui::KXPreview)
{
    ui->setupUi(this);
    // Auto fill paints the palette's Window colour, which is why the palette is changed below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window,
                 settingsFlag(kFlagDarkTheme) ? QColor(119, 119, 119) : QColor(245, 247, 248));
    setPalette(pal);

    // Each login type hides the other's controls: device login the tree, the views and the auto
    // switch, account login the channel list and the open-all button.
    if (!accountLogin()) {
        for (QWidget *w :
             {static_cast<QWidget *>(ui->m_pGroupTree), static_cast<QWidget *>(ui->m_pBtnView),
              static_cast<QWidget *>(ui->m_pBtnSaveView), static_cast<QWidget *>(ui->m_pComSwitch),
              static_cast<QWidget *>(ui->m_pBtnAutoSwitchScreen),
              static_cast<QWidget *>(ui->m_pComSwitchScale)})
            w->hide();
    } else {
        ui->frame->hide();
        ui->m_pListCh->hide();
        ui->m_pBtnOpenAll->hide();
    }
    // These start hidden; applyDeviceLoginMode shows the talk button again when the device
    // supports it.
    ui->m_pBtnLight->hide();
    ui->m_pBtnBuzzer->hide();
    ui->m_pBtnDevTalk->hide();
    ui->m_pShowFace->show();
    // The button needs both the support mark and the settings flag here; onShowFaceAlarm later
    // goes by the flag alone.
    if (!(DeviceIteminfo::b_supportFaceAlarm && settingsFlag(kFlagFaceAlarm)))
        ui->m_pShowFace->hide();

    // The order matters: Init creates the grid that CreateConnection connects to, and the click on
    // m_pBtnGroup takes effect only once its signal is connected. applyDeviceLoginMode follows,
    // since it may click another switch and replace that first choice.
    Init();
    SetStyle();
    CreateConnection();
    // A click and not setChecked, so that clicked is emitted and OnLeftCurWidgetChange brings up
    // the matching page.
    ui->m_pBtnGroup->click();
    applyDeviceLoginMode();
    // A page made after the device of device-login mode logged in has missed the login's report.
    if (DeviceIteminfo *dev = loginDevice())
        m_bDevOpenPending = dev->m_bOnline && dev->m_nLinkState == 0 && !dev->m_lstChannels.isEmpty();
}

KXPreview::~KXPreview()
{
    closeDevTalkOnDestroy();
    dropLightAnswers();
    // The menu is created without a parent, so no Qt object tree deletes it. If it was not opened,
    // the pointer is null and delete does nothing.
    delete m_pLayoutMenu;
    delete ui;
}

void KXPreview::applyDeviceLoginMode()
{
    DeviceIteminfo *dev = loginDevice();
    if (!dev)
        return;
    // Missing capabilities count as no support, so the PTZ switch is hidden in that case too.
    KXDevParamWrap *caps = dev->m_pParamWrap;
    const bool ptz = caps && caps->isSupportPTZCtr();
    // An IP camera needs no channel choice, so the panel goes to its PTZ page. Without PTZ that
    // page has no use either: the click folds the panel, and hiding the button keeps it folded.
    if (dev->isIPCDevice()) {
        ui->m_pBtnGroup->hide();
        ui->m_pBtnPTZ->click();
        if (!ptz) {
            ui->m_pBtnShow->click();
            ui->m_pBtnShow->hide();
        }
    }
    // A wireless device loses the switch even if it supports PTZ.
    if (!ptz || (caps && caps->isWirelessDev()))
        ui->m_pBtnPTZ->hide();
    // 8 channels count as 9 for the layout menu, while other numbers pass unchanged, such as 4 or
    // 16. The number is stored because the menu may not exist yet; layoutMenu() applies it on
    // creation.
    m_nLayoutNums = dev->m_nChannelNum == 8 ? 9 : dev->m_nChannelNum;
    if (m_pLayoutMenu)
        m_pLayoutMenu->setLayoutNums(m_nLayoutNums);
    if (caps && caps->isSupportDevTalk())
        ui->m_pBtnDevTalk->show();
}

void KXPreview::Init()
{
    // OnSwitchScaleChange gives the grid the item's position, so the order of these items carries
    // meaning. The combo box is not connected yet, so filling it does not reach that slot.
    ui->m_pComSwitchScale->clear();
    ui->m_pComSwitchScale->addItems(
        {LoadStringFromID(885), LoadStringFromID(886), QStringLiteral("4:3"), QStringLiteral("16:9")});

    DeviceIteminfo *dev = loginDevice();
    if (!accountLogin()) {
        KXDevParamWrap *caps = dev ? dev->m_pParamWrap : nullptr;
        const bool wireless = caps && caps->isWirelessDev();
        if (dev) {
            const bool digital =
                IsDigtalDev(dev->m_nDevType, unsigned(dev->m_nChannelNum), unsigned(dev->m_nAnalogChNum));
            const bool ipcWithoutMobile =
                dev->m_nDevType == DeviceIteminfo::kIpCameraType && !(caps && caps->isSupportMobileStream(0));
            // One of three reasons is enough to hide the mobile stream: a device that is not
            // digital, an IP camera without that stream on channel 0, or a wireless device.
            if (!digital || ipcWithoutMobile || wireless)
                ui->m_pBtnMobileStream->hide();
        }
        const bool hdSd = caps && caps->isUseHDAndSD();
        ui->m_pBtnMainStream->setText(hdSd ? QStringLiteral("HD") : LoadStringFromID(839));
        ui->m_pBtnSubStream->setText(hdSd ? QStringLiteral("SD") : LoadStringFromID(840));
        ui->m_pBtnMobileStream->setText(LoadStringFromID(884));
        if (settingsFlag(kFlagLimitedViews) && wireless)
            ui->m_pBtnOpenAll->hide();
    } else if (kxTreeModel *model = Model_ServiceLocator::getGroupModel()) {
        // Owned through the Qt object tree with the page.
        m_pTreeProxy = new kxTreeModelProxy(true, this);
        m_pTreeProxy->setRexType(kxTreeModelProxy::rexType(1));
        m_pTreeProxy->setSourceModel(model);
        // Makes the proxy sort and filter again when the source model's data changes, without a
        // call from the page.
        m_pTreeProxy->setDynamicSortFilter(true);
        ui->m_pGroupTree->setModel(m_pTreeProxy);
        ui->m_pGroupTree->setProxyModel(m_pTreeProxy);
        // A view does not take ownership of its delegate; the tree as parent deletes it.
        ui->m_pGroupTree->setItemDelegate(new KXPreviewModelDelege(ui->m_pGroupTree));
        ui->m_pGroupTree->setFocusPolicy(Qt::NoFocus);
    }

    // Position i of this list stands for layout i. The 128-view entry comes last, at index 17, and
    // is left out in device login or with flag 2 set; viewCountOf then treats 17 as unknown.
    m_viewCounts.clear();
    for (int views : kLayoutViews)
        m_viewCounts.append(views);
    if (accountLogin() && !settingsFlag(kFlagLimitedViews))
        m_viewCounts.append(kAllViews);

    m_pStreamGroup = new QButtonGroup(this);
    // Exclusive, so checking one stream button unchecks the other two. The shared object name lets
    // one style-sheet rule match all three.
    m_pStreamGroup->setExclusive(true);
    for (QToolButton *button : {ui->m_pBtnMainStream, ui->m_pBtnSubStream, ui->m_pBtnMobileStream}) {
        m_pStreamGroup->addButton(button);
        button->setObjectName(QStringLiteral("streamBtn"));
    }

    initCruisePlans();
    setAcceptDrops(true);

    m_pVideoScreen = new KXVideoScreen(ui->m_pStackRight);
    // The signals are connected before the first setLayout below, so whatever the grid emits
    // during it already reaches the page.
    connect(m_pVideoScreen, &KXVideoScreen::updatePageInfoRequest, this, &KXPreview::onGridPageInfo);
    connect(m_pVideoScreen, &KXVideoScreen::ChangeScreenLayoutRequest, this, &KXPreview::onGridLayoutRequest);
    connect(m_pVideoScreen, &KXVideoScreen::syncGroupTreeRequest, this, &KXPreview::onGridSyncTree);
    connect(m_pVideoScreen, &KXVideoScreen::syncChannelReq, this, &KXPreview::onGridSyncChannel);
    connect(m_pVideoScreen, &KXVideoScreen::curVideoStatusChanged, this, &KXPreview::doCurVideoStatusChanged);
    connect(m_pVideoScreen, &KXVideoScreen::updateStreamBtnStatusReq, this,
            &KXPreview::UpdateStreamBtnStatusRsp);
    connect(m_pVideoScreen, &KXVideoScreen::UpdataStrip, this, &KXPreview::onGridStrip);
    ui->m_pStackRight->addWidget(m_pVideoScreen);
    // Set directly: switchScreenLayout would return at once, as this index is already the current
    // one.
    m_pVideoScreen->setLayout(*KXVideoScreenLayoutManager::instance()->getLayout(m_nCurLayoutIndex));

    m_pTourTimer = new QTimer(this);
    connect(m_pTourTimer, &QTimer::timeout, this, &KXPreview::OnTimeOut);

    // An empty text or a 0 can still stand in the field, since a validator accepts them as
    // unfinished input; keyPressEvent therefore tests for 0.
    ui->m_pEditPage->setValidator(new QIntValidator(1, 666666666, ui->m_pEditPage));

    ui->m_volWid->hide();
    connect(ui->m_volWid, &KxVolumeWidget::setVolumeReq, this, &KXPreview::setVolumeResp);
    connect(ui->m_volWid, &KxVolumeWidget::SoundControlReq, this, &KXPreview::setSoundResp);

    // The checked button, the grid and s_streamType must agree, so all three follow from this one
    // value. setChecked emits no clicked signal, so the grid has to be told directly.
    const int streamType = dev && dev->m_nDevType == DeviceIteminfo::kIpCameraType ? 0 : 1;
    (streamType == 0 ? ui->m_pBtnMainStream : ui->m_pBtnSubStream)->setChecked(true);
    m_pVideoScreen->switchStreamType(streamType);
    s_streamType = streamType;
}

void KXPreview::setButtonImage(SSToolButton *button, const QString &name)
{
    // The border image draws the state's tile of the strip; an icon of the same strip would be drawn over
    // it as every tile shrunk side by side.
    button->setBorderImage(ResFun::GetPngResUrlByName(name, true), 3, 48, 6, 0);
}

void KXPreview::SetStyle()
{
    // Pairs a widget with the id of its tooltip text; a new tip needs just a row here.
    const std::pair<QWidget *, int> tips[] = {
        {ui->m_pBtnVolume, 256},    {ui->m_pBtnOpenAll, 1049},  {ui->m_pBtnStopAll, 1050},
        {ui->m_pBtnLight, 863},     {ui->m_pBtnBuzzer, 1051},   {ui->m_pBtnAutoSwitchScreen, 880},
        {ui->m_pBtnPrve, 1052},     {ui->m_pBtnNext, 1053},     {ui->m_pBtnLayout, 1054},
        {ui->m_pBtnSaveView, 1055}, {ui->m_pBtnFullScreen, 99},
    };
    for (const auto &tip : tips)
        tip.first->setToolTip(LoadStringFromID(tip.second));

    // The panels' hide arrows are light: their strips take a dark ground of the theme's hue, on which the
    // arrow reads (on the former pale grounds it did at 1.4:1).
    const bool green = settingsFlag(kFlagGreenTheme);
    ui->m_pShowFace->setIcon(QIcon(themed("preview/showFace")));
    ui->m_pShowFace->setObjectName(QStringLiteral("showorhide"));
    ui->m_pShowFace->setStyleSheet(green ? QStringLiteral("background-color: rgb(12, 74, 42); border:0px;")
                                         : QStringLiteral("background-color: rgb(43, 58, 66); border:0px;"));
    ui->m_pBtnShow->setIcon(QIcon(themed("preview/hide")));
    ui->m_pBtnShow->setObjectName(QStringLiteral("showorhide"));
    // Green is tested first, so it wins when both theme flags are set.
    ui->m_pBtnShow->setStyleSheet(green ? QStringLiteral("background-color: rgb(12, 74, 42); border:0px;")
                                  : settingsFlag(kFlagDarkTheme)
                                      ? QStringLiteral("background-color: rgb(65, 67, 69); border:0px;")
                                      : QStringLiteral("background-color: rgb(43, 58, 66); border:0px;"));

    // The left panel's switches show a picture each; the style sheet draws them as buttons without the
    // radio circle.
    const std::pair<QRadioButton *, const char *> switches[] = {{ui->m_pBtnGroup, "preview/ChannelTree"},
                                                                {ui->m_pBtnView, "preview/ViewList"},
                                                                {ui->m_pBtnPTZ, "preview/PTZList"}};
    for (const auto &entry : switches)
        entry.first->setIcon(QIcon(themed(entry.second)));

    setButtonImage(ui->m_pBtnVolume, QStringLiteral("preview/sound_off"));
    // No cell has a stream at this point, so there is no sound to switch yet.
    ui->m_pBtnVolume->setEnabled(false);
    // "preview/stop" and "preview/action_forward" name the PTZ panel's single small pictures too; the bar
    // takes strips of its own for them.
    setButtonImage(ui->m_pBtnStopAll,
                   accountLogin() ? QStringLiteral("preview/bar_stop") : QStringLiteral("preview/StopAll"));
    setButtonImage(ui->m_pBtnAutoSwitchScreen, QStringLiteral("preview/auto-switch-screen"));
    setButtonImage(ui->m_pBtnPrve, QStringLiteral("preview/action_back"));
    setButtonImage(ui->m_pBtnNext, QStringLiteral("preview/bar_next"));
    setButtonImage(ui->m_pBtnLayout, QStringLiteral("preview/Clip"));
    setButtonImage(ui->m_pBtnSaveView, QStringLiteral("preview/SaveView"));
    setButtonImage(ui->m_pBtnFullScreen, QStringLiteral("preview/Full"));
    setButtonImage(ui->m_pBtnOpenAll, QStringLiteral("preview/PlayAll"));
    setButtonImage(ui->m_pBtnBuzzer, QStringLiteral("preview/Buzzer"));
    setButtonImage(ui->m_pBtnLight, QStringLiteral("preview/Light"));
    setButtonImage(ui->m_pBtnDevTalk, QStringLiteral("preview/DevTalkOff"));
}

void KXPreview::CreateConnection()
{
    connect(ui->m_pBtnShow, &QToolButton::clicked, this, &KXPreview::OnBtnShowOrHide);
    connect(ui->m_pShowFace, &QToolButton::clicked, this, &KXPreview::onShowFaceClicked);
    connect(ui->m_pBtnLayout, &QToolButton::clicked, this, &KXPreview::showLayoutMenu);
    // Full screen and the page buttons further down need nothing from the page, so they are
    // connected to the grid itself.
    connect(ui->m_pBtnFullScreen, &QToolButton::clicked, m_pVideoScreen,
            &KXVideoScreen::dofullOrRestoreScreen);
    for (QRadioButton *button : {ui->m_pBtnGroup, ui->m_pBtnView, ui->m_pBtnPTZ})
        connect(button, &QRadioButton::clicked, this, &KXPreview::OnLeftCurWidgetChange);
    connect(ui->m_pBtnOpenAll, &QToolButton::clicked, this, &KXPreview::doOpenAllClicked);
    connect(ui->m_pBtnStopAll, &QToolButton::clicked, this, &KXPreview::OnStopAllBtnClick);
    connect(ui->m_pBtnVolume, &QToolButton::clicked, this, &KXPreview::doSoundButtonClicked);
    // QOverload picks the variant with the item's position, as Qt 5 also has one that carries the
    // text.
    connect(ui->m_pComSwitchScale, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &KXPreview::OnSwitchScaleChange);
    connect(ui->m_pListView, &PreviewViewScreenList::switchScreenView, this,
            &KXPreview::OnSwitchScreenViewRsp);
    connect(ui->m_pBtnSaveView, &QToolButton::clicked, this, &KXPreview::OnAddViewClicked);
    connect(ui->m_pBtnNext, &QToolButton::clicked, m_pVideoScreen, &KXVideoScreen::nextScreenPage);
    connect(ui->m_pBtnPrve, &QToolButton::clicked, m_pVideoScreen, &KXVideoScreen::lastScreenPage);
    connect(ui->m_pGroupTree, &QTreeView::clicked, this, &KXPreview::syncCurrentVideo);
    connect(ui->m_pGroupTree, &QTreeView::doubleClicked, this, &KXPreview::OnTreeItemDbClick);

    PreviewTree *tree = ui->m_pGroupTree;
    connect(tree->groupEntry(PreviewTree::GroupEntry::MainStreamAll), &QAction::triggered, this,
            &KXPreview::mainStreamAll);
    connect(tree->groupEntry(PreviewTree::GroupEntry::SubStreamAll), &QAction::triggered, this,
            &KXPreview::subStreamAll);
    connect(tree->groupEntry(PreviewTree::GroupEntry::OpenAll), &QAction::triggered, this,
            &KXPreview::openAllChannel);
    connect(tree->groupEntry(PreviewTree::GroupEntry::CloseAll), &QAction::triggered, this,
            &KXPreview::closeAllChannel);
    connect(tree->groupEntry(PreviewTree::GroupEntry::Talk), &QAction::triggered, this,
            &KXPreview::OnTreeDevTalk);
    // Triggered without a channel: the slots take the current tree or list row.
    connect(tree->channelEntry(PreviewTree::ChannelEntry::MainStream), &QAction::triggered, this,
            [this] { mainStream(); });
    connect(tree->channelEntry(PreviewTree::ChannelEntry::SubStream), &QAction::triggered, this,
            [this] { subStream(); });
    connect(tree->channelEntry(PreviewTree::ChannelEntry::MobileStream), &QAction::triggered, this,
            [this] { mobileStream(); });
    PreviewDevList *list = ui->m_pListCh;
    // The lambdas drop the checked state that triggered carries and call the slots with their
    // default argument.
    connect(list->mainStreamAction(), &QAction::triggered, this, [this] { mainStream(); });
    connect(list->subStreamAction(), &QAction::triggered, this, [this] { subStream(); });
    connect(list->mobileStreamAction(), &QAction::triggered, this, [this] { mobileStream(); });
    connect(list, &QListWidget::itemDoubleClicked, this, &KXPreview::OnChListItemDbClick);
    connect(list, &QListWidget::itemClicked, this, &KXPreview::OnChListItemClick);

    connect(ui->m_pBtnAutoSwitchScreen, &QToolButton::clicked, this, &KXPreview::OnSwitchBtnClick);
    connect(ui->m_pPtzControl, &PTZControlWidget::ptzNormalCtrl, this, &KXPreview::ptzNormalRes);
    connect(ui->m_pPtzControl, &PTZControlWidget::ptzPresetCtrlReq, this, &KXPreview::ptzPresetRes);
    connect(ui->m_pPtzControl, &PTZControlWidget::ptzCruiseCtrl, this, &KXPreview::ptzCruiseRes);
    for (QToolButton *button : {ui->m_pBtnMainStream, ui->m_pBtnSubStream, ui->m_pBtnMobileStream})
        connect(button, &QToolButton::clicked, this, &KXPreview::OnStreamBtnClick);
    connect(ui->m_pBtnLight, &QToolButton::clicked, this, &KXPreview::OnLightOrBuzzerBtnClick);
    connect(ui->m_pBtnBuzzer, &QToolButton::clicked, this, &KXPreview::OnLightOrBuzzerBtnClick);
    // These two signals come from the one device of device login and are connected for the device
    // known at construction; in account login they are left out.
    if (DeviceIteminfo *dev = loginDevice()) {
        connect(dev, &DeviceIteminfo::openPreviewForDevLogin, this, &KXPreview::OnOpenPreviewForDevLogin);
        connect(dev, &DeviceIteminfo::updateFloodLightBtnStatus, this,
                &KXPreview::OnUpdateFloodLightBtnStaus);
    }
    if (Model_MsgHelper *helper = Model_ServiceLocator::getMsgHelper())
        connect(helper, &Model_MsgHelper::showFaceAlarm, this, &KXPreview::onShowFaceAlarm);
    connect(ui->m_pBtnDevTalk, &QToolButton::clicked, this, &KXPreview::OnDevTalkBtnClick);
}

// ---- shell hand-off ---------------------------------------------------------------------------------------

void KXPreview::getLastStatus(MainViewStatus &status)
{
    // The page supplies the layout index and the grid the rest; restoreLastStatus needs both.
    status.screenIndex = m_nCurLayoutIndex;
    m_pVideoScreen->getLastStatus(status);
}

// The layout comes first, so that the grid has its cells in place when it reopens channels in
// them. An index that is unknown or already current leaves the layout as it is, and the grid still
// gets the status.
void KXPreview::restoreLastStatus(MainViewStatus &status)
{
    switchScreenLayout(status.screenIndex);
    m_pVideoScreen->restoreLayoutStatus(status);
}

// ---- left panel -------------------------------------------------------------------------------------------

void KXPreview::OnLeftCurWidgetChange()
{
    // sender() tells the three switches apart, so the slot depends on being called by a signal;
    // without a sender it is null and the page stays.
    QObject *from = sender();
    if (from == ui->m_pBtnGroup)
        ui->m_pStackLeft->setCurrentWidget(ui->m_pWidgetGroup);
    else if (from == ui->m_pBtnView)
        ui->m_pStackLeft->setCurrentWidget(ui->m_pWidgetView);
    else if (from == ui->m_pBtnPTZ)
        ui->m_pStackLeft->setCurrentWidget(ui->m_pWidgetPTZ);
}

void KXPreview::OnBtnShowOrHide()
{
    // isHidden asks for an explicit hide and so works before the page is on screen. A test with
    // isVisible would be false then, and the click made during construction would unfold the panel
    // instead of folding it.
    if (ui->m_pLeftWidget->isHidden()) {
        // The picture stands for what the next click does: hide while the panel is open, show
        // while it is folded.
        ui->m_pBtnShow->setIcon(QIcon(themed("preview/hide")));
        ui->m_pLeftWidget->show();
    } else {
        ui->m_pBtnShow->setIcon(QIcon(themed("preview/show")));
        ui->m_pLeftWidget->hide();
    }
}

// ---- layouts ----------------------------------------------------------------------------------------------

int KXPreview::viewCountOf(int layoutIndex) const
{
    // An unknown layout counts as the largest possible number of views, so a limit check such as
    // the one in switchScreenLayout turns out negative.
    if (layoutIndex < 0 || layoutIndex >= m_viewCounts.size())
        return INT_MAX;
    return m_viewCounts.at(layoutIndex);
}

int KXPreview::layoutIndexForViews(int n) const
{
    // Takes the first layout with room for n views: 5 gives index 2 with 6 views, and 8 gives
    // index 3 exactly. An n of 0 or less gives index 0. When nothing fits, the result is the
    // list's size, one past its last entry.
    for (int i = 0; i < m_viewCounts.size(); ++i) {
        if (m_viewCounts.at(i) >= n)
            return i;
    }
    return m_viewCounts.size();
}

KXVideoScreenLayoutMenu *KXPreview::layoutMenu() const
{
    // The menu is made on first use. The accessor is const, so the member is set and the signal
    // connected through a non-const pointer.
    if (!m_pLayoutMenu) {
        auto *self = const_cast<KXPreview *>(this);
        self->m_pLayoutMenu = new KXVideoScreenLayoutMenu(nullptr);
        if (m_nLayoutNums >= 0)
            m_pLayoutMenu->setLayoutNums(m_nLayoutNums);
        connect(m_pLayoutMenu, &KXVideoScreenLayoutMenu::currentIndexChanged, self,
                &KXPreview::switchScreenLayout);
    }
    return m_pLayoutMenu;
}

void KXPreview::showLayoutMenu()
{
    layoutMenu();
    if (accountLogin())
        m_pLayoutMenu->setLayoutNums(kAllViews);
    // The button's pos() is relative to the control bar, so the bar does the mapping. The menu
    // sits above the button with the right edges in line: a button at x 500, 40 wide, puts a 200
    // wide menu at 340, ending at 540.
    const QPoint at = ui->m_pControlBar->mapToGlobal(ui->m_pBtnLayout->pos());
    m_pLayoutMenu->move(at.x() + ui->m_pBtnLayout->width() - m_pLayoutMenu->width(),
                        at.y() - m_pLayoutMenu->height());
    m_pLayoutMenu->show();
}

void KXPreview::switchScreenLayout(int index)
{
    // The current index and an unknown one both return before anything is changed, so the stored
    // index, the stream button and the grid stay in step.
    if (index == m_nCurLayoutIndex)
        return;
    KXVideoScreenLayoutManager *layouts = KXVideoScreenLayoutManager::instance();
    if (index < 0 || index >= layouts->count())
        return;
    DeviceIteminfo *dev = loginDevice();
    // With a limited device the main stream is offered while the layout's views stay within the
    // limit: a limit of 4 allows layout 1 with 4 views and disables the button for layout 2 with
    // 6.
    if (dev && dev->m_bLimitMainStream)
        ui->m_pBtnMainStream->setEnabled(dev->m_nMainStreamLimit >= viewCountOf(index));
    // Stored before the grid is changed, so a slot that runs during setLayout already reads the
    // new index.
    m_nCurLayoutIndex = index;
    m_pVideoScreen->setLayout(*layouts->getLayout(index));
}

// The grid asks for a number of views and the page for an index, so the request is translated to
// the first layout that can hold them.
void KXPreview::onGridLayoutRequest(int views)
{
    switchScreenLayout(layoutIndexForViews(views));
}

// Takes over the index alone; unlike switchScreenLayout it leaves the grid untouched.
void KXPreview::onGridLayoutIndex(int index)
{
    m_nCurLayoutIndex = index;
}

// ---- paging, scale, keys ----------------------------------------------------------------------------------

void KXPreview::onGridPageInfo(int page, int pageCount)
{
    // The grid counts pages from 0 and the operator from 1: page 0 of 3 shows as "1" and "/3".
    // keyPressEvent subtracts the 1 again.
    ui->m_pEditPage->setText(QString::number(page + 1));
    ui->m_pLabPage->setText(QStringLiteral("/%1").arg(pageCount));
}

void KXPreview::keyPressEvent(QKeyEvent *event)
{
    // Other keys are ignored so that Qt offers them to the parent widget.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        event->ignore();
        return;
    }
    const int page = ui->m_pEditPage->text().toInt();
    // toInt gives 0 for an empty text as well as for a typed 0; both bring the message, and the
    // grid keeps its page.
    if (page == 0) {
        if (Model_MsgHelper *helper = Model_ServiceLocator::getMsgHelper())
            *helper << LoadStringFromID(195);
        return;
    }
    if (m_pVideoScreen)
        m_pVideoScreen->turnToPage(page - 1);
    event->ignore();
}

void KXPreview::OnSwitchScaleChange(int index)
{
    m_pVideoScreen->OnSwitchVideoScale(index);
}

// ---- selection sync from the grid -------------------------------------------------------------------------

void KXPreview::onGridSyncTree(QModelIndex index)
{
    // An invalid index means there is nothing to mark, so the old selection is cleared. In device
    // login there is no proxy and the tree has no model; its selection model is then null and
    // needs the check of its own.
    if (index.row() < 0 || index.column() < 0 || !index.model() || !m_pTreeProxy) {
        if (ui->m_pGroupTree->selectionModel())
            ui->m_pGroupTree->selectionModel()->clearSelection();
        return;
    }
    // The grid names rows of the source model while the tree shows the proxy's sorted and filtered
    // rows, so the index must be mapped before the tree can use it.
    const QModelIndex shown = m_pTreeProxy->mapFromSource(index);
    ui->m_pGroupTree->setCurrentIndex(shown);
    ui->m_pGroupTree->scrollTo(shown, QAbstractItemView::EnsureVisible);
}

void KXPreview::onGridSyncChannel(int channelNo)
{
    // The channel number serves as the row, so the list must hold its channels in order from 0.
    // Numbers outside the list leave the current row unchanged.
    if (channelNo >= 0 && channelNo < ui->m_pListCh->count())
        ui->m_pListCh->setCurrentRow(channelNo);
}

// ---- face-alarm panel -------------------------------------------------------------------------------------

void KXPreview::onGridStrip(bool hidden)
{
    // A hidden panel gets the picture for showing it, and an open one the picture for hiding it,
    // as in onShowFaceClicked.
    ui->m_pShowFace->setIcon(QIcon(themed(hidden ? "preview/showFace" : "preview/hideFace")));
}

void KXPreview::onShowFaceClicked()
{
    // Without a face implementation the grid has no panel: the button has nothing to show.
    if (!m_pVideoScreen->faceAlarmReport())
        return;
    // Read before the change: a hidden panel gives true, and that same value is then the request
    // to show it.
    const bool show = m_pVideoScreen->isFaceReportHidden();
    ui->m_pShowFace->setIcon(QIcon(themed(show ? "preview/hideFace" : "preview/showFace")));
    m_pVideoScreen->ShowOrHideFaceWidget(show);
}

void KXPreview::onShowFaceAlarm()
{
    // With the flag set, an alarm brings up the button even if the constructor hid it for want of
    // the support mark.
    ui->m_pShowFace->setVisible(settingsFlag(kFlagFaceAlarm));
}

// ---- posted events ----------------------------------------------------------------------------------------

void KXPreview::customEvent(QEvent *event)
{
    // Custom events of another class give null here and are dropped before their type is looked
    // at.
    auto *data = dynamic_cast<QDevDataEvent *>(event);
    if (!data)
        return;
    switch (int(event->type())) {
    case KXEvTalkDevice:
    case KXEvTalkChannel:
        handleTalkStatus(data);
        break;
    case KXEvParamQuery:
        // Answers to other parameter queries arrive under the same event type, so the message
        // number decides whether this one concerns the light and the siren.
        if (data->m_nParam1 == kLightParamMessage)
            handleLightQueryAnswer(data);
        break;
    case KXEvParamSet:
        // A second parameter other than 0 unchecks both buttons; with 0 they keep the state they
        // have.
        if (data->m_nParam1 == kLightParamMessage && data->m_nParam2 != 0) {
            ui->m_pBtnLight->setChecked(false);
            ui->m_pBtnBuzzer->setChecked(false);
        }
        break;
    default:
        break;
    }
}
