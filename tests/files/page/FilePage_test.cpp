// The local files page as the operator works it under Xvfb: tree clicks, Search, cells picked with the
// pointer (control held for more), the delete and save-as buttons and the page bar's spin box, over pictures
// and records named by the client's own file naming in folders of the test's own.
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Lets gtest print a QString as text in failure messages rather than as a container of characters.
// It stands outside the unnamed namespace because gtest finds it by the namespace of QString.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

#include <memory>
#include <set>

#include "ViewFixture.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KxTreeView.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"
#include "files/FileManagementWork.h"
#include "files/KXFilesRegistration.h"
#include "files/KXPictureView.h"
#include "files/KXSaveChooser.h"
#include "files/Widget_FileManagement.h"
#include "files/Widget_FileSearch.h"
#include "files/Widget_Menu_OpenPicture.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXSharedSettings.h"
#include "shell/FileSearch.h"
#include "shell/KXExtensionTable.h"
#include "support/ClientStyleSheet.h"
#include "support/EventSink.h"
#include "support/LiveModels.h"
#include "support/MountNamespace.h"
#include "support/PageShot.h"
#include "support/PopupWatch.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/SSToolButton.h"
#include "widgets/WaitingDialog.h"
#include "widgets/Widget_ConfirmBox.h"

#include <sys/mount.h>

using kxdev_test::waitFor;

namespace {

// Environment variable that marks the run inside the mount namespace. The read-only test skips
// itself without it, and FilePageReadOnly passes it to the helper that starts that run.
constexpr char kInNamespace[] = "KX_FILE_PAGE_IN_MOUNT_NAMESPACE";
// Text numbers of the client's messages. The tests look the words up with LoadStringFromID, so
// they do not depend on the language in use.
constexpr int kTextRemoved = 636;
constexpr int kTextEndBeforeStart = 641;
constexpr int kTextNothingFound = 644;
// Also the message for a search without any selection in the tree, which is how the tests below
// meet it.
constexpr int kTextDeviceGone = 485;
constexpr int kTextWrongFileType = 112;

/** Answers save-as questions with a path the test sets, noting each question. */
class AnsweringChooser : public KXSaveChooser
{
public:
    QString choose(const KXSaveQuestion &question) override
    {
        asked << question;
        return answer;
    }
    // An empty answer stands for a cancelled chooser.
    QString answer;
    QList<KXSaveQuestion> asked;
};

// For comparisons where the order does not matter. Repeated entries merge, so a file listed twice
// is not noticed here.
QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// cmp returns 0 only for equal contents. A missing file or a cmp that cannot start gives another
// value, so those cases also count as different.
bool sameBytes(const QString &a, const QString &b)
{
    return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}) == 0;
}

