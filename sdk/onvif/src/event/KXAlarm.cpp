/*
 * Receives a camera's ONVIF events and reports motion and disk faults to a callback. init() must
 * come before start(), which takes one of two routes: a thread that creates a pull point and
 * long-polls it, or a subscription whose notifications the camera sends to a local listener. Both
 * turn XML into JSON, match the topic and pass motion to motionValue(), which reports changes;
 * disk reports come from the pull route. m_lock guards the state shared between threads and is not
 * held during requests, and notify() hands each record to the library's io_service. stop_alarm()
 * ends either route and unsubscribes.
 */
#include "event/KXAlarm.h"

#include "OnvifLog.h"
#include "OnvifProxyGuard.h"
#include "SearchDev.h"
#include "XmlBounds.h"
#include "event/xml2json.h"
#include "hl/io_service.h"
#include "hl/thread.h"

#include "soapPullPointSubscriptionBindingProxy.h"

#include <kxcommon/TimeScale.h>

#include <boost/date_time/local_time/local_time.hpp>

#include <chrono>
#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kxonvif {
namespace {

using Guard = OnvifProxyGuard<PullPointSubscriptionBindingProxy>;
using Json = rapidjson::Value;

// Lookups that a missing member or one of another kind answers with nothing.
const Json *member(const Json *value, const char *name)
{
    if (!value || !value->IsObject())
        return nullptr;
    auto it = value->FindMember(name);
    return it == value->MemberEnd() ? nullptr : &it->value;
}

const Json *path(const Json *value, std::initializer_list<const char *> names)
{
    // member() answers null with null, so the walk needs no check of its own: the first missing
    // step makes the whole result null.
    for (const char *name : names)
        value = member(value, name);
    return value;
}

std::string text(const Json *value)
{
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength())
                                      : std::string();
}

// The data item named wanted of a converted tt:Message ("Message" is its object), with the time.
bool readMessage(const Json *message, const char *wanted, std::string &utc, std::string &value)
{
    utc = text(member(message, "@UtcTime"));
    // SimpleItem may be one object or an array of them. With no item at all take() gets null,
    // compares an empty name and answers false; utc is set even when the wanted item is not found.
    const Json *items = path(message, {"Data", "SimpleItem"});
    auto take = [&](const Json *item) {
        if (text(member(item, "@Name")) != wanted)
            return false;
        value = text(member(item, "@Value"));
        return true;
    };
    if (items && items->IsArray()) {
        for (const Json &item : items->GetArray())
            if (take(&item))
                return true;
        return false;
    }
    return take(items);
}

// The topics the client acts on, by path; cameras report motion in either of the two forms.
struct TopicRow
{
    const char *path;
    const char *item;
    KXAlarm::TopicKind kind;
};
// Rows are compared with the whole path after topicPath() removed the prefixes, so a topic that
// merely begins like a row does not match. The second column names the SimpleItem that holds the
// value.
const TopicRow kTopics[] = {
    {"RuleEngine/CellMotionDetector/Motion", "IsMotion", KXAlarm::TopicKind::Motion},
    {"VideoSource/MotionAlarm", "State", KXAlarm::TopicKind::Motion},
    {"Device/HardwareFailure/HardDiskFull", "HardDiskNo", KXAlarm::TopicKind::DiskFull},
    {"Device/HardwareFailure/HardDiskError", "HardDiskNo", KXAlarm::TopicKind::DiskError},
};

// The Address of an endpoint reference's content.
std::string endpointAddress(const char *literal)
{
    std::string json;
    rapidjson::Document document;
    // The literal may hold several sibling elements, and a document needs a single root, hence the
    // <r> around it. Address is a plain string or an object with its text under "#text"; a failure
    // at any step gives an empty string.
    if (!literal || !xml2json(std::string("<r>") + literal + "</r>", json) ||
        document.Parse(json.c_str()).HasParseError())
        return {};
    const Json *address = path(&document, {"r", "Address"});
    const std::string plain = text(address);
    return plain.empty() ? text(member(address, "#text")) : plain;
}

