#pragma once

#include <QPointer>
#include <QWidget>

class PreviewRgbPanel;
class PreviewVideo;
class PreviewVideoFrame;
class QTimer;
class SSToolButton;
class Widget_Video_Controlbar;
class kxChannelData;

/** The one control bar of a live grid: snapshot, record, zoom, talk and fisheye buttons along the bottom of
 *  the cell under the mouse. Installed as event filter on every cell frame of its grid, it follows the
 *  mouse from cell to cell, shows only the buttons the channel and the user allow, and hides the bar once a
 *  poll finds the mouse outside the cell and outside the bar's pop-up. It also owns the colour panel of the
 *  cell it serves (the bar has no button for it; OnRGBBtnClick opens it).
 *  The manager is an invisible child of the grid, so its coordinates are the grid's.
 *  Thread: GUI thread. */
class VideoControlBarManager : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 400;

    explicit VideoControlBarManager(QWidget *grid);
    ~VideoControlBarManager() override;

    /** Moves the bar onto frame's bottom edge, refreshes the buttons and makes room when the bar is
     *  shown; false for a null frame. */
    bool locateControlBar(PreviewVideoFrame *frame);
    /** Hides the bar and its pop-up; the current frame gets its full height back. */
    void hideControlBar();
    /** Loads the current cell's colour values into the panel. */
    void initRgbPanelData();

    PreviewVideoFrame *currentFrame() const { return m_pCurFrame; }
    Widget_Video_Controlbar *controlBar() const { return m_pControlBar; }
    PreviewRgbPanel *rgbPanel() const { return m_pRgbPanel; }
    SSToolButton *captureButton() const { return m_pBtnCapture; }
    SSToolButton *recordButton() const { return m_pBtnRecord; }
    SSToolButton *zoomButton() const { return m_pBtnZoom; }
    SSToolButton *talkButton() const { return m_pBtnTalk; }
    SSToolButton *colourButton() const { return m_pBtnRGB; }
    SSToolButton *fisheyeButton() const { return m_pBtnFisheye; }

signals:
    /** The frame the bar acted on should become the grid's selected cell. */
    void setVideoSelRequest(PreviewVideoFrame *frame);

public slots:
    void OnCaptureBtnClick();
    void OnRecordBtnClick();
    void OnZoomBtnClick();
    void OnTalkBtnClick();
    void OnStopBtnClick();
    void OnRGBBtnClick();
    void OnFisheyeBtnClick();
    /** Shows, hides, enables and checks the buttons for the current frame's channel, user and cell. */
    void updateButtonStatus();
    void doControlBarWasHiden();
    void doRgbRefresh();
    void doRgbResetDefault();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onHidePoll();
    void onFrameEnter(PreviewVideoFrame *frame);
    void onFrameLeave(PreviewVideoFrame *frame);
    void onFrameResize();
    /** Gives frame its full height (shown false) or makes room for the bar. */
    void giveRoom(PreviewVideoFrame *frame, bool shown) const;
    /** The cursor in the grid's coordinates. */
    QPoint cursorInGrid() const;
    /** The current frame's cell, or null. */
    PreviewVideo *currentVideo() const;
    /** The current frame's channel when the frame is current and holds one. */
    kxChannelData *currentChannel() const;
    void setRecordPicture(bool recording);

    QPointer<PreviewVideoFrame> m_pCurFrame;
    Widget_Video_Controlbar *m_pControlBar = nullptr;
    PreviewRgbPanel *m_pRgbPanel = nullptr;
    bool m_bInEvent = false; ///< set while an enter or leave of a frame is handled
    QTimer *m_pHideTimer = nullptr;
    SSToolButton *m_pBtnCapture = nullptr;
    SSToolButton *m_pBtnRecord = nullptr;
    SSToolButton *m_pBtnZoom = nullptr;
    SSToolButton *m_pBtnTalk = nullptr;
    SSToolButton *m_pBtnRGB = nullptr;
    SSToolButton *m_pBtnFisheye = nullptr;
    QWidget *m_pGrid = nullptr;
};
