// One QApplication for the whole binary; listing the tests (at build time) needs no display.
#include <QApplication>

#include <gtest/gtest.h>

namespace {

QtMessageHandler g_defaultHandler = nullptr;

// The web view logs every message it sends; in the client the log writer takes those lines.
void dropDebugLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && g_defaultHandler)
        g_defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    g_defaultHandler = qInstallMessageHandler(dropDebugLines);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
