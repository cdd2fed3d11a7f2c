#pragma once

#include <QPointer>
#include <QWidget>

#include "widgets/Widget_Video_Controlbar.h"

class SSToolButton;
class kxChannelData;

/** What a playback window shows its hover bar: the flags that decide the buttons' looks and states. */
struct KXBarWindowState
{
    bool playing = false;
    bool paused = false;
    bool recording = false;
    bool soundOn = false;
    bool zoomMode = false;
    kxChannelData *channel = nullptr;
};

/** The bar state of a window of either kind; the two kinds name their paused and zoom flags apart. */
template <class Window>
KXBarWindowState barStateOf(const Window &window, bool paused, bool zoomMode)
{
    return {window.isPlaying(), paused, window.isRecording(), window.isSoundOn(), zoomMode, window.getChannel()};
}

/** The hover bar of a playback window, remote or local: snapshot, local record and, where the channel's
 *  device supports it, zoom, laid out by the live view's Widget_Video_Controlbar. Play, stop, single frame,
 *  faster, slower and sound buttons stay hidden and without parent; only their looks and enabled states
 *  follow the window. A subclass binds the bar to its kind of window and acts on it.
 *  The application override cursor is changed, never pushed, so the cursor stack cannot grow.
 *  GUI thread only. */
class KXPlaybackBarBase : public QWidget
{
    Q_OBJECT
public:
    explicit KXPlaybackBarBase(QWidget *parent = nullptr);
    ~KXPlaybackBarBase() override;

    /** The visible bar, for the window's layout. */
    Widget_Video_Controlbar *getVideoControlbar() const;
    /** true hides the bar (and its overflow menu) and tells the window, unless it was hidden already; false
     *  shows it, refreshed, for the bound window and tells the window. Nothing to show without a window. */
    void hideControlbar(bool hide);
    /** The pointer left the bound window: the bar hides and an override cursor (the zoom's) turns back to
     *  the arrow. */
    void pointerLeftWindow();
    void updateRecordState(bool recording);
    /** Shows the zoom button when the bound window's device supports zoom, else hides it (arrow cursor). */
    void updateBtnZoomState();
    void setParent1(QWidget *widget);

    bool isPauseShown() const { return m_bPauseShown; }
    SSToolButton *snapButton() const { return m_pBtnBarSnap; }
    SSToolButton *recordButton() const { return m_pBtnBarRecord; }
    SSToolButton *zoomButton() const { return m_pBtnBarZoom; }
    SSToolButton *soundButton() const { return m_pBtnBarSound; }
    SSToolButton *playButton() const { return m_pBtnBarPlay; }
    SSToolButton *stopButton() const { return m_pBtnBarStop; }
    SSToolButton *singleButton() const { return m_pBtnBarSingle; }
    SSToolButton *fasterButton() const { return m_pBtnBarFaster; }
    SSToolButton *slowerButton() const { return m_pBtnBarSlower; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    /** Whether a window is bound; its state in state. */
    virtual bool boundWindow(KXBarWindowState &state) const = 0;
    /** Tells the bound window that the bar was shown or hidden at height. */
    virtual void windowBarEntered(bool entered, int height) = 0;
    /** Whether the play buttons are locked for the bound window (synchronous play). */
    virtual bool playLocked() const { return false; }

    /** Looks, enabled states and the cursor for a window in state; lockPlay (synchronous play) disables the
     *  play buttons, which the page then drives for every window. */
    void showWindowState(const KXBarWindowState &state, bool lockPlay);
    void updatePlayButton(const KXBarWindowState &state);
    void setSoundPicture(bool on);
    void setRecordPicture(bool recording);

    bool m_bPauseShown = false;
    SSToolButton *m_pBtnBarPlay = nullptr;
    SSToolButton *m_pBtnBarStop = nullptr;
    SSToolButton *m_pBtnBarSingle = nullptr;
    SSToolButton *m_pBtnBarFaster = nullptr;
    SSToolButton *m_pBtnBarSlower = nullptr;
    SSToolButton *m_pBtnBarZoom = nullptr;
    SSToolButton *m_pBtnBarSnap = nullptr;
    SSToolButton *m_pBtnBarSound = nullptr;
    SSToolButton *m_pBtnBarRecord = nullptr;
    QWidget *m_pParent1 = nullptr;

private:
    void applyZoomVisibility();

    QPointer<Widget_Video_Controlbar> m_pVideoControlbar; ///< goes with the window that lays it out
};

/** A bar bound to one kind of window (setCurVideoWidget). Window has setSelected(bool) and
 *  controlBarEnter(bool, int); the subclass reads its state (windowState) and connects the buttons. */
template <class Window>
class KXPlaybackBarOf : public KXPlaybackBarBase
{
public:
    using KXPlaybackBarBase::KXPlaybackBarBase;

    void setCurVideoWidget(Window *window) { m_pCurVideo = window; }
    Window *curVideoWidget() const { return m_pCurVideo; }
    /** Brings looks, enabled states and the cursor in line with window; nothing for null. */
    void updateControlBar(Window *window)
    {
        if (window)
            showWindowState(windowState(*window), playLocked());
    }

protected:
    virtual KXBarWindowState windowState(const Window &window) const = 0;

    bool boundWindow(KXBarWindowState &state) const override
    {
        if (!m_pCurVideo)
            return false;
        state = windowState(*m_pCurVideo);
        return true;
    }
    void windowBarEntered(bool entered, int height) override
    {
        if (m_pCurVideo)
            m_pCurVideo->controlBarEnter(entered, height);
    }
    /** The bound window after selecting it, or null when there is none. */
    Window *actingWindow()
    {
        if (m_pCurVideo)
            m_pCurVideo->setSelected(true);
        return m_pCurVideo;
    }

    QPointer<Window> m_pCurVideo;
};
