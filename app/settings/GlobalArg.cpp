/*
 * Holds one heap value per accessor, created on first use and deleted at process exit, through a
 * template that gives each its own mutex, pointer and exit flag. The accessors hand out the raw
 * pointers and initForProgram writes through them. The mutex covers creation and destruction only,
 * not reads or writes of the value, so start-up has to fill the values before other threads read
 * them.
 */
#include "GlobalArg.h"

#include <QDir>
#include <QMutex>

#include <atomic>
#include <cstdlib>

namespace {

// Only trivially destructible statics here, so a call made while the process tears down still finds a
// valid mutex and flag and answers null.
template <typename T, int Tag> struct ProcessValue
{
    static QBasicMutex mutex;
    static std::atomic<T *> value;
    static std::atomic<bool> gone;

    static void destroy()
    {
        QMutexLocker lock(&mutex);
        // Set before the pointer is cleared: a get() that then finds null under the mutex also
        // finds this flag and does not create the value again.
        gone = true;
        delete value.exchange(nullptr);
    }

    static T *get()
    {
        if (gone)
            return nullptr;
        if (T *existing = value.load())
            return existing;
        QMutexLocker lock(&mutex);
        // Asked again because destroy() may have run while this call waited for the mutex.
        if (gone)
            return nullptr;
        if (!value.load()) {
            value = new T();
            std::atexit(&ProcessValue::destroy);
        }
        return value.load();
    }
};

template <typename T, int Tag> QBasicMutex ProcessValue<T, Tag>::mutex;
template <typename T, int Tag> std::atomic<T *> ProcessValue<T, Tag>::value{nullptr};
template <typename T, int Tag> std::atomic<bool> ProcessValue<T, Tag>::gone{false};

// Distinct tags keep the QString accessors apart; with equal tags they would share one string.
enum : int
{
    kCompany,
    kProgram,
    kSettingPath,
    kStatusPath,
    kIconPath,
    kPlayBackWnd
};

} // namespace

QString *GlobalArg::companyName()
{
    return ProcessValue<QString, kCompany>::get();
}

QString *GlobalArg::programName()
{
    return ProcessValue<QString, kProgram>::get();
}

QString *GlobalArg::settingConfigPath()
{
    return ProcessValue<QString, kSettingPath>::get();
}

QString *GlobalArg::statusConfigPath()
{
    return ProcessValue<QString, kStatusPath>::get();
}

QString *GlobalArg::windowIconPath()
{
    return ProcessValue<QString, kIconPath>::get();
}

int *GlobalArg::supportPlayBackWnd()
{
    return ProcessValue<int, kPlayBackWnd>::get();
}

void GlobalArg::initForProgram(const QString &programFolder, const QString &programName)
{
    const QDir folder(programFolder);
    if (int *wnd = supportPlayBackWnd())
        *wnd = 16;
    if (QString *name = GlobalArg::programName())
        *name = programName;
    // Program "Viewer" in /opt/app gives /opt/app/viewer.ini, while programName itself stays
    // "Viewer".
    if (QString *path = settingConfigPath())
        *path = folder.absoluteFilePath(programName.toLower() + QStringLiteral(".ini"));
    if (QString *path = statusConfigPath())
        *path = folder.absoluteFilePath(QStringLiteral("statusConfig.ini"));
    if (QString *path = windowIconPath())
        *path = folder.absoluteFilePath(QStringLiteral("window.png"));
}
