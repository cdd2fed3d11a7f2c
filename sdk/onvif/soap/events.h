/* events.h: soapcpp2 input for the event service, imported by onvif.h.
 *
 * Pull-point subscriptions (CreatePullPointSubscription, PullMessages, SetSynchronizationPoint) and
 * WS-BaseNotification subscriptions (Subscribe, Renew, Unsubscribe), all in one binding so one proxy
 * serves a subscription's whole life. A notification's Message element is kept as literal XML: its
 * content differs per topic and is read by the caller; so are endpoint references.
 */

//gsoap tev schema namespace: http://www.onvif.org/ver10/events/wsdl
//gsoap tev schema elementForm: qualified
//gsoap tev schema attributeForm: unqualified

//gsoap wsnt schema namespace: http://docs.oasis-open.org/wsn/b-2
//gsoap wsnt schema elementForm: qualified
//gsoap wsnt schema attributeForm: unqualified

//gsoap wstop schema namespace: http://docs.oasis-open.org/wsn/t-1

/* An endpoint reference's content (its 2005/08 addressing Address, and whatever a camera adds) as
 * literal XML: the import of 2004/08 addressing would otherwise read the 2005/08 elements as its own. */
class wsnt__EndpointReference
{
  public:
    _XML __any;
};

/* A topic expression: the topic path as text, its dialect as attribute. */
class wsnt__TopicExpressionType
{
  public:
    std::string __item;
    @std::string Dialect 0;
};

class _wsnt__NotificationMessageHolderType_Message
{
  public:
    _XML __any;
};

class wsnt__NotificationMessageHolderType
{
  public:
    wsnt__EndpointReference *SubscriptionReference 0;
    wsnt__TopicExpressionType *Topic 0;
    wsnt__EndpointReference *ProducerReference 0;
    _wsnt__NotificationMessageHolderType_Message Message 1;
};

class wsnt__FilterType
{
  public:
    _XML __any;
};

class _tev__CreatePullPointSubscription
{
  public:
    wsnt__FilterType *Filter 0;
    xsd__duration *InitialTerminationTime 0;
};

class _tev__CreatePullPointSubscriptionResponse
{
  public:
    wsnt__EndpointReference SubscriptionReference 1;
    std::string *wsnt__CurrentTime 0;
    std::string *wsnt__TerminationTime 0;
};

class _tev__PullMessages
{
  public:
    xsd__duration Timeout 1;
    int MessageLimit 1;
};

class _tev__PullMessagesResponse
{
  public:
    std::string CurrentTime 1;
    std::string TerminationTime 1;
    std::vector<wsnt__NotificationMessageHolderType *> wsnt__NotificationMessage 0;
};

class _tev__SetSynchronizationPoint
{
};

class _tev__SetSynchronizationPointResponse
{
};

class _wsnt__Subscribe
{
  public:
    wsnt__EndpointReference ConsumerReference 1;
    wsnt__FilterType *Filter 0;
    std::string *InitialTerminationTime 0;
};

class _wsnt__SubscribeResponse
{
  public:
    wsnt__EndpointReference SubscriptionReference 1;
    std::string *CurrentTime 0;
    std::string *TerminationTime 0;
};

class _wsnt__Renew
{
  public:
    std::string TerminationTime 1;
};

class _wsnt__RenewResponse
{
  public:
    std::string TerminationTime 1;
    std::string *CurrentTime 0;
};

class _wsnt__Unsubscribe
{
};

class _wsnt__UnsubscribeResponse
{
};

//gsoap tev service name: PullPointSubscriptionBinding
//gsoap tev service type: PullPointSubscription
//gsoap tev service namespace: http://www.onvif.org/ver10/events/wsdl
//gsoap tev service transport: http://schemas.xmlsoap.org/soap/http

//gsoap tev service method-style: CreatePullPointSubscription document
//gsoap tev service method-encoding: CreatePullPointSubscription literal
//gsoap tev service method-action: CreatePullPointSubscription http://www.onvif.org/ver10/events/wsdl/EventPortType/CreatePullPointSubscriptionRequest
int __tev__CreatePullPointSubscription(_tev__CreatePullPointSubscription *tev__CreatePullPointSubscription,
                                       _tev__CreatePullPointSubscriptionResponse &tev__CreatePullPointSubscriptionResponse);

//gsoap tev service method-style: PullMessages document
//gsoap tev service method-encoding: PullMessages literal
//gsoap tev service method-action: PullMessages http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/PullMessagesRequest
int __tev__PullMessages(_tev__PullMessages *tev__PullMessages, _tev__PullMessagesResponse &tev__PullMessagesResponse);

//gsoap tev service method-style: SetSynchronizationPoint document
//gsoap tev service method-encoding: SetSynchronizationPoint literal
//gsoap tev service method-action: SetSynchronizationPoint http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/SetSynchronizationPointRequest
int __tev__SetSynchronizationPoint(_tev__SetSynchronizationPoint *tev__SetSynchronizationPoint,
                                   _tev__SetSynchronizationPointResponse &tev__SetSynchronizationPointResponse);

//gsoap tev service method-style: Subscribe document
//gsoap tev service method-encoding: Subscribe literal
//gsoap tev service method-action: Subscribe http://docs.oasis-open.org/wsn/bw-2/NotificationProducer/SubscribeRequest
int __tev__Subscribe(_wsnt__Subscribe *wsnt__Subscribe, _wsnt__SubscribeResponse &wsnt__SubscribeResponse);

//gsoap tev service method-style: Renew document
//gsoap tev service method-encoding: Renew literal
//gsoap tev service method-action: Renew http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/RenewRequest
int __tev__Renew(_wsnt__Renew *wsnt__Renew, _wsnt__RenewResponse &wsnt__RenewResponse);

//gsoap tev service method-style: Unsubscribe document
//gsoap tev service method-encoding: Unsubscribe literal
//gsoap tev service method-action: Unsubscribe http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/UnsubscribeRequest
int __tev__Unsubscribe(_wsnt__Unsubscribe *wsnt__Unsubscribe, _wsnt__UnsubscribeResponse &wsnt__UnsubscribeResponse);
