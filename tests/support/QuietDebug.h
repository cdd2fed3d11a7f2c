// In the client the log writer takes debug lines (the web view logs every message it sends to its pages);
// a test binary that drives such code keeps them off the terminal with this, and still prints warnings.
#pragma once

#include <QtGlobal>

namespace kxtest {

inline QtMessageHandler &defaultMessageHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void dropDebugLines()
{
    defaultMessageHandler() = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type != QtDebugMsg && defaultMessageHandler())
                defaultMessageHandler()(type, context, message);
        });
}

} // namespace kxtest