// The camera's address as a numeric IPv4 or IPv6 address (a host name is resolved).
bool resolveCamera(const std::string &host, int port, sockaddr_storage &out, socklen_t &length)
{
    addrinfo hints{};
    // The family stays open, so the first answer may be IPv4 or IPv6. The address is copied out
    // because freeaddrinfo() releases the whole list.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list)
        return false;
    std::memcpy(&out, list->ai_addr, list->ai_addrlen);
    length = list->ai_addrlen;
    freeaddrinfo(list);
    return true;
}

// A connection to the camera within timeoutMs; its descriptor, or -1.
int connectWithin(const sockaddr_storage &address, socklen_t length, unsigned timeoutMs)
{
    // The socket is non-blocking so that connect() returns at once and poll() can bound the wait;
    // it stays non-blocking for the caller, who also owns the descriptor.
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // Writable means that the attempt has finished, not that it succeeded: a refused
        // connection also wakes poll(), and SO_ERROR tells the two apart. A time-out makes poll()
        // return 0 and fails here as well.
        if (errno != EINPROGRESS || ::poll(&p, 1, int(timeoutMs)) != 1 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

std::string localAddressOf(int fd)
{
    // On a connected socket this is the address the system chose for the route to the camera,
    // which is why the connection has to stand first.
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    char textBuffer[INET6_ADDRSTRLEN] = {};
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return {};
    const void *raw = local.ss_family == AF_INET
                          ? static_cast<const void *>(&reinterpret_cast<sockaddr_in &>(local).sin_addr)
                          : static_cast<const void *>(&reinterpret_cast<sockaddr_in6 &>(local).sin6_addr);
    return inet_ntop(local.ss_family, raw, textBuffer, sizeof textBuffer) ? textBuffer : std::string();
}

// Where the local end is 127.0.0.1 the host's address that shares the longest prefix with the camera's
// is what the camera can reach.
std::string checkLocalIP(const std::string &local, const std::string &camera)
{
    if (local != "127.0.0.1")
        return local;
    // The comparison goes by characters of the text, not by network bits: a candidate sharing the
    // ten characters "192.168.1." with the camera beats one sharing just the leading "1". On a tie
    // the earlier candidate stays, and with nothing in common the loopback address is returned.
    std::string best = local;
    size_t bestLength = 0;
    for (const std::string &candidate : SearchDev::localAddresses()) {
        size_t same = 0;
        while (same < candidate.size() && same < camera.size() && candidate[same] == camera[same])
            ++same;
        if (same > bestLength) {
            bestLength = same;
            best = candidate;
        }
    }
    return best;
}

void prepare(Guard &guard)
{
    guard.prepare(true);
}

// Makes a context's receives end at once when stopFd turns readable: a long poll is waited for in the
// receive, and a stopped session must not sit out the camera's hold.
struct StoppableReceive
{
    std::size_t (*previous)(soap *, char *, std::size_t) = nullptr;
    int stopFd = -1;

    // The context keeps a plain pointer to this object, so it must stay in place for as long as
    // requests run on that context. Callers declare it after the guard and before the first
    // request.
    StoppableReceive(soap *ctx, int fd) : previous(ctx->frecv), stopFd(fd)
    {
        ctx->user = this;
        ctx->frecv = &StoppableReceive::receive;
    }

    static std::size_t receive(soap *ctx, char *buffer, std::size_t size)
    {
        auto *self = static_cast<StoppableReceive *>(ctx->user);
        // For example, a time-out of 5 gives 5000 ms and -500000 gives 500 ms. Anything under a
        // millisecond is raised to 1, since 0 would make poll() return without waiting; a time-out
        // of 0 becomes -1 and waits without limit.
        if (soap_valid_socket(ctx->socket)) {
            // gSOAP keeps positive time-outs in seconds and negative ones in microseconds.
            const int timeoutMs = ctx->recv_timeout > 0   ? ctx->recv_timeout * 1000
                                  : ctx->recv_timeout < 0 ? std::max(1, -ctx->recv_timeout / 1000)
                                                          : -1;
            pollfd fds[2] = {{ctx->socket, POLLIN, 0}, {self->stopFd, POLLIN, 0}};
            int ready;
            do
                ready = ::poll(fds, 2, timeoutMs);
            while (ready < 0 && errno == EINTR);
            // The stop descriptor wins even when data is ready too. gSOAP takes 0 bytes as the end
            // of the connection, so the pending request fails instead of waiting on.
            if (ready <= 0 || fds[1].revents)
                return 0; // stopped, or nothing within the receive time-out: the request ends here
        }
        return self->previous(ctx, buffer, size);
    }
};

} // namespace

std::shared_ptr<KXAlarm> KXAlarm::start_alarm()
{
    return std::make_shared<KXAlarm>();
}

// If eventfd() fails, m_stopFd is -1. poll() ignores negative descriptors, so waits then end by
// their own time-outs and the loops still see m_stopped.
KXAlarm::KXAlarm() : m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

KXAlarm::~KXAlarm()
{
    if (m_checkSocket >= 0)
        ::close(m_checkSocket);
    if (m_stopFd >= 0)
        ::close(m_stopFd);
    onvifLog(LogCategory::PreviewStatus, "dev(%s) ~KXAlarm", m_address.c_str());
}

// The caller's pointer is emptied, yet the object can live on for a while: records queued by
// notify() hold their own reference to it.
void KXAlarm::stop_alarm(std::shared_ptr<KXAlarm> &alarm)
{
    if (!alarm)
        return;
    alarm->stop_alarm();
    alarm.reset();
}

// A repeated call replaces the event address, callback and mode but keeps the first account and an
// existing listener. Without a usable suffix in XAddr the event address stays empty, and start()
// then does nothing. Clearing m_subscribed makes the next start_connect() subscribe anew instead
// of renewing.
void KXAlarm::init(const std::string &address, int port, const std::string &user, const std::string &password,
                   KXNetMessageCallback callback, void *userData, const EventsCapa &events)
{
    const char *suffix = SearchDev::GetSuffixStr(events.XAddr);
    std::lock_guard<std::mutex> lock(m_lock);
    m_subscribed = false;
    m_stopped = false;
    // Only the path of the reported address is used: requests go to the login host.
    m_eventAddress = suffix ? SearchDev::serviceUrl(address, port, events.XAddr) : std::string();
    // The account is the session's for its whole life: set once, read by the connect thread unlocked.
    if (!m_accountSet) {
        m_address = address;
        m_port = port;
        m_user = user;
        m_password = password;
        m_accountSet = true;
    }
    m_callback = callback;
    m_userData = userData;
    m_pullPoint = events.WSPullPointSupport != 0;
    if (!m_pullPoint && !m_listener)
        m_listener = KXAlarmSession::start_alarmSession();
}

void KXAlarm::setTimeZone(const std::string &zone)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_timeZone = zone;
}

