#pragma once

#include <QString>

class KXSharedSettings;

/** A settings key, and the access to the one shared settings object every item is read from. */
class KXAppSettingItemBase
{
public:
    explicit KXAppSettingItemBase(const QString &key);
    virtual ~KXAppSettingItemBase();

    const QString &key() const { return m_key; }

    /** The shared settings object on GlobalArg::settingConfigPath, opened on the first call.
     *  Returns null once the process has begun to exit.
     *  Thread: any; the object locks each call. Writers store an item with setValue(item.key(), value). */
    static KXSharedSettings *settings();

protected:
    QString m_key;
};
