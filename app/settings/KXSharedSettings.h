#pragma once

#include <QMutex>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <memory>

/** The one settings object of the process, an INI file, safe to use from several threads.
 *  Every call takes one lock around the underlying QSettings. Without a file path every key reads as
 *  absent and writes are dropped. A file it makes is readable and writable by its owner only. */
class KXSharedSettings
{
public:
    /** Opens the INI file at path (created by the first write); an empty path gives a file-less object. */
    explicit KXSharedSettings(const QString &path);
    ~KXSharedSettings();

    KXSharedSettings(const KXSharedSettings &) = delete;
    KXSharedSettings &operator=(const KXSharedSettings &) = delete;

    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    void setValue(const QString &key, const QVariant &value);
    bool contains(const QString &key) const;
    void remove(const QString &key);
    QStringList allKeys() const;
    /** Empties the whole file. */
    void clear();
    /** Writes pending changes to the file and reads changes made by others. */
    void sync();
    /** Full path of the INI file; empty without one. */
    QString fileName() const;
    QSettings::Status status() const;

private:
    /** Before the first change: makes the file, mode 0600, when there is none. Under m_mutex. */
    void makePrivateFile();

    mutable QMutex m_mutex;
    bool m_fileMade = false;
    std::unique_ptr<QSettings> m_settings;
};
