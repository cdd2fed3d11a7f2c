#include "events/EventService.h"

#include "device/DeviceService.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace onvifsim {

namespace {

constexpr char kControlPath[] = "/onvifsim/event";
constexpr char kPullPath[] = "/pull/";
constexpr char kSubscriberPath[] = "/sub/";

EventService *g_service = nullptr;

struct TopicRow
{
    const char *name; // the control URL's word
    const char *topic;
    const char *item;
};
const TopicRow kTopics[] = {
    {"motion", "tns1:RuleEngine/CellMotionDetector/Motion", "IsMotion"},
    {"motionalarm", "tns1:VideoSource/MotionAlarm", "State"},
    {"diskfull", "tns1:Device/HardwareFailure/tnshik:HardDiskFull", "HardDiskNo"},
    {"diskerror", "tns1:Device/HardwareFailure/tnshik:HardDiskError", "HardDiskNo"},
};

// A topic as some cameras write it: each segment under a prefix of their own, blanks around and between.
std::string vendorSpelling(const std::string &topic)
{
    std::string spelled = "\n  ";
    for (size_t at = 0; at <= topic.size();) {
        const size_t end = std::min(topic.find('/', at), topic.size());
        const std::string segment = topic.substr(at, end - at);
        const size_t colon = segment.find(':');
        spelled += (at ? "/ " : "") + std::string("tnsv:") +
                   (colon == std::string::npos ? segment : segment.substr(colon + 1));
        at = end + 1;
    }
    return spelled + " \n";
}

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
        if (pair.substr(0, equals) == name) {
            if (found)
                *found = true;
            return equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        }
        at = end + 1;
    }
    return {};
}

bool safeText(const std::string &text)
{
    return text.find_first_of("<>&\"'") == std::string::npos;
}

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
    return soap_strdup(ctx, xml.c_str());
}

// The text of the Address element in an endpoint reference's literal content ("" when none).
std::string literalAddress(const char *xml)
{
    const std::string text = xml ? xml : "";
    const size_t name = text.find("Address");
    const size_t start = name == std::string::npos ? name : text.find('>', name);
    const size_t end = start == std::string::npos ? start : text.find('<', start);
    return end == std::string::npos ? std::string() : text.substr(start + 1, end - start - 1);
}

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

int EventService::admit()
{
    return m_device.checkToken();
}

std::map<int, std::vector<EventService::Event>>::iterator EventService::pullPoint()
{
    const char *at = std::strstr(m_device.soap->path, kPullPath);
    return at ? m_pullPoints.find(std::atoi(at + std::strlen(kPullPath))) : m_pullPoints.end();
}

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
    const int id = m_nextId++;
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
    // Answered at once with what is waiting: the simulator serves one request at a time.
    std::vector<Event> &waiting = point->second;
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
    response.CurrentTime = nowText();
    response.TerminationTime = nowText();
    return SOAP_OK;
}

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
    if (consumer.empty() || !safeText(consumer))
        return soap_sender_fault(m_device.soap, "no consumer", nullptr);
    const int id = m_nextId++;
    m_subscribers[id] = consumer;
    response.SubscriptionReference.__any =
        addressLiteral(m_device.soap, m_device.address("events") + kSubscriberPath + std::to_string(id));
    return SOAP_OK;
}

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
    if (point != m_pullPoints.end())
        m_pullPoints.erase(point);
    else if (int id = subscriberId())
        m_subscribers.erase(id);
    else
        return soap_sender_fault(m_device.soap, "unknown subscription", nullptr);
    return SOAP_OK;
}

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
    if (target.substr(0, question) != kControlPath)
        return self.m_previousGet ? self.m_previousGet(ctx) : 404;
    const std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);
    bool drop = false;
    queryValue(query, "drop", &drop);
    if (drop) {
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
    if (event.topic.empty() || !safeText(event.value) || !safeText(event.utc) ||
        (!spelling.empty() && spelling != "vendor")) {
        answerControl(ctx, 400, "topic is motion, motionalarm, diskfull or diskerror; spelling is vendor\n");
        return SOAP_STOP;
    }
    self.fire(event);
    answerControl(ctx, 200, "fired\n");
    return SOAP_STOP;
}

void EventService::fire(const Event &event)
{
    for (auto &point : m_pullPoints)
        point.second.push_back(event);
    for (const auto &subscriber : m_subscribers)
        push(subscriber.second, event);
}

void EventService::push(const std::string &consumer, const Event &event)
{
    // http://host:port/path, as the subscriber gave it.
    const std::string prefix = "http://";
    if (consumer.compare(0, prefix.size(), prefix) != 0)
        return;
    const size_t slash = consumer.find('/', prefix.size());
    const std::string hostPort = consumer.substr(prefix.size(), slash - prefix.size());
    const std::string path = slash == std::string::npos ? "/" : consumer.substr(slash);
    const size_t colon = hostPort.rfind(':');
    const std::string host = hostPort.substr(0, colon);
    const int port = colon == std::string::npos ? 80 : std::atoi(hostPort.c_str() + colon + 1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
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
    if (status.size() < 10 || status.compare(0, 5, "HTTP/") != 0 || status[9] != '2')
        std::fprintf(stderr, "onvifsim: notify %s: %s\n", event.value.c_str(), status.c_str());
}

} // namespace onvifsim
