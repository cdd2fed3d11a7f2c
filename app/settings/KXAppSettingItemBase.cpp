/*
 * Opens the one settings object on the first settings() call, and syncs and deletes it at process
 * exit. The path is read once, so GlobalArg::settingConfigPath must be filled before that call; a
 * later change has no effect.
 */
#include "KXAppSettingItemBase.h"

#include <QMutex>

#include <atomic>
#include <cstdlib>

#include "GlobalArg.h"
#include "KXSharedSettings.h"

namespace {

QBasicMutex g_settingsMutex;
std::atomic<KXSharedSettings *> g_settings{nullptr};
std::atomic<bool> g_settingsGone{false};

void destroySettings()
{
    QMutexLocker lock(&g_settingsMutex);
    g_settingsGone = true;
    KXSharedSettings *settings = g_settings.exchange(nullptr);
    if (settings) {
        settings->sync();
        delete settings;
    }
}

} // namespace

KXAppSettingItemBase::KXAppSettingItemBase(const QString &key) : m_key(key) {}

KXAppSettingItemBase::~KXAppSettingItemBase() = default;

KXSharedSettings *KXAppSettingItemBase::settings()
{
    if (g_settingsGone)
        return nullptr;
    if (KXSharedSettings *existing = g_settings.load())
        return existing;
    QMutexLocker lock(&g_settingsMutex);
    if (g_settingsGone)
        return nullptr;
    if (!g_settings.load()) {
        const QString *path = GlobalArg::settingConfigPath();
        g_settings = new KXSharedSettings(path ? *path : QString());
        // Exit handlers run in reverse order, so the settings are synced and deleted before the
        // path string, whose handler was registered earlier.
        std::atexit(&destroySettings);
    }
    return g_settings.load();
}
