// The home page: tiles by rights, customer flags and registered pages; blocked tiles; the info bar.
#include <QLabel>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "shell/HomeToolButton.h"
#include "settings/KXAppSettings.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXHomepage.h"
#include "shell/KXPages.h"
#include "shell/MainWindow.h"
#include "widgets/KXCheckingMode.h"
#include "widgets/ResFun.h"
#include "settings/KXUser.h"
#include "devices/KXUserRights.h"
#include "shell/Model_ServiceLocator.h"
#include "support/ShellFixture.h"

namespace {

// Tests which tiles the home page shows, how they react to the mouse, and whether the table of
// page kinds is complete. What a page shows depends on shared state: the registered pages, the
// current user with the rights made for it, and the customer flags. A test therefore sets these
// first, builds the page and then reads its tiles. Changes made afterwards take effect when the
// page checks again, through the user-change callback or a direct call. Users are local objects,
// so the current user is reset to null before they go.
struct Rights
{
    bool alarm = true, log = true, emap = true, face = true;
};

// Answers the page rights from a copy of the given values, so the maker's lambda can hand out a
// new object each time. Channel rights are granted without a look at the arguments.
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
        // Flags live in the shared settings object. The three customer variants go back to off,
        // while the face function goes back to on, the value that the other tests rely on.
        for (int flag : {KXAppSettings::customerGreenStyle, KXAppSettings::customerNoEmap,
                         KXAppSettings::customerCrimsonStyle})
            KXAppSettings::instance()->setFlag(flag, false);
        KXAppSettings::instance()->setFlag(KXAppSettings::faceFunction, true);
        kxtest::ShellTest::TearDown();
    }

    // Returns the kinds from 0 to 13 in rising order, so a result can be compared with a literal
    // list. It asks isHidden(), because the tiles of a page that has not been shown are not
    // visible either way.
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
    // With all fourteen kinds registered, a hidden tile can only be due to rights, user type,
    // flags or the kind itself.
    registerPages({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    struct Case
    {
        const char *why;
        bool withRights;
        Rights rights;
        int userType;
        // A positive entry turns the flag on and a negative one turns it off, so one list can both
        // set a variant and clear the face function.
        QList<int> flagsOn;
        QList<int> shown;
    };
    const QList<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13};
    // Read against the full list, an ordinary account loses 6, a missing face right or a cleared
    // face function loses 5, and the green variant loses 13. The third row loses 6 for its user
    // type and 3, 7 and 13 for its rights. Without a rights object 3, 5, 7 and 13 go, but 6 stays,
    // since it depends on the user type.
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
        // The empty maker of the last row gives the user no rights object, which is not the same
        // as one that refuses everything.
        KXExtensionTable::instance().usersHooks().rightsMaker =
            c.withRights ? KXRightsMaker([r = c.rights](KXUser *) { return new TestRights(r); })
                         : KXRightsMaker();
        KXUser user;
        user.m_nType = quint8(c.userType);
        Model_ServiceLocator::setCurUser(&user);
        // Both flags are put back before the row's own list is applied; otherwise a cleared face
        // function would carry over into the following rows.
        KXAppSettings::instance()->setFlag(KXAppSettings::faceFunction, true);
        KXAppSettings::instance()->setFlag(KXAppSettings::customerGreenStyle, false);
        for (int flag : c.flagsOn)
            KXAppSettings::instance()->setFlag(qAbs(flag), flag > 0);
        KXHomepage page;
        EXPECT_EQ(shownKinds(page), c.shown);
        Model_ServiceLocator::setCurUser(nullptr);
    }
}

// The tile list is worked out when the page is built and again when the user changes. Kinds 6 and
// 7 are registered in between, and the super user is needed for 6.
TEST_F(HomePage, UnregisteredPagesHaveNoTileAndALoginRechecks)
{
    registerPages({0, 1, 2});
    std::function<void()> userChanged;
    // Keeps the page's callback and does not run it, so the test decides when the login change
    // takes place.
    KXExtensionTable::instance().usersHooks().userChange =
        [&userChanged](QObject *, std::function<void()> callback) { userChanged = callback; };
    KXExtensionTable::instance().usersHooks().rightsMaker = [](KXUser *) { return new TestRights({}); };
    KXUser ordinary;
    ordinary.m_nType = 1;
    Model_ServiceLocator::setCurUser(&ordinary);
    KXHomepage page;
    EXPECT_EQ(shownKinds(page), (QList<int>{0, 1, 2}));
    registerPages({6, 7});
    KXUser super;
    super.m_nType = 0;
    // The callback takes no arguments, so the new user must be in place before it is called.
    Model_ServiceLocator::setCurUser(&super);
    // Calling an empty std::function would throw, so the test stops here if the page did not hand
    // over its callback.
    ASSERT_TRUE(bool(userChanged));
    userChanged();
    EXPECT_EQ(shownKinds(page), (QList<int>{0, 1, 2, 6, 7}));
    Model_ServiceLocator::setCurUser(nullptr);
}

