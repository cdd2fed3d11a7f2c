/*
 * Answers a typed value for one key by asking the shared settings on each call. The readers go
 * through stored(), which decides between the file's value and the default; a value that is
 * present but does not convert gives 0 or false, not the default.
 */
#include "KXAppSettingItem.h"

#include "KXSharedSettings.h"

namespace {

// Stricter than QVariant::toBool, which takes most non-empty text as true: here " TRUE " and "2"
// are true, "yes" and "" are false.
bool textToBool(const QVariant &value)
{
    if (value.type() == QVariant::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    return ok && number != 0;
}

} // namespace

KXAppSettingItem::KXAppSettingItem(const QString &key, const QVariant &defaultValue)
    : KXAppSettingItemBase(key), m_default(defaultValue)
{}

KXAppSettingItem::~KXAppSettingItem() = default;

bool KXAppSettingItem::stored(QVariant *value) const
{
    const KXSharedSettings *shared = settings();
    if (!shared)
        return false;
    *value = shared->value(m_key);
    // An invalid variant counts as an absent key and sends the reader to its default.
    return value->isValid();
}

quint32 KXAppSettingItem::uintValue() const
{
    QVariant value;
    if (!stored(&value))
        return m_default.toUInt();
    bool ok = false;
    const quint32 number = value.toUInt(&ok);
    // Stored text "-1" does not convert to unsigned and reads as 0.
    return ok ? number : 0;
}

qint32 KXAppSettingItem::intValue() const
{
    QVariant value;
    if (!stored(&value))
        return m_default.toInt();
    bool ok = false;
    const qint32 number = value.toInt(&ok);
    return ok ? number : 0;
}

bool KXAppSettingItem::boolValue() const
{
    QVariant value;
    if (!stored(&value))
        return m_default.toBool();
    return textToBool(value);
}

QString KXAppSettingItem::toString() const
{
    QVariant value;
    if (!stored(&value))
        return m_default.toString();
    return value.toString();
}

QVariant KXAppSettingItem::value() const
{
    QVariant value;
    return stored(&value) ? value : m_default;
}
