#pragma once

#include <QString>
#include <QStringList>

/** The client types of the device web pages by customer name, and the language codes the client and the
 *  pages share. One per process, filled once and read-only afterwards.
 *  Thread: any; lookups take no lock. */
class KXWebClientDef
{
public:
    /** The neutral variant: the type of every name the table does not hold. */
    static constexpr int kNeutralType = 23;
    static constexpr int kTypeCount = 256;

    /** The instance, made on the first call; null once it has been destroyed at process exit. */
    static KXWebClientDef *instance();

    /** The position of the first entry equal to name (exact, case-sensitive), else kNeutralType. An empty
     *  entry never matches. */
    int getClientType(const QString &name) const;

    /** The 33 language codes in their fixed order. */
    const QStringList &languageCodes() const { return m_languages; }
    /** The name at type, empty for a position without a variant. */
    QString clientName(int type) const { return m_clientNames.value(type); }

private:
    KXWebClientDef();
    ~KXWebClientDef() = default;
    static void destroy();

    QStringList m_languages;
    QStringList m_clientNames;
};