// Each page kind has one row: its number and object name once, and every picture the row names exists,
// in both customer variants where they differ.
TEST_F(HomePage, EveryPageRowIsUniqueAndItsPicturesExist)
{
    // Drops entries left by earlier tests, so that the report read at the end belongs to this loop
    // alone.
    KXCheckingMode::clear();
    KXCheckingMode::enable();
    const auto check = [](const QString &name) { KXCheckingMode::checkResource(ResFun::GetPngResUrlByName(name, true)); };
    QSet<int> kinds;
    QSet<QString> names;
    for (const KXPageRow &row : kxPageRows()) {
        SCOPED_TRACE(row.objectName);
        EXPECT_FALSE(kinds.contains(int(row.page)));
        EXPECT_FALSE(names.contains(QString::fromLatin1(row.objectName)));
        kinds << int(row.page);
        names << QString::fromLatin1(row.objectName);
        // Compares addresses: the lookup has to return the table's own row, not an equal one. Two
        // rows with the same number would fail here too.
        EXPECT_EQ(kxPageRow(row.page), &row);
        for (const char *icon : {row.tabIcon, row.crimsonTabIcon}) {
            // A row may do without either tab icon. One that is named needs a second picture with
            // "_on" added, just as a tile picture needs one with "_hover".
            if (!icon)
                continue;
            check(QString::fromLatin1(icon));
            check(QString::fromLatin1(icon) + QStringLiteral("_on"));
        }
        // Holds in both directions: a row in a group has a tile picture, and a row outside the
        // groups has none.
        EXPECT_EQ(row.tilePicture != nullptr, row.group != KXPageGroup::None) << "a tile has a picture";
        if (row.tilePicture) {
            check(QString::fromLatin1(row.tilePicture));
            check(QString::fromLatin1(row.tilePicture) + QStringLiteral("_hover"));
        }
    }
    KXCheckingMode::disable();
    EXPECT_TRUE(KXCheckingMode::report().isEmpty()) << KXCheckingMode::report().join(QLatin1Char('\n')).toStdString();
    // Numbers just outside the table give a null row, so callers have to check the result for an
    // unknown kind.
    for (int number : {-1, 15})
        EXPECT_EQ(kxPageRow(number), nullptr) << number;
}

// A kind whose subsystem is not built yet has its row but no maker, hence no tile; registering a maker is
// all it takes for its tile to show and open the page under the row's name and title.
TEST_F(HomePage, AnUnbuiltKindGetsItsTileAndTabFromOneRegistration)
{
    for (KXPage unbuilt : {KXPage::LocalPlayback, KXPage::Emap}) {
        SCOPED_TRACE(int(unbuilt));
        // The window goes first, while the registrations and the page list it was built with still
        // exist. The two clears then let the second kind start with nothing left from the first.
        m_window.reset();
        KXExtensionTable::instance().clear();
        KXWindBase::m_pPages.clear();
        const KXPageRow *row = kxPageRow(unbuilt);
        ASSERT_NE(row, nullptr);
        for (const KXPageRow &other : kxPageRows()) {
            if (other.page != unbuilt)
                registerPages({int(other.page)});
        }
        KXExtensionTable::instance().usersHooks().rightsMaker = [](KXUser *) { return new TestRights({}); };
        KXUser super;
        super.m_nType = 0;
        Model_ServiceLocator::setCurUser(&super);
        MainWindow *main = window();
        main->setGeometry(0, 0, 1280, 800);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        KXHomepage *page = main->homePage();
        HomeToolButton *tile = page->tile(int(unbuilt));
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->isHidden());
        EXPECT_FALSE(page->tile(int(KXPage::LiveView))->isHidden()) << "the registered kinds keep their tiles";
        // Asking for a kind without a maker must leave no page behind, not even an empty one under
        // its name.
        main->openSubWindow(unbuilt);
        EXPECT_EQ(main->isPageExist(kxPageName(unbuilt)), nullptr);

        registerPages({int(unbuilt)});
        // Registration alone does not touch a page that already exists; this call makes it look at
        // the table again.
        page->CheckBasePermission();
        ASSERT_FALSE(tile->isHidden());
        // A press without a release is enough to open the page.
        QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QWidget *opened = main->isPageExist(QString::fromLatin1(row->objectName));
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(main->getCurrentWidget(), opened);
        EXPECT_EQ(main->getWidgetText(opened), QStringLiteral("T%1").arg(row->titleId));
        Model_ServiceLocator::setCurUser(nullptr);
    }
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
    // The right button opens the page as well. The two requests are then expected in the order of
    // the presses, 4 before 0.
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
    // Sent straight to the tile, so the result does not depend on where the real pointer is.
    QApplication::sendEvent(tile, &enter);
    QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(tile->hoverState(), 0);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_TRUE(page.infoLabel()->text().isEmpty());
    page.SetBtnDisable(false);
    // The same event that had no effect while blocked now sets the hover state and the info text,
    // which shows that the block was the cause.
    QApplication::sendEvent(tile, &enter);
    EXPECT_EQ(tile->hoverState(), 1);
    EXPECT_EQ(page.infoLabel()->text(), QStringLiteral("T657"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &leave);
    EXPECT_EQ(tile->hoverState(), 0);
    EXPECT_TRUE(page.infoLabel()->isHidden());
    EXPECT_TRUE(page.infoButton()->isHidden());
}

// No page is registered here, so the texts depend on the number and not on whether a tile is
// shown. Numbers without a text, such as 14 and -1, give an empty label that is shown all the
// same.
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
        // Clearing first keeps the text and the visibility left by the previous row from passing
        // the checks for this one.
        page.clearInfo(c.id);
        page.showInfo(c.id);
        EXPECT_EQ(page.infoLabel()->text(), QString::fromLatin1(c.text));
        EXPECT_TRUE(page.infoLabel()->isVisible());
        EXPECT_TRUE(page.infoButton()->isVisible());
    }
}

} // namespace
