// The group editor's channel table (the process-wide channel table model, its sort proxy and row delegate)
// in a check-box table view on an X server of its own, over the group tree of a temporary database: the
// cells it shows, the modify button's press, release and sort mapping, the header state, and deleting
// channels (checked with sqlite3).
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/CheckBoxTableView.h"
#include "support/ClientStyleSheet.h"
#include "support/DeviceModelFixture.h"
#include "widgets/Dialog_Base.h"
#include "devicemanagement/KXChannelModifyDialog.h"
#include "settings/KXEventTypes.h"
#include "devicemanagement/ModelTablePushbuttonDelegate.h"
#include "support/PageShot.h"
#include "settings/QDataBaseEvent.h"
#include "widgets/ResFun.h"
#include "widgets/Widget_DialogBase.h"
#include "devices/kxChannelData.h"
#include "devicemanagement/kxDevTableModel.h"

namespace {

using kxtest::DeviceModelTest;
using kxtest::waitUntil;

// Drives one shared table model through a live view window and compares what the cells, the
// channel objects and the database each report. The fixture adds two devices with five channels in
// all, attaches the view, then hands the model the channel pointers from the group tree. Online,
// recording and check states live on those channel objects, so a test can set them directly and
// read them back through the model. The settings dialog is replaced through a registered maker,
// which turns an opened dialog into a recorded channel name. The model outlives each test, so
// teardown empties it and takes the maker back.
constexpr int kWaitMs = 20000;

// A channel settings dialog that records its channel and ends its frame as soon as it shows.
class RecordingModify : public Widget_DialogBase
{
public:
    // The name is recorded on construction, so an entry in opened proves that the maker was
    // called, whether or not the dialog was ever shown. The list is used only here and not kept.
    RecordingModify(kxChannelData *channel, QList<QString> &opened)
        : Widget_DialogBase(static_cast<QWidget *>(nullptr))
    {
        opened << channel->itemName();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        Widget_DialogBase::showEvent(event);
        // Queued, so the request goes out from the event loop after the show event has returned;
        // emitting it directly would end the frame while it is still being shown. With this as
        // context, Qt drops the call if the dialog is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { emit doneRequest(ResultClosed, nullptr); }, Qt::QueuedConnection);
    }
};

// Counts the group-channel table's answers.
class AnswerSink : public QObject
{
public:
    int answers = 0;

protected:
    void customEvent(QEvent *event) override
    {
        // Both tests must hold: the type number alone does not prove the event's class, and
        // another database event of a different type must not raise the count.
        if (event->type() == kxEventType(KXEvDbGroupChannel) && dynamic_cast<QDataBaseEvent *>(event))
            ++answers;
    }
};

// Fixture for the tests below. Model rows 0 and 1 are the channels of Cam, rows 2 to 4 those of
// Rec. View rows go through the sort proxy and match the model's rows only while the sorting
// leaves them in that order.
class ChannelTable : public DeviceModelTest
{
protected:
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        ASSERT_EQ(addDevice(QStringLiteral("Cam"), 2), 0);
        ASSERT_EQ(addDevice(QStringLiteral("Rec"), 3), 0);
        ASSERT_NO_FATAL_FAILURE(load());
        m_model = kxDevTableModel::getDevTableModel();
        ASSERT_NE(m_model, nullptr);
        m_window = std::make_unique<QWidget>();
        m_window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        auto *layout = new QVBoxLayout(m_window.get());
        m_view = new CheckBoxTableView(m_window.get());
        // The check column given here lies past the last column, so the view has no check cell of
        // its own; the tests set checks through the check state role or on the channel.
        m_view->setModelAndDelegate(m_model->getTableModel(), kxDevTableModel::kCheckColumn, true, -1);
        layout->addWidget(m_view);
        m_window->setGeometry(0, 0, 900, 400);
        m_window->show();
        ASSERT_TRUE(waitUntil(
            [this] { return m_window->windowHandle() && m_window->windowHandle()->isExposed(); }, kWaitMs));
        // The rows are filled in last, with the view already attached and exposed, so they reach
        // it through the model's own change signals.
        m_model->updataChannelInfo(m_groups->getAllChannel(m_groups->getRoot()));
    }