// Tests first write files under the client's own names, then open the page and work it with a real
// pointer. Clicks reach the form, the form asks the worker, and the tests wait for the worker's
// signals or for the grid before they look at results.
class FilePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_models = std::make_unique<kxpreview_test::LiveModels>();
        ASSERT_NE(m_models->model(), nullptr);
        m_group = m_models->addGroup(QStringLiteral("Hall"));
        ASSERT_NE(m_group, nullptr);
        DeviceIteminfo *device = m_models->addDevice(QStringLiteral("Cam"));
        // Two channels in one group let a test tell a search for one channel from a search for the
        // group.
        for (int n = 0; n < 2; ++n) {
            m_channels << m_models->addChannel(m_group, device, n);
            // A fatal failure in SetUp makes gtest skip the test body, so the tests may use both
            // channels without checking them.
            ASSERT_NE(m_channels.last(), nullptr);
        }
        m_pictures = m_dir.filePath(QStringLiteral("pictures"));
        m_records = m_dir.filePath(QStringLiteral("records"));
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/picture"), m_pictures);
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/video"), m_records);
        // Pop-ups are gathered from here on, and popups() returns the texts seen so far. Tests
        // that expect the same message several times therefore count instead of asking whether it
        // is there.
        kxtest::popupWatch().start();
    }
    // The order matters: the page goes before the models, because its tree shows them until it is
    // destroyed.
    void TearDown() override
    {
        m_pointer.stop();
        m_page.reset();
        kxtest::popupWatch().stop();
        m_models.reset();
    }

    // Files are dated today, so a search from 00:00:00 to 23:59:59 of the current day covers
    // everything a test makes.
    QDateTime today(int h, int m = 0, int s = 0) const
    {
        return QDateTime(QDate::currentDate(), QTime(h, m, s));
    }

    /** A picture of channel as the client names it, written by PIL. */
    QString picture(kxChannelData *channel, FileSearch::FileType kind, const QDateTime &time,
                    const QColor &colour = Qt::darkCyan)
    {
        // The naming call also makes the folder the picture is written into. Its last argument
        // keeps the counter out, so two pictures of one channel and kind need different times or
        // the second overwrites the first.
        const QString path = FileSearch::getCaptureFileName(time, channel, kind, false, false);
        EXPECT_FALSE(path.isEmpty());
        EXPECT_TRUE(kxfiles_test::writePictures({{path, QSize(320, 180), colour}}));
        return path;
    }
    /** A record of channel as the client names it: enough bytes to be listed (the search reads names and
     *  sizes only), with its snapshot picture beside it when asked. */
    QString record(kxChannelData *channel, FileSearch::FileType kind, const QDateTime &time,
                   bool snapshot = false)
    {
        const QString path = FileSearch::getRecordFileName(time, channel, kind, false);
        EXPECT_FALSE(path.isEmpty());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(int(FileSearch::kMinRecordBytes) + 100, 'r'));
        file.close();
        if (snapshot) {
            // The snapshot's name is derived from the record's path by the client's own function,
            // which the delete test uses again to look for it.
            EXPECT_TRUE(kxfiles_test::writePictures(
                {{FileSearch::getRecordSnapName(path, false), QSize(320, 180), Qt::darkYellow}}));
        }
        return path;
    }

    // The page is made on first use and kept until TearDown. Tests call this after writing their
    // files; form(), tabs() and the other helpers use m_page directly and need this call first.
    Widget_FileManagement *page()
    {
        if (!m_page) {
            m_page = std::make_unique<Widget_FileManagement>();
            m_page->setSaveChooser(&m_chooser);
            m_page->resize(1280, 820);
            m_page->show();
            // The pointer works on the display, so a click sent before the window is up would miss
            // it.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
            // Rows under a closed group have no rectangle in the view, so clickTree could not hit
            // a channel.
            m_page->treeView()->expandAll();
        }
        return m_page.get();
    }
    Widget_FileSearch *form(int tab) const
    {
        // The casts give both branches one type, since the two tabs return different form classes.
        // Tab 0 holds pictures, any other number records.
        return tab == 0 ? static_cast<Widget_FileSearch *>(m_page->pictureForm())
                        : static_cast<Widget_FileSearch *>(m_page->recordForm());
    }
    // Returns null when the form has no child of that name and type.
    template <class T> T *child(int tab, const char *name) const
    {
        return form(tab)->findChild<T *>(QString::fromLatin1(name));
    }
    QTabWidget *tabs() const { return m_page->findChild<QTabWidget *>(QStringLiteral("tabWidget")); }

    /** The tree row of item, as the view shows it. */
    QModelIndex rowOf(const kxItemData *item) const
    {
        QAbstractItemModel *model = m_page->treeView()->model();
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(model);
        // A std::function because the search calls itself for the rows below each row, which a
        // plain lambda held in auto cannot do by name.
        std::function<QModelIndex(const QModelIndex &)> find = [&](const QModelIndex &parent) -> QModelIndex {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                // When the view shows a filtered model, its indexes belong to the proxy and have
                // to be mapped back before the tree model can say which item they stand for.
                if (m_models->model()->objectPointFromIndex(proxy ? proxy->mapToSource(index) : index) ==
                    item)
                    return index;
                const QModelIndex below = find(index);
                if (below.isValid())
                    return below;
            }
            return QModelIndex();
        };
        // An invalid parent starts at the top level. The result is invalid if the item has no row
        // in the view, and clickTree then returns false.
        return find(QModelIndex());
    }
    bool clickTree(const kxItemData *item)
    {
        const QModelIndex row = rowOf(item);
        if (!row.isValid())
            return false;
        KxTreeView *tree = m_page->treeView();
        // Scrolling comes first, because the rectangle of a row outside the visible part would
        // lead the click beside the tree. The rectangle counts from the viewport, hence the
        // mapping through the viewport and not the tree.
        tree->scrollTo(row);
        const QRect rect = tree->visualRect(row);
        return m_pointer.clickAt(tree->viewport()->mapToGlobal(rect.center()));
    }
    /** Clicks Search on the tab's form; the searches that reached the worker come in answers. */
    bool clickSearch(int tab) { return m_pointer.click(child<QPushButton>(tab, "tablebtn")); }
    /** Columns of the tab's grid as shown now. */
    int columns(int tab) const { return (form(tab)->pictureView()->width() - 9) / 195; }
    // Cells count from 0 on the page shown, not over the whole result. The column count usually
    // comes from columns(): a view 800 wide gives (800 - 9) / 195, which is 4 in whole numbers.
    QPoint cellCentre(int tab, int cell, int columns) const
    {
        KXPictureView *view = form(tab)->pictureView();
        return view->mapToGlobal(kxfiles_test::cellRect(cell, columns).center());
    }
    /** Picks cells of the shown page: the first by a plain click, the rest with control held. */
    bool pick(int tab, const QList<int> &cells, int columns)
    {
        // A press where the last one was would be a double click, which opens the file.
        if (!cells.isEmpty() && cells.first() == m_lastCell &&
            !m_pointer.clickAt(form(tab)->pictureView()->mapToGlobal(QPoint(3, 3))))
            return false;
        // Whatever cell was pressed last no longer counts, since the next press is either
        // elsewhere or comes after the click in the corner.
        m_lastCell = -1;
        for (int i = 0; i < cells.size(); ++i) {
            const QPoint at = cellCentre(tab, cells[i], columns);
            // Noted before the click is sent, so that a press which lands but fails a later wait
            // is still remembered.
            m_lastCell = cells[i];
            // Control goes down and up within one xdotool call. If it stayed held, the next plain
            // click would add to the selection instead of starting a new one.
            const QStringList click = i == 0 ? QStringList{QStringLiteral("click"), QStringLiteral("1")}
                                             : QStringList{QStringLiteral("keydown"), QStringLiteral("ctrl"),
                                                           QStringLiteral("click"),   QStringLiteral("1"),
                                                           QStringLiteral("keyup"),   QStringLiteral("ctrl")};
            if (!m_pointer.pointTo(at, click))
                return false;
            // The next click is sent only after this one has changed the selection, so the files
            // are selected in the order of cells. The read-only test relies on that order.
            if (!waitFor([&] { return form(tab)->pictureView()->getSelectedFiles().size() == i + 1; }, 10000))
                return false;
        }
        return true;
    }
    /** The file each of the first count cells shows, read by clicking them (which selects each in turn). */
    QStringList cellFiles(int tab, int count, int columns)
    {
        // The spy exists before the click in the corner, so the counting below needs that click to
        // hit no file, as it would otherwise be taken for the first cell.
        QSignalSpy clicked(form(tab)->pictureView(), &KXPictureView::mouseClicked);
        QStringList files;
        if (count > 0 && m_lastCell == 0 &&
            !m_pointer.clickAt(form(tab)->pictureView()->mapToGlobal(QPoint(3, 3))))
            return files;
        for (int cell = 0; cell < count; ++cell) {
            m_lastCell = cell;
            // A click that brings no signal ends the reading with a short list, so the caller's
            // comparison fails and shows what was read up to then.
            if (!m_pointer.clickAt(cellCentre(tab, cell, columns)) ||
                !waitFor([&] { return clicked.size() == cell + 1; }, 10000))
                return files;
            files << clicked.last().at(0).toString();
        }
        return files;
    }
    /** Sets the form's kind and span as the operator leaves them before Search. */
    void setForm(int tab, int kindIndex, const QDateTime &start, const QDateTime &end)
    {
        // The tab is brought to the front first, because the Search button and the cells can be
        // clicked only on the tab that shows.
        tabs()->setCurrentIndex(tab);
        child<QComboBox>(tab, "m_pComSearchType")->setCurrentIndex(kindIndex);
        child<QDateTimeEdit>(tab, "m_pDateTimeEditStart")->setDateTime(start);
        child<QDateTimeEdit>(tab, "m_pDateTimeEditEnd")->setDateTime(end);
    }
    QStringList popups() const { return kxtest::popupWatch().texts(); }

    QTemporaryDir m_dir;
    QString m_pictures;
    QString m_records;
    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    kxGroupData *m_group = nullptr;
    QList<kxChannelData *> m_channels;
    std::unique_ptr<Widget_FileManagement> m_page;
    // The page is given the address of this chooser. Members are destroyed in reverse order, so
    // this one goes before m_page would; the reset in TearDown makes sure the page is gone by
    // then.
    AnsweringChooser m_chooser;
    kxtest::XPointer m_pointer;
    // The cell pressed last, or -1 for none. Both pick and cellFiles keep it, since a second press
    // on the same cell could count as a double click: after cellFiles has read five cells it is 4,
    // and a pick starting with cell 4 clicks the corner first.
    int m_lastCell = -1;
};

