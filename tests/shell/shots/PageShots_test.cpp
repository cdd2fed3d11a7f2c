// What the operator sees first, grabbed from the display with the real string table, pictures and style
// sheet: the home page, the title bar's clock and load gauge, the System configuration page, the user menu,
// the splash and the closing screen.
// Every text reads at 4.5:1 or more against what lies behind it, the title strip is painted end to end,
// and the pictures name the client. The grabs and their widget lists go to the build's screenshots folder.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <kxcommon/TimeScale.h>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "shell/HomeToolButton.h"
#include "shell/KXClientStartup.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXHomepage.h"
#include "shell/KXStartupStore.h"
#include "widgets/KXKitServices.h"
#include "shell/KXTab.h"
#include "settings/KXUser.h"
#include "shell/KxCloseFlash.h"
#include "shell/KxSplashScreen.h"
#include "shell/MainWindow.h"
#include "shell/Model_ServiceLocator.h"
#include "support/PageShot.h"
#include "widgets/ResFun.h"
#include "support/ShellFixture.h"
#include "shell/TitleBar.h"
#include "alarms/Widget_Cpu.h"
#include "shell/Widget_StartProblem.h"

namespace {

using kxtest::PageShot;
using kxtest::ShotWidget;

using kxtest::describe;
using kxtest::kMinTextContrast;
// "kxclient": a word has about one group of ink columns per glyph; a bar or a dot has one.
constexpr int kMinNameGlyphs = 6;

// The widget of the shot with this object name and geometry, or an empty entry.
ShotWidget findInShot(const PageShot &shot, QWidget *widget)
{
    const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    for (const ShotWidget &w : shot.named(widget->objectName())) {
        if (w.globalRect == global)
            return w;
    }
    return {};
}

class PageShots : public kxtest::ShellTest
{
protected:
    void SetUp() override
    {
        kxtest::ShellTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        installKitFontSubstitutions();
        QFile sheet(ResFun::GetResUrlByName(QStringLiteral("Kestrova_gray1"), ResFun::Qss, true));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        Model_ServiceLocator::setCurUser(nullptr);
        kxtest::ShellTest::TearDown();
    }

    static void save(const PageShot &shot, const QString &name)
    {
        EXPECT_TRUE(shot.save(QStringLiteral(KX_BINARY_DIR "/screenshots"), name));
    }

    /** The main window of a super user with every right, home page in front. */
    MainWindow *showMainWindow()
    {
        KXExtensionTable::instance().usersHooks().rightsMaker = [](KXUser *) {
            return new kxtest::AllRights;
        };
        m_super.m_nType = 0;
        Model_ServiceLocator::setCurUser(&m_super);
        registry()->createServices();
        MainWindow *main = window();
        main->setGeometry(0, 0, 1280, 800);
        main->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main));
        EXPECT_TRUE(kxtest::tabsSettled(main->titleBar()));
        return main;
    }

    /** Expects the text in a global rectangle of the shot to stand out from what lies behind it. */
    static void expectLegible(const PageShot &shot, const QRect &global, const QString &what)
    {
        const kxtest::TextContrast c = kxtest::textContrast(shot.region(global));
        EXPECT_GT(c.inkPixels, 0) << qPrintable(what) << " shows no text";
        EXPECT_GE(c.ratio, kMinTextContrast) << qPrintable(what) << ": " << qPrintable(describe(c));
    }

    /** Every visible text widget under root with a text: found in the shot by object name and geometry, and
     *  legible there. Returns how many it checked. */
    static int expectTextsLegible(const PageShot &shot, QWidget *root)
    {
        int checked = 0;
        EXPECT_EQ(shot.illegibleTexts(root, &checked), QStringList());
        return checked;
    }

    /** The picture area above the given widgets (their highest top) names the client in legible letters. */
    static void expectNameAbove(const PageShot &shot, const QList<QRect> &below, const QString &what)
    {
        int top = shot.globalRect.bottom();
        for (const QRect &r : below)
            top = std::min(top, r.top());
        const QRect area(shot.globalRect.topLeft(), QPoint(shot.globalRect.right(), top - 1));
        const kxtest::TextContrast c = kxtest::textContrast(shot.region(area));
        EXPECT_GE(c.inkRuns, kMinNameGlyphs)
            << qPrintable(what) << " carries no name: " << qPrintable(describe(c));
        EXPECT_GE(c.ratio, kMinTextContrast) << qPrintable(what) << ": " << qPrintable(describe(c));
    }

    KXUser m_super;
};

