/*
 * Builds one shared table of client names and language codes on first use and removes it at
 * process exit. g_state tells instance which phase applies, so once the table exists a call needs
 * only an atomic read and no lock. g_mutex orders creation against destruction. The state moves
 * only from not created to created to destroyed, so the table is never made again.
 */
#include "KXWebClientDef.h"

#include "settings/KXDebugLog.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

enum : int
{
    kNotCreated = 0,
    kCreated = -1,
    kDestroyed = -2,
};

std::atomic<int> g_state{kNotCreated};
KXWebClientDef *g_instance = nullptr;
std::mutex g_mutex;

} // namespace

KXWebClientDef::KXWebClientDef()
    : m_languages{QStringLiteral("CHS"), QStringLiteral("CHT"), QStringLiteral("CSY"), QStringLiteral("DAN"),
                  QStringLiteral("ENU"), QStringLiteral("FIN"), QStringLiteral("FRA"), QStringLiteral("DEU"),
                  QStringLiteral("ELL"), QStringLiteral("HEB"), QStringLiteral("HUN"), QStringLiteral("ITA"),
                  QStringLiteral("JPN"), QStringLiteral("PLK"), QStringLiteral("PTG"), QStringLiteral("RUS"),
                  QStringLiteral("ESN"), QStringLiteral("THA"), QStringLiteral("SLV"), QStringLiteral("ROM"),
                  QStringLiteral("BRG"), QStringLiteral("ARA"), QStringLiteral("HIN"), QStringLiteral("VIE"),
                  QStringLiteral("HOL"), QStringLiteral("TUR"), QStringLiteral("POS"), QStringLiteral("SVE"),
                  QStringLiteral("KOR"), QStringLiteral("IND"), QStringLiteral("PTB"), QStringLiteral("FLM"),
                  QStringLiteral("UKA")}
{
    // Branded variants come with their pages; until then only the neutral one has a name.
    for (int i = 0; i < kTypeCount; ++i)
        m_clientNames << QString();
    // Assigning by index needs the entry to exist, so the loop above has to fill the list first.
    m_clientNames[kNeutralType] = QStringLiteral("neutral");
}

KXWebClientDef *KXWebClientDef::instance()
{
    const int state = g_state.load(std::memory_order_acquire);
    if (state == kDestroyed)
        return nullptr;
    if (state == kCreated)
        return g_instance;
    std::lock_guard<std::mutex> lock(g_mutex);
    // Tested again under the lock, because another thread may have made the instance while this
    // one waited.
    if (g_state.load(std::memory_order_relaxed) == kNotCreated) {
        g_instance = new KXWebClientDef;
        std::atexit(&KXWebClientDef::destroy);
        // Stored after g_instance is set: the release pairs with the acquire load above, so a
        // thread that reads kCreated also sees the finished object.
        g_state.store(kCreated, std::memory_order_release);
    }
    return g_state.load(std::memory_order_relaxed) == kCreated ? g_instance : nullptr;
}

void KXWebClientDef::destroy()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Set before the delete, so later calls to instance return null. Pointers handed out earlier
    // must not be used after this.
    g_state.store(kDestroyed, std::memory_order_release);
    delete g_instance;
    g_instance = nullptr;
}

int KXWebClientDef::getClientType(const QString &name) const
{
    for (int i = 0; i < m_clientNames.size(); ++i) {
        const QString &entry = m_clientNames.at(i);
        if (!entry.isEmpty() && entry == name) {
            KXDebugLog::write("getClientType vendor: %s Client Type: %d", qUtf8Printable(name), i);
            return i;
        }
    }
    return kNeutralType;
}
