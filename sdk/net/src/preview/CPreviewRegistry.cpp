/*
 * Finds or creates the set of streams for a connection and starts, joins and stops previews in it.
 * The map lock covers only the lookup and removal of sets; a set's own lock is held through a
 * whole join or stop, so a client cannot join a stream that is just closing. Sets are shared
 * pointers, so one taken from the map stays valid after it is removed there. An emptied set is
 * retired under both locks, and a start that still holds it looks up a new one.
 */
#include "preview/CPreviewRegistry.h"

#include "CConnectionTable.h"
#include "DevConnection.h"
#include "preview/DevPreview.h"
#include "preview/PreviewWire.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kxnet {
namespace {

// The live streams hung on one connection.
struct PreviewSet
{
    std::mutex lock;
    std::vector<std::unique_ptr<DevPreview>> streams;
    size_t clients = 0;   // the connection's live-preview clients
    bool retired = false; // taken out of the map; a start that finds it looks again

    // Handles are compared by address and not dereferenced, so one that was already stopped is
    // simply not found. The caller must hold the set's lock.
    DevPreview *streamOf(const KXNetPreviewParam *client)
    {
        for (auto &s : streams)
            if (s->hasClient(client))
                return s.get();
        return nullptr;
    }
};

std::mutex g_mapLock;
std::map<KXNetConnectionHandle, std::shared_ptr<PreviewSet>> g_sets;

std::shared_ptr<PreviewSet> findSet(KXNetConnectionHandle connection, bool create)
{
    std::lock_guard<std::mutex> guard(g_mapLock);
    auto it = g_sets.find(connection);
    if (it != g_sets.end())
        return it->second;
    if (!create)
        return nullptr;
    auto set = std::make_shared<PreviewSet>();
    g_sets[connection] = set;
    return set;
}

// Call this without the set's lock, which is taken here after the map lock. Code that holds a
// set's lock must not ask for the map lock, or the two orders could deadlock.
void dropSetIfEmpty(KXNetConnectionHandle connection, const std::shared_ptr<PreviewSet> &set)
{
    std::lock_guard<std::mutex> guard(g_mapLock);
    std::lock_guard<std::mutex> setGuard(set->lock);
    auto it = g_sets.find(connection);
    // The identity test matters because another thread may already have dropped this set and a
    // start put a new one under the same handle. Emptiness is tested again because a client may
    // have joined since the caller released the lock.
    if (it != g_sets.end() && it->second == set && set->streams.empty()) {
        set->retired = true;
        g_sets.erase(it);
    }
}

const KXNetPreviewParam *clientOf(KXNetPreviewHandle handle)
{
    return reinterpret_cast<const KXNetPreviewParam *>(handle);
}

} // namespace

KXNetPreviewHandle CPreviewRegistry::start(KXNetConnectionHandle connection, const KXNetPreviewParam &param)
{
    std::shared_ptr<DevConnection> conn = CConnectionTable::find(connection);
    if (!conn)
        return nullptr;
    std::shared_ptr<PreviewSet> set;
    KXNetPreviewParam *client = nullptr;
    for (;;) {
        set = findSet(connection, true);
        std::lock_guard<std::mutex> guard(set->lock);
        // The retired set has left the map, so the next findSet returns a different one. Adding a
        // stream here instead would put it where stop cannot find it.
        if (set->retired)
            continue;
        auto it = std::find_if(set->streams.begin(), set->streams.end(),
                               [&](const std::unique_ptr<DevPreview> &s) { return s->matches(param); });
        if (it == set->streams.end()) {
            auto stream = std::make_unique<DevPreview>(conn);
            // The stream joins the set only once its worker runs. If addClient fails, the
            // unique_ptr frees the stream, and its destructor has no worker to wait for.
            client = stream->addClient(param);
            if (client) {
                conn->addStream(stream.get());
                set->streams.push_back(std::move(stream));
            }
        } else {
            client = (*it)->addClient(param);
            if (client) {
                const auto payload = joinKeyFramePayload(param);
                conn->send(
                    previewRequestHead(kMainPreviewKeyFrame, uint32_t(payload.size()), conn->protBits()),
                    payload.data());
            }
        }
        if (client)
            ++set->clients;
        break;
    }
    // A failed start may have created the set just for itself. The loop's guard is gone by now, as
    // dropSetIfEmpty requires.
    if (!client)
        dropSetIfEmpty(connection, set);
    return reinterpret_cast<KXNetPreviewHandle>(client);
}

void CPreviewRegistry::stop(KXNetConnectionHandle connection, KXNetPreviewHandle *handle)
{
    if (!handle || !*handle)
        return;
    std::shared_ptr<PreviewSet> set = findSet(connection, false);
    if (!set)
        return;
    const KXNetPreviewParam *client = clientOf(*handle);
    {
        std::lock_guard<std::mutex> guard(set->lock);
        DevPreview *stream = set->streamOf(client);
        size_t remaining = 0;
        if (!stream || !stream->removeClient(client, remaining))
            return;
        --set->clients;
        *handle = nullptr;
        // Other clients still use the stream, so the worker and its socket stay as they are.
        if (remaining > 0)
            return;
        // The order counts: the worker must have ended and the connection must have given up its
        // bare pointer before erase frees the stream.
        stream->stopWorker();
        stream->connection().removeStream(stream);
        set->streams.erase(
            std::find_if(set->streams.begin(), set->streams.end(),
                         [&](const std::unique_ptr<DevPreview> &s) { return s.get() == stream; }));
    }
    dropSetIfEmpty(connection, set);
}

uint64_t CPreviewRegistry::bitRate(KXNetConnectionHandle connection, KXNetPreviewHandle handle)
{
    if (!handle)
        return 0;
    std::shared_ptr<PreviewSet> set = findSet(connection, false);
    if (!set)
        return 0;
    // Clients of one stream share its counter, so a reading by one of them also restarts the
    // measurement for the others.
    std::lock_guard<std::mutex> guard(set->lock);
    DevPreview *stream = set->streamOf(clientOf(handle));
    return stream ? stream->takeBitRate() : 0;
}

bool CPreviewRegistry::forceKeyFrame(KXNetConnectionHandle connection, uint32_t channel, uint8_t streamType)
{
    std::shared_ptr<DevConnection> conn = CConnectionTable::find(connection);
    if (!conn || !conn->isLoggedIn())
        return false;
    const auto payload = forceKeyFramePayload(channel, streamType);
    return conn->send(previewRequestHead(kMainPreviewKeyFrame, uint32_t(payload.size()), conn->protBits()),
                      payload.data());
}

size_t CPreviewRegistry::streamCount()
{
    // The sets are copied out first, so the map lock is not held while waiting for a set whose
    // stop is still waiting for a worker.
    std::vector<std::shared_ptr<PreviewSet>> sets;
    {
        std::lock_guard<std::mutex> guard(g_mapLock);
        for (auto &entry : g_sets)
            sets.push_back(entry.second);
    }
    size_t n = 0;
    for (auto &set : sets) {
        std::lock_guard<std::mutex> guard(set->lock);
        n += set->streams.size();
    }
    return n;
}

} // namespace kxnet
