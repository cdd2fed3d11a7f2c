// Which string table and which of Qt's translations start-up loads, with its fallbacks.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "shell/KXLanguage.h"
#include "settings/KXSharedSettings.h"

namespace {

// Each test gets a program folder of its own with an empty Language subfolder. The settings
// object, the stored settings and the loaded string table outlive a test, so TearDown puts them
// back for the next one.
class Language : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.isValid());
        ASSERT_TRUE(QDir(m_program.path()).mkpath(QStringLiteral("Language")));
        m_settings = KXAppSettings::instance();
        m_savedCode = m_settings->m_strLanguageCode;
    }
    void TearDown() override
    {
        m_settings->setFlag(1, false);
        m_settings->setFlag(43, false);
        m_settings->m_strLanguageCode = m_savedCode;
        // The load test stores a language under this key; left there, it would decide the start-up
        // language of a later test.
        KXAppSettingItemBase::settings()->remove(m_settings->m_languageCurrent.key());
        UnInitXmlLanguage();
    }
    // A string table whose text 0 is its own name.
    void table(const QString &name)
    {
        // The file is closed, and so flushed, when this method returns; the table is complete on
        // disk before a test resolves or loads it. A failed assertion here leaves only this
        // helper, not the calling test.
        QFile file(m_program.filePath(QStringLiteral("Language/%1.xml").arg(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The single arg() fills both places of %1: for DEU the language name and text 0 are both
        // "DEU".
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language name=\"%1\">"
                                  "<string>%1</string></language>\n")
                       .arg(name)
                       .toUtf8());
    }
    QString tableName(const KXLanguageFiles &files) const
    {
        // Relative to the Language folder, a result reads "DEU_1.xml". A table picked from
        // elsewhere would keep its "../" part and fail the comparison.
        return QDir(m_program.filePath(QStringLiteral("Language"))).relativeFilePath(files.stringTable);
    }

    QTemporaryDir m_program;
    KXAppSettings *m_settings = nullptr;
    QString m_savedCode;
};

} // namespace

TEST_F(Language, ValueTablesAndFallbacks)
{
    struct Case
    {
        const char *why;
        // One bit stands for one language, such as 8 for German. Zero, an unknown bit or several
        // bits together (8 | 4 = 12) end in English.
        quint32 value;
        int variantFlag; // customer flag set for the case, 0 for none
        QStringList tables;
        // The code follows the chosen language and not the table found: value 8 with only ENU.xml
        // present still gives "DEU".
        const char *code;
        const char *table;
        // Base name of Qt's translation, empty where none is to be loaded.
        const char *qtTranslation;
    };
    const Case cases[] = {
        {"no language bit", 0, 0, {"ENU", "DEU"}, "ENU", "ENU.xml", ""},
        {"1024 names no language", 1024, 0, {"ENU", "DEU"}, "ENU", "ENU.xml", ""},
        {"two bits", 8 | 4, 0, {"ENU", "DEU", "RUS"}, "ENU", "ENU.xml", ""},
        {"a bit above the table", 1u << 25, 0, {"ENU"}, "ENU", "ENU.xml", ""},
        {"German", 8, 0, {"ENU", "DEU"}, "DEU", "DEU.xml", "qt_de"},
        {"German variant of flag 1", 8, 1, {"ENU", "DEU", "DEU_1"}, "DEU", "DEU_1.xml", "qt_de"},
        {"variant missing: the language's own", 8, 1, {"ENU", "DEU"}, "DEU", "DEU.xml", "qt_de"},
        {"variant and own missing: English", 8, 1, {"ENU"}, "DEU", "ENU.xml", "qt_de"},
        {"Spanish under Qt's name", 512, 0, {"ENU", "ESN"}, "ESN", "ESN.xml", "qt_es"},
        {"Italian under Qt's name", 32, 0, {"ENU", "ITA"}, "ITA", "ITA.xml", "qt_it"},
        {"Ukrainian has its own", 16, 0, {"ENU", "UKA"}, "UKA", "UKA.xml", "qt_uk"},
        {"Greek: Qt has none", 64, 0, {"ENU", "ELL"}, "ELL", "ELL.xml", ""},
        {"Traditional Chinese of flag 43", 65536, 43, {"ENU", "CHT", "CHT_43"}, "CHT", "CHT_43.xml", ""},
        {"Traditional Chinese without the flag", 65536, 0, {"ENU", "CHT", "CHT_43"}, "CHT", "CHT.xml", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Tables of the case before would hide a fallback: a DEU_1.xml left over from the variant
        // case would satisfy the next case, which needs it to be missing.
        QDir(m_program.filePath(QStringLiteral("Language"))).removeRecursively();
        QDir(m_program.path()).mkpath(QStringLiteral("Language"));
        for (const QString &name : c.tables)
            table(name);
        // Both flags are written on each pass, so a flag set for one case is cleared for the next;
        // 0 matches neither.
        m_settings->setFlag(1, c.variantFlag == 1);
        m_settings->setFlag(43, c.variantFlag == 43);
        const KXLanguageFiles files = kxLanguageFiles(c.value, m_program.path(), *m_settings);
        EXPECT_EQ(files.code, QLatin1String(c.code));
        EXPECT_EQ(tableName(files), QLatin1String(c.table));
        // An empty and a null QString both equal the empty literal, so either passes as "no
        // translation".
        EXPECT_EQ(files.qtTranslation, QLatin1String(c.qtTranslation));
    }
}

TEST_F(Language, LoadSetsTheCodeTheTableAndQtsTranslation)
{
    // Only English and German exist here, so Greek (64) must keep its code "ELL" while its texts
    // come from ENU.xml.
    table(QStringLiteral("ENU"));
    table(QStringLiteral("DEU"));
    struct Case
    {
        const char *why;
        QVariant stored; // invalid: the key is absent
        const char *code;
        const char *text0;
        bool qtTranslated;
    };
    const Case cases[] = {
        {"German, Qt's German dialogs", 8u, "DEU", "DEU", true},
        {"Greek without a table of its own", 64u, "ELL", "ENU", false},
        {"no stored language", QVariant(), "ENU", "ENU", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The stored value survives from case to case. Without the removal the last case would
        // still find the 64 of the Greek one.
        if (c.stored.isValid())
            KXAppSettingItemBase::settings()->setValue(m_settings->m_languageCurrent.key(), c.stored);
        else
            KXAppSettingItemBase::settings()->remove(m_settings->m_languageCurrent.key());
        // A new translator for each case, so that isEmpty() below speaks of this load alone.
        QTranslator translator;
        kxLoadLanguage(m_program.path(), *m_settings, translator);
        EXPECT_EQ(m_settings->m_strLanguageCode, QLatin1String(c.code));
        // Text 0 holds the name of its own table, so it tells which file was really loaded.
        EXPECT_EQ(LoadStringFromID(0), QLatin1String(c.text0));
        EXPECT_EQ(!translator.isEmpty(), c.qtTranslated);
    }
}
