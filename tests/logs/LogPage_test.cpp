// The log page as the operator uses it: searches that fill the table 30 rows a page, the messages of bad
// filters, the workbook backup read back by openpyxl and the XML import.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "support/ClientStyleSheet.h"
#include "logs/KXLocalLogsModel.h"
#include "logs/KXLogPage.h"
#include "logs/KXLogRecords.h"
#include "widgets/KXXPComboBox.h"
#include "widgets/KxDateTimeEdit.h"
#include "LogsFixture.h"
#include "support/PageShot.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "widgets/WaitingDialog.h"

using namespace kxtest;

namespace {

constexpr int kWaitMs = 30000;

class LogPage : public LogsTest
{
protected:
    void SetUp() override
    {
        LogsTest::SetUp();
        registry(); // the message helper of the pop-ups
        m_boss = addAccount(QStringLiteral("boss"), 0);
        becomeAccount(m_boss, QStringLiteral("boss"), 0);
    }

    void TearDown() override
    {
        m_page.reset();
        LogsTest::TearDown();
    }

    // count operation rows of today, the details of the first ones as given, names in several scripts.
    void seedOperations(int count, const QStringList &details = {})
    {
        const QDateTime base(QDate::currentDate(), QTime(1, 0, 0));
        QStringList values;
        for (int i = 0; i < count; ++i) {
            QString detail = details.value(i, QStringLiteral("d%1").arg(i));
            detail.replace(QLatin1Char('\''), QStringLiteral("''"));
            values << QStringLiteral("(%1, -1, -1, '%2', 1, 0, '', 'boss', 'Группа %3', 'Kanal ü%3', '%4')")
                          .arg(m_boss)
                          .arg(base.addSecs(i * 60).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                          .arg(i)
                          .arg(detail);
        }
        sql(QStringLiteral(
                "INSERT INTO TOperationLog(UserID, GroupID, GroupChannelID, HappenTime, LogType, Content, "
                "Comment, UserName, GroupName, ChannelName, DeviceName) VALUES ") +
            values.join(QStringLiteral(", ")));
    }

    KXLogPage *page()
    {
        if (!m_page) {
            m_page = std::make_unique<KXLogPage>();
            m_page->resize(1024, 768);
            m_page->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        }
        return m_page.get();
    }

    // Chooses the operation log kind as the operator does and searches; waits for the table.
    void searchOperations()
    {
        KXLogPage *p = page();
        p->ui().m_pComMainType->setCurrentIndex(1);
        emit p->ui().m_pComMainType->activated(1);
        const QString before = p->ui().m_pLabItems->text();
        QTest::mouseClick(p->ui().m_pBtnSearch, Qt::LeftButton);
        ASSERT_TRUE(
            waitUntil([&] { return !p->waitingDialog() && p->ui().m_pLabItems->text() != before; }, kWaitMs));
    }

    // Answers the next file dialog with path.
    static void answerFileDialog(const QString &path)
    {
        QTimer::singleShot(0, [path] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                answerFileDialog(path);
                return;
            }
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }

    QStringList tableTexts() const
    {
        QStringList rows;
        const KXLocalLogsModel *model = m_page->model();
        for (int i = 0; i < model->itemCount(); ++i) {
            const KXLogBaseClass *log = model->getLogForIndex(i);
            rows << QStringList(
                        {log->groupName, log->channelName, log->typeName, log->happenTime, log->details})
                        .join(QLatin1Char('\t'));
        }
        return rows;
    }

    qint64 m_boss = 0;
    std::unique_ptr<KXLogPage> m_page;
};

// At start: today's span, no pages, every pager button and the backup disabled, the import hidden.
TEST_F(LogPage, StartsEmptyWithTodaysSpan)
{
    KXLogPage *p = page();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(p->ui().m_pDateStart->dateTime(), QDateTime(today, QTime(0, 0, 0)));
    EXPECT_EQ(p->ui().m_pDateEnd->dateTime(), QDateTime(today, QTime(23, 59, 59)));
    EXPECT_EQ(p->ui().m_pLabPages->text(), QStringLiteral("/0"));
    EXPECT_EQ(p->ui().m_pEditPage->text(), QStringLiteral("1"));
    for (QWidget *w :
         std::initializer_list<QWidget *>{p->ui().m_pBtnFrist, p->ui().m_pBtnPrev, p->ui().m_pBtnNext,
                                          p->ui().m_pBtnLast, p->ui().m_pBtnBackup})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(p->ui().m_pBtnImport->isVisible());
    EXPECT_EQ(p->ui().m_pComSubType->count(), 12);
}

// The page as the operator sees it after a search: its filters, buttons, tabs, table and pager drawn, the
// import button not among them.
TEST_F(LogPage, ShotShowsThePageAfterASearch)
{
    seedOperations(31);
    ASSERT_NO_FATAL_FAILURE(searchOperations());
    const PageShot shot = PageShot::take(page());
    QTemporaryDir dir;
    const QStringList faults =
        shot.check(dir.path(), QStringLiteral("log-page"),
                   {"KXLogPage", "m_pComMainType", "m_pDateStart", "m_pDateEnd", "m_pBtnSearch",
                    "m_pBtnBackup", "LogTabBar", "m_pTreeGrp", "m_pTableLog", "m_pLabItems", "m_pEditPage",
                    "m_pLabPages", "m_pBtnNext"});
    EXPECT_TRUE(faults.isEmpty()) << faults.join(';').toStdString();
    EXPECT_TRUE(shot.named(QStringLiteral("m_pBtnImport")).isEmpty());
}

// Under the client's style sheet, with a row chosen: every text reads and the pager's four buttons show
// their pictures, clear where they act (the middle pages) and faded but there where they do not.
TEST_F(LogPage, ShotUnderTheStyleSheetIsLegibleWithThePagerAndAChosenRow)
{
    const kxtest::ClientStyleSheet style;
    ASSERT_TRUE(style.loaded());
    seedOperations(45);
    ASSERT_NO_FATAL_FAILURE(searchOperations());
    KXLogPage *p = page();
    p->ui().m_pTableLog->selectRow(1);
    QTemporaryDir dir;
    const QStringList pager = {"m_pBtnFrist", "m_pBtnPrev", "m_pBtnNext", "m_pBtnLast"};
    for (int pageNo : {1, 2}) {
        SCOPED_TRACE(pageNo);
        if (pageNo == 2)
            QTest::mouseClick(p->ui().m_pBtnNext, Qt::LeftButton);
        ASSERT_EQ(p->currentPage(), pageNo);
        EXPECT_EQ(p->ui().m_pBtnFrist->isEnabled(), pageNo == 2);
        EXPECT_EQ(p->ui().m_pBtnLast->isEnabled(), pageNo == 1);
        const PageShot shot = PageShot::take(p);
        const QStringList faults =
            shot.check(dir.path(), QStringLiteral("log-page-styled-%1").arg(pageNo),
                       pager + QStringList{"m_pTableLog"}, PageShot::Checks::ShownAndLegible);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(';').toStdString();
        // One that acts stands out of the page at 3:1; one that does not is fainter than that.
        for (const QString &name : pager) {
            auto *button = p->findChild<QToolButton *>(name);
            ASSERT_NE(button, nullptr);
            const TextContrast c =
                textContrast(shot.region(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
            if (button->isEnabled())
                EXPECT_GE(c.ratio, 3.0) << name.toStdString() << ": " << c.text.name().toStdString();
            else
                EXPECT_LT(c.ratio, 3.0) << name.toStdString() << ": " << c.text.name().toStdString();
        }
    }
}

// A search shows the rows sqlite3 gives, newest first, 30 a page; the pager follows.
TEST_F(LogPage, SearchShowsTheRowsPageByPage)
{
    seedOperations(45);
    ASSERT_NO_FATAL_FAILURE(searchOperations());
    KXLogPage *p = page();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QStringList expected =
        sql(QStringLiteral(
                "SELECT HappenTime FROM TOperationLog WHERE HappenTime >= '%1 00:00:00' AND HappenTime "
                "<= '%1 23:59:59' ORDER BY HappenTime DESC, ID DESC")
                .arg(today))
            .split('\n');
    // The search itself is logged first, so it is among the rows.
    ASSERT_EQ(expected.size(), 46);
    QStringList shown;
    for (int i = 0; i < p->model()->itemCount(); ++i)
        shown << p->model()->getLogForIndex(i)->happenTime;
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(p->ui().m_pLabItems->text(), LoadStringFromID(483).arg(46));
    EXPECT_EQ(p->ui().m_pLabPages->text(), QStringLiteral("/2"));
    EXPECT_EQ(p->model()->rowCount(), 30);
    EXPECT_TRUE(p->ui().m_pBtnNext->isEnabled());
    EXPECT_TRUE(p->ui().m_pBtnBackup->isEnabled());
    QTest::mouseClick(p->ui().m_pBtnNext, Qt::LeftButton);
    EXPECT_EQ(p->model()->rowCount(), 16);
    EXPECT_EQ(p->model()->index(0, 0).data().toInt(), 1);
    EXPECT_EQ(p->ui().m_pEditPage->text(), QStringLiteral("2"));
    EXPECT_FALSE(p->ui().m_pBtnLast->isEnabled());
    EXPECT_TRUE(p->ui().m_pBtnFrist->isEnabled());
    // A typed page outside the range is refused with its message.
    p->ui().m_pEditPage->setText(QStringLiteral("3"));
    QTest::keyClick(p->ui().m_pEditPage, Qt::Key_Return);
    EXPECT_EQ(lastPopupText(), LoadStringFromID(195));
    EXPECT_EQ(p->currentPage(), 2);
    p->ui().m_pEditPage->setText(QStringLiteral("1"));
    QTest::keyClick(p->ui().m_pEditPage, Qt::Key_Return);
    EXPECT_EQ(p->currentPage(), 1);
}

// A start that is not before the end is refused at once with its message and no waiting dialog.
TEST_F(LogPage, StartAfterEndIsRefused)
{
    KXLogPage *p = page();
    p->ui().m_pDateStart->setDateTime(p->ui().m_pDateEnd->dateTime().addSecs(60));
    QTest::mouseClick(p->ui().m_pBtnSearch, Qt::LeftButton);
    EXPECT_EQ(lastPopupText(), LoadStringFromID(484));
    EXPECT_EQ(p->waitingDialog(), nullptr);
    // Only the log-search entry itself was written.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TOperationLog")), QStringLiteral("1"));
}

// The device tab hides the account and sub-kind filters and offers the eight device kinds; back again, the
// local kinds return.
TEST_F(LogPage, TabsSwitchTheFilters)
{
    KXLogPage *p = page();
    QTabBar *bar = p->findChild<QTabBar *>(QStringLiteral("LogTabBar"));
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_FALSE(p->ui().m_pComUser->isVisible());
    EXPECT_FALSE(p->ui().m_pComSubType->isVisible());
    ASSERT_EQ(p->ui().m_pComMainType->count(), 8);
    EXPECT_EQ(p->ui().m_pComMainType->itemData(7).toInt(), 7);
    EXPECT_EQ(p->ui().m_pComMainType->itemData(0).toInt(), 255);
    // No device chosen: its message, no search.
    QTest::mouseClick(p->ui().m_pBtnSearch, Qt::LeftButton);
    EXPECT_EQ(lastPopupText(), LoadStringFromID(485));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_TRUE(p->ui().m_pComSubType->isVisible());
    EXPECT_EQ(p->ui().m_pComMainType->count(), 3);
    EXPECT_EQ(p->ui().m_pComSubType->count(), 12);
}

// Each tab on the left shows its picture, clear against the tab, and the chosen tab's picture is its own.
TEST_F(LogPage, TabsShowTheirPicturesWhicheverIsChosen)
{
    const kxtest::ClientStyleSheet style;
    ASSERT_TRUE(style.loaded());
    KXLogPage *p = page();
    QTabBar *bar = p->findChild<QTabBar *>(QStringLiteral("LogTabBar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->count(), 2);
    // The picture is the only thing a tab draws besides its frame: measured inside the frame.
    const auto tabPicture = [&](int tab) {
        const QRect rect = bar->tabRect(tab).adjusted(4, 4, -4, -4);
        return PageShot::take(p).region(QRect(bar->mapToGlobal(rect.topLeft()), rect.size()));
    };
    QImage looks[2][2]; // [chosen tab][tab]
    for (int chosen : {1, 0}) {
        SCOPED_TRACE(chosen == 0 ? "local log chosen" : "device log chosen");
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(chosen).center());
        ASSERT_EQ(bar->currentIndex(), chosen);
        for (int tab : {0, 1}) {
            SCOPED_TRACE(tab);
            EXPECT_FALSE(bar->tabIcon(tab).isNull());
            looks[chosen][tab] = tabPicture(tab);
            const TextContrast c = textContrast(looks[chosen][tab]);
            // A 48-pixel drawing of 2-pixel strokes covers a few hundred pixels.
            EXPECT_GE(c.inkPixels, 100) << "a picture, not a speck";
            EXPECT_GE(c.ratio, 3.0) << c.text.name().toStdString() << " on "
                                    << c.background.name().toStdString();
        }
    }
    EXPECT_NE(looks[0][0], looks[1][0]) << "the local log's picture when chosen";
    EXPECT_NE(looks[0][1], looks[1][1]) << "the device log's picture when chosen";
}

// The backup of a 45-record result through the file dialog: "out.csv" becomes "out.xlsx", which openpyxl
// reads as one sheet of strings equal to the table over both pages; formulas and links stay text.
TEST_F(LogPage, BackupWritesTheWholeResultAsText)
{
    seedOperations(44,
                   {QStringLiteral("=1+1"), QStringLiteral("http://x"), QString(40000, QLatin1Char('y'))});
    ASSERT_NO_FATAL_FAILURE(searchOperations());
    KXLogPage *p = page();
    ASSERT_EQ(p->model()->itemCount(), 45);
    QTemporaryDir dir;
    answerFileDialog(dir.filePath(QStringLiteral("out.csv")));
    QTest::mouseClick(p->ui().m_pBtnBackup, Qt::LeftButton);
    const QString book = dir.filePath(QStringLiteral("out.xlsx"));
    ASSERT_TRUE(QFile::exists(book));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.csv"))));

    const char *script = R"(
import sys, zipfile, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
print(len(book.worksheets))
for row in book.worksheets[0].iter_rows():
    cells = [c for c in row]
    for c in cells:
        if c.value is not None and c.data_type != 's':
            print('NOT TEXT', c.coordinate, c.data_type)
    print('\t'.join('' if c.value is None else str(c.value) for c in cells))
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in z.namelist():
        if name.startswith('xl/worksheets/') and b'<f>' in z.read(name):
            print('FORMULA', name)
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), book});
    ASSERT_TRUE(python.waitForFinished(kWaitMs));
    const QString problems = QString::fromUtf8(python.readAllStandardError());
    QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    ASSERT_FALSE(lines.isEmpty()) << problems.toStdString();
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("1"));
    EXPECT_TRUE(lines.filter(QStringLiteral("NOT TEXT")).isEmpty())
        << lines.filter("NOT TEXT").join(' ').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("FORMULA")).isEmpty());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("Group Name\tChannel Name\tType\tTime\tDetails"));
    QStringList expected = tableTexts();
    // The over-long text is cut to Excel's cell limit; openpyxl pads short rows with empty cells.
    for (QString &row : expected) {
        QStringList cells = row.split(QLatin1Char('\t'));
        for (QString &cell : cells)
            cell.truncate(32767);
        row = cells.join(QLatin1Char('\t'));
    }
    EXPECT_EQ(expected.filter(QString(32767 - 18, QLatin1Char('y'))).size(), 1);
    for (QString &row : lines)
        while (row.count(QLatin1Char('\t')) < 4)
            row += QLatin1Char('\t');
    ASSERT_EQ(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].toStdString(), expected[i].toStdString()) << "row " << i + 2;
    EXPECT_TRUE(expected.filter(QStringLiteral("=1+1")).size() == 1);
    EXPECT_TRUE(expected.filter(QStringLiteral("Группа 0\tKanal ü0")).size() == 1);
}

