#pragma once

class Widget_LocalPlayback_Video;

/** The local playback page's record of its selected play window, shared by all its windows: a window that
 *  selects itself writes itself here, after the one before was deselected. Null when none is selected. */
struct KxLocalIndexObject
{
    Widget_LocalPlayback_Video *m_pCurrentVideo = nullptr;
};
