// The channel rename and icon dialog as the channel table opens it, over the group tree loaded from a
// database file: the row sqlite3 reads after a save, names held by other channels refused, quotes stored as
// typed, and a database locked by another program leaving the tree at the stored name.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

#include "channelsettings/KXChannelSettingsRegistration.h"
#include "devicemanagement/KXChannelModifyDialog.h"
#include "devices/kxChannelData.h"
#include "shell/KXExtensionTable.h"
#include "support/EventSink.h"
#include "support/PopupWatch.h"
#include "support/SqliteHolder.h"
#include "support/TreeFixture.h"
#include "support/Xdotool.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"

using kxdev_test::waitFor;

namespace {

// Drives the rename and icon dialog with real X clicks and keystrokes, then compares two views of
// the result: the row sqlite3 reads and the channel held by the group tree. SetUp fills the
// database, registers the tree model as a service and registers the dialog's maker. givenDialog
// opens the dialog through that maker and sets the widget pointers the tests share, so it has to
// run before typeName, closed or a click on save. ModifyLog keeps the ID of each channel reported
// as modified, which lets a test show that one save is reported once.
class ModifyLog : public kxdev_test::LogRecorder
{
public:
    void ModifyGroupChannelOperation(kxChannelData *channel) override { modified << channel->getID(); }
    QList<quint64> modified;
};

class ChannelModify : public kxdev_test::TreeTest
{
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        // The tests find the resulting channels by name: Cam-01, Cam-02 and Cam-03.
        ASSERT_NE(addDevice(QStringLiteral("Cam"), 3), 0u);
        // The group tree model the dialog finds through the registry, loaded from the test's database.
        KXExtensionTable::instance().registerService(
            {QStringLiteral("kx_treeModel"), [this](QObject *registry) {
                 std::unique_ptr<kxTreeModel> model = loadModel();
                 // The registry becomes the model's QObject parent and deletes it later. The
                 // release on the next line hands it over; without that the unique_ptr would
                 // destroy the model as the lambda returns.
                 model->setParent(registry);
                 return static_cast<QObject *>(model.release());
             }});
        // The tree model must be registered before this call and looked up after it.
        m_registry->createServices();
        model = Model_ServiceLocator::getGroupModel();
        ASSERT_NE(model, nullptr);
        registerChannelSettings();
        kxtest::popupWatch().start();
    }
    // The lock goes first, then the frame, while the model and channel its dialog works on still
    // exist. An empty maker clears the process-wide slot, so nothing registered here carries over
    // into the next test.
    void TearDown() override
    {
        holder.release();
        frame.reset();
        kxtest::popupWatch().stop();
        registerChannelModifyMaker({});
        TreeTest::TearDown();
    }

    kxChannelData *channelNamed(const QString &name) const
    {
        for (kxChannelData *channel : model->getmChannel())
            if (channel->itemName() == name)
                return channel;
        return nullptr;
    }
    QString row(const kxChannelData *channel) const
    {
        // Gives both columns as one string, such as "Cam-02|0"; the second is the icon kind. In
        // SQL a NULL in either column makes the whole result NULL, which would read as empty and
        // fail the comparison.
        return sql(QStringLiteral("SELECT Name || '|' || Reserve2 FROM TGroupChannel WHERE ID = %1")
                       .arg(channel->getID()));
    }

    // The dialog for channel in its frame titled 1173, shown as the channel table shows it.
    void givenDialog(kxChannelData *channel)
    {
        const KXChannelModifyMaker &make = channelModifyMaker();
        ASSERT_TRUE(make);
        QWidget *content = make(channel, nullptr);
        ASSERT_NE(content, nullptr);
        edit = content->findChild<QLineEdit *>(QStringLiteral("m_plinedit"));
        // The save button is recognised by its accessible name, whereas the edit field and the
        // radio button are found by object name.
        for (QPushButton *b : content->findChildren<QPushButton *>())
            if (b->accessibleName() == QLatin1String("m_btnSave"))
                save = b;
        ball = content->findChild<QRadioButton *>(QStringLiteral("m_radioball"));
        ASSERT_TRUE(edit && save && ball);
        // On a second call in one test the new frame is built first and the assignment then
        // destroys the old one. The widget pointers already refer to the new content by then.
        frame = std::make_unique<Dialog_Base>(content, LoadStringFromID(1173));
        frame->move(80, 80);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->activateWindow();
    }
    // Types text into the name field with the X keyboard, replacing what it held.
    void typeName(const QString &text)
    {
        ASSERT_TRUE(kxtest::clickOn(edit));
        // X sends keys to whichever window holds the focus, so typing before the field has it
        // would lose the text.
        ASSERT_TRUE(waitFor([&] { return edit->hasFocus(); }, 5000));
        ASSERT_TRUE(kxtest::xdotool({"key", "ctrl+a", "BackSpace"}));
        ASSERT_TRUE(waitFor([&] { return edit->text().isEmpty(); }, 5000));
        // For an empty name the cleared field is already the wanted state, and nothing is typed.
        if (!text.isEmpty()) {
            ASSERT_TRUE(kxtest::xdotool({"type", "--delay", "30", text}));
            // Keystrokes arrive asynchronously; a save clicked before the last one would store a
            // shortened name.
            ASSERT_TRUE(waitFor([&] { return edit->text() == text; }, 10000)) << edit->text().toStdString();
        }
    }
    bool closed() const { return !frame->isVisible(); }