// A target that cannot be written gives its message and no file.
TEST_F(LogPage, UnwritableBackupTargetGivesItsMessage)
{
    seedOperations(2);
    ASSERT_NO_FATAL_FAILURE(searchOperations());
    KXLogPage *p = page();
    answerFileDialog(QStringLiteral("/proc/no-such-folder/out.xlsx"));
    QTest::mouseClick(p->ui().m_pBtnBackup, Qt::LeftButton);
    EXPECT_EQ(lastPopupText(), LoadStringFromID(481));
    EXPECT_EQ(KXLogPage::workbookPath(QStringLiteral("/a.b/out")), QStringLiteral("/a.b/out.xlsx"));
    EXPECT_EQ(KXLogPage::workbookPath(QStringLiteral("/a.b/out.csv")), QStringLiteral("/a.b/out.xlsx"));
}

// Import of a "Logs" file shows its records; another document element empties the table.
TEST_F(LogPage, ImportShowsTheFileRecords)
{
    QTemporaryDir dir;
    const QString logs = dir.filePath(QStringLiteral("logs.XML"));
    QFile file(logs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<Logs><Log><HappenTime>2026-01-01 "
               "00:00:01</HappenTime><Content>one</Content><GroupName>G</GroupName>"
               "<Type>A</Type><Type>B</Type></Log><Note/><Log><GroupChannelName>C</GroupChannelName></Log>"
               "<Log><UserName>u</UserName></Log></Logs>");
    file.close();
    KXLogPage *p = page();
    answerFileDialog(logs);
    p->importBtnOnClicked();
    ASSERT_EQ(p->model()->itemCount(), 3);
    EXPECT_EQ(p->pageCount(), 1);
    EXPECT_EQ(p->ui().m_pLabPages->text(), QStringLiteral("/1"));
    EXPECT_TRUE(p->ui().m_pBtnBackup->isEnabled());
    EXPECT_EQ(p->model()->rowCount(), 3);
    EXPECT_EQ(tableTexts().value(0), QStringLiteral("G\t\tB\t2026-01-01 00:00:01\tone"));

    const QString other = dir.filePath(QStringLiteral("other.xml"));
    QFile second(other);
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.write("<Other><Log><Content>x</Content></Log></Other>");
    second.close();
    answerFileDialog(other);
    p->importBtnOnClicked();
    EXPECT_EQ(p->model()->itemCount(), 0);
    EXPECT_EQ(p->model()->rowCount(), 0);
    EXPECT_EQ(p->ui().m_pLabItems->text(), LoadStringFromID(483).arg(0));
}

