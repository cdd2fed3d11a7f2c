#include "kxDevSearch.h"

#include <QMap>

#include <cstdint>
#include <mutex>

#include "DeviceSdk.h"
#include "devBase.h"

namespace {

// Live searches by serial. The wrapper calls are made under the lock, so it must never call the result
// callback on the calling thread inside them.
std::mutex s_searchMutex;
QMap<quint64, searchBase *> s_searchMaps;

void *serialValue(quint64 serial)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(serial));
}

} // namespace

int kxDevSearch::searchStart(const char *text)
{
    return qt_search_device(m_vendor, text, &kxDevSearch::onResult, serialValue(m_serial));
}

int kxDevSearch::modefyDev(const char *text)
{
    return qt_modify_device(m_vendor, text);
}

int kxDevSearch::searchStop()
{
    return qt_search_device_stop(m_vendor);
}

void kxDevSearch::onResult(const char *json, void *user)
{
    // The wrapper ends a search with a null text; that is no device.
    if (!user || !json)
        return;
    std::lock_guard<std::mutex> lock(s_searchMutex);
    if (searchBase *search = s_searchMaps.value(static_cast<quint64>(reinterpret_cast<uintptr_t>(user))))
        search->searchDevs(json);
}

void *devBase::searchDev(const _Search_Params_ *params)
{
    if (!params)
        return nullptr;
    auto *search = new kxDevSearch(*params);
    std::lock_guard<std::mutex> lock(s_searchMutex);
    s_searchMaps.insert(search->serial(), search);
    // A start that fails leaves the search registered; it simply delivers nothing.
    search->searchStart(params->request);
    return search;
}

int devBase::modifyDev(void *search, const QString &text)
{
    std::lock_guard<std::mutex> lock(s_searchMutex);
    for (searchBase *live : qAsConst(s_searchMaps)) {
        if (live == search)
            return live->modefyDev(text.toUtf8().constData());
    }
    return -1;
}

void devBase::searchDevStop(void **search)
{
    if (!search || !*search)
        return;
    std::lock_guard<std::mutex> lock(s_searchMutex);
    for (auto it = s_searchMaps.begin(); it != s_searchMaps.end(); ++it) {
        if (it.value() == *search) {
            searchBase *live = it.value();
            s_searchMaps.erase(it);
            live->searchStop();
            delete live;
            break;
        }
    }
    *search = nullptr;
}
