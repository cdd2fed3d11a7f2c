#pragma once

class QEvent;
class QObject;

/** The device layer's process-wide entry points that the shell uses. */
class devBase
{
public:
    /** Makes receiver the object that gets the P2P status events (type KXEvP2PStatus, a QDevDataEvent
     *  whose key is the status text); null stops them. A receiver clears itself before it is destroyed.
     *  Thread: GUI thread. */
    static void registP2PNetStatus(QObject *receiver);
    /** The registered receiver, or null. Thread: any. */
    static QObject *p2pNetStatusReceiver();
    /** Posts event to the registered receiver; deletes it when there is none.
     *  Ownership: takes event. Thread: any (the P2P status callback's). */
    static void postP2PNetStatus(QEvent *event);
    /** Hands an initialisation text (JSON: "pemra p2p directory", "max hardware decode num") to the own
     *  devices' SDK wrapper through the vendor dispatch.
     *  Returns the wrapper's result: 0, or its error for a text it refuses. Thread: any. */
    static int initPemraNetParam(const char *json);
};