TEST_F(PageShots, HomePageTextsReadAndTheTitleStripIsPaintedEndToEnd)
{
    registerPages({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    MainWindow *main = showMainWindow();
    KXHomepage *home = main->homePage();
    ASSERT_NE(home, nullptr);
    home->showInfo(11);
    const PageShot shot = PageShot::take(main);
    save(shot, QStringLiteral("home-page"));

    struct Expected
    {
        const char *objectName;
        int count;
    };
    const Expected labels[] = {
        {"HomepageTitleLabe", 2}, {"HomepageBottomLabe", 1}, {"HomeToolButtonText", 13}};
    for (const Expected &e : labels) {
        const QList<ShotWidget> found = shot.named(QLatin1String(e.objectName));
        EXPECT_EQ(found.size(), e.count) << e.objectName;
        for (const ShotWidget &w : found)
            expectLegible(
                shot, w.globalRect,
                QStringLiteral("%1 at %2,%3").arg(w.objectName).arg(w.globalRect.x()).arg(w.globalRect.y()));
    }

    // The strip: its free area shows the title picture over the left part and the background elsewhere.
    TitleBar *bar = main->titleBar();
    const QImage title(ResFun::GetImageFromFile(QStringLiteral("app_name.png")));
    const QImage background(ResFun::GetPngResUrlByName(QStringLiteral("home/Header/TitleBar_bk"), true));
    ASSERT_FALSE(title.isNull());
    ASSERT_FALSE(background.isNull());
    const QRect strip(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    QList<QRect> covered;
    for (const ShotWidget &w : shot.inside(strip)) {
        if (w.globalRect != strip)
            covered << w.globalRect;
    }
    const QImage grabbed = shot.region(strip);
    int unpainted = 0;
    QPoint firstUnpainted;
    for (int y = 0; y < grabbed.height(); ++y) {
        for (int x = 0; x < grabbed.width(); ++x) {
            const QPoint global = strip.topLeft() + QPoint(x, y);
            if (std::any_of(covered.cbegin(), covered.cend(),
                            [&](const QRect &r) { return r.contains(global); }))
                continue;
            QRgb expected = 0;
            if (x < title.width() && y < title.height())
                expected = title.pixel(x, y);
            else if (x >= background.width() && y < background.height())
                expected = background.pixel(background.width() / 2, y);
            else
                expected = qRgba(0, 0, 0, 0); // the left part is the title picture's alone
            const QRgb seen = grabbed.pixel(x, y);
            if (qAlpha(expected) != 255 || std::abs(qRed(seen) - qRed(expected)) > 2 ||
                std::abs(qGreen(seen) - qGreen(expected)) > 2 ||
                std::abs(qBlue(seen) - qBlue(expected)) > 2) {
                if (!unpainted++)
                    firstUnpainted = QPoint(x, y);
            }
        }
    }
    EXPECT_EQ(unpainted, 0) << "strip pixels not painted by its pictures, the first at " << firstUnpainted.x()
                            << "," << firstUnpainted.y();

    // The banner left of the first tab names the client.
    ASSERT_GE(bar->count(), 1);
    const QRect firstTab = bar->tabRect(0);
    const QRect banner(strip.topLeft(), QSize(std::min(firstTab.left(), title.width()), title.height()));
    const kxtest::TextContrast name = kxtest::textContrast(shot.region(banner));
    EXPECT_GE(name.inkRuns, kMinNameGlyphs) << "the banner carries no name: " << qPrintable(describe(name));
    EXPECT_GE(name.ratio, kMinTextContrast) << "banner name: " << qPrintable(describe(name));
}

TEST_F(PageShots, TitleBarClockDateAndLoadCaptionRead)
{
    KXExtensionTable::instance().alarmsHooks().cpuGauge = cpuGaugeMaker();
    MainWindow *main = showMainWindow();
    QWidget *gauge = main->titleBar()->cpuGauge();
    ASSERT_NE(gauge, nullptr);
    const PageShot shot = PageShot::take(main);
    save(shot, QStringLiteral("title-bar"));
    // The clock, the date and the caption of the load bar, on the dark strip.
    for (const char *name : {"m_pLbTime", "m_pLbDate", "Cpu_label"})
        EXPECT_EQ(shot.named(QLatin1String(name)).size(), 1) << name;
    EXPECT_EQ(expectTextsLegible(shot, gauge), 3);
}

TEST_F(PageShots, SystemConfigurationPageTextsRead)
{
    registerStartupPages(KXExtensionTable::instance());
    MainWindow *main = showMainWindow();
    main->openSubWindow(11); // System configuration
    QWidget *page = main->getCurrentWidget();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page, main->homePage());
    ASSERT_TRUE(kxtest::tabsSettled(main->titleBar()));
    const QList<QTabWidget *> tabWidgets = page->findChildren<QTabWidget *>();
    ASSERT_EQ(tabWidgets.size(), 1);
    QTabWidget *tabs = tabWidgets.first();
    for (int index = 0; index < tabs->count(); ++index) {
        SCOPED_TRACE(tabs->tabText(index).toStdString());
        tabs->setCurrentIndex(index);
        const PageShot shot = PageShot::take(main);
        save(shot, QStringLiteral("system-configuration-%1").arg(index));
        EXPECT_GE(expectTextsLegible(shot, page), 6) << "the page's texts";
        const QPoint origin = tabs->tabBar()->mapToGlobal(QPoint(0, 0));
        for (int i = 0; i < tabs->count(); ++i)
            expectLegible(shot, tabs->tabBar()->tabRect(i).translated(origin),
                          QStringLiteral("tab ") + tabs->tabText(i));
    }
}

TEST_F(PageShots, UserMenuTextsReadBesideIconsCutFromTheirStrips)
{
    MainWindow *main = showMainWindow();
    QMenu *menu = main->titleBar()->userMenu();
    menu->popup(main->titleBar()->mapToGlobal(QPoint(900, main->titleBar()->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const PageShot shot = PageShot::take(menu);
    save(shot, QStringLiteral("user-menu"));

    int entries = 0;
    for (QAction *action : menu->actions()) {
        if (!action->isVisible())
            continue;
        ++entries;
        const QRect item = menu->actionGeometry(action).translated(shot.globalRect.topLeft());
        // The icon column is as wide as the entry is high; the text lies right of it.
        const QRect text = item.adjusted(item.height(), 0, 0, 0);
        expectLegible(shot, text, QStringLiteral("menu entry ") + action->text());
        // The icon shows one tile of its strip: as high as wide, not the squeezed four-tile strip.
        const QSize icon = action->icon().actualSize(QSize(64, 64));
        EXPECT_EQ(icon.width(), icon.height()) << qPrintable(action->text());
    }
    EXPECT_GE(entries, 1);
    menu->hide();
}

TEST_F(PageShots, SplashNamesTheClientAndItsProgressReads)
{
    KxSplashScreen splash(nullptr);
    splash.updateRepairLocalRecFiles(3);
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    const PageShot shot = PageShot::take(&splash);
    save(shot, QStringLiteral("splash"));

    const QList<ShotWidget> progress = shot.named(QStringLiteral("SplashProgress"));
    ASSERT_EQ(progress.size(), 1);
    expectLegible(shot, progress.first().globalRect, QStringLiteral("splash progress"));
    QList<QRect> labels;
    for (const ShotWidget &w : shot.widgets) {
        if (w.className == QLatin1String("QLabel"))
            labels << w.globalRect;
    }
    expectNameAbove(shot, labels, QStringLiteral("the splash"));
}

TEST_F(PageShots, ClosingScreenNamesTheClientAndSaysItCloses)
{
    // A worker that still runs keeps the screen up for the grab; the give-up time is the real one.
    kxcommon::setTimeScaleDivisor(1);
    KXExtensionTable::instance().registerWorker({QStringLiteral("held"), [] {}, [] { return true; }});
    KxCloseFlash screen(nullptr);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    const PageShot shot = PageShot::take(&screen);
    save(shot, QStringLiteral("closing-screen"));
    EXPECT_TRUE(screen.isVisible());

    const QList<ShotWidget> text = shot.named(QStringLiteral("m_LabText"));
    ASSERT_EQ(text.size(), 1);
    EXPECT_EQ(screen.textLabel()->text(), LoadStringFromID(1048));
    expectLegible(shot, text.first().globalRect, QStringLiteral("closing text"));
    expectNameAbove(shot, {text.first().globalRect}, QStringLiteral("the closing screen"));
    screen.close();
}

TEST_F(PageShots, StartProblemShowsItsWholeTextLegibly)
{
    // The longest of the start-up problems, with paths as deep as an installation may have.
    const QString folder = QStringLiteral("/home/operator/applications/surveillance/client-2026/program");
    const KXStoreProblem problem{1252,
                                 {folder + QStringLiteral("/kxclient.db"), QStringLiteral("database disk image is malformed"),
                                  folder + QStringLiteral("/kxclientEx.db")}};
    const std::unique_ptr<Dialog_Base> shown = KXStartupStore::problemDialog(problem.text());
    Dialog_Base &dialog = *shown;
    auto *content = qobject_cast<Widget_StartProblem *>(dialog.getMainWidget());
    ASSERT_NE(content, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const PageShot shot = PageShot::take(&dialog);
    save(shot, QStringLiteral("start-problem"));

    QLabel *text = content->textLabel();
    EXPECT_TRUE(text->text().contains(folder + QStringLiteral("/kxclient.db")));
    EXPECT_TRUE(text->text().contains(QStringLiteral("database disk image is malformed")));
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the text is cut off";
    const ShotWidget inShot = findInShot(shot, text);
    ASSERT_FALSE(inShot.globalRect.isEmpty());
    EXPECT_TRUE(shot.globalRect.contains(inShot.globalRect)) << "the text lies outside the dialog";
    EXPECT_GE(expectTextsLegible(shot, &dialog), 3) << "title, text and OK";
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("The client cannot start"));

    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible()) << "Return closes it, as OK does";
}

} // namespace
