#pragma once

#include <QPointer>

#include "playback/KXPlaybackBarBase.h"

class Widget_LocalPlayback_Video;

/** The hover bar of one local play window (KXPlaybackBarBase): snapshot, clip recording and digital zoom
 *  act on the window the bar is bound to (setCurVideoWidget), each after selecting it. Snapshot and clip
 *  are enabled only while the window plays and the account holds the channel's capture or record right.
 *  The page keeps one more bar, never bound to a window, for the record state in full screen.
 *  GUI thread only. */
class Widget_LocalPlayback_Controlbar : public KXPlaybackBarBase
{
    Q_OBJECT
public:
    explicit Widget_LocalPlayback_Controlbar(QWidget *parent = nullptr);
    ~Widget_LocalPlayback_Controlbar() override;

    void setCurVideoWidget(Widget_LocalPlayback_Video *window);
    Widget_LocalPlayback_Video *curVideoWidget() const;
    /** Brings looks, enabled states and the cursor in line with window; nothing for null. */
    void updateControlBar(Widget_LocalPlayback_Video *window);
    /** Does nothing. */
    void locateControlBar(Widget_LocalPlayback_Video *window);

protected:
    bool boundWindow(KXBarWindowState &state) const override;
    void windowBarEntered(bool entered, int height) override;

private:
    /** The current window after selecting it, or null when there is none. */
    Widget_LocalPlayback_Video *actingWindow();
    void onSnapClicked();
    void onRecordClicked();
    void onZoomClicked();

    QPointer<Widget_LocalPlayback_Video> m_pCurVideo;
};