// Each row sets the form, clicks the tree and searches, then compares the result twice: as the
// worker sends it and as the cells show it.
TEST_F(FilePage, TheFormsKindChannelAndSpanReachTheSearch)
{
    kxChannelData *a = m_channels[0];
    kxChannelData *b = m_channels[1];
    const QString aManual = picture(a, FileSearch::FT_MainViewCapture, today(10));
    // One second before the span of the row that starts at 08:00:00, and a second kind that the
    // form counts among the manual pictures.
    const QString aEarly = picture(a, FileSearch::FT_VideoCapture, today(7, 59, 59));
    const QString aAlarm = picture(a, FileSearch::FT_AlarmCapture, today(11));
    const QString bManual = picture(b, FileSearch::FT_MainViewCapture, today(12));
    const QString aRecord = record(a, FileSearch::FT_MainViewRecord, today(10));
    const QString aDownload = record(a, FileSearch::FT_DownloadRecord, today(9));
    const QString bAlarm = record(b, FileSearch::FT_AlarmRecord, today(13));
    page();
    QSignalSpy answers(m_page->worker(), &FileManagementWork::searchFinishedRequest);
    struct Case
    {
        const char *why;
        int tab;
        int kindIndex; // pictures: all, manual, alarm; records: all, manual, download, alarm
        // Clicking the group searches all channels below it; clicking a channel searches that one
        // alone.
        kxItemData *clicked;
        QDateTime start, end;
        QStringList found;
    };
    const QDateTime dayStart = today(0), dayEnd = today(23, 59, 59);
    // In the row from 08:00:00 to 11:00:00 the picture of 10:00:00 lies inside and the alarm
    // picture of 11:00:00 sits on the end and counts. Those of 07:59:59 and 12:00:00 fall outside,
    // so two of four remain.
    const Case cases[] = {
        {"every picture kind of a channel", 0, 0, a, dayStart, dayEnd, {aManual, aEarly, aAlarm}},
        {"manual pictures of the group's channels",
         0,
         1,
         m_group,
         dayStart,
         dayEnd,
         {aManual, aEarly, bManual}},
        {"alarm pictures only", 0, 2, a, dayStart, dayEnd, {aAlarm}},
        {"07:59:59 lies before a span from 08:00:00; 11:00:00 ends it inclusively",
         0,
         0,
         m_group,
         today(8),
         today(11),
         {aManual, aAlarm}},
        {"downloaded records only", 1, 2, m_group, dayStart, dayEnd, {aDownload}},
        {"manual records", 1, 1, m_group, dayStart, dayEnd, {aRecord}},
        {"every record kind of the second channel", 1, 0, b, dayStart, dayEnd, {bAlarm}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        setForm(c.tab, c.kindIndex, c.start, c.end);
        ASSERT_TRUE(clickTree(c.clicked));
        // Signals add up over the rows, so the count is taken right before Search and the wait is
        // for this row's answer.
        const int before = answers.size();
        ASSERT_TRUE(clickSearch(c.tab));
        ASSERT_TRUE(waitFor([&] { return answers.size() == before + 1; }));
        EXPECT_EQ(setOf(answers.last().at(0).toStringList()), setOf(c.found));
        // The result is shown: its files fill the first cells.
        EXPECT_TRUE(waitFor([&] { return form(c.tab)->pictureView()->pageCount() == 1; }));
        // The worker sends the files but the view places them, so a right answer that is shown
        // wrongly is caught only here.
        EXPECT_EQ(setOf(cellFiles(c.tab, c.found.size(), columns(c.tab))), setOf(c.found));
    }
}

// The spy sits on the form's own signal, so a refused search is seen to stop in the form before
// anything goes to the worker.
TEST_F(FilePage, RefusedSearchesTellWhyAndSendNothing)
{
    picture(m_channels[0], FileSearch::FT_MainViewCapture, today(10));
    page();
    QSignalSpy requests(m_page->pictureForm(), &Widget_FileSearch::searchFileRequest);
    const QLabel *pageLabel = form(0)->paging()->label();

    // Without a selection of the tree.
    setForm(0, 0, today(0), today(23, 59, 59));
    ASSERT_TRUE(clickSearch(0));
    ASSERT_TRUE(waitFor([&] { return popups().contains(LoadStringFromID(kTextDeviceGone)); }));
    EXPECT_EQ(requests.size(), 0);

    // An end one second before the start.
    ASSERT_TRUE(clickTree(m_channels[0]));
    // Only the span is at fault now: the channel has been clicked, so the first refusal cannot
    // come up again.
    setForm(0, 0, today(10), today(9, 59, 59));
    ASSERT_TRUE(clickSearch(0));
    ASSERT_TRUE(waitFor([&] { return popups().contains(LoadStringFromID(kTextEndBeforeStart)); }));
    EXPECT_EQ(requests.size(), 0);

    // Start and end at the same instant are a search; at 10:00:00 it finds the picture.
    setForm(0, 0, today(10), today(10));
    ASSERT_TRUE(clickSearch(0));
    ASSERT_TRUE(waitFor([&] { return form(0)->pictureView()->pageCount() == 1; }));
    // This is the first request to leave the form, which confirms that both refusals before it
    // sent nothing.
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(pageLabel->text(), QStringLiteral("1/1"));

    // Nothing found: told so, the view emptied and the page bar reset.
    setForm(0, 2, today(0), today(23, 59, 59));
    // Index 2 asks for alarm pictures and only a manual one exists. Unlike the refusals, this
    // search does go out, hence the second request below; that nothing matches is known only from
    // the answer.
    ASSERT_TRUE(clickSearch(0));
    ASSERT_TRUE(waitFor([&] { return popups().contains(LoadStringFromID(kTextNothingFound)); }));
    EXPECT_EQ(requests.size(), 2);
    EXPECT_EQ(form(0)->pictureView()->pageCount(), 0);
    EXPECT_TRUE(pageLabel->isHidden());
    // The view and the page bar held one page from the search before, so 0 here shows they were
    // reset and not merely never filled.
    EXPECT_EQ(form(0)->paging()->spinBox()->value(), 0);
}

TEST_F(FilePage, DeletedChannelsSearchTheFilesOfChannelsNoLongerInTheTree)
{
    // A channel that was in the tree when its picture was taken.
    kxChannelData gone;
    // This channel only lends its ID and name to the file. It is not added to the models, so its
    // ID has no row in the tree.
    gone.setID(4242);
    gone.setTreeItemName(QStringLiteral("Gone"));
    const QString orphan = picture(&gone, FileSearch::FT_MainViewCapture, today(10));
    // Pictures of both channels still in the tree, within the same span, which the search for
    // deleted channels has to leave out.
    picture(m_channels[0], FileSearch::FT_MainViewCapture, today(11));
    picture(m_channels[1], FileSearch::FT_AlarmCapture, today(12));
    page();
    QSignalSpy answers(m_page->worker(), &FileManagementWork::searchFinishedRequest);
    KxTreeView *tree = m_page->treeView();

    tabs()->setCurrentIndex(1);
    // Index 1 of this box searches the deleted channels, index 0 the selection in the tree. Each
    // tab keeps its own choice, while the one tree is shared, so its state has to follow the tab
    // that shows.
    child<QComboBox>(1, "m_pComSearch")->setCurrentIndex(1);
    EXPECT_FALSE(tree->isEnabled()) << "the records tab searches the deleted channels";
    tabs()->setCurrentIndex(0);
    EXPECT_TRUE(tree->isEnabled()) << "the pictures tab searches the selection";
    tabs()->setCurrentIndex(1);
    EXPECT_FALSE(tree->isEnabled());

    tabs()->setCurrentIndex(0);
    child<QComboBox>(0, "m_pComSearch")->setCurrentIndex(1);
    EXPECT_FALSE(tree->isEnabled());
    setForm(0, 0, today(0), today(23, 59, 59));
    ASSERT_TRUE(clickSearch(0));
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.last().at(0).toStringList(), QStringList{orphan});

    // Back to the selection: a search needs one again.
    child<QComboBox>(0, "m_pComSearch")->setCurrentIndex(0);
    EXPECT_TRUE(tree->isEnabled());
    ASSERT_TRUE(clickSearch(0));
    // Nothing has been clicked in the tree during this test. The deleted-channel search worked
    // without a selection, and going back to index 0 brings the demand for one back.
    ASSERT_TRUE(waitFor([&] { return popups().contains(LoadStringFromID(kTextDeviceGone)); }));
    EXPECT_EQ(answers.size(), 1);
}

