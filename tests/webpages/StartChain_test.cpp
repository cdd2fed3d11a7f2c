// The start page picks the tree, and the tree's handshake: start data, language file, then the login answer.
#include <gtest/gtest.h>

#include <QWebHistory>

#include "PageHarness.h"

using kxtest::PageHarness;
using kxtest::StartSpec;

TEST(PageStartChain, QueryChoosesTheTree)
{
    struct Case { const char *why; const char *query; const char *tree; };
    const Case cases[] = {
        {"UI type 52 shares the new tree", "?UiType=52", "/www/res/www5/index.html"},
        {"UI type 50", "?UiType=50", "/www/res/www5/index.html"},
        {"no query stays at 40", "", "/www/res/www4/index.html"},
        {"no number reads as 0", "?UiType=", "/www/res/www4/index.html"},
        {"no '=' stays at 40", "?UiType", "/www/res/www4/index.html"},
        {"an older type", "?UiType=3", "/www/res/www4/index.html"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        PageHarness pages;
        pages.open(c.query);
        // The tree's first act is asking for its start data: proof that it runs with the bridge object.
        ASSERT_TRUE(pages.waitFor([&] { return pages.bridge.countMsgId(0) == 1; }));
        EXPECT_EQ(pages.view.url().path(), QString(c.tree));
        EXPECT_EQ(pages.jsText("gVar.tree"), QString(c.tree).section('/', 3, 3));
        // The replacement leaves no history entry to go back to.
        EXPECT_FALSE(pages.view.history()->canGoBack());
    }
}

TEST(PageStartChain, LanguageFileComesBeforeTheLoginRequest)
{
    PageHarness pages;
    StartSpec spec;
    ASSERT_TRUE(pages.startUntilLogin(spec));
    // The start data is stored, the skin's sheets are in, and the table answers from the file.
    EXPECT_EQ(pages.jsText("gVar.ip"), "127.0.0.1");
    EXPECT_EQ(pages.jsText("gVar.user"), "admin");
    EXPECT_EQ(pages.jsText("lgCls.skin"), "white");
    EXPECT_TRUE(pages.jsTrue("!!document.querySelector('link[href=\"css/skin_white.css\"]') && "
                             "!!document.querySelector('link[href=\"css/config.css\"]')"));
    EXPECT_EQ(pages.text("IDS_SAVE_SUCCESS"), "Parameters saved.");
    EXPECT_EQ(pages.text("IDS_NOT_THERE"), "key:IDS_NOT_THERE undefined");
    // msgID 0 first, then 1, nothing else.
    ASSERT_EQ(pages.bridge.numbered.size(), 2);
    EXPECT_EQ(pages.bridge.numbered[0].value("msgID").toInt(-1), 0);
    EXPECT_EQ(pages.bridge.numbered[1].value("msgID").toInt(-1), 1);
}

TEST(PageStartChain, MissingLanguageFileStopsBeforeTheLogin)
{
    PageHarness pages;
    pages.open("?UiType=50");
    ASSERT_TRUE(pages.waitFor([&] { return pages.bridge.countMsgId(0) == 1; }));
    pages.sendStartData(QJsonObject{{"defaultLg", "XXX"}, {"ip", "127.0.0.1"}, {"port", 0}, {"version", 0},
                                    {"logo", 0}});
    ASSERT_TRUE(pages.waitJs("gStart.language === 'missing'"));
    EXPECT_EQ(pages.bridge.countMsgId(1), 0);
    // A second start answer does not restart the chain.
    pages.sendStartData(QJsonObject{{"defaultLg", "ENU"}});
    EXPECT_EQ(pages.jsText("gStart.language"), "missing");
    EXPECT_EQ(pages.bridge.countMsgId(1), 0);
}
