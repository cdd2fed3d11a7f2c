#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <array>

#include "settings/KXView.h"
#include "MainViewStatus.h"
#include "PreviewVideoFrame.h"

class KXVideoScreenLayout;
class KXWidgetAction;
class QHBoxLayout;
class QMenu;
class VideoControlBarManager;
class kxChannelData;
class kxItemData;

/** The split-screen grid of the live-view page: an ordered, growing list of cell frames shown one page at a
 *  time after a split-screen layout, with a selected cell, one cell maximised, full screen of its own, the
 *  opening of channels into its cells (one, a group, the device of device-login mode, a saved view, drops)
 *  and the saved status it restores. A cell's number is its place in the list; cells live as long as the
 *  grid and change places only when two are exchanged.
 *  The page calls setLayout right after construction, before any other operation.
 *  Thread: GUI thread. */
class KXVideoScreen : public QWidget
{
    Q_OBJECT
public:
    /** Cells a grid grows to: in account login, and in device-login mode or with customer flag 2. */
    static constexpr int kMaxCells = 128;
    static constexpr int kMaxCellsLimited = 64;
    /** The restore tries offline channels again at this period, and gives up on them after the bound. */
    static constexpr int kRestoreTickMs = 600;
    static constexpr int kRestoreBoundMs = 60000;

    /** Drags of the group tree and of the channel list onto the grid. The data is a group-tree item's kind
     *  (kxItemData::Group or Channel) and id (encodeGroupTreeDrag); the channel list of device-login mode
     *  gives the row as the drag's text instead. A drop is taken only from a widget of this process. */
    static constexpr const char *kGroupTreeDragFormat = "grouptree-drag";
    static QByteArray encodeGroupTreeDrag(int kind, quint64 id);

    explicit KXVideoScreen(QWidget *parent = nullptr);
    ~KXVideoScreen() override;

    // ---- cells and pages --------------------------------------------------------------------------------
    int cellCount() const { return m_cells.size(); }
    /** The cell with that number, or null. */
    PreviewVideoFrame *cellAt(int number) const { return m_cells.value(number); }
    /** The cell's number, -1 for a cell of another grid. */
    int cellNumber(const PreviewVideoFrame *cell) const;
    PreviewVideoFrame *selectedVideo() const { return m_selected; }
    /** The channel a cell holds, or null. */
    static kxChannelData *channelOf(const PreviewVideoFrame *cell);
    KXVideoScreenLayout *normalLayout() const { return m_normalLayout; }
    KXVideoScreenLayout *shownLayout() const { return m_shownLayout; }
    int pageStart() const { return m_pageStart; }
    bool isFullScreen() const { return m_fullScreen; }
    /** Whether the single-view layout shows one cell of a larger normal layout. */
    bool isMaximised() const;
    /** The cells the grid may grow to in the present login mode and customer variant. */
    static int cellLimit();

    /** The page of a cell and its view on the page (by the shown layout's count). */
    void videoAtPage(const PreviewVideoFrame *cell, int &page, int &view) const;
    /** The highest number of a cell that holds a channel; 0 when none does. */
    int maxVideoIndex() const;
    /** The pages up to the last used cell; at least 1. */
    int screenPageCount() const;

    // ---- opening channels -----------------------------------------------------------------------------
    /** The stream a channel of the device is best previewed with in a grid: 2 for a digital (IP) channel,
     *  1 otherwise. */
    static int getPlayStreamType(kxChannelData *channel);
    /** Filters chs in place for binding in device-login mode: each gets the page's stream type; offline and
     *  lost channels go, asleep ones too with dropAsleep, and those without live-view right go and are
     *  added to withoutRight. */
    static void getCanPlayChs(QList<kxChannelData *> &chs, int &withoutRight, bool dropAsleep);

