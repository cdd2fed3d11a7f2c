#pragma once

#include <QString>

class KXAppSettings;
class QTranslator;

/** What start-up loads for one language. */
struct KXLanguageFiles
{
    quint32 value = 1;     ///< the language's bit; 1 (English) for any value that names no language
    QString code;          ///< three-letter code, e.g. "DEU"
    QString stringTable;   ///< absolute path of the string table to load
    QString qtTranslation; ///< base name of Qt's own translation ("qt_de"), empty when Qt has none
};

/** Picks the files of a "function-customize/LanguageCurrent" value for a program in programFolder: the
 *  customer variant of the string table that the settings' flags select ("Language/<code>_<flag>.xml"),
 *  else the language's own ("Language/<code>.xml"), else "Language/ENU.xml"; each step down that a
 *  missing file forces is logged as a warning. A value with no bit or more than one bit set, or one that
 *  names no language, gives English. */
KXLanguageFiles kxLanguageFiles(quint32 value, const QString &programFolder, const KXAppSettings &settings);

/** Loads the language of "function-customize/LanguageCurrent": sets the settings' language code, loads
 *  Qt's translation from Qt's translations folder into translator (nothing when Qt has none), and makes
 *  the string table the current one. Returns what it chose. Thread: GUI thread, at start-up. */
KXLanguageFiles kxLoadLanguage(const QString &programFolder, KXAppSettings &settings, QTranslator &translator);