std::string KXAlarm::zone() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_timeZone;
}

std::string KXAlarm::consumerAddress() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_subscribed ? m_consumer : std::string();
}

std::string KXAlarm::subscriptionAddress() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_subscription;
}

// The flag ends the loops and the eventfd ends the waits. The descriptor is not read back after a
// wake-up, so it stays readable and each later wait on it returns at once too.
void KXAlarm::stop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_stopped = true;
    const uint64_t one = 1;
    if (m_stopFd >= 0 && ::write(m_stopFd, &one, sizeof one) != sizeof one)
        onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) stop signal not written", m_address.c_str(), m_port);
}

bool KXAlarm::stopped() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stopped;
}

// True when the full pause went by without a stop. An interrupting signal starts the pause over
// with its full length.
bool KXAlarm::pauseUnlessStopped(unsigned ms) const
{
    pollfd p{m_stopFd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, int(ms));
    while (ready < 0 && errno == EINTR);
    return ready == 0 && !stopped();
}

// In listener mode each call either renews the standing subscription or builds a new one, so the
// subscription is kept up by calling this again. In pull mode the thread renews by itself, and a
// further call finds m_pulling set and returns.
void KXAlarm::start()
{
    std::string eventAddress;
    bool pullPoint;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopped)
            return;
        eventAddress = m_eventAddress;
        pullPoint = m_pullPoint;
    }
    onvifLog(LogCategory::PreviewStatus, "dev(%s:%d)  WSPullPointSupport=%d", m_address.c_str(), m_port,
             int(pullPoint));
    if (eventAddress.empty())
        return;
    if (!pullPoint) {
        start_connect();
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pulling || m_stopped)
        return;
    // The thread's own reference keeps the object alive until pullLoop() returns, so the
    // destructor cannot close the stop descriptor under it. m_pulling is set after the thread
    // exists: if the start throws, stop_alarm() has nothing to join.
    auto self = shared_from_this();
    try {
        m_pullThread = hl::thread::start([self] { self->pullLoop(); }, false);
        m_pulling = true;
    } catch (const std::exception &error) {
        onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) no pull thread: %s", m_address.c_str(), m_port,
                 error.what());
    }
}

