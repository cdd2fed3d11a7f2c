#pragma once

#include <QString>
#include <QStringList>

/** Checking mode of tests and the kit gallery: while it is on, the kit records text ids outside the string
 *  table or with an empty text, resource paths that name nothing, and Qt's warnings that a style sheet
 *  does not parse. The report is what was recorded, one line per distinct finding, in the order found.
 *  Off by default; production code pays one flag test per lookup.
 *  Thread: any (findings are kept under a lock). */
class KXCheckingMode
{
public:
    /** Starts recording and installs a Qt message handler that also passes every message on to the
     *  handler that was installed before. */
    static void enable();
    /** Stops recording and puts the previous message handler back; the report is kept. */
    static void disable();
    static bool isEnabled();

    /** Records text id: inTable false for an id outside the table, true for an empty text in it. */
    static void recordText(int id, bool inTable);
    /** Records path when checking mode is on and no resource or file is there. */
    static void checkResource(const QString &path);
    /** Checks every url(...) of a style sheet text like checkResource; where names the sheet in the report.
     *  Parse errors come through Qt's warnings once the sheet is applied. */
    static void checkStyleSheet(const QString &styleSheet, const QString &where);
    /** Records a finding as it is. */
    static void record(const QString &finding);

    static QStringList report();
    static void clear();
};
