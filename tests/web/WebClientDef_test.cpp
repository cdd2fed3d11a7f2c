// The client types by customer name and the shared language codes, and the one instance's life.
#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

#include "web/KXWebClientDef.h"

namespace {

TEST(WebClientDef, NamesFindTheirExactPositionElseTheNeutralType)
{
    const KXWebClientDef *types = KXWebClientDef::instance();
    ASSERT_NE(types, nullptr);
    // Only the neutral variant has a name; an empty position matches nothing, not even an empty name.
    for (int i = 0; i < KXWebClientDef::kTypeCount; ++i) {
        if (i != KXWebClientDef::kNeutralType) {
            EXPECT_TRUE(types->clientName(i).isEmpty()) << i;
        }
    }
    const QString neutral = types->clientName(KXWebClientDef::kNeutralType);
    ASSERT_FALSE(neutral.isEmpty());
    struct Case
    {
        QString name;
        int type;
    };
    const Case cases[] = {
        {neutral, 23},
        {QString(), 23},
        {QStringLiteral(""), 23},
        {neutral.toUpper(), 23},
        {neutral + QLatin1Char(' '), 23},
        {QStringLiteral("unknown customer"), 23},
    };
    for (const Case &c : cases)
        EXPECT_EQ(types->getClientType(c.name), c.type) << c.name.toStdString();
}

TEST(WebClientDef, LanguageCodesKeepTheirOrder)
{
    const QStringList expected{"CHS", "CHT", "CSY", "DAN", "ENU", "FIN", "FRA", "DEU", "ELL", "HEB", "HUN",
                               "ITA", "JPN", "PLK", "PTG", "RUS", "ESN", "THA", "SLV", "ROM", "BRG", "ARA",
                               "HIN", "VIE", "HOL", "TUR", "POS", "SVE", "KOR", "IND", "PTB", "FLM", "UKA"};
    EXPECT_EQ(KXWebClientDef::instance()->languageCodes(), expected);
}

// In a process of its own: concurrent first calls make one instance, and after the exit-time destruction
// the instance is gone.
TEST(WebClientDefDeathTest, OneInstanceThenNoneAfterExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the instance exists, so it runs after the instance's own exit handler.
            std::atexit([] { _exit(KXWebClientDef::instance() == nullptr ? 7 : 8); });
            std::vector<std::thread> threads;
            std::vector<KXWebClientDef *> seen(8, nullptr);
            for (std::size_t i = 0; i < seen.size(); ++i)
                threads.emplace_back([&seen, i] { seen[i] = KXWebClientDef::instance(); });
            for (std::thread &t : threads)
                t.join();
            for (KXWebClientDef *one : seen) {
                if (!one || one != seen.front())
                    _exit(9);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(7), "");
}

} // namespace
