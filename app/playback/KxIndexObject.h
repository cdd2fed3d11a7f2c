#pragma once

class Widget_Playback_Video;

/** The selection shared by a playback page and its grid windows: the page derives from it and hands itself
 *  to every window it builds, so that selecting one window deselects the previous one. GUI thread only. */
class KxIndexObject
{
public:
    virtual ~KxIndexObject() = default;

    /** The selected window, null when none. */
    Widget_Playback_Video *m_pCurSelectedVideo = nullptr;
};