    // The order matters. The registered maker captures this fixture, so it goes first; the window
    // then takes its child view with it; the shared model drops its channel pointers before the
    // base class tears down. The model is null if SetUp stopped at an early assertion, because
    // googletest still runs TearDown then.
    void TearDown() override
    {
        registerChannelModifyMaker({});
        m_window.reset();
        if (m_model)
            m_model->updataChannelInfo({});
        DeviceModelTest::TearDown();
    }

    void registerRecordingModify()
    {
        registerChannelModifyMaker(
            [this](kxChannelData *channel, QWidget *) { return new RecordingModify(channel, m_opened); });
        // Whether column six paints a button depends on the registration, so the view is asked to
        // paint again.
        m_view->viewport()->update();
    }

    // Takes a row of the view's own model, that is, after sorting; a row number of m_model may
    // name another channel here.
    QRect cellRect(int viewRow, int column) const
    {
        return m_view->visualRect(m_view->model()->index(viewRow, column));
    }
    QString cellText(int viewRow, int column) const
    {
        return m_view->model()->index(viewRow, column).data().toString();
    }
    /** Presses at press and releases at release (viewport points), letting the frame it opens end. */
    void pressAndRelease(const QPoint &press, const QPoint &release)
    {
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseMove(m_view->viewport(), release);
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, release);
        QCoreApplication::processEvents();
    }
    QStringList viewColumn(int column) const
    {
        QStringList out;
        for (int row = 0; row < m_view->model()->rowCount(); ++row)
            out << cellText(row, column);
        return out;
    }

    kxDevTableModel *m_model = nullptr;
    std::unique_ptr<QWidget> m_window;
    CheckBoxTableView *m_view = nullptr;
    QList<QString> m_opened;
};

TEST_F(ChannelTable, ShowsEachListedChannelWithItsGroupDeviceNameAndStates)
{
    ASSERT_EQ(m_model->rowCount(), 5);
    QStringList headers;
    for (int section = 0; section < m_model->columnCount(); ++section)
        headers << m_model->headerData(section, Qt::Horizontal).toString();
    QStringList expected;
    for (int id : {157, 722, 746, 723, 724, 725, 817})
        expected << LoadStringFromID(id);
    EXPECT_EQ(headers, expected);
    // Seven sections run from 0 to 6, so 7 is the first one past the end.
    EXPECT_FALSE(m_model->headerData(7, Qt::Horizontal).isValid());

    kxChannelData *first = m_model->getChnByRow(0);
    // The two flags go on different rows, so a model that mixed up the online and recording
    // columns would fail in rows 0 and 1.
    first->setOnline(true);
    m_model->getChnByRow(1)->setLocalRecording(true); // the local recorder writes its file
    for (int row = 0; row < m_model->rowCount(); ++row) {
        kxChannelData *channel = m_model->getChnByRow(row);
        SCOPED_TRACE(channel->itemName().toStdString());
        EXPECT_EQ(m_model->index(row, 0).data().toInt(), row + 1);
        EXPECT_EQ(m_model->index(row, 1).data().toString(), channel->getGroupName());
        EXPECT_EQ(m_model->index(row, 2).data().toString(),
                  row < 2 ? QStringLiteral("Cam") : QStringLiteral("Rec"));
        EXPECT_EQ(m_model->index(row, 3).data().toString(), channel->itemName());
        EXPECT_EQ(m_model->index(row, 4).data(kxDevTableModel::kOnlineRole).toBool(), row == 0);
        // The online column gives its state through its own role only; display text would be drawn
        // as well.
        EXPECT_FALSE(m_model->index(row, 4).data().isValid());
        EXPECT_EQ(m_model->index(row, 5).data(kxDevTableModel::kRecordRole).toBool(), row == 1);
        EXPECT_EQ(m_model->index(row, 6).data(Qt::TextAlignmentRole).toInt(), 132);
        // The check column lies past the columns: no cell takes a check.
        EXPECT_FALSE(m_model->index(row, 7).isValid());
        EXPECT_FALSE(m_model->index(row, 3).flags() & Qt::ItemIsUserCheckable);
    }
    // A click on a row checks nothing.
    const QRect cell = cellRect(1, 3);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(m_model->getChnByRow(1)->getTableCheckState(), Qt::Unchecked);
}

