#pragma once

#include <QVariant>

#include "KXAppSettingItemBase.h"

/** One settings item: a key with a typed default.
 *  The readers answer the stored value converted to their type, the default when the key is absent, and 0
 *  (false) when the stored value does not convert. Values are read on every call, never cached.
 *  Thread: any. */
class KXAppSettingItem : public KXAppSettingItemBase
{
public:
    KXAppSettingItem(const QString &key, const QVariant &defaultValue);
    ~KXAppSettingItem() override;

    quint32 uintValue() const;
    qint32 intValue() const;
    bool boolValue() const;
    QString toString() const;
    /** The stored value as it is, or the default (for the size and list items). */
    QVariant value() const;
    const QVariant &defaultValue() const { return m_default; }

private:
    friend class KXAppSettings; // customer variants change a few defaults at start-up
    void setDefaultValue(const QVariant &value) { m_default = value; }
    bool stored(QVariant *value) const;

    QVariant m_default;
};
