/*
 * Turns the configured language number into a language code, a string table path and the name of
 * Qt's own translation, and then loads them. kxLanguageFiles only chooses, testing which files
 * exist; kxLoadLanguage calls it, stores the code in the settings and does the loading.
 */
#include "KXLanguage.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"

namespace {

struct Language
{
    quint32 value;
    const char *code;
    const char *qtTranslation; // Qt's file for the language, under the name Qt ships it; null when none
};

// Each value is a single bit, and 1024 is not assigned. English must stay first, because
// languageOf falls back to the first entry.
const Language kLanguages[] = {
    {1, "ENU", nullptr},       {2, "CHS", "qt_zh_CN"},  {4, "RUS", "qt_ru"},     {8, "DEU", "qt_de"},
    {16, "UKA", "qt_uk"},      {32, "ITA", "qt_it"},    {64, "ELL", nullptr},    {128, "PLK", "qt_pl"},
    {256, "FRA", "qt_fr"},     {512, "ESN", "qt_es"},   {2048, "KOR", "qt_ko"},  {4096, "TUR", nullptr},
    {8192, "PTB", nullptr},    {16384, "PTG", nullptr}, {32768, "HOL", nullptr}, {65536, "CHT", nullptr},
    {131072, "JPN", nullptr},  {262144, "BRG", nullptr}, {524288, "HUN", nullptr},
};

// Compares whole values instead of testing bits: 8 gives DEU, while 0, 1024 and 10 (2 and 8
// together) match no entry and give ENU.
const Language &languageOf(quint32 value)
{
    for (const Language &language : kLanguages) {
        if (language.value == value)
            return language;
    }
    return kLanguages[0];
}

QString tablePath(const QString &programFolder, const QString &name)
{
    return QDir(programFolder).absoluteFilePath(QStringLiteral("Language/%1.xml").arg(name));
}

} // namespace

KXLanguageFiles kxLanguageFiles(quint32 value, const QString &programFolder, const KXAppSettings &settings)
{
    const Language &language = languageOf(value);
    KXLanguageFiles files;
    files.value = language.value;
    files.code = QString::fromLatin1(language.code);
    if (language.qtTranslation)
        files.qtTranslation = QString::fromLatin1(language.qtTranslation);

    // Candidates run from most to least specific. With code DEU and flag 2 they are DEU_2, DEU,
    // ENU; with flag 0 the first is left out. For English, ENU is not added a second time.
    QStringList candidates;
    const int variant = settings.stringTableFlag(files.code);
    if (variant > 0)
        candidates << QStringLiteral("%1_%2").arg(files.code).arg(variant);
    candidates << files.code;
    if (files.code != QLatin1String("ENU"))
        candidates << QStringLiteral("ENU");
    // Stops at the first file that exists. If none does, stringTable keeps the last path tried,
    // that of ENU.xml, so it is never empty.
    for (int i = 0; i < candidates.size(); ++i) {
        files.stringTable = tablePath(programFolder, candidates.at(i));
        if (QFileInfo(files.stringTable).isFile())
            break;
        if (i + 1 < candidates.size())
            qWarning("language: %s is missing, using %s.xml", qPrintable(files.stringTable),
                     qPrintable(candidates.at(i + 1)));
        else
            qWarning("language: %s is missing; the client shows no texts", qPrintable(files.stringTable));
    }
    return files;
}

KXLanguageFiles kxLoadLanguage(const QString &programFolder, KXAppSettings &settings, QTranslator &translator)
{
    const KXLanguageFiles files =
        kxLanguageFiles(settings.m_languageCurrent.uintValue(), programFolder, settings);
    settings.m_strLanguageCode = files.code;
    // A failed load only logs a warning, and the string table is still set afterwards. The
    // translator is filled here but not installed in the application.
    if (!files.qtTranslation.isEmpty() &&
        !translator.load(files.qtTranslation, QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        qWarning("language: Qt's translation %s is not installed", qPrintable(files.qtTranslation));
    InitXmlLanguage(files.stringTable);
    return files;
}