    // ---- saved status -----------------------------------------------------------------------------------
    /** Writes page start and maximise into status and appends one entry per cell that holds a channel. */
    void getLastStatus(MainViewStatus &status) const;
    /** Restores the channels, page, maximised cell and selection of status. Each entry keeps its own
     *  answer: only entries whose channel is offline or asleep (devices still logging in) are tried again,
     *  every kRestoreTickMs, until none waits or kRestoreBoundMs have passed; then the page and the maximised
     *  cell are applied, once. Nothing with "gen/liveviewstatus" off. Replaces a restore under way. */
    void restoreLayoutStatus(MainViewStatus &status);
    /** Restores one saved cell: 1 opened, 0 offline or asleep (worth another try), -1 not restorable. */
    int restoreChannelStatus(const StreamStatus &entry);
    /** Whether a restore is under way. */
    bool isRestoring() const { return m_restoreTimer.isActive(); }
    /** Ends a restore under way: the operator's action wins over it. Pressing a cell, turning a page,
     *  choosing a layout, opening channels, drops and any stop of a cell outside the restore's own step
     *  call it. */
    void stopRestore();
    /** The cells 0 to the shown count - 1 that hold a channel: cell number -> channel id and stream. */
    void getOpenChAndVideoIndex(QMap<qint64, ViewChInfo> &map) const;

    /** Test hook of the library: scales the restore's period and bound (1 in the program). */
    static void setRestoreTimeScaleForTests(double scale);

    // ---- context menu and commands on cells ------------------------------------------------------------
    /** The right-click menu's entries, in menu order. */
    enum MenuEntry : int
    {
        MenuStop,
        MenuSnapshot,
        MenuRecord,
        MenuTalk,
        MenuFisheye,
        MenuColour,
        MenuPreviousPage,
        MenuNextPage,
        MenuFullScreen,
        MenuEntryCount
    };
    QMenu *contextMenu() const { return m_pContextMenu; }
    KXWidgetAction *menuAction(MenuEntry entry) const { return m_menuActions[size_t(entry)]; }
    /** Sets the entries' texts, icons, enabled and shown states for the selected cell. False when the
     *  selected cell's channel plays in no cell: no menu then. */
    bool updateContextMenu();
    VideoControlBarManager *controlBarManager() const { return m_pControlBarManager; }
    /** True when no cell holds a channel. */
    bool isAllPreviewStop() const;
    /** Sets the stream type (0 main, 1 sub, 2 mobile) of each cell of the shown page that holds a channel. */
    void switchStreamType(int type);

    // ---- face-alarm panel ---------------------------------------------------------------------------------
    /** The panel floats this wide at the grid's right edge. */
    static constexpr int kFacePanelWidth = 236;
    /** In full screen the floating panel shows when the cursor comes this near the grid's right edge. */
    static constexpr int kFaceEdgePx = 10;
    /** The face-alarm panel the face implementation made for the grid; null when none is registered. */
    QWidget *faceAlarmReport() const { return m_pFaceReport; }
    /** True when there is no panel or it is hidden. */
    bool isFaceReportHidden() const;

signals:
    void curVideoStatusChanged(PreviewVideoFrame *cell);
    void updatePageInfoRequest(int page, int pageCount);
    void syncGroupTreeRequest(QModelIndex index);
    void syncChannelReq(int channelNo);
    void ChangeScreenLayoutRequest(int chCount);
    void updateStreamBtnStatusReq(bool bLayoutOne);
    void UpdataStrip(bool bIcon);
    /** A restore ended: every saved channel opened or gave up, the bound passed, or the operator acted. */
    void restoreFinished();

public slots:
    void setLayout(KXVideoScreenLayout &layout);
    /** Places the page that begins at cell start after the shown layout; the number after its last cell. */
    int restoreLayout(int start);
    void setSelectedVideo(PreviewVideoFrame *cell);
    void maxmizeOrRestoreVideo(bool unused = false);
    void turnToPage(int page);
    void lastScreenPage();
    void nextScreenPage();
    void updatePageInfo();
    void dofullOrRestoreScreen();
    void syncGroupTree();
    /** Exchanges two cells of this grid, or the channels of a cell of another grid and one of this. */
    void doSwitchVideoFrame(PreviewVideoFrame *source, PreviewVideoFrame *target);
    void doPreviewStoped(PreviewVideoFrame *cell);
    /** The panel pinned (Status not 0: beside the cells) or unpinned itself (0: floating). */
    void AdjustFaceLayout(int Status);
    /** Hides the panel, or shows it floating (or beside the cells when pinned). */
    void ShowOrHideFaceWidget(bool show);
    /** Gives the panel its floating geometry at the grid's right edge. */
    void SetFaceAlarmPos();

