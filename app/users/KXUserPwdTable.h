#pragma once

#include <QList>
#include <QObject>
#include <QString>

/** A security answer as stored: the question's position (0 to 9) and the answer's salted hash. */
struct SecurityAnswer
{
    qint32 QuestionID = -1;
    QString Answer;
};

/** Accessor of TUserPwdSecurity, the administrator's two security answers. Each call blocks until the
 *  database thread has run it. Made on the stack for each use. GUI thread. */
class KXUserPwdTable : public QObject
{
    Q_OBJECT
public:
    explicit KXUserPwdTable(QObject *parent = nullptr) : QObject(parent) {}

    /** Replaces the stored answers by these, in list order, in one transaction: on any failure the
     *  earlier answers stay. Returns whether the new ones are stored. */
    bool setSecurityAnswer(const QList<SecurityAnswer> &answers);
    /** The stored answers in the order they were stored; empty when the read fails. */
    QList<SecurityAnswer> getSecurityAnswer();
    /** Deletes every stored answer; returns whether the statement ran. */
    bool clearData();
};