    kxTreeModel *model = nullptr;
    std::unique_ptr<Dialog_Base> frame;
    // Borrowed from the dialog's content and set anew by givenDialog; usable only while the frame
    // that holds them stands.
    QLineEdit *edit = nullptr;
    QPushButton *save = nullptr;
    QRadioButton *ball = nullptr;
    kxtest::SqliteHolder holder;
};

} // namespace

TEST_F(ChannelModify, RenameStoresTheNameAsTypedAndTheIconKind)
{
    ModifyLog log;
    kxChannelData *channel = channelNamed(QStringLiteral("Cam-01"));
    ASSERT_NE(channel, nullptr) << rowNames(*model).join(QLatin1Char(',')).toStdString();
    givenDialog(channel);
    EXPECT_EQ(edit->text(), QStringLiteral("Cam-01"));
    typeName(QStringLiteral("O'Brien"));
    // The radio button has no text: its indicator is at its left.
    ASSERT_TRUE(kxtest::clickAt(ball->mapToGlobal(QPoint(7, ball->height() / 2))));
    // The click travels through the X server, so the check waits for it to land; a save before
    // that would store the earlier icon kind.
    ASSERT_TRUE(waitFor([&] { return ball->isChecked(); }, 5000));
    ASSERT_TRUE(kxtest::clickOn(save));
    ASSERT_TRUE(waitFor([&] { return closed(); }));
    EXPECT_EQ(row(channel), QStringLiteral("O'Brien|1"));
    EXPECT_EQ(channel->itemName(), QStringLiteral("O'Brien"));
    EXPECT_EQ(channel->getDome(), 1);
    EXPECT_EQ(row(channelNamed(QStringLiteral("Cam-02"))), QStringLiteral("Cam-02|0")) << "no other row";
    // List equality also demands exactly one entry, so a save reported twice would fail.
    EXPECT_EQ(log.modified, QList<quint64>{channel->getID()});
    EXPECT_TRUE(kxtest::popupWatch().texts().contains(LoadStringFromID(225)));
}

TEST_F(ChannelModify, NamesHeldByOtherChannelsAndEmptyNamesAreRefused)
{
    kxChannelData *channel = channelNamed(QStringLiteral("Cam-01"));
    ASSERT_NE(channel, nullptr);
    givenDialog(channel);
    struct Case
    {
        const char *why;
        QString name;
        int tip;
    };
    const Case cases[] = {{"another channel's name", QStringLiteral("Cam-03"), 579},
                          {"empty", QString(), 578}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        typeName(c.name);
        ASSERT_TRUE(kxtest::clickOn(save));
        // The two cases expect different tips, so one still showing from the first case can't
        // satisfy the second.
        EXPECT_TRUE(waitFor(
            [&] { return QToolTip::isVisible() && QToolTip::text() == LoadStringFromID(c.tip); }, 5000));
        // A refused save leaves the dialog open, which is also what lets the next case type into
        // the same field.
        EXPECT_FALSE(closed());
        EXPECT_EQ(row(channel), QStringLiteral("Cam-01|0"));
        EXPECT_EQ(channel->itemName(), QStringLiteral("Cam-01"));
    }
    // Its own name, and another's in other letter case, are taken.
    typeName(QStringLiteral("cam-03"));
    ASSERT_TRUE(kxtest::clickOn(save));
    ASSERT_TRUE(waitFor([&] { return closed(); }));
    // "cam-03" is accepted beside an existing "Cam-03", so names are compared with regard to case.
    // The icon kind stays 0 because the radio button was not touched.
    EXPECT_EQ(row(channel), QStringLiteral("cam-03|0"));
}

TEST_F(ChannelModify, LockedDatabaseKeepsTheStoredNameUntilTheRowTakesTheNewOne)
{
    kxChannelData *channel = channelNamed(QStringLiteral("Cam-02"));
    ASSERT_NE(channel, nullptr);
    // An exclusive transaction keeps other connections from writing until the holder lets go.
    ASSERT_TRUE(holder.hold(m_dbFile, QStringLiteral("BEGIN EXCLUSIVE;"))) << holder.error().constData();
    givenDialog(channel);
    typeName(QStringLiteral("Gate"));
    ASSERT_TRUE(kxtest::clickOn(save));
    // The dialog closes after a failed save too; the longer limit leaves room for the blocked
    // write to give up.
    ASSERT_TRUE(waitFor([&] { return closed(); }, 60000));
    EXPECT_EQ(channel->itemName(), QStringLiteral("Cam-02")) << "the tree keeps the stored name";
    EXPECT_TRUE(kxtest::popupWatch().texts().contains(LoadStringFromID(1171)));
    // The row is read only after the lock is gone, since an exclusive transaction can shut out
    // readers as well.
    holder.release();
    EXPECT_EQ(row(channel), QStringLiteral("Cam-02|0"));

    givenDialog(channel);
    typeName(QStringLiteral("Gate"));
    ASSERT_TRUE(kxtest::clickOn(save));
    ASSERT_TRUE(waitFor([&] { return closed(); }));
    EXPECT_EQ(row(channel), QStringLiteral("Gate|0"));
    EXPECT_EQ(channel->itemName(), QStringLiteral("Gate"));
}