void KXAlarm::pullLoop()
{
    using Clock = std::chrono::steady_clock;
    const auto renewPause = std::chrono::milliseconds(kxcommon::scaledMs(kRenewAfterMs));
    auto renewAt = Clock::now() + renewPause;
    while (!stopped()) {
        // An empty subscription address is the sign that a pull point is needed, at the first
        // round and after renewPullPoint() has cleared a refused one.
        if (subscriptionAddress().empty()) {
            if (!createPullPoint()) {
                pauseUnlessStopped(unsigned(kxcommon::scaledMs(kRetryPauseMs)));
                continue;
            }
            renewAt = Clock::now() + renewPause;
        } else if (Clock::now() >= renewAt) {
            if (!renewPullPoint())
                continue; // a new pull point next
            renewAt = Clock::now() + renewPause;
        }
        const auto began = Clock::now();
        const PullResult result = alarm_pull();
        if (stopped())
            break;
        if (result == PullResult::Failed) {
            // A pull point the camera forgot refuses its renewal too; one that still stands had a passing
            // failure and is asked again after a pause.
            if (!renewPullPoint())
                continue;
            renewAt = Clock::now() + renewPause;
        }
        // The time includes a renewal made after a failed pull. A camera that answers at once
        // without messages would otherwise be asked in a tight loop: an answer after 300 ms leaves
        // kQuickPullPauseMs less 300 to wait. After messages there is no pause, since more may be
        // queued.
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
        if (result != PullResult::Messages && tookMs < kQuickPullPauseMs)
            pauseUnlessStopped(unsigned(kQuickPullPauseMs - tookMs));
    }
}

bool KXAlarm::createPullPoint()
{
    std::string eventAddress;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        eventAddress = m_eventAddress;
    }
    Guard guard(m_address, m_port, m_user, m_password);
    StoppableReceive stoppable(guard.context(), m_stopFd);
    prepare(guard);
    _tev__CreatePullPointSubscription request;
    // The request holds just a pointer to this string, so it has to outlive the call.
    std::string termination = kTerminationTime;
    request.InitialTerminationTime = &termination;
    _tev__CreatePullPointSubscriptionResponse response;
    std::string reported;
    // The order matters: the response is read only after the call succeeded. A reply without a
    // usable address counts as a failure too, because later requests would have no target.
    if (eventAddress.empty() ||
        guard.proxy().CreatePullPointSubscription(eventAddress.c_str(), nullptr, &request, response) !=
            SOAP_OK ||
        (reported = endpointAddress(response.SubscriptionReference.__any)).empty()) {
        onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) CreatePullPointSubscription: %s", m_address.c_str(),
                 m_port, soapErrorText(guard.context()).c_str());
        return false;
    }
    const std::string address = SearchDev::serviceUrl(m_address, m_port, reported);
    std::lock_guard<std::mutex> lock(m_lock);
    m_subscription = address;
    return true;
}

bool KXAlarm::renewPullPoint()
{
    const std::string subscription = subscriptionAddress();
    Guard guard(m_address, m_port, m_user, m_password);
    StoppableReceive stoppable(guard.context(), m_stopFd);
    prepare(guard);
    _wsnt__Renew renew;
    renew.TerminationTime = kTerminationTime;
    _wsnt__RenewResponse renewed;
    if (guard.proxy().Renew(subscription.c_str(), nullptr, &renew, renewed) == SOAP_OK)
        return true;
    onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) Renew: %s", m_address.c_str(), m_port,
             soapErrorText(guard.context()).c_str());
    // During a stop the renewal fails because its receive was cut short, not because the camera
    // refused. The address is then kept, as stop_alarm() still needs it to unsubscribe.
    if (!stopped()) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_subscription.clear();
    }
    return false;
}

