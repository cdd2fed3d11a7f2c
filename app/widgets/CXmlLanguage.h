#pragma once

#include <QString>
#include <QStringList>

/** A loaded string table: the character content of every "string" element of a language file, in document
 *  order; a text's id is its position. */
class CXmlLanguage
{
public:
    CXmlLanguage() = default;

    /** Appends the texts of the file at path and sets count. A file that does not open leaves the table as
     *  it was; an XML error ends the reading there, keeping the texts read before it. */
    void ReadXml(const QString &path);
    /** Text id, or an empty text for an id outside 0 to count - 1. */
    QString LoadStringFromID(int id) const;
    int count() const { return m_count; }

private:
    int m_count = 0;
    QStringList m_texts;
};

/** Makes a new table, filled from path, the process's current one, and registers LoadStringFromID as the
 *  account records' text lookup. Thread: GUI thread, before any page asks for a text. */
void InitXmlLanguage(const QString &path);
/** Text id of the current table; an empty text for an id outside the table or without a table. In checking
 *  mode such an id, and an empty text, is recorded. Returns a shared copy. */
QString LoadStringFromID(int id);
/** Destroys the current table, if any, and unregisters the lookup. */
void UnInitXmlLanguage();
