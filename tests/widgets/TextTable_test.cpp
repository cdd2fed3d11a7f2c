/*
 * Checks the table of texts read from XML language files, both as an object of its own and through
 * the process-wide table behind the free LoadStringFromID. Small files are written to a temporary
 * directory, read with ReadXml or InitXmlLanguage, and the texts compared by id, which is a text's
 * place in reading order. The last test takes the global table through its life: absent, loaded,
 * queried by an account record and by the checking mode, then removed. It starts and ends by
 * removing the table, because that state outlives a single test.
 */
#include <QFile>
#include <QTemporaryDir>
#include <climits>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "widgets/KXCheckingMode.h"
#include "settings/KXUser.h"

namespace {

// Each call takes a new name from the static counter (lang1.xml, lang2.xml and so on), so a test
// can write several files without overwriting one. A failed or short write is recorded as a test
// failure, but the path is still returned and the caller carries on.
QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    static int serial = 0;
    const QString path = dir.filePath(QStringLiteral("lang%1.xml").arg(++serial));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// Walks the ids from 0 to count() - 1, so a comparison of the list also shows that the ids have no
// gaps.
QStringList textsOf(const CXmlLanguage &table)
{
    QStringList texts;
    for (int id = 0; id < table.count(); ++id)
        texts << table.LoadStringFromID(id);
    return texts;
}

QByteArray utf16WithBom(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    // FF FE announces little-endian text while utf16() gives the host's byte order, so the helper
    // presumes a little-endian host. Each UTF-16 unit takes two bytes, hence size() * 2.
    bytes += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

} // namespace

TEST(TextTable, ReadsStringElementsByPosition)
{
    struct Case
    {
        const char *why;
        QByteArray file;
        QStringList texts;
    };
    const Case cases[] = {
        {"parents and depths do not matter, document order does",
         "<root><a><string>A</string><b><c><string>B</string></c></b></a><string>C</string>"
         "<other><string>D</string></other></root>",
         {"A", "B", "C", "D"}},
        {"empty elements take an id, as one tag or two",
         "<r><string/><string></string><string>x</string></r>", {"", "", "x"}},
        {"an id attribute does not move a text", "<r><string id=\"7\">first</string><string id=\"0\">second</string></r>",
         {"first", "second"}},
        {"blanks and line breaks stay, entities resolve",
         "<r><string>  two\n lines &amp; more\t</string><string>&lt;&#1046;&#x41;&gt;</string></r>",
         {"  two\n lines & more\t", QStringLiteral("<\u0416A>")}},
        {"other element names are skipped", "<r><String>no</String><strings>no</strings><string>yes</string></r>",
         {"yes"}},
        {"a file that breaks off keeps the texts before the break",
         "<r><string>one</string><string>two</string><string>thr", {"one", "two"}},
        {"a child element ends the reading at that element",
         "<r><string>one</string><string>a<b>bold</b></string><string>never</string></r>", {"one"}},
        {"malformed markup ends the reading", "<r><string>one</string><string>two</strin></r>", {"one"}},
        {"CDATA is text", "<r><string><![CDATA[<kept>]]></string></r>", {"<kept>"}},
        {"declared Latin-1 is decoded", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><string>caf\xE9</string></r>",
         {QStringLiteral("caf\u00e9")}},
        {"undeclared text is UTF-8", "<r><string>\xD0\x9A\xD0\xB0\xD0\xBC</string></r>", {QStringLiteral("\u041a\u0430\u043c")}},
        {"a byte-order mark selects UTF-16", utf16WithBom(QStringLiteral("<r><string>\u00fcber</string></r>")),
         {QStringLiteral("\u00fcber")}},
        {"no string element at all", "<r><text>x</text></r>", {}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        CXmlLanguage table;
        table.ReadXml(writeFile(dir, c.file));
        EXPECT_EQ(table.count(), c.texts.size());
        EXPECT_EQ(textsOf(table), c.texts);
    }
}

TEST(TextTable, SecondReadAppendsAndAMissingFileChangesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CXmlLanguage table;
    table.ReadXml(dir.filePath(QStringLiteral("absent.xml")));
    EXPECT_EQ(table.count(), 0);
    table.ReadXml(writeFile(dir, "<r><string>a</string></r>"));
    table.ReadXml(writeFile(dir, "<r><string>b</string></r>"));
    table.ReadXml(dir.filePath(QStringLiteral("absent.xml")));
    EXPECT_EQ(textsOf(table), QStringList({"a", "b"}));
}

TEST(TextTable, IdsOutsideTheTableGiveEmptyTexts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CXmlLanguage table;
    table.ReadXml(writeFile(dir, "<r><string>a</string><string>b</string></r>"));
    // The two texts have ids 0 and 1, so 2 is the first id past the end and -1 the last one before
    // the start.
    for (int id : {-1, 2, 3, 1242, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(table.LoadStringFromID(id).isEmpty());
    }
    EXPECT_EQ(table.LoadStringFromID(1), QStringLiteral("b"));
}

TEST(TextTable, CurrentTableServesTheAccountRecordsAndCheckingModeRecordsGaps)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UnInitXmlLanguage();
    EXPECT_TRUE(LoadStringFromID(0).isEmpty()) << "no table yet";

    QByteArray file = "<r>";
    // 720 elements give ids 0 to 719. The empty one at 5 still takes its id, which keeps t719 at
    // 719.
    for (int id = 0; id < 720; ++id)
        file += id == 5 ? QByteArray("<string/>") : "<string>t" + QByteArray::number(id) + "</string>";
    file += "</r>";
    InitXmlLanguage(writeFile(dir, file));
    EXPECT_EQ(LoadStringFromID(719), QStringLiteral("t719"));
    KXUser user;
    user.m_nType = 0;
    EXPECT_EQ(user.changeTypeToString(), QStringLiteral("t717"));

    KXCheckingMode::clear();
    KXCheckingMode::enable();
    // Two lookups of 720 give a single line in the report. Id 3 has a text and 721 is asked for
    // after disable(), so neither is listed.
    LoadStringFromID(5);
    LoadStringFromID(720);
    LoadStringFromID(720);
    LoadStringFromID(3);
    KXCheckingMode::disable();
    LoadStringFromID(721);
    EXPECT_EQ(KXCheckingMode::report(), QStringList({"text 5: empty", "text 720: not in the table"}));
    KXCheckingMode::clear();

    UnInitXmlLanguage();
    EXPECT_TRUE(LoadStringFromID(719).isEmpty());
    EXPECT_EQ(user.changeTypeToString(), QStringLiteral("717")) << "the lookup is unregistered";
    // Removing the table again when there is none must be harmless.
    UnInitXmlLanguage();
}
