// The event subscription of one camera session: turns the camera's event service into motion and disk
// reports for the session's alarm callback. With a pull point (the camera's WSPullPointSupport) each
// pass pulls what is waiting; otherwise the camera pushes notifications to a KXAlarmSession on the local
// address that reaches it, and each pass renews the subscription. Motion is reported only when it
// changes (started, ended); a disk full or failed message is reported as it comes.
//
// Threads: start, setTimeZone and stop_alarm on the session's connect thread; init, stop, the pushed
// notifications and every callback on the library's I/O thread. Fields both use are under one mutex.
#pragma once
#include "event/KXAlarmSession.h"
#include "session/OnvifRecords.h"

#include <kxnet.h>
#include <kxonvif.h>

#include <memory>
#include <mutex>
#include <string>

namespace kxonvif {

class KXAlarm : public std::enable_shared_from_this<KXAlarm>
{
public:
    static constexpr const char *kTerminationTime = "PT60S";
    /** Below the 30 s receive time-out, so a quiet pull ends at the camera, not by abandoning it. */
    static constexpr const char *kPullTimeout = "PT20S";
    static constexpr int kMessageLimit = 20;
    static constexpr unsigned kConnectTimeoutMs = 10000;

    static std::shared_ptr<KXAlarm> start_alarm();
    /** Unsubscribes, closes the listener and lets go of the caller's pointer. */
    static void stop_alarm(std::shared_ptr<KXAlarm> &alarm);

    KXAlarm() = default;
    ~KXAlarm();
    KXAlarm(const KXAlarm &) = delete;
    KXAlarm &operator=(const KXAlarm &) = delete;

    /** After each login: the camera's login address, port and account, the callback and the Events
     *  capability. */
    void init(const std::string &address, int port, const std::string &user, const std::string &password,
              KXNetMessageCallback callback, void *userData, const EventsCapa &events);
    /** The camera's POSIX zone text (CST-8:00:00 is eight hours east); "" keeps report times in UTC. */
    void setTimeZone(const std::string &zone);
    /** One pass of subscription upkeep; blocks for the camera's answers. */
    void start();
    /** No callback after this (I/O thread, or before any callback can be posted). */
    void stop();

    /** A pushed request (header and body), as the listener hands it on. I/O thread. */
    void listen_alaram(const char *data, size_t length);

    /** What a notification's topic is to the client. */
    enum class TopicKind
    {
        None,
        Motion,
        DiskFull,
        DiskError
    };
    /** A topic's path without namespace prefixes and blanks: " tns1:VideoSource/ tnsx:MotionAlarm" gives
     *  "VideoSource/MotionAlarm". */
    static std::string topicPath(const std::string &topic);
    /** The kind of a topic and, in *item, the name of the data item that carries its value. */
    static TopicKind topicKind(const std::string &topic, const char **item);

    /** The camera's UTC text as a date-time in zone (POSIX text; "" = UTC); false when unreadable. */
    static bool timeFilled(const std::string &utc, const std::string &zone, KXNetDateTime &time);

    /** The address the camera's pushes go to, "" without a base subscription (tests). */
    std::string consumerAddress() const;
    std::string subscriptionAddress() const;

private:
    struct Item
    {
        std::string utc, name, value;
    };
    /** The kind of a pulled message and its item; None for another topic, no such item or unreadable XML. */
    static TopicKind readItem(const std::string &topic, const char *messageXml, Item &found);
    void alarm_pull();
    void start_connect();
    bool subscribe(const std::string &local);
    void alarm_closeSocket();
    void motionValue(const Item &item);
    void diskReport(const Item &item, uint8_t status);
    void notify(uint32_t message, const void *record, uint32_t size);
    void stop_alarm();
    std::string zone() const;

    mutable std::mutex m_lock;
    std::string m_eventAddress;
    std::string m_address;
    std::string m_user, m_password;
    std::string m_subscription;
    std::string m_consumer;
    std::string m_timeZone;
    int m_port = 0;
    bool m_accountSet = false;
    bool m_pullPoint = false;
    bool m_subscribed = false;
    bool m_stopped = false;
    KXNetMessageCallback m_callback = nullptr;
    void *m_userData = nullptr;
    int m_checkSocket = -1;         // base mode: the connection whose local end names the consumer address
    KXOnvifMotionReport m_motion{}; // the last motion report; its state is the current motion state
    std::shared_ptr<KXAlarmSession> m_listener;
};

} // namespace kxonvif
