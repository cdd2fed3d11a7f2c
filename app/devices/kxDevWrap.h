#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <mutex>

class QThread;
class kxMsgWrap;

/** The parameter-request worker: one thread on which kxMsgWrap makes the blocking qt_* parameter calls,
 *  one at a time in queue order. Each request names the object that wants its answer (1027 query, 1028 set,
 *  1029 command, QDevDataEvent with the caller's number first and the result second); the answer is posted
 *  only while that object is registered here, and only while the request's device is still live: a request
 *  for a device destroyed before it runs is dropped (no call, no answer).
 *  Thread: the post functions from any thread; the answers come on the worker thread. */
class kxDevWrap : public QObject
{
    Q_OBJECT
public:
    /** The one worker, made on first use; null once it has been destroyed at process exit. */
    static kxDevWrap *getDevWrap();
    /** Stops the worker thread and waits for it. Afterwards the requests stay queued and go unanswered. */
    ~kxDevWrap() override;

    /** Registers receiver, then queues qt_query_param(vendor, device, request); 1027 answers with the
     *  answer text. */
    void postQueryMsgToDev(int vendor, void *device, int message, const QString &request, QObject *receiver);
    /** Registers receiver, then queues qt_set_param; 1028 answers. */
    void postSetMsgToDev(int vendor, void *device, int message, const QString &request, const QString &value,
                         QObject *receiver);
    /** Registers receiver, then queues the simple command (command 0 goes out as 890); 1029 answers with
     *  subCommand first. */
    void postSimpleMsgToDev(int vendor, void *device, int command, int subCommand, QObject *receiver);
    /** As postSimpleMsgToDev with data (command 0 stays 0); 1029 carries the data up to its first zero byte.
     *  Ownership: copies length bytes of data before it returns. */
    void postSetSimpleMsgToDev(int vendor, void *device, int command, int subCommand, const void *data,
                               int length, QObject *receiver);
    /** Unregisters receiver: an answer still in flight for it is dropped. Every requester calls it before it
     *  is destroyed. */
    void RemoveWebRemoteMap(QObject *receiver);
    bool isIntab(QObject *receiver);

    /** Whether the worker exists and its thread runs (for the close sequence); makes no worker. */
    static bool isRunning();
    /** Asks the worker's thread, when there is one, to end after the request it is running; later requests
     *  stay queued unanswered. */
    static void stop();

    /** A device object marks its SDK handle live while it exists; the worker calls only live handles. */
    static void setDeviceLive(int vendor, void *device, bool live);
    static bool isDeviceLive(int vendor, void *device);

    /** Size of a query's answer buffer. */
    static constexpr int kAnswerBytes = 4194304;
    /** The command a simple command of number 0 goes out as. */
    static constexpr int kDefaultCommand = 890;

signals:
    void postMsg(qint32 vendor, void *device, qint32 message, QString request, QObject *receiver);
    void postSetMsg(qint32 vendor, void *device, qint32 message, QString request, QString value,
                    QObject *receiver);
    void postSimpleMsg(qint32 vendor, void *device, qint32 command, qint32 subCommand, QObject *receiver);
    void postSetSimpleMsg(qint32 vendor, void *device, qint32 command, qint32 subCommand, QByteArray data,
                          QObject *receiver);

private:
    friend class kxMsgWrap;
    kxDevWrap();
    void registerReceiver(QObject *receiver);
    /** Posts event to receiver when it is registered; deletes it otherwise. */
    void answer(QObject *receiver, class QEvent *event);

    QThread *m_thread = nullptr;
    kxMsgWrap *m_msgWrap = nullptr;
    QMap<QObject *, bool> m_receivers;
    std::mutex m_mutex;
};

/** The worker thread's side of kxDevWrap: makes one device call per request. */
class kxMsgWrap : public QObject
{
    Q_OBJECT
public:
    explicit kxMsgWrap(kxDevWrap *owner) : m_owner(owner) {}

    void recvMsg(qint32 vendor, void *device, qint32 message, QString request, QObject *receiver);
    void recvSetMsg(qint32 vendor, void *device, qint32 message, QString request, QString value,
                    QObject *receiver);
    void recvSimpleMsg(qint32 vendor, void *device, qint32 command, qint32 subCommand, QObject *receiver);
    void recvSetSimpleMsg(qint32 vendor, void *device, qint32 command, qint32 subCommand, QByteArray data,
                          QObject *receiver);

private:
    kxDevWrap *m_owner;
};
