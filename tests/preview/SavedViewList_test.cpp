// The saved-view list over a fresh copy of the shipped database: rows from TView and TViewChannel (checked
// with the sqlite3 tool), the name dialog and the delete confirmation answered as the operator does.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXKitServices.h"
#include "widgets/KXModifyNameDialog.h"
#include "settings/KXView.h"
#include "preview/ListWidgetItem.h"
#include "widgets/Model_MsgHelper.h"
#include "preview/PreviewViewScreenList.h"
#include "widgets/Widget_Popup.h"
#include "settings/kxDataBase.h"
#include "support/GridFixture.h"
#include "support/ModalAnswer.h"

using kxpreview_test::answerModal;
using kxpreview_test::eventually;

namespace {

// The cell's position is not part of this value; it is the key under which the value is put into
// m_mapChannels.
ViewChInfo cell(quint64 channel, quint64 stream)
{
    ViewChInfo info;
    info.m_nChID = channel;
    info.m_nStream = stream;
    return info;
}

// Gives each test its own database file and message helper. A test may first put rows into the
// file with sql(), then makes the list with makeList(), drives it through its dialogs and checks
// the outcome both in the widgets and in the file.
class SavedViewList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("kxclient.db"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_file));
        // A copy takes over the permissions of its source, so a read-only source would give a
        // database that refuses every insert of these tests.
        QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
        // The path has to be in place before a list is made, because the list reads the stored
        // views from this file.
        kxDataBase::setDatabaseFile(m_file);
        m_msg = std::make_unique<Model_MsgHelper>();
        KXKitServices::setMsgHelper(m_msg.get());
    }
    void TearDown() override
    {
        // The order matters. The list goes while the helper and the database it works with still
        // exist, the shared helper pointer is cleared before its object is destroyed, and the
        // database wrapper is released before the path is reset. Objects waiting for deleteLater
        // are removed last, since no event loop runs between tests to do it.
        m_list.reset();
        KXKitServices::setMsgHelper(nullptr);
        m_msg.reset();
        DataBaseWrap::releaseDbWrap();
        kxDataBase::setDatabaseFile(QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs the separate sqlite3 program on the same file, so it sees only what the application has
    // really committed. The timeout command lets it wait up to 5 seconds for a lock. Error output
    // is not read: a failed statement gives an empty string, which then fails the caller's
    // comparison.
    QString sql(const QString &text) const
    {
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"),
                   {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_file, text});
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    // Rows that a test wants to find in the list must be stored before this call. The fixture
    // keeps ownership and the returned pointer is valid until TearDown or the next call.
    PreviewViewScreenList *makeList()
    {
        m_list = std::make_unique<PreviewViewScreenList>();
        m_list->resize(240, 300);
        m_list->show();
        return m_list.get();
    }

    static ListWidgetItem *row(PreviewViewScreenList *list, int index)
    {
        return qobject_cast<ListWidgetItem *>(list->itemWidget(list->item(index)));
    }
    // Takes the names from the labels the operator sees, not from the KXView objects, so a rename
    // that misses the label is noticed.
    static QStringList rowNames(PreviewViewScreenList *list)
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << row(list, i)->findChild<QLabel *>(QStringLiteral("m_pLabName"))->text();
        return names;
    }

    /** An answer to the name dialog: types each text and presses OK after it; records the frame's title, the
     *  name it showed first and the pop-up of each refusal. Presses Cancel when still open. */
    struct NameAnswer
    {
        QString title;
        QString shown;
        QStringList refusals;
    };
    // The returned function runs while the dialog is open and writes through out, so the
    // NameAnswer must outlive the modal call. With the texts Gate and gate, where Gate is taken,
    // the first OK adds one refusal and the second closes the dialog. An empty list goes straight
    // to Cancel.
    std::function<void(Dialog_Base *)> typeNames(const QStringList &typed, NameAnswer *out)
    {
        return [this, typed, out](Dialog_Base *frame) {
            auto *dialog = qobject_cast<KXModifyNameDialog *>(frame->getMainWidget());
            ASSERT_NE(dialog, nullptr);
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("m_pEditName"));
            out->title = frame->windowTitle();
            out->shown = edit->text();
            for (const QString &text : typed) {
                edit->setText(text);
                // A refusal is recognised by the last pop-up changing during the click, so a
                // pop-up left from an earlier attempt is not counted again.
                Widget_Popup *before = m_msg->lastPopup();
                dialog->findChild<QToolButton *>(QStringLiteral("m_pBtnOK"))->click();
                if (m_msg->lastPopup() != before && m_msg->lastPopup())
                    out->refusals << m_msg->lastPopup()->text();
                // An accepted name hides the frame. The remaining texts and the Cancel click must
                // then be skipped, as the dialog has already been answered.
                if (!frame->isVisible())
                    return;
            }
            dialog->findChild<QToolButton *>(QStringLiteral("m_pBtnCancel"))->click();
        };
    }

    /** Answers the delete confirmation with yes or cancel, recording its question. */
    static std::function<void(Dialog_Base *)> confirm(bool yes, QString *question)
    {
        return [yes, question](Dialog_Base *frame) {
            *question = frame->windowTitle() + QLatin1Char('/') +
                        frame->findChild<QLabel *>(QStringLiteral("m_pMsg"))->text();
            // The button is found by its text from the language table, 315 for yes and 151 for
            // cancel, so the check follows the loaded language.
            const QString label = LoadStringFromID(yes ? 315 : 151);
            for (QPushButton *button : frame->findChildren<QPushButton *>()) {
                if (button->text() == label) {
                    button->click();
                    // The click may close the dialog, so the search stops here and does not touch
                    // its other buttons.
                    return;
                }
            }
            ADD_FAILURE() << "no button reads " << label.toStdString();
        };
    }

    /** Stores a view through the list's own add and answers its name dialog with name. */
    KXView *addView(PreviewViewScreenList *list, const QString &name, int layout,
                    const QMap<qint64, ViewChInfo> &cells)
    {
        auto *view = new KXView;
        // The list takes over the view and may delete it. The guarded pointer turns null in that
        // case, so a caller that gets a non-null result knows the view was kept. A refused name
        // ends in Cancel and so gives null.
        QPointer<KXView> alive(view);
        view->m_nScreenIndex = layout;
        view->m_mapChannels = cells;
        NameAnswer answer;
        answerModal([&] { list->addScreenViewItem(view); }, typeNames({name}, &answer));
        return alive;
    }

    // Fields are destroyed in reverse order, so with this one first the directory is removed after
    // the list and the helper are gone.
    QTemporaryDir m_dir;
    QString m_file;
    std::unique_ptr<Model_MsgHelper> m_msg;
    std::unique_ptr<PreviewViewScreenList> m_list;
};

