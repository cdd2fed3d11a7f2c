// The event service of the simulated camera: pull points and pushed-notification subscriptions, with
// events fired on demand through a control URL on the device port:
//   GET /onvifsim/event?topic=motion|motionalarm&value=true|false[&time=2020-01-01T20:30:00Z]
//       [&spelling=vendor]   motion: RuleEngine cell motion (IsMotion); motionalarm: VideoSource/
//       MotionAlarm (State); spelling=vendor writes the topic with other prefixes and blanks, as some cameras do
//   GET /onvifsim/event?topic=diskfull|diskerror&value=<disk number>[&time=...]
//   GET /onvifsim/event?drop   (forgets every subscription, so the next Renew fails)
// A fired event is queued on every pull point and posted as a Notify to every subscriber's consumer
// address; the subscriber's answer status goes to stderr.
#pragma once
#include "soapPullPointSubscriptionBindingService.h"

#include <map>
#include <string>
#include <vector>

namespace onvifsim {

class DeviceService;

class EventService : public PullPointSubscriptionBindingService
{
public:
    explicit EventService(DeviceService &device);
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

private:
    struct Event
    {
        std::string topic, item, value, utc;
    };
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
    int (*m_previousGet)(struct soap *) = nullptr;
};

} // namespace onvifsim
