#pragma once

class KXExtensionTable;

/** What the shell asks of the remote playback page (KXPage::RemotePlayback). The playback page
 *  implements it; the shell finds it on a page with dynamic_cast. Thread: GUI thread. */
class KXPlaybackPage
{
public:
    virtual ~KXPlaybackPage() = default;

    /** With true stops the playback (the selected window or all) and then, when a window with a channel is
     *  selected, switches the sound button off. */
    virtual void openOrCloseSoundForPageChange(bool stop) = 0;
    /** Stops every playback window; clearBars also clears their record bars on the timeline. */
    virtual void stopAllPlayBack(bool clearBars) = 0;
};

/** Registers remote playback: its page and the picture playback service. */
void registerPlayback(KXExtensionTable &table);
