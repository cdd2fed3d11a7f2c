#pragma once

#include "playback/KXPlaybackBarBase.h"

class Widget_LocalPlayback_Video;

/** The hover bar of one local play window (KXPlaybackBarBase): snapshot, clip recording and digital zoom
 *  act on the window the bar is bound to (setCurVideoWidget), each after selecting it. Snapshot and clip
 *  are enabled only while the window plays and the account holds the channel's capture or record right.
 *  The page keeps one more bar, never bound to a window, for the record state in full screen.
 *  GUI thread only. */
class Widget_LocalPlayback_Controlbar : public KXPlaybackBarOf<Widget_LocalPlayback_Video>
{
    Q_OBJECT
public:
    explicit Widget_LocalPlayback_Controlbar(QWidget *parent = nullptr);
    ~Widget_LocalPlayback_Controlbar() override;

protected:
    KXBarWindowState windowState(const Widget_LocalPlayback_Video &window) const override;

private:
    void onSnapClicked();
    void onRecordClicked();
    void onZoomClicked();
};