// Three rows of four make 12 cells a page, so 25 pictures fill two pages and leave one over: 12 +
// 12 + 1.
TEST_F(FilePage, TwentyFivePicturesOnAThreeByFourGridMakeThreePages)
{
    for (int n = 0; n < 25; ++n)
        picture(m_channels[0], FileSearch::FT_MainViewCapture, today(10, n));
    page();
    KXPictureView *view = form(0)->pictureView();
    // A fixed size makes the number of cells independent of the window and the layout; the test
    // then passes 4 columns itself instead of asking columns().
    view->setFixedSize(kxfiles_test::gridSize(3, 4));
    ASSERT_TRUE(waitFor([&] { return view->size() == kxfiles_test::gridSize(3, 4); }));
    ASSERT_TRUE(clickTree(m_channels[0]));
    ASSERT_TRUE(clickSearch(0));
    Widget_FileSearch_Paging *paging = form(0)->paging();
    ASSERT_TRUE(waitFor([&] { return paging->pageCount() == 3; }));
    EXPECT_EQ(paging->label()->text(), QStringLiteral("1/3"));
    EXPECT_EQ(paging->spinBox()->maximum(), 3);
    // The view counts pages from 0, while the label and the spin box count from 1. Typing 3 below
    // therefore leads to curPage 2 and the label 3/3.
    EXPECT_EQ(view->curPage(), 0);

    // The operator types the last page into the spin box.
    QSpinBox *spin = paging->spinBox();
    ASSERT_TRUE(m_pointer.click(spin));
    ASSERT_TRUE(waitFor([&] { return spin->hasFocus(); }, 10000));
    // Selecting the old value first makes the typed 3 replace it instead of joining it. It needs
    // the focus awaited above, or the keys would go elsewhere.
    ASSERT_TRUE(m_pointer.xdotool(
        {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), QStringLiteral("3")}));
    ASSERT_TRUE(waitFor([&] { return view->curPage() == 2; }));
    EXPECT_EQ(paging->label()->text(), QStringLiteral("3/3"));
    // The last page holds the one picture left: its first cell has a file, the second none.
    QSignalSpy clicked(view, &KXPictureView::mouseClicked);
    ASSERT_TRUE(m_pointer.clickAt(cellCentre(0, 0, 4)));
    ASSERT_TRUE(waitFor([&] { return clicked.size() == 1; }));
    ASSERT_TRUE(m_pointer.clickAt(cellCentre(0, 1, 4)));
    // There is no signal to wait for when nothing is supposed to happen, so the pending events are
    // worked off before the count is checked.
    kxdev_test::drainEvents();
    EXPECT_EQ(clicked.size(), 1) << "no second cell on the last page";
}

