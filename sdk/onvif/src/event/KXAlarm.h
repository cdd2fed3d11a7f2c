// The event subscription of one camera session: turns the camera's event service into motion and disk
// reports for the session's alarm callback. With a pull point (the camera's WSPullPointSupport) a thread
// of the subscription's own keeps one PullMessages outstanding: the next goes when the last answers, so
// the camera's long poll sets the pace and a change is reported as it happens, whatever the session's
// connect loop does; the same thread renews the pull point as its termination time needs and makes a new
// one when the camera forgot it. Otherwise the camera pushes notifications to a KXAlarmSession on the
// local address that reaches it, and each pass of the connect loop renews the subscription. Motion is
// reported only when it changes (started, ended); a disk full or failed message is reported as it comes.
//
// Threads: start, setTimeZone and stop_alarm on the session's connect thread; init, stop, the pushed
// notifications and every callback on the library's I/O thread; pulls, renewals of a pull point and its
// re-creation on the pull thread, which stop ends at once (a pull in flight is abandoned) and stop_alarm
// joins. Fields they share are under one mutex.
#pragma once
#include "event/KXAlarmSession.h"
#include "session/OnvifRecords.h"

#include <kxnet.h>
#include <kxonvif.h>

#include <memory>
#include <mutex>
#include <pthread.h>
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
    /** A pull point is renewed once half its termination time has passed (scaled in tests). */
    static constexpr unsigned kRenewAfterMs = 30000;
    /** After a failed creation or a pull point lost, the next try waits this long (scaled in tests). */
    static constexpr unsigned kRetryPauseMs = 5000;
    /** A camera that answers an empty pull at once, without holding it, is asked at most this often. */
    static constexpr unsigned kQuickPullPauseMs = 500;

    static std::shared_ptr<KXAlarm> start_alarm();
    /** Unsubscribes, closes the listener and lets go of the caller's pointer. */
    static void stop_alarm(std::shared_ptr<KXAlarm> &alarm);

    KXAlarm();
    ~KXAlarm();
    KXAlarm(const KXAlarm &) = delete;
    KXAlarm &operator=(const KXAlarm &) = delete;

    /** After each login: the camera's login address, port and account, the callback and the Events
     *  capability. */
    void init(const std::string &address, int port, const std::string &user, const std::string &password,
              KXNetMessageCallback callback, void *userData, const EventsCapa &events);
    /** The camera's POSIX zone text (CST-8:00:00 is eight hours east); "" keeps report times in UTC. */
    void setTimeZone(const std::string &zone);
    /** One pass of subscription upkeep: with a pull point, starts the pull thread when it does not run;
     *  otherwise renews or makes the pushed subscription and blocks for the camera's answers. */
    void start();
    /** No callback after this (I/O thread, or before any callback can be posted); the pull thread's
     *  request in flight is abandoned and the thread ends. */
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
    enum class PullResult
    {
        Messages,
        Empty,
        Failed
    };
    void pullLoop();
    bool createPullPoint();
    bool renewPullPoint();
    PullResult alarm_pull();
    bool stopped() const;
    /** Waits up to ms unless the session stops; false on a stop. */
    bool pauseUnlessStopped(unsigned ms) const;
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
    int m_stopFd = -1;      // readable once stopped: wakes the pull thread's waits and requests
    bool m_pulling = false; // the pull thread was started
    pthread_t m_pullThread{};
    int m_checkSocket = -1;         // base mode: the connection whose local end names the consumer address
    KXOnvifMotionReport m_motion{}; // the last motion report; its state is the current motion state
    std::shared_ptr<KXAlarmSession> m_listener;
};

} // namespace kxonvif
