#pragma once

#include <QEvent>
#include <QString>

/** The outcome of a database operation, posted to the object that asked for it.
 *  The type tells the table (KXEvDbDevice, KXEvDbGroup, ...), m_nOperation the operation (KXDbOperation). */
class QDataBaseEvent : public QEvent
{
public:
    QDataBaseEvent(int type, int operation, bool success, void *user);
    QDataBaseEvent(int type, int operation, bool success, const QString &text, void *user);
    ~QDataBaseEvent() override;

    QString m_strText;       ///< optional result text
    void *m_pUser = nullptr; ///< the receiver itself when posted through kxgroupTable::notifyUI
    bool m_bSuccess = false;
    int m_nOperation = 0;
};
