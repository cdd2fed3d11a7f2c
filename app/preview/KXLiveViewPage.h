#pragma once

#include "MainViewStatus.h"

class KXExtensionTable;

/** What the shell asks of a live-view page (KXPage::LiveView). The live-view page implements it;
 *  the shell finds it on a page with dynamic_cast and tells nothing to a page without it.
 *  Thread: GUI thread. */
class KXLiveViewPage
{
public:
    virtual ~KXLiveViewPage() = default;

    /** Writes the grid status into out and appends one StreamStatus per cell that shows a channel; the
     *  three auto-switch fields are left as they are. */
    virtual void getLastStatus(MainViewStatus &out) = 0;
    /** Switches to the status's layout and, when live-view status restore is on, reopens its channels. */
    virtual void restoreLastStatus(MainViewStatus &status) = 0;
    /** While the page's sound is on and a cell with a channel is selected: true switches that cell's sound
     *  off, false on again. */
    virtual void openOrCloseSoundForPageChange(bool hidden) = 0;
    /** true pauses every playing cell and marks it; false restarts the marked cells. */
    virtual void openOrClosePreviewForPageChange(bool hidden) = 0;
    /** Stops every preview of the grid and turns the page's sound button off. */
    virtual void doStopAllClicked() = 0;
};

/** Registers the live view: its page. */
void registerLiveView(KXExtensionTable &table);