TEST_F(SavedViewList, ListsThePlainStoredViewsWithTheirCellsAndNeverThoseOfPlans)
{
    sql(QStringLiteral(
        "INSERT INTO TView(ID, Name, ScreenIndex, Time, CruisePlanID) VALUES (5, 'Gate', 3, 10, -1), "
        "(6, 'Tour step', 1, 30, 2), (9, 'Lobby', 0, 0, -1);"
        "INSERT INTO TViewChannel(ViewID, ChID, VideoIndex, ViewChStream) VALUES (5, 41, 0, 0), (5, 42, 2, "
        "1), "
        "(6, 43, 0, 0), (9, 44, 1, 2);"));
    // Of the three stored views, number 6 belongs to plan 2 and must be left out; the two with
    // CruisePlanID -1 are listed.
    PreviewViewScreenList *list = makeList();
    EXPECT_EQ(rowNames(list), QStringList({QStringLiteral("Gate"), QStringLiteral("Lobby")}));
    const QList<KXView *> views = list->views();
    ASSERT_EQ(views.size(), 2);
    EXPECT_EQ(views[0]->m_nID, 5);
    EXPECT_EQ(views[0]->m_nScreenIndex, 3);
    // VideoIndex becomes the key of the map. Channels 41 and 42 sit in cells 0 and 2, and the
    // empty cell 1 has no entry at all.
    EXPECT_EQ(views[0]->m_mapChannels.keys(), (QList<qint64>{0, 2}));
    EXPECT_EQ(views[0]->m_mapChannels.value(2).m_nChID, 42u);
    EXPECT_EQ(views[0]->m_mapChannels.value(2).m_nStream, 1u);
    EXPECT_EQ(views[1]->m_mapChannels.value(1).m_nStream, 2u);
    EXPECT_EQ(list->item(0)->sizeHint(), QSize(0, 40));
    EXPECT_FALSE(row(list, 0)->findChild<QToolButton *>(QStringLiteral("iconBtn"))->icon().isNull())
        << "the layout picture of layout 3";
}