// Strips prefixes and white space from a topic. In "tns1:VideoSource/MotionAlarm" the ':' discards
// "tns1", the '/' moves "VideoSource/" into path, and the rest is appended at the end, giving
// "VideoSource/MotionAlarm".
std::string KXAlarm::topicPath(const std::string &topic)
{
    std::string path, segment;
    for (const char c : topic) {
        // isspace() is undefined for negative values, which a plain char can have for bytes above
        // 127, hence the cast.
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (c == ':') { // what came before was the segment's prefix
            segment.clear();
        } else if (c == '/') {
            path += segment + '/';
            segment.clear();
        } else {
            segment += c;
        }
    }
    return path + segment;
}

KXAlarm::TopicKind KXAlarm::topicKind(const std::string &topic, const char **item)
{
    const std::string wanted = topicPath(topic);
    for (const TopicRow &row : kTopics)
        if (wanted == row.path) {
            *item = row.item;
            return row.kind;
        }
    *item = nullptr;
    return TopicKind::None;
}

KXAlarm::TopicKind KXAlarm::readItem(const std::string &topic, const char *messageXml, Item &found)
{
    const char *item = nullptr;
    const TopicKind kind = topicKind(topic, &item);
    std::string json;
    rapidjson::Document document;
    // The topic is tested first, so messages of other topics are never converted. On failure found
    // may already be partly filled; its content counts only when the result is not None.
    if (kind == TopicKind::None || !messageXml || !xml2json(messageXml, json) ||
        document.Parse(json.c_str()).HasParseError() ||
        !readMessage(member(&document, "Message"), item, found.utc, found.value))
        return TopicKind::None;
    found.name = item;
    return kind;
}

KXAlarm::PullResult KXAlarm::alarm_pull()
{
    const std::string subscription = subscriptionAddress();
    Guard guard(m_address, m_port, m_user, m_password);
    StoppableReceive stoppable(guard.context(), m_stopFd);
    prepare(guard);
    _tev__PullMessages request;
    request.Timeout = kPullTimeout;
    request.MessageLimit = kMessageLimit;
    _tev__PullMessagesResponse response;
    if (guard.proxy().PullMessages(subscription.c_str(), nullptr, &request, response) != SOAP_OK) {
        // After a stop the failure is the expected end of the long poll and is not logged.
        if (!stopped())
            onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) PullMessages: %s", m_address.c_str(), m_port,
                     soapErrorText(guard.context()).c_str());
        return PullResult::Failed;
    }
    if (response.wsnt__NotificationMessage.empty())
        return PullResult::Empty;
    // Every message in order: a motion that starts and ends within one pull is reported both ways.
    for (const wsnt__NotificationMessageHolderType *message : response.wsnt__NotificationMessage) {
        Item item;
        const TopicKind kind = message && message->Topic
                                   ? readItem(message->Topic->__item, message->Message.__any, item)
                                   : TopicKind::None;
        if (kind == TopicKind::Motion)
            motionValue(item);
        else if (kind != TopicKind::None)
            diskReport(item, kind == TopicKind::DiskFull ? KXONVIF_DISK_FULL : KXONVIF_DISK_ERROR);
    }
    return PullResult::Messages;
}

// Reports motion only when it changes. A message with an unreadable time is dropped before it can
// alter the state, so the next readable one still counts as the change.
void KXAlarm::motionValue(const Item &item)
{
    KXNetDateTime time{};
    if (!timeFilled(item.utc, zone(), time))
        return;
    // Taken after zone(), which locks the same non-recursive mutex; the other way round the thread
    // would block on itself.
    std::unique_lock<std::mutex> lock(m_lock);
    const bool on = item.value == "true";
    // With state 1 a further "true" is a repeat and returns, while "false" goes on to set 0. Text
    // other than these two words leaves the state alone.
    if ((!on && item.value != "false") || (on == (m_motion.state == 1)))
        return;
    m_motion.state = on ? 1 : 0;
    m_motion.time = time;
    m_motion.msg_type = KXONVIF_MSG_MOTION;
    // Copied under the lock because the other thread may change m_motion once it is released.
    const KXOnvifMotionReport report = m_motion;
    lock.unlock();
    onvifLog(LogCategory::MsgStatus, "dev(%s) motion alarm time=%s", m_address.c_str(), item.utc.c_str());
    notify(KXONVIF_MSG_MOTION, &report, sizeof report);
}