TEST_F(FilePage, SaveAsCopiesThreeSelectedPicturesIntoAFolder)
{
    QStringList made;
    // Each picture has its own minute and its own colour, so the names differ and a copy holding
    // another picture's contents fails the byte comparison.
    for (int n = 0; n < 5; ++n)
        made << picture(m_channels[0], FileSearch::FT_MainViewCapture, today(10, n), QColor(40 * n, 90, 160));
    page();
    ASSERT_TRUE(clickTree(m_channels[0]));
    ASSERT_TRUE(clickSearch(0));
    ASSERT_TRUE(waitFor([&] { return form(0)->pictureView()->pageCount() == 1; }));
    // Which file a cell shows is read from the grid, not assumed from the order the files were
    // made in; the checks below go by this list.
    const QStringList shown = cellFiles(0, 5, columns(0));
    ASSERT_EQ(setOf(shown), setOf(made));

    const QString folder = m_dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    m_chooser.answer = folder;
    // Cells 1 and 3 stay unselected, so copying the whole page instead of the selection would show
    // in the file count at the end.
    ASSERT_TRUE(pick(0, {4, 0, 2}, columns(0)));
    QSignalSpy copied(m_page->worker(), &FileManagementWork::copyFinished);
    ASSERT_TRUE(m_pointer.click(m_page->findChild<SSToolButton *>(QStringLiteral("m_pSaveAsBtn"))));
    ASSERT_TRUE(waitFor([&] { return copied.size() == 1; }));
    // The signal carries the files that could not be copied, so an empty list means that all three
    // were.
    EXPECT_EQ(copied.at(0).at(0).toStringList(), QStringList());
    // One question serves the whole selection; the files keep their own names in the chosen
    // folder.
    ASSERT_EQ(m_chooser.asked.size(), 1);
    EXPECT_TRUE(m_chooser.asked[0].folder) << "several files go into a folder";
    EXPECT_TRUE(m_chooser.asked[0].nameFilters.isEmpty());
    EXPECT_EQ(m_chooser.asked[0].directory, QFileInfo(shown[4]).absolutePath());
    for (int cell : {4, 0, 2}) {
        const QString copy = folder + QLatin1Char('/') + QFileInfo(shown[cell]).fileName();
        EXPECT_TRUE(sameBytes(shown[cell], copy)) << copy.toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
}

// A record the player's stream recorder wrote, saved from the record form under an AVI name: the page's
// worker converts it through the channel's device object, and ffprobe counts the same pictures in both.
TEST_F(FilePage, ARecordSavedAsAviIsConvertedWithEveryFrame)
{
    DeviceIteminfo *device = m_channels[0]->getDevice();
    ASSERT_NE(device, nullptr);
    // The models' device comes without a device object. One is needed here because saving under an
    // AVI name runs the conversion through it.
    device->m_pDev = devBase::createDev(kVendorOwn);
    ASSERT_NE(device->m_pDev, nullptr);
    // Destroys the device object on every way out, also when an ASSERT returns early. As a local
    // variable it does so before TearDown drops the models that own the device.
    struct DropDevice
    {
        DeviceIteminfo *device;
        ~DropDevice() { devBase::destroyDev(&device->m_pDev); }
    } drop{device};
    // Counts by decoding the video stream, not by trusting a number in the header. A probe that
    // does not finish gives -1, and output that is not a number gives 0, so neither can pass for
    // 100.
    auto framesOf = [](const QString &file) {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file});
        return probe.waitForFinished(120000) ? probe.readAllStandardOutput().trimmed().toInt() : -1;
    };
    // The clip needs a name made by the client, because the search finds records by their names.
    const QString clip = FileSearch::getRecordFileName(today(10), m_channels[0], FileSearch::FT_VideoRecord, false);
    ASSERT_FALSE(clip.isEmpty());
    const QString stream = m_dir.filePath(QStringLiteral("pattern.h264"));
    // Four seconds at 25 frames a second make the 100 frames that both counts below expect.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "4",
                                 "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-bf", "0", "-pix_fmt",
                                 "yuv420p", "-f", "h264", stream}),
              0);
    ASSERT_EQ(QProcess::execute(QStringLiteral(KXPLAY_TOOL), {"record", "--codec", "h264", stream, clip}), 0);
    // Checked before the page is involved, so a frame lost while recording is not blamed on the
    // conversion.
    ASSERT_EQ(framesOf(clip), 100);

    page();
    setForm(1, 0, today(0), today(23, 59, 59));
    ASSERT_TRUE(clickTree(m_channels[0]));
    ASSERT_TRUE(clickSearch(1));
    ASSERT_TRUE(waitFor([&] { return form(1)->pictureView()->pageCount() == 1; }));
    ASSERT_TRUE(pick(1, {0}, columns(1)));
    ASSERT_EQ(form(1)->pictureView()->getSelectedFiles(), QStringList{clip});
    // The suffix of the chosen name decides: a record saved under .avi is converted, not copied.
    m_chooser.answer = m_dir.filePath(QStringLiteral("saved.avi"));
    QSignalSpy copied(m_page->worker(), &FileManagementWork::copyFinished);
    ASSERT_TRUE(m_pointer.click(m_page->findChild<SSToolButton *>(QStringLiteral("m_pSaveAsBtn"))));
    // Longer than the usual wait, since a conversion takes more time than a copy.
    ASSERT_TRUE(waitFor([&] { return copied.size() == 1; }, 120000));
    EXPECT_EQ(copied.at(0).at(0).toStringList(), QStringList()) << "the conversion failed";
    EXPECT_EQ(framesOf(m_chooser.answer), 100);
    // Converted, not copied under the new name: ffprobe reads it by its content.
    QProcess format;
    format.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=format_name", "-of",
                                             "csv=p=0", m_chooser.answer});
    ASSERT_TRUE(format.waitForFinished(60000));
    EXPECT_EQ(format.readAllStandardOutput().trimmed(), QByteArray("avi"));
}

