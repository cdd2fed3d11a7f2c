// The pages with the client's page controller over a device entry logged in to devsim: the whole path from a
// page's request through the parameter worker and the dispatch to the device and back to the page.
#include <QCoreApplication>
#include <QWebFrame>

#include <gtest/gtest.h>

#include <memory>

#include "devices/DeviceIteminfo.h"
#include "support/DevsimDevice.h"
#include "support/Eventually.h"
#include "support/LiveModels.h"
#include "web/kxWebPage.h"
#include "web/kxWebView.h"

namespace {

class PagesOnDevice : public ::testing::Test
{
protected:
    void SetUp() override { models = std::make_unique<kxpreview_test::LiveModels>(); }

    void TearDown() override
    {
        page.reset();
        models.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool givenPages(const std::vector<std::string> &args)
    {
        if (!devsim.startDevsim(args))
            return false;
        DeviceIteminfo *entry = models->addDevsimDevice(QStringLiteral("Recorder"), devsim);
        if (!kxpreview_test::LiveModels::logIn(entry))
            return false;
        page = std::make_unique<kxWebPage>();
        page->setDev(entry);
        page->startPage(0, QString(), QStringLiteral("ENU"));
        page->show();
        // The page the menu opens reads its own structure, through the one callback slot the test's read uses
        // as well: the test starts when that read is answered (the mask goes), or on a loaded machine the
        // opening page's late read takes the test's answer.
        return waitJs("typeof gVar !== 'undefined' && gVar.menuOpened === true && !!gVar.childPage && "
                      "$id('MaskLayer').style.display === 'none'");
    }

    QVariant js(const QString &script) { return page->view()->page()->mainFrame()->evaluateJavaScript(script); }

    bool waitJs(const QString &script)
    {
        return kxtest::eventually(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                return js(script).toBool();
            },
            std::chrono::seconds(60));
    }

    QString popupIs(const char *id)
    {
        return QString("$id('paopFrame').style.display === 'block' && $id('paopText').innerHTML === lg.get('%1')")
            .arg(id);
    }

    std::unique_ptr<kxpreview_test::LiveModels> models;
    kxdev_test::DevsimDevice devsim;
    std::unique_ptr<kxWebPage> page;
};

} // namespace

TEST_F(PagesOnDevice, RecorderReadsAndSavesAPage)
{
    // An NVR whose user has the set rights (devsim's answer leaves them clear): the view opens on its channel
    // report.
    ASSERT_TRUE(givenPages({"--kind", "nvr", "--channels", "4", "--devinfo", "120=ff030000"}));
    EXPECT_EQ(js("gDevice.devType").toInt(), 3);
    EXPECT_EQ(js("gVar.tree").toString(), "www4");
    EXPECT_GE(js("gDevice.devState.length").toInt(), 4);

    js("HidePaop(); window.kxGot = null;"
       "RfParamCall(function (answer) { kxGot = answer; }, 'T', 570, 1000, 'Get')");
    ASSERT_TRUE(waitJs("kxGot !== null && typeof kxGot === 'object'"));
    EXPECT_TRUE(js(popupIs("IDS_REFRESH_SUCCESS")).toBool());
    EXPECT_EQ(js("$id('MaskLayer').style.display").toString(), "none");

    js("HidePaop(); RfParamCall(function () {}, 'T', 570, 2000, 'Set', kxGot)");
    ASSERT_TRUE(waitJs(popupIs("IDS_SAVE_SUCCESS")));
}

TEST_F(PagesOnDevice, RefusedReadShowsTheRightText)
{
    ASSERT_TRUE(givenPages({"--kind", "ipc", "--channels", "1", "--param-result", "570=50"}));
    EXPECT_EQ(js("gDevice.devType").toInt(), 4);
    js("HidePaop(); RfParamCall(function () {}, 'T', 570, 1000, 'Get')");
    ASSERT_TRUE(waitJs(popupIs("IDS_PLAYBACK_RIGHT1")));
    // The user of this answer has no parameter right: the page refuses a save itself.
    js("HidePaop(); RfParamCall(function () {}, 'T', 570, 2000, 'Set', {})");
    EXPECT_TRUE(js(popupIs("IDS_NO_PARAMETER")).toBool());
}
