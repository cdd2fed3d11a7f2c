/*
 * Checks three things: the resource paths built from a name, a kind and a suffix flag; the
 * override of an icon by a skin folder beside the program; and the record that checking mode keeps
 * of paths that name nothing. ResFun and KXCheckingMode are called without an object, so the tests
 * share their state and also the skin folder on disk. The tests that touch the folder or the
 * record therefore clear them before use and again at the end.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "widgets/KXCheckingMode.h"
#include "widgets/ResFun.h"

TEST(ResFun, BuildsThemedPaths)
{
    // The path is computed while the table is filled, so the loop below only compares.
    struct Case
    {
        const char *why;
        QString got;
        const char *want;
    };
    const Case cases[] = {
        {"png with suffix", ResFun::GetPngResUrlByName("app", true), ":/png/res/darkgreen/png/app.png"},
        {"png without suffix", ResFun::GetPngResUrlByName("app", false), ":/png/res/darkgreen/png/app"},
        {"sub-folders kept as given", ResFun::GetPngResUrlByName("home/Header/TitleBar_bk", true),
         ":/png/res/darkgreen/png/home/Header/TitleBar_bk.png"},
        {"no case change or trimming", ResFun::GetPngResUrlByName(" Home/x ", true), ":/png/res/darkgreen/png/ Home/x .png"},
        {"style sheet has no folder of its own", ResFun::GetResUrlByName("x", 2, true), ":/qss/res/darkgreen/x.qss"},
        {"icon", ResFun::GetIconResUrlByName("x", true), ":/icon/res/darkgreen/icon/x.icon"},
        {"gif shares the png folder", ResFun::GetGifResUrlByName("splash/splash_load", true),
         ":/png/res/darkgreen/png/splash/splash_load.gif"},
        {"bmp shares the png folder", ResFun::GetBmpResUrlByName("x", true), ":/png/res/darkgreen/png/x.bmp"},
        {"kind above the table", ResFun::GetResUrlByName("x", 5, true), ""},
        {"negative kind", ResFun::GetResUrlByName("x", -1, false), ""},
        {"empty name, bare prefix", ResFun::GetResUrlByName("", 0, false), ":/png/res/darkgreen/png/"},
        {"empty name with suffix", ResFun::GetResUrlByName("", 3, true), ":/png/res/darkgreen/png/.gif"},
        {"html page ignores the theme", ResFun::GetQrcHtml("index", true), "qrc:/html/html/index.html"},
        {"html picture", ResFun::GetHtmlImage("logo", true), ":/html/html/image/logo.png"},
        {"html picture without suffix", ResFun::GetHtmlImage("logo", false), ":/html/html/image/logo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.got, QLatin1String(c.want));
    }
    // Number 7 leaves the theme name at darkgreen, the folder that the expected paths in the other
    // tests contain.
    ResFun::SetCurTheme(7);
    EXPECT_EQ(ResFun::strTheme, QStringLiteral("darkgreen"));
}

TEST(ResFun, SkinFolderBesideTheProgramOverridesTheIconAtEveryCall)
{
    const QString skin = QCoreApplication::applicationDirPath() + QStringLiteral("/skin");
    ASSERT_TRUE(QDir().mkpath(skin));
    const QString file = skin + QStringLiteral("/app.png");
    // A copy left behind by an aborted run would override the icon at once and fail the next
    // expectation; QFile::copy also refuses to overwrite an existing file.
    QFile::remove(file);
    EXPECT_EQ(ResFun::GetImageFromFile("app.png"), QStringLiteral(":/png/res/darkgreen/png/app.png"));

    QFile::copy(QStringLiteral(":/png/res/darkgreen/png/app.png"), file);
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(ResFun::GetImageFromFile("app.png"), file);
    EXPECT_FALSE(ResFun::GetWindowIcon("app.png").isNull());

    ASSERT_TRUE(QFile::remove(file));
    // The file has to go first, because mkpath cannot create a folder where a file has the same
    // name.
    ASSERT_TRUE(QDir().mkpath(file)) << "a folder of that name counts too";
    EXPECT_EQ(ResFun::GetImageFromFile("app.png"), file);
    // The folder called app.png goes with its parent, and the same call then yields the
    // compiled-in path again: nothing is remembered from the earlier answers.
    ASSERT_TRUE(QDir(skin).removeRecursively());
    EXPECT_EQ(ResFun::GetImageFromFile("app.png"), QStringLiteral(":/png/res/darkgreen/png/app.png"));
    EXPECT_FALSE(ResFun::GetWindowIcon("app.png").isNull()) << "the compiled-in icon loads";
}

TEST(ResFun, CheckingModeRecordsPathsThatNameNothing)
{
    KXCheckingMode::clear();
    KXCheckingMode::enable();
    // The first two names exist and leave no entry. "home/Header" is recorded although pictures
    // lie below it, since a folder is no picture. Kind 9 gives no entry, just as kinds outside the
    // table give an empty path above.
    ResFun::GetPngResUrlByName("home/Header/max", true);
    ResFun::GetGifResUrlByName("common/CustomDialog/loading", true);
    ResFun::GetPngResUrlByName("home/Header/nothing", true);
    ResFun::GetPngResUrlByName("home/Header", false);
    ResFun::GetResUrlByName("x", 9, true);
    // One url is bare and exists, the other is quoted and does not; only the second is recorded,
    // with the sheet's name in brackets.
    KXCheckingMode::checkStyleSheet(
        "QToolButton{border-image:url(:/png/res/darkgreen/png/home/Header/max.png) 0 48 0 0;}"
        "QLabel{background:url(\":/png/res/darkgreen/png/gone.png\");}",
        "sheet");
    KXCheckingMode::disable();
    // Recording has stopped, so this missing name must not show up, while the entries made before
    // stay readable until clear().
    ResFun::GetPngResUrlByName("also/nothing", true);
    EXPECT_EQ(KXCheckingMode::report(),
              QStringList({"resource missing: :/png/res/darkgreen/png/home/Header/nothing.png",
                           "resource missing: :/png/res/darkgreen/png/home/Header",
                           "resource missing: :/png/res/darkgreen/png/gone.png (in sheet)"}));
    KXCheckingMode::clear();
}
