// The shipped string table, pictures and style sheet against each other and against the code that
// names them.
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "widgets/CXmlLanguage.h"
#include "widgets/KXCheckingMode.h"
#include "widgets/ResFun.h"

namespace {

// The build passes in the source folder, so the tests read the files of the source tree itself.
const QString kSource = QStringLiteral(KX_SOURCE_DIR);
const QString kLanguageFile = kSource + QStringLiteral("/res/Language/ENU.xml");

// Runs a program to its end, for at most 60 seconds, and returns its standard output as UTF-8. A
// crash sets exitCode to -1, so a caller's comparison with 0 fails. Standard error is not part of
// the result.
QString run(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Also reads ":/" resource paths. A file that cannot be opened gives the same empty string as an
// empty file, so callers need a check of their own that something was read.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct ManifestRow
{
    QString name;
    QSize size;
    // Frames of a GIF, or equal steps side by side in any other picture.
    int tiles;
};

std::vector<ManifestRow> manifest()
{
    std::vector<ManifestRow> rows;
    // A line such as "home/a.png 192x48 4 text" gives the name, the size 192 by 48 and 4 tiles.
    // White space must follow the tile count; lines of another form, headings for instance, are
    // passed over.
    static const QRegularExpression row(QStringLiteral(R"(^(\S+)\s+(\d+)x(\d+)\s+(\d+)\s)"));
    for (const QString &line : readAll(kSource + QStringLiteral("/res/images/manifest.txt")).split('\n')) {
        const auto m = row.match(line);
        if (m.hasMatch())
            rows.push_back({m.captured(1), QSize(m.captured(2).toInt(), m.captured(3).toInt()), m.captured(4).toInt()});
    }
    return rows;
}

// Resource path -> file, from the resource list the build compiled in.
QStringList compiledResources()
{
    int code = -1;
    const QString out = run(QStringLiteral(KX_RCC), {"--list-mapping", QStringLiteral(KX_RESOURCE_QRC)}, &code);
    // EXPECT and not ASSERT: the fatal form returns without a value, which does not compile in a
    // function that returns a list.
    EXPECT_EQ(code, 0);
    QStringList paths;
    // Each line holds the resource path, a tab and the file; only the part before the tab is kept.
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
        paths << line.section('\t', 0, 0);
    return paths;
}

} // namespace

TEST(Resources, EveryManifestPictureIsCompiledInAtItsSize)
{
    const auto rows = manifest();
    // An unreadable manifest gives no rows, and the loop below would then pass without checking a
    // picture.
    ASSERT_GE(rows.size(), 180u);
    const QStringList compiled = compiledResources();
    for (const ManifestRow &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        // Manifest names carry their extension, so no suffix is asked for; GIFs take this way too
        // because they share the png folder.
        const QString path = ResFun::GetPngResUrlByName(row.name, false);
        EXPECT_TRUE(compiled.contains(path));
        QImageReader reader(path);
        EXPECT_EQ(reader.size(), row.size);
        if (row.name.endsWith(".gif")) {
            // A GIF keeps its steps as frames, so its width says nothing about them. In a strip
            // they lie side by side: a width of 192 with 4 tiles gives steps of 48, while 190
            // would leave a remainder of 2 and fail.
            EXPECT_EQ(reader.imageCount(), row.tiles) << "one frame per tile";
        } else {
            EXPECT_EQ(row.size.width() % row.tiles, 0) << "the strip's width divides by its step";
            // The size can come from the header alone; reading the picture shows that its data
            // decodes as well.
            EXPECT_FALSE(reader.read().isNull());
        }
    }
    for (const char *name : {"app.png", "app_name.png"})
        EXPECT_TRUE(QFile::exists(ResFun::GetImageFromFile(name))) << name;
}

// An independent parser reads the same file, and the two results are compared id by id. An id is
// the position of a string element in document order, counted from 0.
TEST(Resources, LanguageTableReadsAlikeWithPythonsParser)
{
    int code = -1;
    // ElementTree gives None for an element without text, which "or ''" turns into the empty
    // string the table is expected to return. json.dumps escapes characters outside ASCII, so the
    // console's encoding cannot alter the texts on their way here.
    const QString script = QStringLiteral(
        "import json, sys, xml.etree.ElementTree as E\n"
        "print(json.dumps([e.text or '' for e in E.parse(sys.argv[1]).getroot().iter('string')]))\n");
    const QString out = run(QStringLiteral(KX_PYTHON), {"-c", script, kLanguageFile}, &code);
    ASSERT_EQ(code, 0);
    const QJsonArray texts = QJsonDocument::fromJson(out.toUtf8()).array();
    CXmlLanguage table;
    table.ReadXml(kLanguageFile);
    int nonEmpty = 0;
    for (int id = 0; id < texts.size(); ++id) {
        EXPECT_EQ(table.LoadStringFromID(id), texts[id].toString()) << "id " << id;
        nonEmpty += !texts[id].toString().isEmpty();
    }
    // The number of elements is one past the last id, so at least the ids 0 to 1242 must exist.
    // The comparison with count() also catches entries that the table holds beyond those the loop
    // looked at.
    const int id = texts.size();
    EXPECT_GE(id, 1243);
    EXPECT_EQ(table.count(), id);
    EXPECT_GT(nonEmpty, 900) << "the cited texts are written";
}

// The generator writes into a temporary folder, so the source tree stays untouched. The file is
// opened without newline translation, so a difference in line ends fails the comparison too.
TEST(Resources, LanguageTableIsTheGeneratedFormOfItsSource)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("ENU.xml"));
    int code = -1;
    run(QStringLiteral(KX_PYTHON),
        {kSource + QStringLiteral("/tools/strings/make-language.py"), kSource + QStringLiteral("/res/Language/ENU.tsv"), out},
        &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(readAll(out), readAll(kLanguageFile)) << "regenerate res/Language/ENU.xml from ENU.tsv";
}