// Unlike motion, disk faults are not compared with an earlier state: each message with a readable
// time is reported.
void KXAlarm::diskReport(const Item &item, uint8_t status)
{
    KXOnvifDiskReport report{};
    if (!timeFilled(item.utc, zone(), report.time))
        return;
    report.status = status;
    // A longer value is cut to the size of the field; after a shorter one the remaining bytes are
    // zero from the initialisation above.
    std::memcpy(report.disk_no, item.value.data(), std::min(item.value.size(), sizeof report.disk_no));
    notify(KXONVIF_MSG_DISK, &report, sizeof report);
}

void KXAlarm::notify(uint32_t message, const void *record, uint32_t size)
{
    // Callers pass records on their own stack, and the callback runs later, so the bytes are
    // copied. This holds for plain records without pointers to other data.
    std::vector<uint8_t> copy(static_cast<const uint8_t *>(record),
                              static_cast<const uint8_t *>(record) + size);
    auto self = shared_from_this();
    hl::io_service::library().post([self, message, copy] {
        KXNetMessageCallback callback;
        void *user;
        {
            // The stop flag is read when the task runs, so records still queued at a stop are
            // dropped. The callback is called after the lock is released and may therefore call
            // back into this object; its data pointer is valid during the call only.
            std::lock_guard<std::mutex> lock(self->m_lock);
            if (self->m_stopped || !self->m_callback)
                return;
            callback = self->m_callback;
            user = self->m_userData;
        }
        callback(message, copy.data(), uint32_t(copy.size()), user);
    });
}

void KXAlarm::start_connect()
{
    std::string subscription;
    bool subscribed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        subscription = m_subscription;
        subscribed = m_subscribed;
    }
    // Renewal needs the check socket, the flag and the address together; lacking one of them,
    // everything is built anew. A failed renewal only tears down, and the next call then
    // subscribes again.
    if (m_checkSocket >= 0 && subscribed && !subscription.empty()) {
        Guard guard(m_address, m_port, m_user, m_password);
        prepare(guard);
        _wsnt__Renew renew;
        renew.TerminationTime = kTerminationTime;
        _wsnt__RenewResponse renewed;
        if (guard.proxy().Renew(subscription.c_str(), nullptr, &renew, renewed) != SOAP_OK) {
            onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) Renew subscribe  failed", m_address.c_str(),
                     m_port);
            alarm_closeSocket();
        }
        return;
    }
    alarm_closeSocket();
    sockaddr_storage camera{};
    socklen_t length = 0;
    if (!resolveCamera(m_address, m_port, camera, length)) {
        onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) start subscribe err", m_address.c_str(), m_port);
        return;
    }
    const int fd = connectWithin(camera, length, unsigned(kxcommon::scaledMs(kConnectTimeoutMs)));
    if (fd < 0) {
        onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) check connection failed", m_address.c_str(), m_port);
        return;
    }
    // Held open after the address lookup, since a valid descriptor is part of the test for a
    // standing subscription at the next call.
    m_checkSocket = fd;
    char cameraText[INET6_ADDRSTRLEN] = {};
    const void *raw = camera.ss_family == AF_INET
                          ? static_cast<const void *>(&reinterpret_cast<sockaddr_in &>(camera).sin_addr)
                          : static_cast<const void *>(&reinterpret_cast<sockaddr_in6 &>(camera).sin6_addr);
    inet_ntop(camera.ss_family, raw, cameraText, sizeof cameraText);
    const std::string local = checkLocalIP(localAddressOf(fd), cameraText);
    boost::system::error_code error;
    const auto cameraAddress = boost::asio::ip::make_address(cameraText, error);
    // The listener belongs to this object, so a strong reference in its handler could keep both
    // alive for good. With the weak one, data arriving after the session is gone is ignored.
    std::weak_ptr<KXAlarm> weak = shared_from_this();
    // The listener has to run before subscribe(), which puts its port into the consumer address
    // and after which the camera may send at once. A failure at any step clears what was set up.
    if (local.empty() || error ||
        !m_listener->start_listen(
            [weak](const char *data, size_t size) {
                if (auto self = weak.lock())
                    self->listen_alaram(data, size);
            },
            cameraAddress, local) ||
        !subscribe(local))
        alarm_closeSocket();
}

