#pragma once
#include <kxnet.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

namespace kxnet {

/** The clients of one live stream, in the order they joined. Each keeps a copy of its request block, whose
 *  address is the client's handle. Status numbers and frames go to every client under the list's mutex, so
 *  a callback must not start or stop a client of the same stream. */
class CPreviewClients
{
public:
    /** The connection's status callback, for clients that have none; it drops the status while the
     *  connection is stopping. */
    using ConnectionStatus = std::function<void(uint32_t status, void *user)>;

    /** Appends a client. first: the list was empty; a later client is marked as joined late. */
    KXNetPreviewParam *add(const KXNetPreviewParam &param, void *stream, bool &first);
    /** Unlinks the client with this handle. Returns false when there is none; remaining: clients left. */
    bool remove(const KXNetPreviewParam *handle, size_t &remaining);
    bool contains(const KXNetPreviewParam *handle);
    /** The stream object the client was added with, or null when the handle is not in the list. */
    void *streamOf(const KXNetPreviewParam *handle);

    /** Hands a status number to every client (see the class comment); a client without a status callback
     *  gets it through fallback with its own user pointer, unless fallback is empty. */
    void deliverStatus(uint32_t status, const ConnectionStatus &fallback);
    /** Hands a frame to every client with a data callback. A client that joined late first gets 202 and
     *  209 on its own status callback; a client receives nothing before its first 'I' frame. */
    void deliverFrame(const uint8_t *frame, uint32_t size);

private:
    struct Entry
    {
        KXNetPreviewParam param; // first: the handle is its address
        void *stream = nullptr;
        bool waitForKey = true;
        bool joinedLate = false;
    };

    std::mutex m_lock;
    std::list<Entry> m_entries;
};

} // namespace kxnet