TEST_F(SavedViewList, AddingNamesTheViewAndStoresItWithItsCells)
{
    PreviewViewScreenList *list = makeList();
    EXPECT_EQ(list->count(), 0) << "no stored plain view";
    ASSERT_NE(addView(list, QStringLiteral("Gate"), 2, {{0, cell(11, 0)}, {3, cell(12, 1)}}), nullptr);

    // A listed name is refused; the dialog asks under text 876 with an empty name.
    auto *view = new KXView;
    QPointer<KXView> second(view);
    view->m_nScreenIndex = 5;
    view->m_mapChannels.insert(1, cell(13, 2));
    NameAnswer answer;
    EXPECT_EQ(answerModal([&] { list->addScreenViewItem(view); },
                          typeNames({QStringLiteral("Gate"), QStringLiteral("gate")}, &answer)),
              1);
    EXPECT_EQ(answer.title, LoadStringFromID(876));
    EXPECT_TRUE(answer.shown.isEmpty());
    // Names are compared with regard to case: Gate is refused once, while gate is accepted as a
    // different name.
    EXPECT_EQ(answer.refusals, QStringList({LoadStringFromID(286)}));

    EXPECT_EQ(rowNames(list), QStringList({QStringLiteral("Gate"), QStringLiteral("gate")}));
    // The inner ORDER BY feeds the rows to group_concat by ID, so the joined text can be compared
    // as a whole. Both views carry plan -1, the value that marks a view as listed.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(Name || ':' || ScreenIndex || ':' || CruisePlanID) FROM "
                           "(SELECT * FROM TView ORDER BY ID)")),
        QStringLiteral("Gate:2:-1,gate:5:-1"));
    // Joins each cell to its view by ViewID, which shows that the cells were stored under the ID
    // their own view received. The map keys 0 and 3 of the first view come back as VideoIndex.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(v.Name || ':' || c.VideoIndex || ':' || c.ChID || ':' || "
                           "c.ViewChStream) FROM (SELECT * FROM TViewChannel ORDER BY ID) c JOIN TView v "
                           "ON v.ID = c.ViewID")),
        QStringLiteral("Gate:0:11:0,Gate:3:12:1,gate:1:13:2"));
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->parent(), list) << "the list keeps the view";
    EXPECT_GT(second->m_nID, 0);
}

TEST_F(SavedViewList, CancellingOrAFailedStoreLeavesNothing)
{
    PreviewViewScreenList *list = makeList();
    auto *cancelled = new KXView;
    QPointer<KXView> watch(cancelled);
    NameAnswer answer;
    // No text is typed, so the answer presses Cancel at once.
    answerModal([&] { list->addScreenViewItem(cancelled); }, typeNames({}, &answer));
    EXPECT_TRUE(watch.isNull()) << "a cancelled view is discarded";

    // The database refuses the cells: the view row that was inserted goes again.
    sql(QStringLiteral("CREATE TRIGGER refuse_cells BEFORE INSERT ON TViewChannel BEGIN SELECT RAISE(ABORT, "
                       "'refused'); END;"));
    auto *failing = new KXView;
    // The trigger fires only on a cell insert. A view without cells would be stored without
    // meeting it, so one cell is needed to reach the failure.
    failing->m_mapChannels.insert(0, cell(1, 0));
    watch = failing;
    answerModal([&] { list->addScreenViewItem(failing); }, typeNames({QStringLiteral("Broken")}, &answer));
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(list->count(), 0);
    // The count is polled because the view row is inserted first and taken out by a queued delete,
    // so a single read could still find 1.
    EXPECT_TRUE(eventually([&] { return sql(QStringLiteral("SELECT count(*) FROM TView")) == "0"; }))
        << "the queued delete of the view row ran";
}

