// The home page: tiles by rights, customer flags and registered pages; blocked tiles; the info bar.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "shell/HomeToolButton.h"
#include "settings/KXAppSettings.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXHomepage.h"
#include "settings/KXUser.h"
#include "devices/KXUserRights.h"
#include "shell/Model_ServiceLocator.h"
#include "support/ShellFixture.h"

namespace {

struct Rights
{
    bool alarm = true, log = true, emap = true, face = true;
};

class TestRights : public KXUserRights
{
public:
    explicit TestRights(Rights r) : m_r(r) {}
    bool isPermissionAlrmConfig() const override { return m_r.alarm; }
    bool isPermissionLogOP() const override { return m_r.log; }
    bool isPermissionEmapOP() const override { return m_r.emap; }
    bool isPermissionFaceOP() const override { return m_r.face; }
    bool isPermissionChannel(KXChannelRight, quint64) const override { return true; }

private:
    Rights m_r;
};

class HomePage : public kxtest::ShellTest
{
protected:
    void TearDown() override
    {
        Model_ServiceLocator::setCurUser(nullptr);
        for (int flag : {KXAppSettings::customerGreenStyle, KXAppSettings::customerNoEmap,
                         KXAppSettings::customerCrimsonStyle})
            KXAppSettings::instance()->setFlag(flag, false);
        KXAppSettings::instance()->setFlag(KXAppSettings::faceFunction, true);
        kxtest::ShellTest::TearDown();
    }

    static QList<int> shownKinds(const KXHomepage &page)
    {
        QList<int> kinds;
        for (int kind = 0; kind < 14; ++kind) {
            if (!page.tile(kind)->isHidden())
                kinds << kind;
        }
        return kinds;
    }
};

TEST_F(HomePage, TilesFollowRightsFlagsAndRegisteredPages)
{
    registerPages({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    struct Case
    {
        const char *why;
        bool withRights;
        Rights rights;
        int userType;
        QList<int> flagsOn;
        QList<int> shown;
    };
    const QList<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13};
    const Case cases[] = {
        {"super user sees every tile but intelligent search", true, {}, 0, {}, all},
        {"ordinary account: no device management", true, {}, 1, {}, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 13}},
        {"no log, alarm or map right", true, {false, false, false, true}, 1, {}, {0, 1, 2, 4, 5, 8, 9, 10, 11}},
        {"no face right", true, {true, true, true, false}, 0, {}, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 13}},
        {"face function cleared", true, {}, 0, {-KXAppSettings::faceFunction},
         {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 13}},
        {"green variant hides the map", true, {}, 0, {KXAppSettings::customerGreenStyle},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"no rights object: tiles that need a right stay hidden", false, {}, 0, {}, {0, 1, 2, 4, 6, 8, 9, 10, 11}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXExtensionTable::instance().registerRightsMaker(
            c.withRights ? KXRightsMaker([r = c.rights](KXUser *) { return new TestRights(r); }) : KXRightsMaker());
        KXUser user;
        user.m_nType = quint8(c.userType);
        Model_ServiceLocator::setCurUser(&user);
        KXAppSettings::instance()->setFlag(KXAppSettings::faceFunction, true);
        KXAppSettings::instance()->setFlag(KXAppSettings::customerGreenStyle, false);
        for (int flag : c.flagsOn)
            KXAppSettings::instance()->setFlag(qAbs(flag), flag > 0);
        KXHomepage page;
        EXPECT_EQ(shownKinds(page), c.shown);
        Model_ServiceLocator::setCurUser(nullptr);
    }
}

TEST_F(HomePage, UnregisteredPagesHaveNoTileAndALoginRechecks)
{
    registerPages({0, 1, 2});
    std::function<void()> userChanged;
    KXExtensionTable::instance().registerUserChangeConnector(
        [&userChanged](QObject *, std::function<void()> callback) { userChanged = callback; });
    KXExtensionTable::instance().registerRightsMaker([](KXUser *) { return new TestRights({}); });
    KXUser ordinary;
    ordinary.m_nType = 1;
    Model_ServiceLocator::setCurUser(&ordinary);
    KXHomepage page;
    EXPECT_EQ(shownKinds(page), (QList<int>{0, 1, 2}));
    registerPages({6, 7});
    KXUser super;
    super.m_nType = 0;
    Model_ServiceLocator::setCurUser(&super);
    ASSERT_TRUE(bool(userChanged));
    userChanged();
    EXPECT_EQ(shownKinds(page), (QList<int>{0, 1, 2, 6, 7}));
    Model_ServiceLocator::setCurUser(nullptr);
}

TEST_F(HomePage, TilesTakeTheirPictureSizeAndOpenOnAnyPress)
{
    registerPages({0, 4});
    KXHomepage page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QSignalSpy opened(&page, &KXHomepage::openPageRequest);
    HomeToolButton *tile = page.tile(4);
    EXPECT_EQ(tile->size(), QSize(114, 136)) << "the picture's size";
    EXPECT_EQ(tile->text(), QStringLiteral("T650"));
    QTest::mousePress(tile, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mousePress(page.tile(0), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened[0][0].toInt(), 4);
    EXPECT_EQ(opened[1][0].toInt(), 0);
}

TEST_F(HomePage, BlockedTilesReactToNothing)
{
    registerPages({0, 3});
    KXHomepage page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QSignalSpy opened(&page, &KXHomepage::openPageRequest);
    HomeToolButton *tile = page.tile(0);
    page.SetBtnDisable(true);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(tile, &enter);
    QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(tile->hoverState(), 0);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_TRUE(page.infoLabel()->text().isEmpty());
    page.SetBtnDisable(false);
    QApplication::sendEvent(tile, &enter);
    EXPECT_EQ(tile->hoverState(), 1);
    EXPECT_EQ(page.infoLabel()->text(), QStringLiteral("T657"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &leave);
    EXPECT_EQ(tile->hoverState(), 0);
    EXPECT_TRUE(page.infoLabel()->isHidden());
    EXPECT_TRUE(page.infoButton()->isHidden());
}

TEST_F(HomePage, InfoTextByTile)
{
    KXHomepage page;
    page.show();
    const struct
    {
        int id;
        const char *text;
    } cases[] = {{0, "T657"}, {5, "T662"}, {12, "T669"}, {13, "T1237"}, {14, ""}, {-1, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        page.clearInfo(c.id);
        page.showInfo(c.id);
        EXPECT_EQ(page.infoLabel()->text(), QString::fromLatin1(c.text));
        EXPECT_TRUE(page.infoLabel()->isVisible());
        EXPECT_TRUE(page.infoButton()->isVisible());
    }
}

} // namespace
