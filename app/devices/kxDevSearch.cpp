#include "kxDevSearch.h"

#include <QMap>

#include <cstdint>
#include <mutex>

#include "devicesdk/DeviceSdk.h"
#include "devBase.h"

namespace {

// Live searches by serial. The wrapper calls are made under the lock, so it must never call the result
// callback on the calling thread inside them. Never destroyed: the network client's search threads may
// still deliver an end mark while the process exits, after static objects are gone.
struct SearchRegistry
{
    std::mutex mutex;
    QMap<quint64, searchBase *> searches;
};

SearchRegistry &registry()
{
    static SearchRegistry *const live = new SearchRegistry;
    return *live;
}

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
    // The wrapper ends a search with a null text: it goes on as the event without text that ends the
    // receiver's search.
    if (!user)
        return;
    std::lock_guard<std::mutex> lock(registry().mutex);
    if (searchBase *search =
            registry().searches.value(static_cast<quint64>(reinterpret_cast<uintptr_t>(user))))
        search->searchDevs(json);
}

void *devBase::searchDev(const _Search_Params_ *params)
{
    if (!params)
        return nullptr;
    auto *search = new kxDevSearch(*params);
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().searches.insert(search->serial(), search);
    // A start that fails leaves the search registered; it simply delivers nothing.
    search->searchStart(params->request);
    return search;
}

int devBase::modifyDev(void *search, const QString &text)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    for (searchBase *live : qAsConst(registry().searches)) {
        if (live == search)
            return live->modefyDev(text.toUtf8().constData());
    }
    return -1;
}

void devBase::searchDevStop(void **search)
{
    if (!search || !*search)
        return;
    std::lock_guard<std::mutex> lock(registry().mutex);
    for (auto it = registry().searches.begin(); it != registry().searches.end(); ++it) {
        if (it.value() == *search) {
            searchBase *live = it.value();
            registry().searches.erase(it);
            live->searchStop();
            delete live;
            break;
        }
    }
    *search = nullptr;
}