TEST_F(FilePage, SaveAsOfOneFileTakesANameOfItsKindOnly)
{
    const QString shot = picture(m_channels[0], FileSearch::FT_MainViewCapture, today(10));
    const QString clip = record(m_channels[0], FileSearch::FT_MainViewRecord, today(10));
    page();
    struct Case
    {
        const char *why;
        int tab;
        QString name;
        bool accepted;
    };
    // A name is accepted when its suffix belongs to the kind of file being saved. The JPG row
    // shows that upper case counts too, and the avi row that a record may change to another record
    // suffix.
    const Case cases[] = {
        {"a picture under a record's name", 0, QStringLiteral("copy.mp4"), false},
        {"a picture under a name without a suffix", 0, QStringLiteral("copy"), false},
        {"a picture under a picture's name", 0, QStringLiteral("copy.JPG"), true},
        {"a record under another record suffix", 1, QStringLiteral("copy.avi"), true},
        {"a record under a picture's name", 1, QStringLiteral("copy.png"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        setForm(c.tab, 0, today(0), today(23, 59, 59));
        ASSERT_TRUE(clickTree(m_channels[0]));
        ASSERT_TRUE(clickSearch(c.tab));
        ASSERT_TRUE(waitFor([&] { return form(c.tab)->pictureView()->pageCount() == 1; }));
        ASSERT_TRUE(pick(c.tab, {0}, columns(c.tab)));
        // Refusals of earlier rows stay in the list of pop-ups, so each row counts from here and
        // expects one more or none.
        const int refusals = popups().count(LoadStringFromID(kTextWrongFileType));
        m_chooser.asked.clear();
        m_chooser.answer = m_dir.filePath(c.name);
        // Called on the form itself and not through the Save As button, so the list the form
        // prepares can be read directly from getSelectFiles.
        form(c.tab)->copySelectFile();
        ASSERT_EQ(m_chooser.asked.size(), 1);
        EXPECT_FALSE(m_chooser.asked[0].folder);
        EXPECT_EQ(m_chooser.asked[0].nameFilters.size(), c.tab == 0 ? 4 : 3);
        const QString source = c.tab == 0 ? shot : clip;
        // An accepted save is prepared as a pair, the source followed by the target. A refused one
        // leaves the list empty, so there is nothing to copy.
        const QStringList prepared = c.accepted ? QStringList{source, m_chooser.answer} : QStringList();
        EXPECT_EQ(form(c.tab)->getSelectFiles(), prepared);
        EXPECT_EQ(popups().count(LoadStringFromID(kTextWrongFileType)), refusals + (c.accepted ? 0 : 1));
    }
    // A cancelled chooser prepares nothing.
    m_chooser.answer.clear();
    form(1)->copySelectFile();
    EXPECT_TRUE(form(1)->getSelectFiles().isEmpty());
}

TEST_F(FilePage, DeleteRemovesRecordsWithTheirSnapshotsAndTheGridFollows)
{
    QStringList records;
    // The last argument asks for a snapshot beside each record, so the test can see whether the
    // two files are removed together.
    for (int n = 0; n < 3; ++n)
        records << record(m_channels[0], FileSearch::FT_MainViewRecord, today(10, n), true);
    page();
    setForm(1, 0, today(0), today(23, 59, 59));
    ASSERT_TRUE(clickTree(m_group));
    ASSERT_TRUE(clickSearch(1));
    ASSERT_TRUE(waitFor([&] { return form(1)->pictureView()->pageCount() == 1; }));
    const QStringList shown = cellFiles(1, 3, columns(1));
    ASSERT_EQ(setOf(shown), setOf(records));

    // The middle record is left out, so the grid has to close a gap before it and drop a cell
    // after it.
    ASSERT_TRUE(pick(1, {0, 2}, columns(1)));
    QSignalSpy removed(m_page->worker(), &FileManagementWork::removeFileFinished);
    ASSERT_TRUE(m_pointer.click(m_page->findChild<SSToolButton *>(QStringLiteral("m_pDeleteBtn"))));
    // One signal ends the whole job, however many files were selected.
    ASSERT_TRUE(waitFor([&] { return removed.size() == 1; }));
    for (int cell : {0, 2}) {
        EXPECT_FALSE(QFile::exists(shown[cell]));
        EXPECT_FALSE(QFile::exists(FileSearch::getRecordSnapName(shown[cell], false)));
    }
    EXPECT_TRUE(QFile::exists(shown[1]));
    EXPECT_TRUE(QFile::exists(FileSearch::getRecordSnapName(shown[1], false)));
    EXPECT_TRUE(popups().contains(LoadStringFromID(kTextRemoved)));
    // The one left moved to the first cell; no other cell shows a file.
    EXPECT_EQ(cellFiles(1, 1, columns(1)), QStringList{shown[1]});
    QSignalSpy clicked(form(1)->pictureView(), &KXPictureView::mouseClicked);
    ASSERT_TRUE(m_pointer.clickAt(cellCentre(1, 1, columns(1))));
    // The second cell showed a file before the delete. The spy is new, so its count of 0 concerns
    // only the click on the now empty cell.
    kxdev_test::drainEvents();
    EXPECT_EQ(clicked.size(), 0);
}

// Run by FilePageReadOnly.CopiesIntoAReadOnlyFolderNameEachFailedFile in a mount namespace, where a read-only
// tmpfs refuses writes even to root.
TEST_F(FilePage, ReadOnlyFolderInNamespace)
{
    // In an ordinary run this test only skips, because mounting there would need rights and would
    // touch the machine's own mounts.
    if (!qEnvironmentVariableIsSet(kInNamespace))
        GTEST_SKIP() << "mounts only inside a namespace of its own";
    for (int n = 0; n < 2; ++n)
        picture(m_channels[0], FileSearch::FT_MainViewCapture, today(10, n));
    page();
    ASSERT_TRUE(clickTree(m_channels[0]));
    ASSERT_TRUE(clickSearch(0));
    ASSERT_TRUE(waitFor([&] { return form(0)->pictureView()->pageCount() == 1; }));
    // Read before the mount, while nothing is covered yet; the expected failures are named by
    // these paths.
    const QStringList shown = cellFiles(0, 2, columns(0));
    const QString folder = m_dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Covers the folder just made with an empty read-only file system. File permissions would not
    // do, since root may write past them.
    ASSERT_EQ(mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_RDONLY, "size=1m"), 0);
    m_chooser.answer = folder;
    // Picked in reverse order on purpose: the list of failed files is expected in the order of the
    // selection, not of the grid.
    ASSERT_TRUE(pick(0, {1, 0}, columns(0)));
    QSignalSpy copied(m_page->worker(), &FileManagementWork::copyFinished);
    const bool clicked = m_pointer.click(m_page->findChild<SSToolButton *>(QStringLiteral("m_pSaveAsBtn")));
    // The outcome is kept in a variable and asserted only after the unmount. An ASSERT here would
    // leave the test with the file system still mounted inside the temporary folder.
    const bool finished = clicked && waitFor([&] { return copied.size() == 1; });
    // MNT_DETACH takes the mount out of the tree at once, even if something still has it open.
    umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    ASSERT_TRUE(finished);
    EXPECT_EQ(copied.at(0).at(0).toStringList(), (QStringList{shown[1], shown[0]}));
    // The last pop-up is the one about the copy, and it has to name both files, not just the first
    // that failed.
    const QString told = popups().isEmpty() ? QString() : popups().last();
    EXPECT_TRUE(told.contains(QFileInfo(shown[0]).fileName()) &&
                told.contains(QFileInfo(shown[1]).fileName()))
        << told.toStdString();
}

TEST(FilePageReadOnly, CopiesIntoAReadOnlyFolderNameEachFailedFile)
{
    kxtest::runInMountNamespace(kInNamespace, QStringLiteral("FilePage.ReadOnlyFolderInNamespace"), 1);
}

/** Notes where each waiting dialog shows, by its centre. */
class WaitWatch : public QObject
{
public:
    WaitWatch() { qApp->installEventFilter(this); }
    ~WaitWatch() override { qApp->removeEventFilter(this); }
    QList<QPoint> centres;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<WaitingDialog *>(watched))
                centres << dialog->geometry().center();
        return false;
    }
};

