// The alarms tests: a Qt application (pop-ups, the model's timers) over the SDK layers started as the
// program starts them, with a home folder and a sound configuration of the run's own.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "widgets/CXmlLanguage.h"
#include "support/SdkTestLibraries.h"
#include "support/TestHome.h"
#include "../../platform/include/kxplatform/GraphicsDrivers.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Settings, pictures and records land in a home folder of the run's own.
    kxtest::TestHome home(kxtest::TestHome::Settings);
    if (!home.isValid())
        return 1;
    setenv("ALSA_CONFIG_PATH", KX_SOURCE_DIR "/tests/data/audio/asound.conf", 1);
    QApplication app(argc, argv);
    const kxplatform::GraphicsDriversKept keepDrivers;
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    int result = 0;
    {
        kxtest::SdkTestLibraries sdk;
        result = RUN_ALL_TESTS();
    }
    UnInitXmlLanguage();
    return result;
}