    void openChannel(kxChannelData *ch);
    /** Puts channels not shown yet into free cells, growing the grid up to its limit; with bSend asks the
     *  page for a layout (of widgetNum, or one for the used cells when widgetNum is no layout index). */
    void openChannels(QList<kxChannelData *> chs, int widgetNum, bool bSend);
    void openGroupRequest(kxItemData *item);
    void openAllPreview();
    void openDevAllPreview(bool bdevAuto);
    void openChannelsForView(QMap<kxChannelData *, qint64> map);
    void doRestorePreview();

    /** The selected cell stops, the control bar hides, and curVideoStatusChanged tells about the cell. */
    void stopCurPreview();
    /** The selected cell's snapshot, local recording toggle, talk toggle, fisheye window and image
     *  settings; nothing without a selected cell. */
    void startCapture();
    void startOrStopRecord();
    void OpenOrCloseTalk();
    void OpenFisheyeMode();
    void lightAndRGBSetting();
    /** Stops every cell that holds a channel (device-login mode: through the video-loss path, so the cells
     *  keep their channels), hides the control bar and updates the page information. */
    void stopAllPreview();
    /** The display proportion (0 to 3) of every cell that holds a channel. */
    void OnSwitchVideoScale(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    /** The right button opens the context menu for the cell the grid's filter has just selected. */
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    /** In full screen, the cursor at the right edge shows the floating panel. */
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    /** The floating panel asked to go: only a full-screen grid lets it. */
    void onFaceReportHideRequest();

private:
    /** Appends a new cell, wired to the grid. */
    PreviewVideoFrame *newCell();
    /** Creates cells until number exists; false when number lies past the limit. */
    bool ensureCell(int number);
    bool isCellVisible(const PreviewVideoFrame *cell) const;
    /** Turns pages forwards (1) or back (-1), wrapping at the last used cell and below page 0. */
    void turnPageBy(int pages);
    int shownCount() const;
    /** The visible cell under the global cursor position, or null. */
    PreviewVideoFrame *visibleCellAt(const QPoint &globalPos) const;
    /** Shows the summary of channels a list opening left out. */
    static void reportNotOpened(const QList<kxChannelData *> &notOpened, int offline, int withoutRight);
    /** Sorts chs into those that may open and those that may not, writing streamType into each. */
    static QList<kxChannelData *> sortForOpening(const QList<kxChannelData *> &chs, int streamType);
    void finishRestore();
    void createContextMenu();
    bool isFacePanelPinned() const;
    /** Puts a shown, pinned panel into the box after the cells; otherwise takes it out and floats it. */
    void placeFacePanel(QHBoxLayout *box);

    QList<PreviewVideoFrame *> m_cells;
    QPointer<PreviewVideoFrame> m_selected;
    KXVideoScreenLayout *m_normalLayout = nullptr;
    KXVideoScreenLayout *m_shownLayout = nullptr;
    KXVideoScreenLayout *m_singleLayout = nullptr;
    int m_pageStart = 0;
    bool m_fullScreen = false;
    QPointer<QStackedWidget> m_stack;

    // The restore: the record, each entry's last answer (0 still waiting), and when it began.
    QTimer m_restoreTimer;
    MainViewStatus m_restoreStatus;
    QList<int> m_restoreResults;
    bool m_inRestoreStep = false; // the restore's own cell changes do not count as the operator's
    QElapsedTimer m_restoreClock;

    VideoControlBarManager *m_pControlBarManager = nullptr;
    QMenu *m_pContextMenu = nullptr;
    QPointer<QWidget> m_pFaceReport;
    std::array<KXWidgetAction *, MenuEntryCount> m_menuActions{};
};
