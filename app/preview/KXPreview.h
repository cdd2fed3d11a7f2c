#pragma once

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QSharedPointer>
#include <QVector>

#include "KXLiveViewPage.h"

class DeviceIteminfo;
class KXCruisePlanSource;
class KXVideoScreen;
class KXVideoScreenLayoutMenu;
class KXView;
class PreviewVideoFrame;
class QButtonGroup;
class QDevDataEvent;
class QListWidgetItem;
class QTimer;
class SSToolButton;
class kxChannelData;
class kxGroupData;
class kxTreeModelProxy;

namespace Ui {
class KXPreview;
}

/** The live-view page (KXPage::LiveView): the split-screen grid with the left panel
 *  (group tree or the device's channel list, saved views, PTZ), the page-wide stream buttons and the tool
 *  bar. Its mode follows Model_ServiceLocator::kx_nLoginType for the whole process: 0 account login (the
 *  group tree), 1 device-login mode (the one device of getDevForDevLogin, its channel list).
 *
 *  The behaviour behind the controls is split by theme over several sources: streams and opening or
 *  closing all (KXPreviewStreams.cpp), PTZ (KXPreviewPtz.cpp), flood light and siren (KXPreviewLight.cpp),
 *  talk to a device (KXPreviewTalk.cpp), saved views and the tour (KXPreviewViews.cpp); construction,
 *  layouts, paging, selection and sound live in KXPreview.cpp.
 *  Thread: GUI thread. */
class KXPreview : public QFrame, public KXLiveViewPage
{
    Q_OBJECT
public:
    /** The page-wide stream type (0 main, 1 sub, 2 mobile); the grid writes it into the channels it opens
     *  in device-login mode. 1 at program start. */
    static int s_streamType;
    /** True while a talk to a whole device that the page opened is open. */
    static bool s_bOpenDevTalk;

    explicit KXPreview(QWidget *parent = nullptr);
    ~KXPreview() override;

    // ---- KXLiveViewPage ---------------------------------------------------------------------------------
    void getLastStatus(MainViewStatus &status) override;
    void restoreLastStatus(MainViewStatus &status) override;
    void openOrCloseSoundForPageChange(bool hidden) override;
    void openOrClosePreviewForPageChange(bool hidden) override;

    // ---- read by tests and the neighbouring sources -----------------------------------------------------
    KXVideoScreen *videoScreen() const { return m_pVideoScreen; }
    /** The layout picker; made on first use (the layout button's first click). */
    KXVideoScreenLayoutMenu *layoutMenu() const;
    int currentLayoutIndex() const { return m_nCurLayoutIndex; }
    /** Views of each selectable layout, index = layout index. */
    const QVector<int> &viewCounts() const { return m_viewCounts; }
    /** The view count of a layout index; an index past the list counts as more views than any device
     *  limits its main streams to (INT_MAX). */
    int viewCountOf(int layoutIndex) const;
    /** The first layout index offering at least n views; the list's size when none does. */
    int layoutIndexForViews(int n) const;
    bool isTouring() const { return m_bTouring; }
    KXView *currentView() const { return m_pCurView; }
    Ui::KXPreview *form() const { return ui; }

public slots:
    // page, layouts and left panel
    void OnBtnShowOrHide();
    void showLayoutMenu();
    void switchScreenLayout(int index);
    void OnLeftCurWidgetChange();
    void OnSwitchScaleChange(int index);
    // streams, opening and closing all
    void doStopAllClicked() override;
    void doOpenAllClicked();
    void OnStopAllBtnClick();
    void OnStreamBtnClick();
    void mainStreamAll();
    void subStreamAll();
    void mainStream(kxChannelData *ch = nullptr);
    void subStream(kxChannelData *ch = nullptr);
    void mobileStream(kxChannelData *ch = nullptr);
    void openAllChannel();
    void closeAllChannel();
    void UpdateStreamBtnStatusRsp(bool bLayoutOne);
    void OnOpenPreviewForDevLogin(int ch);
    // saved views and the tour
    void OnSwitchScreenViewRsp(KXView *view);
    void OnAddViewClicked();
    void OnSwitchBtnClick();
    void OnTimeOut();
    void OnPlanOPRsp(qint64 id, QString name, int op);
    // selection and sound
    void syncCurrentVideo(QModelIndex index);
    void doCurVideoStatusChanged(PreviewVideoFrame *cell);
    void doSoundButtonClicked();
    void OnChListItemClick(QListWidgetItem *item);
    void OnChListItemDbClick(QListWidgetItem *item);
    void OnTreeItemDbClick(QModelIndex index);
    void setVolumeResp(int value);
    void setSoundResp(bool bOpen);
    void setSoundButtonOff();
    // PTZ
    void ptzNormalRes(int Type, bool flag, int Speed);
    void ptzPresetRes(int row, int op);
    void ptzCruiseRes(int Type, bool flag, int Intervals);
    // flood light and siren
    void OnLightOrBuzzerBtnClick();
    void OnUpdateFloodLightBtnStaus(QJsonObject obj);
    // talk to a device
    void OnDevTalkBtnClick();
    void OnTreeDevTalk();

protected:
    void customEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void onGridPageInfo(int page, int pageCount);
    void onGridLayoutRequest(int views);
    void onGridLayoutIndex(int index);
    void onGridSyncTree(QModelIndex index);
    void onGridSyncChannel(int channelNo);
    void onGridStrip(bool hidden);
    /** Shows the grid's face-alarm panel when it is hidden, else hides it. */
    void onShowFaceClicked();
    void onShowFaceAlarm();

private:
    void Init();
    void SetStyle();
    void CreateConnection();
    /** Device-login mode's parts of construction: PTZ panel, layouts, device talk button. */
    void applyDeviceLoginMode();
    /** Ends a running tour: selector enabled, timer stopped, button back to its start image. */
    void stopTour();
    /** The channel the stream slots act on: ch, or the current list row / tree channel. */
    kxChannelData *streamTargetChannel(kxChannelData *ch) const;
    /** Sets one channel's stream type; false when nothing changed. */
    bool setChannelStream(kxChannelData *ch, int type);
    /** The group of the tree's current row, through the proxy, or null. */
    kxGroupData *currentTreeGroup() const;
    /** The channel of the tree's current row, through the proxy, or null. */
    kxChannelData *currentTreeChannel() const;
    /** Channel row of the device of device-login mode, or null. */
    kxChannelData *deviceChannel(int row) const;
    void setButtonImage(SSToolButton *button, const QString &name);
    void openPendingDevChannels();