// A file from anywhere: nesting past a log file's few levels, a cut file or one over 16 MiB is refused with
// a message naming it, and the table keeps what it showed.
TEST_F(LogPage, ImportRefusesHostileFilesNamingThem)
{
    QTemporaryDir dir;
    const auto written = [&](const char *name, const QByteArray &text) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    };
    const QString logs = written("logs.xml", "<Logs><Log><Content>kept</Content></Log></Logs>");
    QByteArray deep = "<Logs><Log><Content>";
    for (int i = 0; i < 60000; ++i)
        deep += "<b>";
    const QString large = written("large.xml", "<Logs>");
    {
        QFile file(large);
        ASSERT_TRUE(file.resize(17 * 1024 * 1024));
    }
    struct Case
    {
        const char *why;
        QString path;
        int textId;
    };
    const Case cases[] = {
        {"60,000 nested elements", written("deep.xml", deep), 1477},
        {"nested one past the bound",
         written("six.xml", "<Logs><Log><Content><a><b><c/></b></a></Content></Log></Logs>"), 1477},
        {"cut", written("cut.xml", "<Logs><Log><Content>x</Content>"), 1478},
        {"over 16 MiB", large, 1476},
    };
    KXLogPage *p = page();
    answerFileDialog(logs);
    p->importBtnOnClicked();
    ASSERT_EQ(p->model()->itemCount(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        answerFileDialog(c.path);
        p->importBtnOnClicked();
        const QString expected = LoadStringFromID(c.textId).section(QStringLiteral("%2"), 0, 0).arg(c.path);
        EXPECT_TRUE(lastPopupText().startsWith(expected)) << lastPopupText().toStdString();
        EXPECT_EQ(p->model()->itemCount(), 1) << "the table is left as it was";
    }
    // Two levels of markup inside a field are within the bound; the field keeps all its text.
    answerFileDialog(written("inner.xml", "<Logs><Log><Content>a<i>b<u>c</u></i></Content></Log></Logs>"));
    p->importBtnOnClicked();
    ASSERT_EQ(p->model()->itemCount(), 1);
    EXPECT_EQ(tableTexts().value(0).section('\t', 4), QStringLiteral("abc"));
}

} // namespace
