/*
 * Simulates a camera's event delivery: a GET on the control path builds an event, and fire()
 * spreads it to the pull point queues, the held PullMessages connections and the pushed
 * subscribers. SOAP calls find their subscription by the id in the request path, which the reply
 * that created it handed out. With pullHold set, a pull that finds nothing parks its socket in
 * m_held until an event, a timeout, a newer pull, an Unsubscribe or a drop ends it. The serving
 * loop must keep calling tick(), or timed motion ends and hold timeouts never happen. Nothing is
 * locked, so all calls belong on one thread.
 */
#include "events/EventService.h"

#include "device/DeviceService.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace onvifsim {

namespace {

constexpr char kControlPath[] = "/onvifsim/event";
// The same text builds the address given to the client and is searched for in later request paths.
// It ends in a slash so that the id follows directly and atoi can read it.
constexpr char kPullPath[] = "/pull/";
constexpr char kSubscriberPath[] = "/sub/";

// The fget hook is a plain function pointer that carries no object, so controlGet() finds its
// service here. The last service to call installControl() receives the control requests.
EventService *g_service = nullptr;

struct TopicRow
{
    const char *name; // the control URL's word
    const char *topic;
    const char *item;
};
// The item name does more than label the value: controlGet() accepts a length only for IsMotion
// and State, so a new motion-like row needs one of these or a change there.
const TopicRow kTopics[] = {
    {"motion", "tns1:RuleEngine/CellMotionDetector/Motion", "IsMotion"},
    {"motionalarm", "tns1:VideoSource/MotionAlarm", "State"},
    {"diskfull", "tns1:Device/HardwareFailure/tnshik:HardDiskFull", "HardDiskNo"},
    {"diskerror", "tns1:Device/HardwareFailure/tnshik:HardDiskError", "HardDiskNo"},
};

// A topic as some cameras write it: each segment under a prefix of their own, blanks around and between.
std::string vendorSpelling(const std::string &topic)
{
    // As an example, tns1:VideoSource/MotionAlarm becomes a line break, two blanks,
    // "tnsv:VideoSource/ tnsv:MotionAlarm", a blank and a line break.
    std::string spelled = "\n  ";
    for (size_t at = 0; at <= topic.size();) {
        const size_t end = std::min(topic.find('/', at), topic.size());
        const std::string segment = topic.substr(at, end - at);
        const size_t colon = segment.find(':');
        spelled += (at ? "/ " : "") + std::string("tnsv:") +
                   (colon == std::string::npos ? segment : segment.substr(colon + 1));
        // After the last segment end equals size(), so at becomes size() + 1 and the loop stops.
        at = end + 1;
    }
    return spelled + " \n";
}

// Current UTC time in whole seconds, in the xsd:dateTime form 2020-01-01T20:30:00Z: 20 characters
// and a terminator, which fit the 32 byte buffer.
std::string nowText()
{
    const time_t now = time(nullptr);
    tm utc;
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The value of name in a query ("a=1&b=2"), "" when absent; found tells a bare name apart.
std::string queryValue(const std::string &query, const std::string &name, bool *found = nullptr)
{
    size_t at = 0;
    while (at <= query.size()) {
        const size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        const size_t equals = pair.find('=');
        // A pair without "=" leaves equals at npos, so substr yields the whole pair as the name;
        // that is how a bare "drop" matches. The first match wins, and values are returned as
        // written, with no percent-decoding.
        if (pair.substr(0, equals) == name) {
            if (found)
                *found = true;
            return equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        }
        at = end + 1;
    }
    return {};
}

// messageXml() and addressLiteral() paste text into XML without escaping, so text from a request
// has to pass this check first; it refuses the five characters XML gives a meaning to.
bool safeText(const std::string &text)
{
    return text.find_first_of("<>&\"'") == std::string::npos;
}

// Declares the tt prefix itself, so the fragment can be put into any envelope. The source is fixed
// to VideoSource_1; only time, item and value vary.
std::string messageXml(const std::string &utc, const std::string &item, const std::string &value)
{
    return "<tt:Message xmlns:tt=\"http://www.onvif.org/ver10/schema\" UtcTime=\"" + utc +
           "\" PropertyOperation=\"Changed\"><tt:Source><tt:SimpleItem "
           "Name=\"VideoSourceConfigurationToken\" "
           "Value=\"VideoSource_1\"/></tt:Source><tt:Data><tt:SimpleItem Name=\"" +
           item + "\" Value=\"" + value + "\"/></tt:Data></tt:Message>";
}

char *addressLiteral(soap *ctx, const std::string &address)
{
    const std::string xml =
        "<wsa5:Address xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\">" + address + "</wsa5:Address>";
    // The copy lives in ctx's memory, because xml is gone on return while gSOAP still has to
    // serialise the reply.
    return soap_strdup(ctx, xml.c_str());
}

// The text of the Address element in an endpoint reference's literal content ("" when none).
std::string literalAddress(const char *xml)
{
    // Looks for the word rather than parsing, so any namespace prefix or attributes on the element
    // are accepted. Each failed search passes npos on to the next step, and a null xml counts as
    // empty.
    const std::string text = xml ? xml : "";
    const size_t name = text.find("Address");
    const size_t start = name == std::string::npos ? name : text.find('>', name);
    const size_t end = start == std::string::npos ? start : text.find('<', start);
    return end == std::string::npos ? std::string() : text.substr(start + 1, end - start - 1);
}

// send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed
// by the peer into an error return; without it SIGPIPE would by default end the process.
bool sendAll(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// An xsd:duration such as PT20S, PT1M30S or PT0.5S in milliseconds; fallbackMs when unreadable.
long durationMs(const std::string &text, long fallbackMs)
{
    const size_t t = text.find('T');
    if (text.compare(0, 1, "P") != 0 || t == std::string::npos || t + 1 >= text.size())
        return fallbackMs;
    double total = 0;
    for (size_t at = t + 1; at < text.size();) {
        char *end = nullptr;
        const double number = std::strtod(text.c_str() + at, &end);
        const size_t unit = size_t(end - text.c_str());
        // No digits where a number should be, or a number with no unit after it, makes the whole
        // text unreadable.
        if (unit == at || unit >= text.size())
            return fallbackMs;
        const char u = text[unit];
        // PT1M30S adds 60000 and 30000 to give 90000. An unknown unit weighs -1e12, so PT5X ends
        // far below zero and falls to the fallback at the return.
        total += number * (u == 'H' ? 3600000.0 : u == 'M' ? 60000.0 : u == 'S' ? 1000.0 : -1e12);
        at = unit + 1;
    }
    return total >= 0 ? long(total) : fallbackMs;
}

// This host's monotonic clock in ms: the stamp a test compares with its own receipt times.
long long monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Writes the whole HTTP response straight through the context's send hook. Callers then return
// SOAP_STOP so that gSOAP adds no answer of its own.
void answerControl(soap *ctx, int status, const char *text)
{
    char head[160];
    std::snprintf(head, sizeof head, "HTTP/1.1 %d %s\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n",
                  status, status == 200 ? "OK" : "Bad Request", std::strlen(text));
    const std::string bytes = std::string(head) + text;
    ctx->fsend(ctx, bytes.data(), bytes.size());
}

} // namespace

EventService::EventService(DeviceService &device)
    : PullPointSubscriptionBindingService(device.soap), m_device(device)
{}

// Held sockets were taken away from gSOAP, so nobody else would close them.
EventService::~EventService()
{
    for (const auto &held : m_held)
        ::close(held.second.socket);
    if (m_log)
        std::fclose(m_log);
}

// Runs first in each SOAP operation here; a nonzero result is returned to gSOAP unchanged and the
// operation does nothing.
int EventService::admit()
{
    return m_device.checkToken();
}

// For a path ending in /pull/3 this looks up id 3. A path without the marker, or with an id not in
// the map, gives end().
std::map<int, std::vector<EventService::Event>>::iterator EventService::pullPoint()
{
    const char *at = std::strstr(m_device.soap->path, kPullPath);
    return at ? m_pullPoints.find(std::atoi(at + std::strlen(kPullPath))) : m_pullPoints.end();
}

// Returns 0 for "none", which cannot clash with a real id because m_nextId starts at 1.
int EventService::subscriberId() const
{
    const char *at = std::strstr(m_device.soap->path, kSubscriberPath);
    const int id = at ? std::atoi(at + std::strlen(kSubscriberPath)) : 0;
    return m_subscribers.count(id) ? id : 0;
}

int EventService::CreatePullPointSubscription(_tev__CreatePullPointSubscription *,
                                              _tev__CreatePullPointSubscriptionResponse &response)
{
    if (int refused = admit())
        return refused;
    // Pull points and pushed subscriptions draw from one counter, so an id never names both.
    const int id = m_nextId++;
    // Indexing creates the empty queue; events fired from now on collect there even before the
    // first pull.
    m_pullPoints[id];
    response.SubscriptionReference.__any =
        addressLiteral(m_device.soap, m_device.address("events") + kPullPath + std::to_string(id));
    response.wsnt__CurrentTime = soap_new_std__string(m_device.soap);
    *response.wsnt__CurrentTime = nowText();
    return SOAP_OK;
}

int EventService::PullMessages(_tev__PullMessages *request, _tev__PullMessagesResponse &response)
{
    if (int refused = admit())
        return refused;
    auto point = pullPoint();
    if (point == m_pullPoints.end() || !request)
        return soap_sender_fault(m_device.soap, "unknown subscription", nullptr);
    // A pull point holds one connection at most, so a newer pull ends the older one. A held pull
    // implies an empty queue, since fire() answers every held pull right after queueing; the
    // superseded answer therefore carries no messages.
    const int id = point->first;
    auto older = m_held.find(id);
    if (older != m_held.end()) {
        const Held superseded = older->second;
        m_held.erase(older);
        answerHeld(id, superseded, "superseded");
    }
    std::vector<Event> &waiting = point->second;
    struct soap *ctx = m_device.soap;
    if (m_device.config().pullHold && waiting.empty() && soap_valid_socket(ctx->socket)) {
        // The connection leaves gSOAP's hands: no answer now, none after, and no second request read.
        constexpr long kDefaultHoldMs = 10000, kLongestHoldMs = 300000;
        // An unreadable Timeout holds for 10 s, and a longer one is cut to 5 minutes; PT20S gives
        // 20000 ms.
        const long holdMs = std::min(durationMs(request->Timeout, kDefaultHoldMs), kLongestHoldMs);
        // A negative MessageLimit becomes 0 before the cast, which would otherwise turn it into a
        // huge count.
        m_held[id] = Held{int(ctx->socket), size_t(std::max(request->MessageLimit, 0)),
                          Clock::now() + std::chrono::milliseconds(holdMs)};
        // Once the context has no valid socket, gSOAP cannot close or reuse the connection; from
        // here m_held owns the descriptor. SOAP_STOP below keeps it from sending a response.
        ctx->socket = SOAP_INVALID_SOCKET;
        ctx->keep_alive = 0;
        logLine("pull held " + std::to_string(id));
        return SOAP_STOP;
    }
    // Takes the oldest events up to the limit; with 5 waiting and a limit of 2, two go out and
    // three stay for the next pull.
    const size_t count = std::min(waiting.size(), size_t(std::max(request->MessageLimit, 0)));
    for (size_t i = 0; i < count; ++i) {
        auto *message = soap_new_wsnt__NotificationMessageHolderType(m_device.soap);
        message->Topic = soap_new_wsnt__TopicExpressionType(m_device.soap);
        message->Topic->__item = waiting[i].topic;
        message->Topic->Dialect = "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet";
        const std::string xml = messageXml(waiting[i].utc, waiting[i].item, waiting[i].value);
        message->Message.__any = soap_strdup(m_device.soap, xml.c_str());
        response.wsnt__NotificationMessage.push_back(message);
    }
    waiting.erase(waiting.begin(), waiting.begin() + long(count));
    if (m_device.config().pullHold)
        logLine("pull answered " + std::to_string(id) + " " + std::to_string(count) + " waiting");
    response.CurrentTime = nowText();
    response.TerminationTime = nowText();
    return SOAP_OK;
}

// Only checks that the path names a live subscription of either kind; no event is queued or sent.
int EventService::SetSynchronizationPoint(_tev__SetSynchronizationPoint *,
                                          _tev__SetSynchronizationPointResponse &)
{
    if (int refused = admit())
        return refused;
    if (pullPoint() == m_pullPoints.end() && !subscriberId())
        return soap_sender_fault(m_device.soap, "unknown subscription", nullptr);
    return SOAP_OK;
}

int EventService::Subscribe(_wsnt__Subscribe *request, _wsnt__SubscribeResponse &response)
{
    if (int refused = admit())
        return refused;
    const std::string consumer = request ? literalAddress(request->ConsumerReference.__any) : "";
    // Only emptiness and markup characters are refused here. Scheme and host are looked at in
    // push(), which silently skips a consumer it cannot use.
    if (consumer.empty() || !safeText(consumer))
        return soap_sender_fault(m_device.soap, "no consumer", nullptr);
    const int id = m_nextId++;
    m_subscribers[id] = consumer;
    response.SubscriptionReference.__any =
        addressLiteral(m_device.soap, m_device.address("events") + kSubscriberPath + std::to_string(id));
    return SOAP_OK;
}

// Subscriptions have no expiry here, so there is nothing to extend. Renew fails only when access
// is refused or the id is gone, for instance after a drop.
int EventService::Renew(_wsnt__Renew *, _wsnt__RenewResponse &response)
{
    if (int refused = admit())
        return refused;
    if (pullPoint() == m_pullPoints.end() && !subscriberId())
        return soap_sender_fault(m_device.soap, "unknown subscription", nullptr);
    response.TerminationTime = nowText();
    return SOAP_OK;
}

int EventService::Unsubscribe(_wsnt__Unsubscribe *, _wsnt__UnsubscribeResponse &)
{
    if (int refused = admit())
        return refused;
    auto point = pullPoint();
    if (point != m_pullPoints.end()) {
        // The held pull must be ended along with its pull point; left in m_held, its client would
        // go on waiting for events that no queue receives. The point iterator stays valid, as
        // answerHeld() removes no pull points.
        auto held = m_held.find(point->first);
        if (held != m_held.end()) {
            const Held last = held->second;
            m_held.erase(held);
            answerHeld(point->first, last, "unsubscribed");
        }
        m_pullPoints.erase(point);
    } else if (int id = subscriberId())
        m_subscribers.erase(id);
    else
        return soap_sender_fault(m_device.soap, "unknown subscription", nullptr);
    return SOAP_OK;
}

// Call this once per service: a second call would save controlGet as its own predecessor, and any
// GET for another path would then recurse.
void EventService::installControl(struct soap *ctx)
{
    g_service = this;
    m_previousGet = ctx->fget;
    ctx->fget = controlGet;
}

int EventService::controlGet(struct soap *ctx)
{
    EventService &self = *g_service;
    const std::string target = ctx->path;
    const size_t question = target.find('?');
    // Without a question mark, substr(0, npos) compares the full path. Other paths go to the
    // earlier handler, or get 404 if there was none.
    if (target.substr(0, question) != kControlPath)
        return self.m_previousGet ? self.m_previousGet(ctx) : 404;
    const std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);
    bool drop = false;
    queryValue(query, "drop", &drop);
    if (drop) {
        // Held pulls end without an answer, as when the camera forgets its subscriptions mid-wait.
        for (const auto &held : self.m_held) {
            ::close(held.second.socket);
            self.logLine("pull dropped " + std::to_string(held.first));
        }
        // Motion ends already in m_scheduled are kept, so they still fire and reach subscriptions
        // made after the drop.
        self.m_held.clear();
        self.m_pullPoints.clear();
        self.m_subscribers.clear();
        answerControl(ctx, 200, "dropped\n");
        return SOAP_STOP;
    }
    const std::string topic = queryValue(query, "topic");
    Event event;
    for (const TopicRow &row : kTopics)
        if (topic == row.name) {
            event.topic = row.topic;
            event.item = row.item;
        }
    const std::string spelling = queryValue(query, "spelling");
    if (spelling == "vendor" && !event.topic.empty())
        event.topic = vendorSpelling(event.topic);
    event.value = queryValue(query, "value");
    event.utc = queryValue(query, "time");
    if (event.utc.empty())
        event.utc = nowText();
    // timed tells a missing length from an empty one. The explicit empty test below is needed
    // because strtol reads "" as 0 and leaves lengthEnd at the terminator; "1500x" is caught by
    // *lengthEnd, and an overflowing number by the upper limit.
    bool timed = false;
    const std::string length = queryValue(query, "length", &timed);
    char *lengthEnd = nullptr;
    const long lengthMs = std::strtol(length.c_str(), &lengthEnd, 10);
    const bool motion = event.item == "IsMotion" || event.item == "State";
    if (event.topic.empty() || !safeText(event.value) || !safeText(event.utc) ||
        (!spelling.empty() && spelling != "vendor") ||
        (timed && (!motion || event.value != "true" || length.empty() || *lengthEnd || lengthMs < 0 ||
                   lengthMs > 3600000))) {
        answerControl(ctx, 400,
                      "topic is motion, motionalarm, diskfull or diskerror; spelling is vendor; length is "
                      "0 to 3600000 ms of a motion that turns true\n");
        return SOAP_STOP;
    }
    self.fire(event);
    if (timed) {
        // The copy keeps topic and spelling, so the end matches its start. It is scheduled after
        // fire(), so time spent pushing the start delays the end as well.
        Event end = event;
        end.value = "false";
        end.utc.clear(); // stamped when it fires
        self.m_scheduled.push_back({Clock::now() + std::chrono::milliseconds(lengthMs), end});
    }
    answerControl(ctx, 200, "fired\n");
    return SOAP_STOP;
}

// Queues first, so that the held pulls answered next find the event. Pushes come last because each
// one can block on its consumer, which would otherwise delay the held answers.
void EventService::fire(const Event &event)
{
    logLine("fire " + event.item + " " + event.value);
    for (auto &point : m_pullPoints)
        point.second.push_back(event);
    for (auto held = m_held.begin(); held != m_held.end();) {
        const int id = held->first;
        // Copied out because the erase destroys the entry; answerHeld() then closes a socket no
        // longer listed in m_held.
        const Held waiting = held->second;
        held = m_held.erase(held);
        answerHeld(id, waiting, "event");
    }
    for (const auto &subscriber : m_subscribers)
        push(subscriber.second, event);
}

// Writes the SOAP reply by hand, since the connection no longer belongs to a gSOAP context. The
// caller must have removed the entry from m_held beforehand, as the socket is closed here. An
// unknown pull point yields an empty but valid response.
void EventService::answerHeld(int point, const Held &held, const char *why)
{
    std::vector<Event> none;
    auto found = m_pullPoints.find(point);
    std::vector<Event> &waiting = found == m_pullPoints.end() ? none : found->second;
    const size_t count = std::min(waiting.size(), held.limit);
    std::string messages;
    for (size_t i = 0; i < count; ++i)
        messages += "<wsnt:NotificationMessage><wsnt:Topic "
                    "Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet\">" +
                    waiting[i].topic + "</wsnt:Topic><wsnt:Message>" +
                    messageXml(waiting[i].utc, waiting[i].item, waiting[i].value) +
                    "</wsnt:Message></wsnt:NotificationMessage>";
    waiting.erase(waiting.begin(), waiting.begin() + long(count));
    const std::string now = nowText();
    // tns1, tnsv and tnshik are bound to the same namespace, so a vendor-spelled topic still means
    // the same topic to a reader that resolves prefixes.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" "
        "xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" "
        "xmlns:tns1=\"http://www.onvif.org/ver10/topics\" xmlns:tnsv=\"http://www.onvif.org/ver10/topics\" "
        "xmlns:tnshik=\"http://www.onvif.org/ver10/topics\"><env:Body><tev:PullMessagesResponse>"
        "<tev:CurrentTime>" +
        now + "</tev:CurrentTime><tev:TerminationTime>" + now + "</tev:TerminationTime>" + messages +
        "</tev:PullMessagesResponse></env:Body></env:Envelope>\n";
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
                               "Content-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    const bool sent = sendAll(held.socket, answer);
    ::close(held.socket);
    // A line such as "pull answered 3 1 event" means pull point 3 received one message because an
    // event came.
    logLine("pull answered " + std::to_string(point) + " " + std::to_string(count) + " " + why +
            (sent ? "" : " unsent"));
}

void EventService::tick()
{
    const auto now = Clock::now();
    // Due ends are taken off the list before any is fired, and go out in the order they were
    // scheduled. They fire ahead of the timeout check, so a pull that expires in the same tick
    // still gets the event.
    std::vector<Scheduled> due;
    for (auto at = m_scheduled.begin(); at != m_scheduled.end();)
        if (at->at <= now) {
            due.push_back(*at);
            at = m_scheduled.erase(at);
        } else {
            ++at;
        }
    for (Scheduled &scheduled : due) {
        scheduled.event.utc = nowText();
        fire(scheduled.event);
    }
    for (auto held = m_held.begin(); held != m_held.end();) {
        // A held connection says nothing until answered: anything readable means its client went away.
        pollfd p{held->second.socket, POLLIN, 0};
        // A zero timeout makes this a look without waiting. The result is 1 for data, for an
        // orderly close and for a socket error alike.
        const bool gone = ::poll(&p, 1, 0) == 1;
        if (!gone && held->second.until > now) {
            ++held;
            continue;
        }
        const int id = held->first;
        const Held ended = held->second;
        held = m_held.erase(held);
        if (gone) {
            ::close(ended.socket);
            logLine("pull dropped " + std::to_string(id));
        } else {
            answerHeld(id, ended, "timeout");
        }
    }
}

int EventService::msUntilDue() const
{
    // Held connections are looked at every 100 ms so that a client that leaves is seen soon.
    long long wait = m_held.empty() ? 1000 : 100;
    const auto now = Clock::now();
    auto consider = [&](Clock::time_point at) {
        // The cast drops fractions, so 4.7 ms counts as 4; adding 1 gives 5 and avoids waking just
        // before the deadline. A deadline 3 ms past gives -2, raised to 0.
        wait = std::min<long long>(
            wait, std::max<long long>(
                      0, std::chrono::duration_cast<std::chrono::milliseconds>(at - now).count() + 1));
    };
    for (const Scheduled &scheduled : m_scheduled)
        consider(scheduled.at);
    for (const auto &held : m_held)
        consider(held.second.until);
    return int(wait);
}

void EventService::logLine(const std::string &text)
{
    const std::string &path = m_device.config().eventLog;
    if (path.empty())
        return;
    // The file is opened for appending at the first line; if that fails, the line is dropped and
    // the next one tries again.
    if (!m_log && !(m_log = std::fopen(path.c_str(), "a")))
        return;
    std::fprintf(m_log, "%lld %s\n", monotonicMs(), text.c_str());
    // Flushed per line so that a reader following the file sees each entry at once.
    std::fflush(m_log);
}

// Posts one Notify and waits for the answer, all on the calling thread. A consumer that is silent
// holds everything up for 5 s per read.
void EventService::push(const std::string &consumer, const Event &event)
{
    // http://host:port/path, as the subscriber gave it.
    const std::string prefix = "http://";
    if (consumer.compare(0, prefix.size(), prefix) != 0)
        return;
    const size_t slash = consumer.find('/', prefix.size());
    // Without a slash, slash is npos and the length runs past the end, which substr cuts to the
    // rest of the text. The path then becomes "/".
    const std::string hostPort = consumer.substr(prefix.size(), slash - prefix.size());
    const std::string path = slash == std::string::npos ? "/" : consumer.substr(slash);
    const size_t colon = hostPort.rfind(':');
    const std::string host = hostPort.substr(0, colon);
    const int port = colon == std::string::npos ? 80 : std::atoi(hostPort.c_str() + colon + 1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    // Only a numeric IPv4 host is accepted; names are not resolved.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return;
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" xmlns:tns1=\"http://www.onvif.org/ver10/topics\" "
        "xmlns:tnsv=\"http://www.onvif.org/ver10/topics\">"
        "<env:Body><wsnt:Notify><wsnt:NotificationMessage><wsnt:Topic "
        "Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet\">" +
        event.topic + "</wsnt:Topic><wsnt:Message>" + messageXml(event.utc, event.item, event.value) +
        "</wsnt:Message></wsnt:NotificationMessage></wsnt:Notify></env:Body></env:Envelope>\n";
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + hostPort +
                                "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && sendAll(fd, request)) {
        char buffer[512];
        pollfd p{fd, POLLIN, 0};
        // Stops at 4096 bytes, when the peer closes, on an error or after 5 s of silence. Only the
        // status line is used, so a cut answer does no harm.
        while (answer.size() < 4096 && ::poll(&p, 1, 5000) == 1) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    // Only a notification the listener did not take is worth a line.
    const std::string status = answer.substr(0, answer.find('\r'));
    // In "HTTP/1.1 202 Accepted" index 9 is the first digit of the status code, and the length
    // test guards that access. A failed connect or send leaves the status empty and is reported
    // too.
    if (status.size() < 10 || status.compare(0, 5, "HTTP/") != 0 || status[9] != '2')
        std::fprintf(stderr, "onvifsim: notify %s: %s\n", event.value.c_str(), status.c_str());
}

} // namespace onvifsim