TEST_F(FilePage, TheWaitingDialogCentresOnTheTabsAfterAResize)
{
    for (int n = 0; n < 2; ++n)
        picture(m_channels[0], FileSearch::FT_MainViewCapture, today(10, n));
    page();
    ASSERT_TRUE(clickTree(m_channels[0]));
    WaitWatch waits;
    // Computed anew at each call, because the page changes its size during the test.
    const auto tabsCentre = [this] {
        return tabs()->mapToGlobal(QPoint(tabs()->width() / 2, tabs()->height() / 2));
    };
    ASSERT_TRUE(clickSearch(0));
    ASSERT_TRUE(
        waitFor([&] { return waits.centres.size() == 1 && form(0)->pictureView()->pageCount() == 1; }));
    // Halving odd widths and heights rounds, so the two centres may lie up to 2 pixels apart, both
    // directions added.
    EXPECT_LE((waits.centres.last() - tabsCentre()).manhattanLength(), 2);

    // A smaller page: the next job's dialog (a delete, which sets no centre of its own) follows the tabs.
    const QPoint before = tabsCentre();
    m_page->resize(1000, 640);
    ASSERT_TRUE(waitFor([&] { return m_page->size() == QSize(1000, 640); }));
    // If the centre had not moved, a dialog still using the old place would pass the last check.
    ASSERT_NE(tabsCentre(), before);
    ASSERT_TRUE(pick(0, {0}, columns(0)));
    ASSERT_TRUE(m_pointer.click(m_page->findChild<SSToolButton *>(QStringLiteral("m_pDeleteBtn"))));
    // The second dialog belongs to the delete. Its centre is compared with the place of the tabs
    // after the resize.
    ASSERT_TRUE(waitFor([&] { return waits.centres.size() == 2; }));
    EXPECT_LE((waits.centres.last() - tabsCentre()).manhattanLength(), 2)
        << waits.centres.last().x() << "," << waits.centres.last().y();
}

/** Notes the picture viewer frames that show and closes each once it is up, as the operator would. */
class ViewerClosing : public QObject
{
public:
    ViewerClosing() { qApp->installEventFilter(this); }
    ~ViewerClosing() override { qApp->removeEventFilter(this); }
    QList<QSize> pictures;
    bool modal = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *frame = qobject_cast<Dialog_Base *>(watched);
        if (!frame || event->type() != QEvent::Show)
            return false;
        // Other dialogs of the client use the same frame, so the frame's main widget tells whether
        // it holds the viewer.
        auto *viewer = qobject_cast<Widget_Menu_OpenPicture *>(frame->getMainWidget());
        if (!viewer)
            return false;
        // Read as the frame shows, so the picture has to be loaded before the viewer comes up.
        pictures << viewer->currentPicture().size();
        modal = frame->isModal();
        // Closing waits for the next turn of the event loop, when the Show event has been dealt
        // with. With the frame as context, the call is dropped if the frame is destroyed first.
        QTimer::singleShot(0, frame, [frame] { frame->reject(); });
        return false;
    }
};

TEST_F(FilePage, ADoubleClickedPictureOpensInTheViewerModally)
{
    const QString shot = picture(m_channels[0], FileSearch::FT_MainViewCapture, today(10));
    page();
    ASSERT_TRUE(clickTree(m_channels[0]));
    ASSERT_TRUE(clickSearch(0));
    ASSERT_TRUE(waitFor([&] { return form(0)->pictureView()->pageCount() == 1; }));
    ViewerClosing viewers;
    // Both clicks go out in one xdotool call, close enough together to count as a double click.
    ASSERT_TRUE(
        m_pointer.pointTo(cellCentre(0, 0, columns(0)), {QStringLiteral("click"), QStringLiteral("--repeat"),
                                                         QStringLiteral("2"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] { return viewers.pictures.size() == 1; }));
    // 320 by 180 is the size picture() writes, so the viewer holds the full picture and not a
    // scaled one from the grid.
    EXPECT_EQ(viewers.pictures[0], QSize(320, 180)) << "the double-clicked picture";
    EXPECT_TRUE(viewers.modal);
}

/** Answers each yes-or-cancel question that shows with a key pressed on the display (xdotool). */
class KeyAnswer : public QObject
{
public:
    explicit KeyAnswer(const QString &key) : m_key(key) { qApp->installEventFilter(this); }
    ~KeyAnswer() override
    {
        qApp->removeEventFilter(this);
        // Waits for a running xdotool, so the process object is not destroyed while its program is
        // still at work.
        m_press.waitForFinished(10000);
    }
    QStringList asked;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *frame = qobject_cast<Dialog_Base *>(watched);
        if (!frame || event->type() != QEvent::Show)
            return false;
        auto *box = qobject_cast<Widget_ConfirmBox *>(frame->getMainWidget());
        if (!box)
            return false;
        const auto *text = box->findChild<QLabel *>();
        // Noted as the question shows, even if no key can be sent later, so the test can tell a
        // missing question from an unanswered one.
        asked << (text ? text->text() : QString());
        // The key goes to the focused window: press it once the question has the focus.
        auto *poll = new QTimer(frame);
        // The timer belongs to the frame and ends with it, so it cannot fire for a question that
        // is already closed.
        connect(poll, &QTimer::timeout, frame, [this, frame, poll] {
            if (!frame->isActiveWindow())
                return;
            // Stopped before the key is sent, so each question gets one key press however long it
            // takes to close.
            poll->stop();
            m_press.start(QStringLiteral("xdotool"), {QStringLiteral("key"), m_key});
        });
        poll->start(20);
        return false;
    }

private:
    QString m_key;
    QProcess m_press;
};

