#pragma once

#include <QObject>
#include <QString>

/** A named alarm strategy: one row of TAlarmConfigStrategy. */
class KXAlarmConfigStrategy : public QObject
{
public:
    explicit KXAlarmConfigStrategy(QObject *parent = nullptr) : QObject(parent) {}

    quint64 ID = 0; ///< 0 until stored
    QString Name;
};
