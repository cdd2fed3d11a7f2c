/*
 * Runs device parameter and simple-command calls on one worker thread and posts their results back
 * to the requester as events. A post method registers the receiver, then emits a signal that
 * queues the request for the object living on that thread. The slot there checks that the device
 * is still registered as live, makes the SDK call and passes the result to answer, which drops it
 * if the receiver has been removed meanwhile. So a device must be live by the time its request
 * runs, and a receiver must be removed before it is destroyed.
 */
#include "kxDevWrap.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "devicesdk/DeviceSdk.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"

namespace {

// Declared before the holder below, so they outlive the worker thread it stops at exit.
std::mutex s_liveMutex;
// Keyed by vendor and handle together, so equal handle values of two vendors stay separate
// entries.
std::set<std::pair<int, void *>> s_liveDevices;

std::mutex s_createMutex;
std::atomic<kxDevWrap *> s_worker{nullptr};
std::atomic<bool> s_gone{false};

// Destroys the worker at process exit; getDevWrap answers null from then on.
struct WorkerHolder
{
    ~WorkerHolder()
    {
        s_gone = true;
        // The pointer is cleared before the destructor runs, so isRunning and stop see no worker
        // while it shuts down.
        delete s_worker.exchange(nullptr);
    }
} s_holder;

} // namespace

kxDevWrap *kxDevWrap::getDevWrap()
{
    if (kxDevWrap *worker = s_worker.load())
        return worker;
    std::lock_guard<std::mutex> lock(s_createMutex);
    if (s_gone)
        return nullptr;
    // Checked again under the lock: of two threads that both found null above, the second must
    // take the first one's worker, not create another.
    if (!s_worker.load())
        s_worker = new kxDevWrap;
    return s_worker.load();
}

kxDevWrap::kxDevWrap() : m_thread(new QThread(this)), m_msgWrap(new kxMsgWrap(this))
{
    m_thread->setObjectName(QStringLiteral("kxDevWrap"));
    m_msgWrap->moveToThread(m_thread);
    // The receiving object lives on the worker thread, so a signal emitted from another thread is
    // queued and its arguments are copied.
    connect(this, &kxDevWrap::postMsg, m_msgWrap, &kxMsgWrap::recvMsg);
    connect(this, &kxDevWrap::postSetMsg, m_msgWrap, &kxMsgWrap::recvSetMsg);
    connect(this, &kxDevWrap::postSimpleMsg, m_msgWrap, &kxMsgWrap::recvSimpleMsg);
    connect(this, &kxDevWrap::postSetSimpleMsg, m_msgWrap, &kxMsgWrap::recvSetSimpleMsg);
    m_thread->start(QThread::InheritPriority);
}

kxDevWrap::~kxDevWrap()
{
    m_thread->exit(0);
    // A running slot still uses this object through m_owner, so destruction blocks until the SDK
    // call in progress returns.
    m_thread->wait();
    // The thread has ended: its object and the requests still queued for it go with it.
    delete m_msgWrap;
}

void kxDevWrap::registerReceiver(QObject *receiver)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A receiver is listed once however many requests it posts, so a single removal silences the
    // answers to all of them.
    m_receivers.insert(receiver, true);
}

void kxDevWrap::postQueryMsgToDev(int vendor, void *device, int message, const QString &request,
                                  QObject *receiver)
{
    registerReceiver(receiver);
    emit postMsg(vendor, device, message, request, receiver);
}

void kxDevWrap::postSetMsgToDev(int vendor, void *device, int message, const QString &request,
                                const QString &value, QObject *receiver)
{
    registerReceiver(receiver);
    emit postSetMsg(vendor, device, message, request, value, receiver);
}

void kxDevWrap::postSimpleMsgToDev(int vendor, void *device, int command, int subCommand, QObject *receiver)
{
    registerReceiver(receiver);
    emit postSimpleMsg(vendor, device, command, subCommand, receiver);
}

void kxDevWrap::postSetSimpleMsgToDev(int vendor, void *device, int command, int subCommand, const void *data,
                                      int length, QObject *receiver)
{
    registerReceiver(receiver);
    // The caller's buffer may be gone before the request runs: the request carries its own copy.
    const QByteArray copy =
        data && length > 0 ? QByteArray(static_cast<const char *>(data), length) : QByteArray();
    emit postSetSimpleMsg(vendor, device, command, subCommand, copy, receiver);
}