TEST_F(FilePage, SavingOntoAnExistingFileAsksTheOperator)
{
    const QString shot = picture(m_channels[0], FileSearch::FT_MainViewCapture, today(10));
    page();
    ASSERT_TRUE(clickTree(m_channels[0]));
    ASSERT_TRUE(clickSearch(0));
    ASSERT_TRUE(waitFor([&] { return form(0)->pictureView()->pageCount() == 1; }));
    // Picked once for both rows: the selection has to survive the first save, which the operator
    // declines.
    ASSERT_TRUE(pick(0, {0}, columns(0)));
    const QString target = m_dir.filePath(QStringLiteral("kept.png"));
    m_chooser.answer = target;
    QSignalSpy copied(m_page->worker(), &FileManagementWork::copyFinished);
    struct Case
    {
        const char *why;
        const char *key;
        bool replaced;
    };
    const Case cases[] = {{"the operator keeps the file", "Escape", false},
                          {"the operator replaces it", "Return", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Written anew for each row, so the target exists both times and holds bytes that differ
        // from the picture.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file");
        old.close();
        const int before = copied.size();
        {
            // The braces end the key answer before the results are checked and before the next row
            // installs its own, so two of them do not answer one question.
            KeyAnswer answer(QString::fromLatin1(c.key));
            ASSERT_TRUE(m_pointer.click(m_page->findChild<SSToolButton *>(QStringLiteral("m_pSaveAsBtn"))));
            // The job reports its end also when the operator keeps the old file, so both rows can
            // wait for the same signal.
            ASSERT_TRUE(waitFor([&] { return copied.size() == before + 1; }));
            ASSERT_EQ(answer.asked.size(), 1) << "asked once";
            EXPECT_TRUE(answer.asked[0].contains(QStringLiteral("kept.png")))
                << answer.asked[0].toStdString();
        }
        EXPECT_EQ(sameBytes(shot, target), c.replaced);
        // A file the operator did not want replaced is reported like one that failed: the list
        // holds the source.
        EXPECT_EQ(copied.last().at(0).toStringList(), c.replaced ? QStringList() : QStringList{shot});
    }
}

TEST_F(FilePage, OpensFromItsKindPanelHidesAndShotsRead)
{
    KXExtensionTable &table = KXExtensionTable::instance();
    // The page is also made the way the client's shell would, from the table by its kind, to show
    // that the registration leads to this class.
    registerFiles(table);
    ASSERT_TRUE(table.hasPageMaker(KXPage::FileManagement));
    std::unique_ptr<QWidget> made(table.pageMaker(KXPage::FileManagement)(nullptr));
    EXPECT_NE(qobject_cast<Widget_FileManagement *>(made.get()), nullptr);
    // Dropped before the fixture makes its own page, so two of them do not stand side by side.
    made.reset();

    // The channels take turns, 0, 1, 0, so the group's search has to bring both together in one
    // grid.
    for (int n = 0; n < 3; ++n)
        picture(m_channels[n % 2], FileSearch::FT_MainViewCapture, today(10, n), QColor(30, 60 * n, 120));
    // Loaded before the page is made, since the shots are meant to show the page with the client's
    // styles.
    const kxtest::ClientStyleSheet sheet;
    ASSERT_TRUE(sheet.loaded());
    page();
    ASSERT_TRUE(clickTree(m_group));
    ASSERT_TRUE(clickSearch(0));
    ASSERT_TRUE(waitFor([&] { return form(0)->pictureView()->pageCount() == 1; }));

    const QString shots = QStringLiteral(KX_BINARY_DIR "/shots/files");
    QDir().mkpath(shots);
    const QStringList expected = {QStringLiteral("m_pGroupTreeWidget"), QStringLiteral("tabWidget"),
                                  QStringLiteral("m_pPictureView"),     QStringLiteral("tablebtn"),
                                  QStringLiteral("m_pDeleteBtn"),       QStringLiteral("m_pSaveAsBtn")};
    kxtest::PageShot shot = kxtest::PageShot::take(m_page.get());
    // The check returns what it found wrong, so an empty list is a pass and a failure prints the
    // problems themselves.
    EXPECT_EQ(shot.check(shots, QStringLiteral("file_page_pictures"), expected,
                         kxtest::PageShot::Checks::ShownAndLegible),
              QStringList());
    int weighed = 0;
    EXPECT_EQ(shot.illegibleTexts(m_page.get(), &weighed), QStringList());
    // An empty list of illegible texts would also come from looking at no text at all; this makes
    // sure that more than eight were judged.
    EXPECT_GT(weighed, 8);

    // The left panel: hidden by its button, still hidden on the other tab, shown again by a second click.
    QWidget *panel = m_page->findChild<QWidget *>(QStringLiteral("m_pGroupTreeWidget"));
    QPushButton *toggle = m_page->findChild<QPushButton *>(QStringLiteral("showorhide"));
    ASSERT_TRUE(m_pointer.click(toggle));
    ASSERT_TRUE(waitFor([&] { return panel->isHidden(); }));
    // The panel stands outside the tabs and serves both, so changing the tab must not bring it
    // back.
    tabs()->setCurrentIndex(1);
    kxdev_test::drainEvents();
    EXPECT_TRUE(panel->isHidden());
    kxtest::PageShot records = kxtest::PageShot::take(m_page.get());
    // The hidden panel is left out of the names, because the check asks that each one listed is
    // shown.
    const QStringList shownNames = {QStringLiteral("tabWidget"), QStringLiteral("showorhide")};
    EXPECT_EQ(records.check(shots, QStringLiteral("file_page_records_panel_hidden"), shownNames,
                            kxtest::PageShot::Checks::ShownAndLegible),
              QStringList());
    ASSERT_TRUE(m_pointer.click(toggle));
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
}

} // namespace