bool KXAlarm::subscribe(const std::string &local)
{
    std::string eventAddress;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        eventAddress = m_eventAddress;
    }
    // A colon in the text marks IPv6, which a URL needs in brackets; otherwise its last group
    // could not be told from the port.
    const bool v6 = local.find(':') != std::string::npos;
    const std::string consumer = "http://" + (v6 ? "[" + local + "]" : local) + ":" +
                                 std::to_string(m_listener->port()) + m_listener->newPath();
    Guard guard(m_address, m_port, m_user, m_password);
    prepare(guard);
    _wsnt__Subscribe request;
    // request points into this string, so it must stay alive until Subscribe() has returned. The
    // const_cast is there because the generated field is a plain char pointer.
    const std::string reference =
        "<wsa5:Address xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\">" + consumer + "</wsa5:Address>";
    request.ConsumerReference.__any = const_cast<char *>(reference.c_str());
    std::string termination = kTerminationTime;
    request.InitialTerminationTime = &termination;
    _wsnt__SubscribeResponse response;
    const int result = guard.proxy().Subscribe(eventAddress.c_str(), nullptr, &request, response);
    onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) req subscribe r:%d", m_address.c_str(), m_port, result);
    const std::string reported =
        result == SOAP_OK ? endpointAddress(response.SubscriptionReference.__any) : "";
    if (reported.empty())
        return false;
    const std::string subscription = SearchDev::serviceUrl(m_address, m_port, reported);
    prepare(guard);
    // Asks the camera to send the present state of its properties, so that motion already going on
    // is learned without waiting for its next change.
    _tev__SetSynchronizationPoint sync;
    _tev__SetSynchronizationPointResponse synced;
    const int syncResult =
        guard.proxy().SetSynchronizationPoint(subscription.c_str(), nullptr, &sync, synced);
    onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) subscribe  ret:%d", m_address.c_str(), m_port,
             syncResult);
    if (syncResult != SOAP_OK)
        return false;
    // The three members are set under one lock after both requests succeeded, so other threads see
    // either no subscription or a complete one.
    std::unique_lock<std::mutex> lock(m_lock);
    m_subscription = subscription;
    m_consumer = consumer;
    m_subscribed = true;
    // Motion that was on when the old subscription went is reported ended: its end may have been missed.
    const bool wasOn = m_motion.state == 1;
    // The closing report keeps the time of the last change. m_motion is then reset, so that motion
    // still going on counts as a new start when the camera reports it.
    KXOnvifMotionReport ended = m_motion;
    ended.state = 0;
    m_motion = KXOnvifMotionReport{};
    lock.unlock();
    if (wasOn)
        notify(KXONVIF_MSG_MOTION, &ended, sizeof ended);
    return true;
}

// Clears the local state and sends nothing to the camera, so an Unsubscribe has to come before it.
// m_checkSocket is not covered by m_lock: start() and stop_alarm() must not overlap.
void KXAlarm::alarm_closeSocket()
{
    if (m_checkSocket >= 0)
        ::close(m_checkSocket);
    m_checkSocket = -1;
    std::lock_guard<std::mutex> lock(m_lock);
    m_subscribed = false;
    m_subscription.clear();
    m_consumer.clear();
}

void KXAlarm::listen_alaram(const char *data, size_t length)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopped)
            return;
    }
    const std::string request(data, length);
    // Whatever precedes the XML declaration, such as HTTP headers, is skipped by this search. Data
    // without a declaration is ignored.
    const size_t xml = request.find("<?xml");
    if (xml == std::string::npos)
        return;
    // The converter bounds the nesting itself: a notification nested without end is refused here.
    std::string json;
    rapidjson::Document document;
    if (!xml2json(request.substr(xml), json) || document.Parse(json.c_str()).HasParseError()) {
        onvifLog(LogCategory::PreviewStatus,
                 "dev(%s:%d) notification refused: malformed or nested deeper than %u elements",
                 m_address.c_str(), m_port, kMaxXmlDepth);
        return;
    }
    const Json *messages = path(&document, {"Envelope", "Body", "Notify", "NotificationMessage"});
    // Answers true once the topic is motion, even if its message lacks the wanted item, and the
    // loop below ends there. Other topics, disk faults included, give false and are passed over.
    auto examine = [&](const Json *message) {
        // The topic is a plain text, or an object with its text when it carries a Dialect.
        const Json *topic = member(message, "Topic");
        const char *name = nullptr;
        if (topicKind(topic && topic->IsString() ? text(topic) : text(member(topic, "#text")), &name) !=
            TopicKind::Motion)
            return false;
        Item item;
        // Message appears twice because the notification's own Message element wraps the
        // tt:Message that holds the time and the data.
        if (readMessage(path(message, {"Message", "Message"}), name, item.utc, item.value))
            motionValue(item);
        return true;
    };
    if (messages && messages->IsArray()) {
        for (const Json &message : messages->GetArray())
            if (examine(&message))
                break;
    } else {
        // A single message arrives as an object instead of an array. If the path led nowhere this
        // passes null, which yields an empty topic and no report.
        examine(messages);
    }
}

