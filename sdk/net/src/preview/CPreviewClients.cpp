#include "preview/CPreviewClients.h"

namespace kxnet {
namespace {

constexpr uint32_t kOpenSuccess = 202; // KXNetMsgPreviewOpenStreamSuccess
constexpr uint32_t kFrameArrive = 209; // KXNetMsgPreviewNetworkFrameArrive

} // namespace

KXNetPreviewParam *CPreviewClients::add(const KXNetPreviewParam &param, void *stream, bool &first)
{
    std::lock_guard<std::mutex> hold(m_lock);
    first = m_entries.empty();
    // A list node stays in place while others come and go, so the address of its param can serve
    // as the handle until remove erases it.
    Entry &entry = m_entries.emplace_back();
    entry.param = param;
    entry.stream = stream;
    entry.joinedLate = !first;
    return &entry.param;
}

bool CPreviewClients::remove(const KXNetPreviewParam *handle, size_t &remaining)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (&it->param == handle) {
            m_entries.erase(it);
            remaining = m_entries.size();
            return true;
        }
    remaining = m_entries.size();
    return false;
}

bool CPreviewClients::contains(const KXNetPreviewParam *handle)
{
    return streamOf(handle) != nullptr;
}

void *CPreviewClients::streamOf(const KXNetPreviewParam *handle)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (const Entry &entry : m_entries)
        if (&entry.param == handle)
            return entry.stream;
    return nullptr;
}

void CPreviewClients::deliverStatus(uint32_t status, const ConnectionStatus &fallback)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (Entry &entry : m_entries) {
        // A client that is present for a status follows the stream's progress directly, so the
        // catch-up in deliverFrame is dropped, for a silent client too.
        entry.joinedLate = false;
        if (entry.param.silent)
            continue;
        if (entry.param.status_callback)
            entry.param.status_callback(status, entry.param.user_param);
        else if (fallback)
            fallback(status, entry.param.user_param);
    }
}

void CPreviewClients::deliverFrame(const uint8_t *frame, uint32_t size)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (Entry &entry : m_entries) {
        if (entry.joinedLate) {
            entry.joinedLate = false;
            if (!entry.param.silent && entry.param.status_callback) {
                entry.param.status_callback(kOpenSuccess, entry.param.user_param);
                entry.param.status_callback(kFrameArrive, entry.param.user_param);
            }
        }
        if (!entry.param.data_callback)
            continue;
        if (entry.waitForKey) {
            // Only 'I' ends this wait; a 'V' frame, which CFrameAssembler accepts as a key frame,
            // does not.
            if (frame[4] != 'I')
                continue;
            entry.waitForKey = false;
        }
        entry.param.data_callback(frame, size, entry.param.user_param);
    }
}

} // namespace kxnet
