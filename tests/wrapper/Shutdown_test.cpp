// The wrapper's shutdown runs what registered for it, whatever text it is given, and only once per step.
#include "ShutdownSteps.h"

#include <kxwrapper.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

int g_pagesReleased = 0;
int g_cacheReleased = 0;
std::vector<int> g_order;

void releasePages()
{
    ++g_pagesReleased;
    g_order.push_back(1);
}

void releaseCache()
{
    ++g_cacheReleased;
    g_order.push_back(2);
}

} // namespace

TEST(WrapperShutdown, RunsEveryRegisteredStepOnceInOrderWhateverTheText)
{
    kxwrap::addShutdownStep(releasePages);
    kxwrap::addShutdownStep(releaseCache);
    kxwrap::addShutdownStep(releasePages); // registered already
    kxwrap::addShutdownStep(nullptr);

    const char *texts[] = {"{}", "not json", nullptr};
    int calls = 0;
    for (const char *text : texts) {
        g_order.clear();
        EXPECT_EQ(kx_sdk_wrapper_uninit(text), KX_OK);
        ++calls;
        EXPECT_EQ(g_pagesReleased, calls);
        EXPECT_EQ(g_cacheReleased, calls);
        EXPECT_EQ(g_order, (std::vector<int>{1, 2}));
    }
}