    // flood light and siren (KXPreviewLight.cpp)
    void queryLightParam();
    void setLightParam(QJsonObject obj);
    /** Shows and refreshes, or hides, the flood-light and siren buttons for the selected cell's channel. */
    void updateLightButtons(kxChannelData *channel);
    void hideLightButtons();
    void handleLightQueryAnswer(QDevDataEvent *event);
    /** Answers of the parameter worker still in flight are dropped; run by the destructor. */
    void dropLightAnswers();

    // talk to a device (KXPreviewTalk.cpp)
    void openDevTalkForDev(DeviceIteminfo *dev);
    void handleTalkStatus(QDevDataEvent *event);
    /** Stops a device talk the page opened; run by the destructor. */
    void closeDevTalkOnDestroy();
    /** A device the page talks to has logged out (its talk is stopped already). */
    void onTalkDeviceLogout();
    /** dev talks no more: forgets it, and the mark and button follow the page's other talks. */
    void forgetDevTalk(DeviceIteminfo *dev);

    // saved views and the tour (KXPreviewViews.cpp)
    /** Fills the plan selector from the plan service and follows its changes. */
    void initCruisePlans();

    int m_nCurLayoutIndex = 1;
    int m_nTourIndex = 0;
    bool m_bTouring = false;
    bool m_bDevChsOpened = false;
    /** The device of device-login mode logged in while no window showed the page: its channels open at the
     *  page's next show (openPendingDevChannels). */
    bool m_bDevOpenPending = false;
    bool m_bLightSetPending = false;
    /** The device and channel of the last light query: its answer is written back there only. */
    QPointer<DeviceIteminfo> m_pLightDevice;
    qint64 m_nLightChannel = -1;
    /** The device and channel whose light state the buttons show; none while they are hidden. */
    const DeviceIteminfo *m_pLightShownDevice = nullptr;
    qint64 m_nLightShownChannel = -1;
    /** The devices the page opened a talk on, while it is open. */
    QList<QPointer<DeviceIteminfo>> m_talkDevices;
    QVector<int> m_viewCounts;
    KXVideoScreen *m_pVideoScreen = nullptr;
    KXVideoScreenLayoutMenu *m_pLayoutMenu = nullptr;
    /** The layout entries device-login mode offers (setLayoutNums), -1 for all; the picker takes them when
     *  it is made. */
    int m_nLayoutNums = -1;
    KXView *m_pCurView = nullptr;
    Ui::KXPreview *ui = nullptr;
    KXCruisePlanSource *m_pCruisePlans = nullptr;
    QList<QSharedPointer<KXView>> m_tourViews; ///< shared with the plan: a task deleted meanwhile stays valid
    QTimer *m_pTourTimer = nullptr;
    kxTreeModelProxy *m_pTreeProxy = nullptr;
    QButtonGroup *m_pStreamGroup = nullptr;
    /** The volume widget was opened by the operator: it reappears for the next selected cell. */
    bool m_bVolumeShown = false;
};
