#include "devBase.h"

#include "DeviceSdk.h"

#include <QCoreApplication>
#include <QEvent>

#include <mutex>

namespace {

// One lock for registration and posting, so no event is posted to a receiver that has just cleared itself.
std::mutex s_p2pMutex;
QObject *s_p2pReceiver = nullptr;

} // namespace

void devBase::registP2PNetStatus(QObject *receiver)
{
    std::lock_guard<std::mutex> lock(s_p2pMutex);
    s_p2pReceiver = receiver;
}

QObject *devBase::p2pNetStatusReceiver()
{
    std::lock_guard<std::mutex> lock(s_p2pMutex);
    return s_p2pReceiver;
}

void devBase::postP2PNetStatus(QEvent *event)
{
    std::lock_guard<std::mutex> lock(s_p2pMutex);
    if (s_p2pReceiver)
        QCoreApplication::postEvent(s_p2pReceiver, event);
    else
        delete event;
}

int devBase::initPemraNetParam(const char *json)
{
    return qt_sdk_wrapper_init(kVendorOwn, json);
}
