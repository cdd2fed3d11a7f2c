#pragma once

/** Process statics of the live-view page; they outlive every page. Thread: GUI thread. */
class KXPreview
{
public:
    /** The page-wide stream type (0 main, 1 sub, 2 mobile); the grid writes it into the channels it opens
     *  in device-login mode. 1 at program start. */
    static int s_streamType;
    /** True while a talk to a whole device that the page opened is open. */
    static bool s_bOpenDevTalk;
};
