#pragma once
#include "PackBuf.h"
#include "preview/CFrameAssembler.h"

#include <cstdint>

namespace kxnet {

/** The receive side of one live stream, between its socket and its clients: frame assembly with checking,
 *  delivery one pack late (a completed frame is handed on when the first pack of the next frame arrives,
 *  straight from the assembly buffer), and key-frame tracking (an I frame that a later V frame skips is
 *  marked not to be shown; a P frame that does not follow its predecessor is reported as lost). */
class CPreviewReceiver
{
public:
    class Events
    {
    public:
        virtual ~Events() = default;
        /** A completed frame, head first; borrowed until the call returns. first: the first since the open.
         */
        virtual void deliverFrame(uint8_t *frame, uint32_t size, bool first) = 0;
        /** A P frame whose number does not follow the previous video frame (delivered all the same). */
        virtual void frameLost(uint32_t frameNo) = 0;
    };

    /** A new open begins: no completed frame is pending and the next one delivered is the first. */
    void startOpen();
    /** Takes one received pack; may deliver the frame the previous pack completed. */
    void onPack(const PackBuf &pack, Events &events);

private:
    void deliver(const uint8_t *nextHead, Events &events);

    CFrameAssembler m_assembler;
    bool m_pending = false;
    bool m_delivered = false;
    uint32_t m_lastVideoNo = 0;
    bool m_lost = false;
};

} // namespace kxnet
