// The event service of the simulated camera: pull points and pushed-notification subscriptions, with
// events fired on demand through a control URL on the device port:
//   GET /onvifsim/event?topic=motion|motionalarm&value=true|false[&time=2020-01-01T20:30:00Z]
//       [&spelling=vendor]   motion: RuleEngine cell motion (IsMotion); motionalarm: VideoSource/
//       MotionAlarm (State); spelling=vendor writes the topic with other prefixes and blanks, as some
//       cameras do
//   GET /onvifsim/event?topic=diskfull|diskerror&value=<disk number>[&time=...]
//   GET /onvifsim/event?drop   (forgets every subscription, so the next Renew fails)
//   &length=MS with value=true: the same topic turns false MS milliseconds later
// A fired event is queued on every pull point and posted as a Notify to every subscriber's consumer
// address; the subscriber's answer status goes to stderr. With --pull-hold a PullMessages that finds
// nothing waiting is held until an event comes or its Timeout ends, as a camera's long poll does; the
// held connection is answered outside gSOAP, since the simulator serves one request at a time.
#pragma once
#include "soapPullPointSubscriptionBindingService.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace onvifsim {

class DeviceService;

class EventService : public PullPointSubscriptionBindingService
{
public:
    explicit EventService(DeviceService &device);
    ~EventService();
    int CreatePullPointSubscription(_tev__CreatePullPointSubscription *request,
                                    _tev__CreatePullPointSubscriptionResponse &response) override;
    int PullMessages(_tev__PullMessages *request, _tev__PullMessagesResponse &response) override;
    int SetSynchronizationPoint(_tev__SetSynchronizationPoint *,
                                _tev__SetSynchronizationPointResponse &) override;
    int Subscribe(_wsnt__Subscribe *request, _wsnt__SubscribeResponse &response) override;
    int Renew(_wsnt__Renew *request, _wsnt__RenewResponse &response) override;
    int Unsubscribe(_wsnt__Unsubscribe *, _wsnt__UnsubscribeResponse &) override;

    /** Makes ctx answer the control URL (other GETs go to the handler installed before). */
    void installControl(struct soap *ctx);

    /** Fires the motion ends that are due and answers held pulls whose Timeout ended or whose client
     *  went away. The serving loop calls it at least every msUntilDue() milliseconds. */
    void tick();
    int msUntilDue() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Event
    {
        std::string topic, item, value, utc;
    };
    struct Held
    {
        int socket;
        size_t limit;
        Clock::time_point until;
    };
    struct Scheduled
    {
        Clock::time_point at;
        Event event;
    };
    /** Answers a held pull with what waits on its pull point (up to its limit) and closes it. */
    void answerHeld(int point, const Held &held, const char *why);
    void logLine(const std::string &text);
    static int controlGet(struct soap *ctx);
    void fire(const Event &event);
    void push(const std::string &consumer, const Event &event);
    /** The subscription the request's path names, or end(). */
    std::map<int, std::vector<Event>>::iterator pullPoint();
    int subscriberId() const;
    int admit();

    DeviceService &m_device;
    int m_nextId = 1;
    std::map<int, std::vector<Event>> m_pullPoints; // id: events not yet pulled
    std::map<int, std::string> m_subscribers;       // id: consumer address
    std::map<int, Held> m_held;                     // pull point id: its held PullMessages
    std::vector<Scheduled> m_scheduled;             // motion ends still to fire
    std::FILE *m_log = nullptr;
    int (*m_previousGet)(struct soap *) = nullptr;
};

} // namespace onvifsim
