#pragma once

#include <QDateTime>
#include <QString>

/** The times of one index row to write: the row's day table, its ID and the file's first and last frame. */
struct RecFileInfo
{
    QString tableName;
    quint64 ID = 0;
    QDateTime start;
    QDateTime end;
};