TEST_F(ChannelTable, ModifyOpensOnALeftReleaseInsideTheButtonForTheChannelShownInThatRow)
{
    registerRecordingModify();
    // Sorted by name, the rows show other channels than the model's rows.
    m_view->sortByColumn(3, Qt::AscendingOrder);
    const QStringList shownNames = viewColumn(3);
    ASSERT_EQ(shownNames.size(), 5);
    QStringList modelNames;
    for (int row = 0; row < m_model->rowCount(); ++row)
        modelNames << m_model->getChnByRow(row)->itemName();
    m_view->sortByColumn(3, Qt::DescendingOrder);
    // The expected names come from the sorted view. If this order equalled the model's, a delegate
    // that skipped the proxy mapping would pass unnoticed, hence the assertion that follows.
    const QStringList descending = viewColumn(3);
    ASSERT_NE(descending, modelNames) << "sorting changed nothing; the mapping is not tested";

    struct Case
    {
        const char *why;
        int row;
        QPoint pressOffset;   ///< from the button's centre
        QPoint releaseOffset; ///< from the button's centre
        bool opens;
    };
    // Only the release point decides: the third case starts inside and ends 30 pixels to the
    // right, outside the button, and opens nothing, while the fourth does the reverse and opens.
    // Row 3 must open the fourth name of the descending order.
    const Case cases[] = {
        {"press and release inside", 0, {0, 0}, {0, 0}, true},
        {"another row, sorted", 3, {0, 0}, {0, 0}, true},
        {"press inside, release beside the button", 1, {0, 0}, {30, 0}, false},
        {"press beside, release inside", 2, {30, 0}, {0, 0}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        m_opened.clear();
        const QPoint centre = ModelTablePushbuttonDelegate::modifyButtonRect(cellRect(c.row, 6)).center();
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, centre + c.pressOffset);
        EXPECT_TRUE(m_opened.isEmpty()) << "a press opened the dialog";
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, centre + c.releaseOffset);
        // A modal frame still open would block the mouse input of the next case, so its queued end
        // has to run first.
        EXPECT_TRUE(waitUntil([] { return !QApplication::activeModalWidget(); }, kWaitMs));
        // The whole list is compared, so a dialog opened twice fails as well as one for the wrong
        // channel.
        if (c.opens)
            EXPECT_EQ(m_opened, QList<QString>{descending.at(c.row)});
        else
            EXPECT_TRUE(m_opened.isEmpty());
    }
}

TEST_F(ChannelTable, ColumnSixDrawsTheModifyButtonOnlyWhileAChannelSettingsDialogIsRegistered)
{
    // The button's look is its widget's sheet, which the style honours under the client's own sheet.
    const kxtest::ClientStyleSheet style;
    ASSERT_TRUE(style.loaded());
    // The button's rectangle is in viewport coordinates and is mapped to global ones to cut it out
    // of the shot.
    const auto buttonArea = [this] {
        const kxtest::PageShot shot = kxtest::PageShot::take(m_window.get());
        const QRect button = ModelTablePushbuttonDelegate::modifyButtonRect(cellRect(0, 6));
        return shot.region(QRect(m_view->viewport()->mapToGlobal(button.topLeft()), button.size()));
    };
    // Counts distinct pixel values: a bare row background gives 1, and anything drawn on it gives
    // more.
    const auto colours = [](const QImage &image) {
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                seen.insert(image.pixel(x, y));
        return seen.size();
    };
    const QImage without = buttonArea();
    ASSERT_FALSE(without.isNull());
    EXPECT_EQ(colours(without), 1) << "a button where none can open";
    m_opened.clear();
    const QPoint centre = ModelTablePushbuttonDelegate::modifyButtonRect(cellRect(0, 6)).center();
    pressAndRelease(centre, centre);
    EXPECT_TRUE(m_opened.isEmpty());

    registerRecordingModify();
    const QImage with = buttonArea();
    EXPECT_GT(colours(with), 1) << "no button drawn";
    // A button that acts stands out of the light row as any control must (3:1).
    const kxtest::TextContrast look = kxtest::textContrast(with);
    EXPECT_GE(look.ratio, 3.0) << look.text.name().toStdString() << " on "
                               << look.background.name().toStdString();
}

