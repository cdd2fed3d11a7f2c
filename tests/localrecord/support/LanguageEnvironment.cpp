// The default strategy's name, the disk list's headers and the pop-ups are texts of the client's language:
// the run reads the language file once, as the client does at start, and lets it go before the application.
#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"

namespace {

class LanguageEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml")); }
    void TearDown() override { UnInitXmlLanguage(); }
};

[[maybe_unused]] ::testing::Environment *const g_language =
    ::testing::AddGlobalTestEnvironment(new LanguageEnvironment);

} // namespace
