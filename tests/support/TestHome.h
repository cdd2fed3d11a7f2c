#pragma once
// A home folder of the test run's own: HOME points at it, so the settings' data folders, pictures and
// records are made there, and, as asked, the client's settings file and window-status file lie in it.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "settings/GlobalArg.h"

namespace kxtest {

class TestHome
{
public:
    enum Files
    {
        HomeOnly,
        Settings,
        SettingsAndStatus,
    };

    explicit TestHome(Files files)
    {
        if (!m_dir.isValid())
            return;
        qputenv("HOME", m_dir.path().toLocal8Bit());
        if (files != HomeOnly)
            *GlobalArg::settingConfigPath() = m_dir.filePath(QStringLiteral("kxclient.ini"));
        if (files == SettingsAndStatus)
            *GlobalArg::statusConfigPath() = m_dir.filePath(QStringLiteral("statusConfig.ini"));
    }

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace kxtest