TEST_F(ChannelTable, HeaderStateFollowsTheRowsChecks)
{
    QSignalSpy header(m_model, &kxDevTableModelBase::dataChangeToheader);
    QAbstractItemModel *shown = m_view->model();
    const auto check = [shown](int row, Qt::CheckState state) {
        return shown->setData(shown->index(row, 0), state, Qt::CheckStateRole);
    };
    // One checked row of five makes the header partial; only with the other four checked too does
    // it become fully checked.
    ASSERT_TRUE(check(0, Qt::Checked));
    EXPECT_EQ(m_view->getHeaderView()->checkStateValue(), Qt::PartiallyChecked);
    for (int row = 1; row < 5; ++row)
        ASSERT_TRUE(check(row, Qt::Checked));
    EXPECT_EQ(m_view->getHeaderView()->checkStateValue(), Qt::Checked);
    // Another role or an empty value is refused, and the false result says that nothing was
    // stored.
    EXPECT_FALSE(shown->setData(shown->index(0, 0), Qt::Unchecked, Qt::DisplayRole));
    EXPECT_FALSE(shown->setData(shown->index(0, 0), QVariant(), Qt::CheckStateRole));

    // The header's own change sets every row in one reset.
    QSignalSpy resets(m_model, &QAbstractItemModel::modelReset);
    m_model->checkStateChange(Qt::Unchecked);
    EXPECT_EQ(resets.size(), 1);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(m_model->getChnByRow(row)->getTableCheckState(), Qt::Unchecked);
    // An empty table must read as unchecked, although "every row is checked" holds trivially for
    // no rows.
    m_model->updataChannelInfo({});
    EXPECT_EQ(m_view->getHeaderView()->checkStateValue(), Qt::Unchecked);
    EXPECT_FALSE(header.isEmpty());
}

TEST_F(ChannelTable, DeletingTheCheckedChannelsStoresItAndAnswersTheReceiver)
{
    AnswerSink sink;
    QSignalSpy resets(m_model, &QAbstractItemModel::modelReset);
    m_model->deleteChannelsInfo(&sink);
    // The database work is drained before the events are processed, so an answer sent by mistake
    // would already be counted when zero is expected.
    drainDatabase();
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.size(), 0) << "nothing checked, yet the table was reset";
    EXPECT_EQ(m_model->rowCount(), 5);
    EXPECT_EQ(sink.answers, 0);

    // The ids are read now because the rows shift and the channels leave the tree with the
    // deletion. Rows 1 and 3 are not adjacent: once row 1 is gone, the second one sits at row 2,
    // so removal by stale row numbers would hit the wrong channel.
    const quint64 first = m_model->getChnByRow(1)->getID();
    const quint64 second = m_model->getChnByRow(3)->getID();
    m_model->getChnByRow(1)->setTableCheckState(Qt::Checked);
    m_model->getChnByRow(3)->setTableCheckState(Qt::Checked);
    m_model->deleteChannelsInfo(&sink);
    EXPECT_EQ(m_model->deletingIds(), (QList<quint64>{first, second}));
    // The rows go at once, 5 - 2 = 3, before the database has answered; the stored table is read
    // only after the answer arrives.
    EXPECT_EQ(m_model->rowCount(), 3);
    EXPECT_EQ(m_view->model()->rowCount(), 3);
    ASSERT_TRUE(waitUntil([&sink] { return sink.answers == 1; }, kWaitMs));
    EXPECT_EQ(
        sql(QStringLiteral("SELECT COUNT(*) FROM TGroupChannel WHERE ID IN (%1, %2)").arg(first).arg(second)),
        QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TGroupChannel")), QStringLiteral("3"));
    EXPECT_EQ(m_groups->getChForID(first), nullptr);
}

TEST_F(ChannelTable, ARowGoesWhenTheGroupTreeDeletesItsChannel)
{
    kxChannelData *gone = m_model->getChnByRow(2);
    // The name is copied first, since the channel pointer must not be used once the tree has
    // deleted it.
    const QString goneName = gone->itemName();
    m_groups->delChannel(gone->getID());
    ASSERT_TRUE(waitUntil([this] { return m_model->rowCount() == 4; }, kWaitMs));
    EXPECT_FALSE(viewColumn(3).contains(goneName));
    // Painting and look-ups after the channel went reach only live rows.
    m_view->viewport()->repaint();
    for (int row = 0; row < m_model->rowCount(); ++row)
        EXPECT_NE(m_model->getChnByRow(row), nullptr);
}

} // namespace
