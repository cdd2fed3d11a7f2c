// The live-view page's tool tests (PTZ, flood light and siren, device talk): the cell tests' set-up with a
// live-view page over it, in account login over entries of the test's own, or in device-login mode over the
// registry's device-login entry logged in to a devsim.
#pragma once

#include <QList>

#include <memory>
#include <string>
#include <vector>

#include "support/CellFixture.h"

class KXPreview;
class PreviewVideoFrame;
class kxChannelData;

namespace kxpreview_test {

class LiveViewToolsTest : public CellTest
{
protected:
    void TearDown() override;

    /** Device-login mode: starts devsim with options and logs the registry's device-login entry in to it;
     *  null when either failed. Call before givenPage. */
    DeviceIteminfo *givenDeviceLogin(std::vector<std::string> options);
    /** The live-view page in the present mode, shown at 1280 x 800 and exposed. */
    KXPreview *givenPage();
    /** Opens channel into cell number of the page's grid and selects that cell, as a click on it does. */
    PreviewVideoFrame *openInCell(int number, kxChannelData *channel);
    /** Selects cell number (an empty one too). */
    void selectCell(int number);

    std::unique_ptr<KXPreview> page;
    DeviceIteminfo *devLogin = nullptr;
};

} // namespace kxpreview_test
