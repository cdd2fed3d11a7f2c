#pragma once

#include <QEvent>
#include <QString>

/** Text or bytes from a device, posted to a GUI object.
 *  The event owns a private copy of its payload: the poster may reuse its buffers once the constructor has
 *  returned. The type number comes from KXEventTypes.h. */
class QDevDataEvent : public QEvent
{
public:
    /** Longest text copied, in bytes; longer texts are cut. */
    static constexpr int kMaxTextBytes = 4194304;

    /** Copies the text up to its zero byte (at most kMaxTextBytes); null gives no data. */
    QDevDataEvent(int type, const char *text, void *user);
    /** As above, and keeps the whole key read as Latin-1 in m_strKey (null gives an empty key). */
    QDevDataEvent(int type, const char *key, const char *text, void *user);
    /** Copies length bytes when bytes is not null and length > 0; m_nLen keeps the given length always. */
    QDevDataEvent(int type, const char *bytes, int length, void *user);
    /** Sets the two numbers, then copies the text as the first form does. */
    QDevDataEvent(int type, int param1, int param2, const char *text, void *user);
    ~QDevDataEvent() override;

    QDevDataEvent(const QDevDataEvent &) = delete;
    QDevDataEvent &operator=(const QDevDataEvent &) = delete;

    char *m_pData = nullptr; ///< owned copy, followed by two zero bytes; null when none was given
    QString m_strKey;        ///< a second short text; empty when none was given
    void *m_pUser = nullptr; ///< the poster's user pointer, not owned
    int m_nLen = 0;          ///< payload bytes in m_pData, not counting the two zero bytes
    int m_nParam1 = 0;
    int m_nParam2 = -1;

private:
    void copyText(const char *text);
};
