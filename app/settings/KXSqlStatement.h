#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

/** One SQL statement: a fixed text with "?" placeholders and the values bound to them, in order.
 *  Values are never pasted into the text, so the text can be logged. */
struct KXSqlStatement
{
    KXSqlStatement() = default;
    KXSqlStatement(const char *text) : sql(QString::fromLatin1(text)) {}
    KXSqlStatement(const QString &text) : sql(text) {}
    KXSqlStatement(const QString &text, const QVariantList &boundValues) : sql(text), values(boundValues) {}

    bool isEmpty() const { return sql.isEmpty(); }

    QString sql;
    QVariantList values;
};

/** A text value to bind: never SQL NULL, also for a null QString. */
inline QVariant kxSqlText(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

/** An unsigned id or count to bind as an SQLite integer. */
inline QVariant kxSqlInt(quint64 value)
{
    return QVariant(static_cast<qlonglong>(value));
}