TEST_F(SavedViewList, RowsShowTheirButtonsUnderThePointerAndOpenOnALeftDoubleClick)
{
    PreviewViewScreenList *list = makeList();
    KXView *gate = addView(list, QStringLiteral("Gate"), 0, {});
    KXView *hall = addView(list, QStringLiteral("Hall"), 1, {});
    ASSERT_TRUE(gate && hall);
    ListWidgetItem *second = row(list, 1);
    auto *modify = second->findChild<QToolButton *>(QStringLiteral("m_pBtnModify"));
    auto *remove = second->findChild<QToolButton *>(QStringLiteral("m_pBtnDel"));
    EXPECT_FALSE(modify->isVisible() || remove->isVisible());
    // Enter and Leave are sent straight to the row, so the result does not depend on where the
    // real pointer stands.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(second, &enter);
    EXPECT_TRUE(modify->isVisible() && remove->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(second, &leave);
    EXPECT_FALSE(modify->isVisible() || remove->isVisible());

    QList<KXView *> opened;
    QObject::connect(list, &PreviewViewScreenList::switchScreenView, list,
                     [&opened](KXView *view) { opened << view; });
    // The right button is tried first: with the count still 0, the single opening checked
    // afterwards can only come from the left one.
    QTest::mouseDClick(second, Qt::RightButton, Qt::NoModifier, QPoint(100, 19));
    EXPECT_EQ(opened.count(), 0) << "a right double click opens nothing";
    QTest::mouseDClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(100, 19));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0), hall);
    // The double click goes to the row's widget and not to the list, yet the list's current row
    // must follow it.
    EXPECT_EQ(list->currentRow(), 1);
}

TEST_F(SavedViewList, RenamingStoresANewNameOnlyAndRefusesAnotherViewsName)
{
    PreviewViewScreenList *list = makeList();
    ASSERT_NE(addView(list, QStringLiteral("Gate"), 0, {}), nullptr);
    KXView *hall = addView(list, QStringLiteral("Hall"), 1, {});
    ASSERT_NE(hall, nullptr);
    auto *modify = row(list, 1)->findChild<QToolButton *>(QStringLiteral("m_pBtnModify"));
    const QString before = sql(QStringLiteral("SELECT group_concat(Name) FROM TView"));

    NameAnswer unchanged;
    // Confirming the unchanged name must pass without a refusal, and the stored names must read
    // the same before and after.
    answerModal([&] { modify->click(); }, typeNames({QStringLiteral("Hall")}, &unchanged));
    EXPECT_EQ(unchanged.title, LoadStringFromID(144));
    EXPECT_EQ(unchanged.shown, QStringLiteral("Hall"));
    EXPECT_TRUE(unchanged.refusals.isEmpty()) << "its own name is not in the refused list";
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Name) FROM TView")), before);

    // Gate belongs to the other row, so the first OK is refused and the dialog stays open for the
    // second text.
    NameAnswer renamed;
    answerModal([&] { modify->click(); },
                typeNames({QStringLiteral("Gate"), QStringLiteral("Hall B")}, &renamed));
    EXPECT_EQ(renamed.refusals, QStringList({LoadStringFromID(286)}));
    EXPECT_EQ(rowNames(list), QStringList({QStringLiteral("Gate"), QStringLiteral("Hall B")}));
    // A rename has three places to reach: the row's label, the KXView object and the TView row.
    // Each is checked separately.
    EXPECT_EQ(hall->m_strName, QStringLiteral("Hall B"));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TView WHERE ID = %1").arg(hall->m_nID)),
              QStringLiteral("Hall B"));
}

TEST_F(SavedViewList, DeletingAsksFirstAndLeavesTheViewObjectAlive)
{
    PreviewViewScreenList *list = makeList();
    KXView *gate = addView(list, QStringLiteral("Gate"), 0, {{0, cell(11, 0)}});
    ASSERT_NE(gate, nullptr);
    // The guarded pointer lets the test see when the row widget is really deleted, without
    // touching freed memory.
    QPointer<QWidget> gateRow = row(list, 0);
    auto *remove = gateRow->findChild<QToolButton *>(QStringLiteral("m_pBtnDel"));

    QString question;
    // Cancel is answered first, and both the list and the table must still hold the view, so the
    // same button can be used again for the yes answer.
    EXPECT_EQ(answerModal([&] { remove->click(); }, confirm(false, &question)), 1);
    EXPECT_EQ(question, LoadStringFromID(312) + QLatin1Char('/') + LoadStringFromID(20));
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TView")), QStringLiteral("1"));

    EXPECT_EQ(answerModal([&] { remove->click(); }, confirm(true, &question)), 1);
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(list->viewMap.isEmpty());
    // The row goes later: the request came from inside it. The test runs outside the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gateRow.isNull()) << "the row widget goes with its row";
    EXPECT_TRUE(eventually([&] { return sql(QStringLiteral("SELECT count(*) FROM TView")) == "0"; }));
    EXPECT_EQ(gate->m_mapChannels.value(0).m_nChID, 11u) << "the page may still use the view it shows";
}

} // namespace