void kxDevWrap::RemoveWebRemoteMap(QObject *receiver)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receivers.remove(receiver);
}

bool kxDevWrap::isIntab(QObject *receiver)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_receivers.contains(receiver);
}

bool kxDevWrap::isRunning()
{
    const kxDevWrap *worker = s_worker.load();
    return worker && worker->m_thread->isRunning();
}

// Asks the event loop to end without waiting for it; the worker object stays until process exit.
void kxDevWrap::stop()
{
    if (kxDevWrap *worker = s_worker.load())
        worker->m_thread->exit(0);
}

void kxDevWrap::setDeviceLive(int vendor, void *device, bool live)
{
    if (!device)
        return;
    std::lock_guard<std::mutex> lock(s_liveMutex);
    if (live)
        s_liveDevices.insert({vendor, device});
    else
        s_liveDevices.erase({vendor, device});
}

bool kxDevWrap::isDeviceLive(int vendor, void *device)
{
    std::lock_guard<std::mutex> lock(s_liveMutex);
    return s_liveDevices.count({vendor, device}) != 0;
}

// Takes ownership of event. The lock spans both the check and the post, so once RemoveWebRemoteMap
// has returned, nothing more is posted to that receiver.
void kxDevWrap::answer(QObject *receiver, QEvent *event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (receiver && m_receivers.contains(receiver))
        QCoreApplication::postEvent(receiver, event);
    else
        delete event;
}

void kxMsgWrap::recvMsg(qint32 vendor, void *device, qint32 message, QString request, QObject *receiver)
{
    // A request for a device that is no longer live ends without any event, so a receiver can't
    // count on one answer per request.
    if (!kxDevWrap::isDeviceLive(vendor, device))
        return;
    std::vector<char> buffer(kxDevWrap::kAnswerBytes, 0);
    const int result = qt_query_param(vendor, static_cast<kx_device_handle>(device),
                                      request.toUtf8().constData(), buffer.data(), kxDevWrap::kAnswerBytes);
    buffer.back() = 0; // the event reads the text up to its zero byte
    m_owner->answer(receiver, new QDevDataEvent(KXEvParamQuery, message, result, buffer.data(), nullptr));
}

void kxMsgWrap::recvSetMsg(qint32 vendor, void *device, qint32 message, QString request, QString value,
                           QObject *receiver)
{
    if (!kxDevWrap::isDeviceLive(vendor, device))
        return;
    const int result = qt_set_param(vendor, static_cast<kx_device_handle>(device),
                                    request.toUtf8().constData(), value.toUtf8().constData());
    m_owner->answer(receiver, new QDevDataEvent(KXEvParamSet, message, result, nullptr, nullptr));
}

void kxMsgWrap::recvSimpleMsg(qint32 vendor, void *device, qint32 command, qint32 subCommand,
                              QObject *receiver)
{
    if (!kxDevWrap::isDeviceLive(vendor, device))
        return;
    simple_command_param block{};
    // Command 0 selects the default command here, whereas recvSetSimpleMsg passes 0 on unchanged.
    block.main_type = uint32_t(command ? command : kxDevWrap::kDefaultCommand);
    block.sub_type = uint32_t(subCommand);
    const int result = qt_send_simple_command(vendor, static_cast<kx_device_handle>(device), &block);
    // The event carries the sub-command as its message number, not the command.
    m_owner->answer(receiver, new QDevDataEvent(KXEvParamCommand, subCommand, result, nullptr, nullptr));
}

void kxMsgWrap::recvSetSimpleMsg(qint32 vendor, void *device, qint32 command, qint32 subCommand,
                                 QByteArray data, QObject *receiver)
{
    if (!kxDevWrap::isDeviceLive(vendor, device))
        return;
    simple_command_param block{};
    block.main_type = uint32_t(command);
    block.sub_type = uint32_t(subCommand);
    // Points into this slot's own copy of the bytes, which lasts until the call and the event's
    // construction are done.
    block.data = data.isEmpty() ? nullptr : data.constData();
    block.data_length = uint32_t(data.size());
    const int result = qt_send_simple_command(vendor, static_cast<kx_device_handle>(device), &block);
    // QByteArray keeps a zero byte after its data, so the text ends at the first zero byte or the end.
    m_owner->answer(receiver, new QDevDataEvent(KXEvParamCommand, subCommand, result,
                                                data.isEmpty() ? nullptr : data.constData(), nullptr));
}
