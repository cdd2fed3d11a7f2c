/*
 * Builds the steps that the live-view tool tests start from: a device-login entry logged in to a
 * devsim, a page shown on screen, and cells opened or selected on its grid. The login mode has to
 * be set before the page is made, because the page comes up in the mode it finds. Page and entry
 * are kept in members so that TearDown can undo them, the page first, also when a test ends early.
 */
#include "support/LiveViewToolsFixture.h"

#include <QTest>

#include "devices/DeviceIteminfo.h"
#include "preview/KXPreview.h"
#include "preview/KXVideoScreen.h"
#include "shell/Model_ServiceLocator.h"
#include "devices/kxItemData.h"

namespace kxpreview_test {

void LiveViewToolsTest::TearDown()
{
    // The page first: it stops what it opened on the devices.
    page.reset();
    // Objects given to deleteLater would wait for an event loop; this deletes them now, while the
    // login still stands.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (devLogin && devLogin->m_pDev)
        devLogin->logout();
    // Only forgotten, not deleted: the entry belongs to the registry.
    devLogin = nullptr;
    Model_ServiceLocator::kx_nLoginType = 0;
    CellTest::TearDown();
}

DeviceIteminfo *LiveViewToolsTest::givenDeviceLogin(std::vector<std::string> options)
{
    Model_ServiceLocator::kx_nLoginType = 1;
    KXItemSources sources = KXItemSources::get();
    sources.devForDevLogin = &Model_ServiceLocator::getDevForDevLogin;
    KXItemSources::set(sources);
    if (!dev.startDevsim(std::move(options)))
        return nullptr;
    Model_ServiceLocator::reSetDevLogin();
    Model_ServiceLocator::fillDevParam(QStringLiteral("127.0.0.1"), dev.port(), QStringLiteral("admin"),
                                       dev.password);
    DeviceIteminfo *entry = Model_ServiceLocator::getDevForDevLogin();
    if (!entry)
        return nullptr;
    entry->m_nDevID = 50;
    entry->m_nFactoryType = 0;
    entry->m_strName = QStringLiteral("Direct");
    entry->CreateConnection();
    // The channel list can come after the login has answered, so the entry counts as ready only
    // once it has channels.
    if (!login(entry) || !kxdev_test::waitFor([entry] { return !entry->m_lstChannels.isEmpty(); }))
        return nullptr;
    devLogin = entry;
    return entry;
}

KXPreview *LiveViewToolsTest::givenPage()
{
    page = std::make_unique<KXPreview>();
    page->resize(1280, 800);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    return page.get();
}

PreviewVideoFrame *LiveViewToolsTest::openInCell(int number, kxChannelData *channel)
{
    KXVideoScreen *grid = page->videoScreen();
    PreviewVideoFrame *cell = grid->cellAt(number);
    EXPECT_NE(cell, nullptr) << "cell " << number;
    if (!cell)
        return nullptr;
    grid->setSelectedVideo(cell);
    grid->openChannel(channel);
    EXPECT_EQ(KXVideoScreen::channelOf(cell), channel);
    // Selected again, so that this cell is the current one whatever opening did to the selection.
    grid->setSelectedVideo(cell);
    return cell;
}

void LiveViewToolsTest::selectCell(int number)
{
    page->videoScreen()->setSelectedVideo(page->videoScreen()->cellAt(number));
}

} // namespace kxpreview_test
