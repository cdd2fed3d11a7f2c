/*
 * Gives all threads one locked view of an INI file through QSettings. Each public call holds
 * m_mutex throughout and falls back to a neutral answer when the path was empty and m_settings
 * stayed null. Calls that change content first go through makePrivateFile, so that the file exists
 * with owner-only rights before QSettings writes to it.
 */
#include "KXSharedSettings.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "KXDebugLine.h"
#include "KXPrivateFile.h"

KXSharedSettings::KXSharedSettings(const QString &path)
{
    if (!path.isEmpty())
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

KXSharedSettings::~KXSharedSettings() = default;

QVariant KXSharedSettings::value(const QString &key, const QVariant &defaultValue) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings ? m_settings->value(key, defaultValue) : defaultValue;
}

void KXSharedSettings::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    if (!m_settings)
        return;
    makePrivateFile();
    m_settings->setValue(key, value);
}

bool KXSharedSettings::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings && m_settings->contains(key);
}

void KXSharedSettings::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    if (!m_settings)
        return;
    makePrivateFile();
    m_settings->remove(key);
}

QStringList KXSharedSettings::allKeys() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings ? m_settings->allKeys() : QStringList();
}

void KXSharedSettings::clear()
{
    QMutexLocker lock(&m_mutex);
    if (!m_settings)
        return;
    makePrivateFile();
    m_settings->clear();
}

void KXSharedSettings::sync()
{
    QMutexLocker lock(&m_mutex);
    if (m_settings)
        m_settings->sync();
}

QString KXSharedSettings::fileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings ? m_settings->fileName() : QString();
}

QSettings::Status KXSharedSettings::status() const
{
    QMutexLocker lock(&m_mutex);
    // AccessError stands for having no file, so a caller that checks the status does not take
    // dropped writes for stored ones.
    return m_settings ? m_settings->status() : QSettings::AccessError;
}

// Runs with m_mutex already held, so it asks m_settings directly: the public fileName() would lock
// the non-recursive mutex again and hang.
void KXSharedSettings::makePrivateFile()
{
    if (m_fileMade)
        return;
    // Set before the attempt, so a failure is logged once per object and not again at each write.
    m_fileMade = true;
    // Qt keeps the mode of a file it rewrites, but makes a new one readable by all: the file exists, the
    // owner's only, before Qt writes it first.
    const QString path = m_settings->fileName();
    QDir().mkpath(QFileInfo(path).absolutePath()); // as Qt does when it writes
    QString error;
    if (!KXPrivateFile::create(path, &error))
        KXDebugLine(QtWarningMsg) << "settings file" << path << "not made:" << error;
}