// Ids reach the table through message helpers, named constants and tables too, not only LoadStringFromID
// with a number; the listing tool finds those uses.
TEST(Resources, EveryTextIdTheCodeUsesHasAText)
{
    int code = -1;
    const QString missing =
        run(QStringLiteral(KX_PYTHON),
            {kSource + QStringLiteral("/tools/strings/text-uses.py"), kSource, QStringLiteral("--missing")},
            &code);
    // The tool's output is shown on failure, as it names the missing texts; both a clean exit and
    // an empty list are required.
    EXPECT_EQ(code, 0) << missing.toStdString();
    EXPECT_TRUE(missing.isEmpty()) << missing.toStdString();
}

// Searches the sources as plain text with four patterns and looks up what they find. Names put
// together at run time escape the patterns.
TEST(Resources, TextsAndPicturesNamedInTheCodeExist)
{
    CXmlLanguage table;
    table.ReadXml(kLanguageFile);
    const QStringList compiled = compiledResources();
    // Matches a call with a literal number only: "LoadStringFromID(12)" gives 12, a call with a
    // constant or an expression gives nothing.
    static const QRegularExpression textId(QStringLiteral(R"(LoadStringFromID\(\s*(\d+)\s*\))"));
    // Captures the kind, the name and the suffix flag, with or without QStringLiteral around the
    // name. The raw string needs its "re" delimiter, since the pattern itself contains a closing
    // bracket followed by a quote.
    static const QRegularExpression picture(
        QStringLiteral(R"re(Get(Png|Gif)ResUrlByName\(\s*(?:QStringLiteral\()?"([^"]+)"\)?\s*,\s*(true|false)\s*\))re"));
    // A path with a percent sign is left out, because it is a pattern still to be filled in and
    // names no picture yet.
    static const QRegularExpression fullPath(QStringLiteral(R"re("(:/(?:png|qss)/res/darkgreen/[^"%]+\.(?:png|gif|qss))")re"));
    // Names that reach the look-up through a table or a helper: any literal below a picture folder ("file/"
    // also begins settings keys, so its pictures are checked only where they are looked up directly).
    QStringList folders;
    for (const ManifestRow &row : manifest()) {
        // For "home/Header/max.png" this is "home". A name without a slash comes back whole, hence
        // the test for a slash before it is taken as a folder.
        const QString folder = row.name.section('/', 0, 0);
        if (row.name.contains('/') && folder != QLatin1String("file") && !folders.contains(folder))
            folders << folder;
    }
    // The whole literal must be a name: no dot, so no extension, and no slash at the end, so a
    // prefix such as "home/Header/" is not looked up.
    const QRegularExpression tableName(
        QStringLiteral(R"re("((?:%1)/[A-Za-z0-9_+/-]*[A-Za-z0-9_+-])")re").arg(folders.join('|')));
    int texts = 0;
    int pictures = 0;
    // The tests folder is not walked, so names that tests misspell on purpose do not count as
    // missing.
    for (const char *top : {"app", "tools"}) {
        QDirIterator files(kSource + '/' + top, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString code = readAll(file);
            for (auto it = textId.globalMatch(code); it.hasNext();) {
                const int id = it.next().captured(1).toInt();
                EXPECT_FALSE(table.LoadStringFromID(id).isEmpty()) << "text " << id << " in " << file.toStdString();
                ++texts;
            }
            for (auto it = picture.globalMatch(code); it.hasNext();) {
                const auto m = it.next();
                const bool suffix = m.captured(3) == QLatin1String("true");
                const QString path = m.captured(1) == QLatin1String("Gif") ? ResFun::GetGifResUrlByName(m.captured(2), suffix)
                                                                          : ResFun::GetPngResUrlByName(m.captured(2), suffix);
                EXPECT_TRUE(compiled.contains(path)) << path.toStdString() << " in " << file.toStdString();
                ++pictures;
            }
            for (auto it = tableName.globalMatch(code); it.hasNext();) {
                const QString name = it.next().captured(1);
                // A bare name does not tell its kind, so either a PNG or a GIF of that name is
                // enough.
                EXPECT_TRUE(compiled.contains(ResFun::GetPngResUrlByName(name, true)) ||
                            compiled.contains(ResFun::GetGifResUrlByName(name, true)))
                    << name.toStdString() << " in " << file.toStdString();
                ++pictures;
            }
            for (auto it = fullPath.globalMatch(code); it.hasNext();) {
                const QString path = it.next().captured(1);
                EXPECT_TRUE(compiled.contains(path)) << path.toStdString() << " in " << file.toStdString();
                ++pictures;
            }
        }
    }
    // These count matches, not distinct names: a literal in a direct call can match both the call
    // pattern and the folder pattern and is then counted twice.
    RecordProperty("texts", texts);
    RecordProperty("pictures", pictures);
}

TEST(Resources, ApplicationStyleSheetParsesAndNamesOnlyCompiledPictures)
{
    const QString sheet = readAll(ResFun::GetResUrlByName(QStringLiteral("Kestrova_gray1"), ResFun::Qss, true));
    ASSERT_FALSE(sheet.isEmpty());
    // The record is shared by the whole process, so entries of earlier tests have to go before
    // this one starts recording.
    KXCheckingMode::clear();
    KXCheckingMode::enable();
    // This looks up the pictures named in the text; applying the sheet and painting below bring
    // out what Qt itself complains about.
    KXCheckingMode::checkStyleSheet(sheet, QStringLiteral("Kestrova_gray1.qss"));
    qApp->setStyleSheet(sheet);
    {
        // The widgets live in a block of their own, so they are gone before the application's
        // sheet is taken back. Their object names and the half-checked state are there for rules
        // that select by name or state.
        QWidget window;
        window.setObjectName(QStringLiteral("BaseWindow"));
        auto *button = new QPushButton(&window);
        button->setObjectName(QStringLiteral("tablebtn"));
        auto *box = new QCheckBox(&window);
        box->setObjectName(QStringLiteral("HeadercheckBox"));
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        auto *frame = new QFrame(&window);
        frame->setObjectName(QStringLiteral("KxCalendar"));
        auto *label = new QLabel(frame);
        label->setObjectName(QStringLiteral("KxCalendar_WeekLabel"));
        // The window is never shown, so polishing has to be asked for, and for each child
        // separately, since the call does not reach down to them.
        window.ensurePolished();
        for (QWidget *child : window.findChildren<QWidget *>())
            child->ensurePolished();
        // The colour is rgb(29, 85, 128); a sheet that Qt dropped would leave the label in the
        // default palette.
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0x1d, 0x55, 0x80))
            << "the sheet applies";
        // The indicator pictures load only when painted.
        window.grab();
    }
    // The sheet belongs to the one application object and would otherwise style the widgets of
    // later tests.
    qApp->setStyleSheet(QString());
    KXCheckingMode::disable();
    EXPECT_TRUE(KXCheckingMode::report().isEmpty()) << KXCheckingMode::report().join('\n').toStdString();
    KXCheckingMode::clear();
}