// Ends the session in a fixed order: pull thread, Unsubscribe, local state, listener. m_pulling is
// taken and cleared under the lock, so a second call does not join again. It must not run on the
// pull thread, which would wait for itself.
void KXAlarm::stop_alarm()
{
    bool pulling;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        pulling = m_pulling;
        m_pulling = false;
    }
    if (pulling) {
        stop();
        // Joined without m_lock, which the loop needs in order to finish. The subscription is read
        // only afterwards, because until then the thread could still create or clear one.
        hl::thread::join(m_pullThread);
    }
    const std::string subscription = subscriptionAddress();
    if (!subscription.empty()) {
        // No StoppableReceive here: after stop() its descriptor is readable and would cut off the
        // camera's answer.
        Guard guard(m_address, m_port, m_user, m_password);
        prepare(guard);
        _wsnt__Unsubscribe request;
        _wsnt__UnsubscribeResponse response;
        const int result = guard.proxy().Unsubscribe(subscription.c_str(), nullptr, &request, response);
        onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) Unsubscribe  ret=%d", m_address.c_str(), m_port,
                 result);
    }
    alarm_closeSocket();
    KXAlarmSession::stop_alarmSession(m_listener);
}

bool KXAlarm::timeFilled(const std::string &utc, const std::string &zone, KXNetDateTime &time)
{
    time = KXNetDateTime{};
    short y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Fields that are not found stay 0: a date alone means midnight, while empty text gives month
    // 0, which the date constructor rejects by throwing. Fractions of a second and a trailing 'Z'
    // are not read.
    std::sscanf(utc.c_str(), "%hd-%hd-%hdT%hd:%hd:%hd", &y, &mo, &d, &h, &mi, &s);
    try {
        using namespace boost::posix_time;
        const ptime instant(boost::gregorian::date(y, mo, d), hours(h) + minutes(mi) + seconds(s));
        ptime shown = instant;
        // A zone without an offset ("CST" for a host on UTC) leaves the time in UTC.
        if (zone.find_first_of("0123456789") != std::string::npos) {
            // The camera writes POSIX text (CST-8 is east of UTC); the parser counts east as positive.
            std::string flipped = zone;
            // With "CST-8" the text becomes "CST+8", and 20:00 UTC is shown as 04:00 on the next
            // day. Only one sign is changed, the first '+' or, if there is none, the first '-'.
            const size_t plus = flipped.find('+');
            if (plus != std::string::npos)
                flipped[plus] = '-';
            else if (const size_t minus = flipped.find('-'); minus != std::string::npos)
                flipped[minus] = '+';
            const auto tz = boost::local_time::time_zone_ptr(new boost::local_time::posix_time_zone(flipped));
            shown = boost::local_time::local_date_time(instant, tz).local_time();
        }
        const auto date = shown.date();
        const auto clock = shown.time_of_day();
        time.year = uint16_t(date.year());
        time.month = uint8_t(date.month());
        time.day = uint8_t(date.day());
        time.hour = uint8_t(clock.hours());
        time.minute = uint8_t(clock.minutes());
        time.second = uint8_t(clock.seconds());
        return true;
    } catch (const std::exception &) {
        // An impossible date or a zone text that the parser refuses ends here, and the callers
        // then drop the report.
        return false;
    }
}

} // namespace kxonvif
