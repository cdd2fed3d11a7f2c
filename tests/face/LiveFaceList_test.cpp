// The live view's face-alarm panel and its live face list as the operator works them under the X server:
// records pushed through the face alarm intake (devsim logged in as the device, its face groups read) become
// cards newest first, each kind with its look; the list keeps 200 cards; a press pauses the intake's feed;
// a card's context menu by kind and right, its show dialog filled from devsim's library; a late read-back of
// another card; a card of a deleted device; the panel's pin and auto-hide.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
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
#include <optional>
#include <vector>

#include "FacePageFixture.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXUserRights.h"
#include "face/AddFaceToGrpWidget.h"
#include "face/FaceItemInfo.h"
#include "face/FaceOperateObj.h"
#include "face/KXFace.h"
#include "face/KXFaceAlarmReport.h"
#include "face/KXFacePagesRegistration.h"
#include "face/PreViewFaceList.h"
#include "face/PreViewFaceListItem.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXUser.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"
#include "support/DevsimDevice.h"
#include "support/PageShot.h"
#include "support/PopupWatch.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXFacePicWidget.h"
#include "widgets/ResFun.h"

namespace {

using kxface_test::jpegBase64;

// The matched card's test reads the pixel at (20, 20), well inside this size.
const QSize kPicture(40, 48);

using kxdev_test::DevsimDevice;
using kxdev_test::drainEvents;
using kxdev_test::waitFor;

// Grants the other rights and leaves the face right to a flag of the test. It holds a pointer and
// not a copy, so a test can change the right after the services were made; the flag must outlive
// this object.
class FaceRight : public KXUserRights
{
public:
    explicit FaceRight(const bool *face) : m_face(face) {}
    bool isPermissionAlrmConfig() const override { return true; }
    bool isPermissionLogOP() const override { return true; }
    bool isPermissionEmapOP() const override { return true; }
    bool isPermissionFaceOP() const override { return *m_face; }
    bool isPermissionChannel(KXChannelRight, quint64) const override { return true; }

private:
    const bool *m_face;
};

// Wraps one record in the form the intake reads; the record's kind follows from the key it stands
// under.
QByteArray faceReport(const QJsonObject &record)
{
    return QJsonDocument(QJsonObject{{"FaceInfo", QJsonArray{record}}}).toJson(QJsonDocument::Compact);
}

// FaceInfo is present but null, so the intake goes on to SnapedObjInfo.
QByteArray objectReport(const QJsonObject &record)
{
    return QJsonDocument(QJsonObject{{"FaceInfo", QJsonValue::Null}, {"SnapedObjInfo", QJsonArray{record}}})
        .toJson(QJsonDocument::Compact);
}

/** A face that matched devsim's library face 104 ("Person 104", group 1 "Staff"). */
QJsonObject matchedFace(int channel = 1)
{
    // Channels count from 0, so 1 is shown as CH2. An EndTime of 0 is shown as 1970-01-01
    // 00:00:00, and 91.25 as 91.25%.
    return {{"Chn", channel},
            {"EndTime", 0},
            {"StartTime", 0},
            {"Id", 104},
            {"GrpId", 1},
            {"Name", "Person 104"},
            {"Similarity", 91.25},
            {"Image1", jpegBase64(kPicture, Qt::blue)},
            {"Image2", jpegBase64(kPicture, Qt::green)},
            {"Image4", jpegBase64(kPicture, Qt::yellow)}};
}

QJsonObject unmatchedFace()
{
    // The id of -1 is what makes this face unmatched. 1700000000 is 2023-11-14 22:13:20 in UTC,
    // the time the card has to show.
    return {{"Chn", 0},
            {"EndTime", 1700000000},
            {"Id", -1},
            {"GrpId", -1},
            {"Image2", jpegBase64(kPicture, Qt::cyan)}};
}

QJsonObject snappedObject(int type)
{
    // Lies 100 seconds after the unmatched face, so the card shows 22:15:00. There is no Id, as
    // the kind comes from the report's key.
    return {{"Chn", 3},
            {"EndTime", 1700000100},
            {"Type", type},
            {"ObjectImage", jpegBase64(kPicture, Qt::magenta)}};
}

QString text(int id)
{
    // Expected texts are looked up like the program's own, so the checks hold no wording. The
    // language must be loaded first, which SetUp does.
    return LoadStringFromID(id);
}

/** Runs xdotool without waiting for it: the menus and dialogs it opens run their own event loops, which
 *  a waiting caller would sit under. */
void xdotoolLater(const QStringList &arguments)
{
    // Detached, so a failed start is not noticed here; the step or the wait that expects the click
    // then runs out of time.
    QProcess::startDetached(QStringLiteral("xdotool"), arguments);
}

void clickLater(QPoint at, int button = 1)
{
    // The pause of 0.2 seconds between moving and clicking gives the widget under the pointer time
    // to notice it.
    xdotoolLater({"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.2", "click",
                  QString::number(button)});
}

/** Steps an operator takes while the code under test sits in a modal run: each step is tried every 20 ms
 *  from the event loop and is done once it returns true. */
class Operator
{
public:
    // Takes the steps in order and starts at once, so create it before the click that opens the
    // menu or dialog.
    explicit Operator(std::vector<std::function<bool()>> steps) : m_steps(std::move(steps))
    {
        // The m_busy flag is needed because a step may run events itself, and the timer would then
        // start the same step inside itself. Checking done() first keeps m_at inside the list.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_busy || done())
                return;
            m_busy = true;
            // A step that returns false is tried again at the next tick, so it must not have done
            // its work yet.
            if (m_steps[m_at]())
                ++m_at;
            m_busy = false;
        });
        m_timer.start(20);
    }
    bool done() const { return m_at == m_steps.size(); }
    // Used in failure messages: the zero-based step the operator was stuck at.
    size_t step() const { return m_at; }

private:
    std::vector<std::function<bool()>> m_steps;
    size_t m_at = 0;
    bool m_busy = false;
    // Declared last, so the timer is destroyed first and cannot reach steps that are already gone.
    QTimer m_timer;
};

/** The visible entries of a menu, by their texts. */
QStringList shownEntries(const QMenu *menu)
{
    // Hidden actions are left out, as the list's menu holds the actions of the other kinds of card
    // as well.
    QStringList out;
    for (QAction *action : menu->actions())
        if (action->isVisible())
            out << action->text();
    return out;
}

// Sets up the service registry with the real face service and devices model, a switchable face
// right, and the panel as a window on the screen. A record then takes the whole way: push hands it
// to the intake, the feed brings it to the list, and the pointer works the card.
class LiveFaceList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        ASSERT_TRUE(m_dir.isValid());
        m_faceSettings.emplace(m_dir.filePath(QStringLiteral("cache")), true);
        KXExtensionTable &table = KXExtensionTable::instance();
        // The table is shared by the process, so entries of an earlier test are removed before the
        // services are registered.
        table.clear();
        table.registerService({QStringLiteral("kx_faceOperateObj"),
                               [](QObject *registry) { return new FaceOperateObj(registry); }});
        table.registerService({QStringLiteral("kx_equipmentModel"),
                               [](QObject *registry) { return new KXEquipmentModel(registry); }});
        // Set before setCurUser, so that the test user gets this class as its rights.
        table.usersHooks().rightsMaker = [this](KXUser *) { return new FaceRight(&m_faceRight); };
        // 0 is the normal login with the devices model; one test switches to 1, the login to a
        // single device.
        Model_ServiceLocator::kx_nLoginType = 0;
        m_registry = std::make_unique<Model_ServiceLocator>();
        // The static calls below need this pointer, so it is set before the services are made.
        // TearDown sets it back to null once the registry is gone.
        Model_ServiceLocator::m_pthis = m_registry.get();
        m_registry->createUserServices();
        m_registry->createServices();
        Model_ServiceLocator::setCurUser(&m_user);
        // The registry owns the service and the model; the fixture just borrows both pointers.
        service = dynamic_cast<FaceOperateObj *>(Model_ServiceLocator::getService("kx_faceOperateObj"));
        ASSERT_TRUE(service != nullptr);
        devices = Model_ServiceLocator::getDevicesModel();
        ASSERT_TRUE(devices != nullptr);
        // The maker is static, so one left by an earlier test is removed.
        FaceOperateObj::setAlarmReportMaker({});
        panel = std::make_unique<KXFaceAlarmReport>();
        list = panel->faceList();
        panel->move(0, 0);
        panel->resize(236, 760);
        panel->show();
        // The tests click at screen positions, which needs the window to be really on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    // Goes from the outside in: pointer, panel, dialogs, device, then the registry with its
    // services, and last the settings and the language.
    void TearDown() override
    {
        m_pointer.stop();
        panel.reset();
        // Collects dialogs that are still there, for example after a test stopped early; they are
        // deleted by the DeferredDelete call below.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<Dialog_Base *>(w))
                w->deleteLater();
        // The QPointer is null when no device was made or a test deleted it.
        if (entry)
            entry->logout();
        Model_ServiceLocator::kx_nLoginType = 0;
        DataBaseWrap::releaseDbWrap();
        m_registry.reset();
        Model_ServiceLocator::m_pthis = nullptr;
        KXExtensionTable::instance().clear();
        m_faceSettings.reset();
        QCoreApplication::sendPostedEvents();
        // Deferred deletes have to be asked for by type, because the plain call above does not
        // carry them out at this level.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UnInitXmlLanguage();
    }

    /** devsim with its face library as a device of the devices model, logged in with its groups read. */
    bool givenDevice(const QString &name = QStringLiteral("Gate-2"))
    {
        if (!dev.startDevsim({"--kind", "nvr", "--channels", "4", "--devinfo", "552=C0080000"}))
            return false;
        // release() gives up the pointer because the devices model takes over the entry in the
        // next line.
        entry = kxface_test::devsimEntry(dev, name).release();
        devices->addDeviceInfo(entry);
        return kxface_test::logInWithFaceGroups(entry);
    }

    /** Hands one report to the intake and waits for the card it makes (the list's rows grow by one). */
    bool push(const QByteArray &report)
    {
        // Taken before the report goes in, since the card arrives later, by way of the face file
        // and the feed. A full list does not grow, so push does not suit a list of 200 cards.
        const int before = list->count();
        service->ParseFaceAlarmData(report.constData(), report.size(), entry);
        return waitFor([&] { return list->count() == before + 1; });
    }

    /** A record as the feed hands it over, without the intake (no device, no face file). */
    static QJsonObject feedRecord(int n)
    {
        // The channel is shown one higher, so record 204 reads CH205, which lets a test tell the
        // cards apart by their label.
        return {{"alarmType", "FaceInfo"},
                {"Chn", n},
                {"Id", -1},
                {"UniquelyId", QStringLiteral("X-0-%1").arg(n)}};
    }

    QPoint centreOf(PreViewFaceListItem *card) const
    {
        // A card scrolled out of sight has no place on the screen to click, so it is brought into
        // view before its position is taken.
        list->scrollToItem(list->item(list->row(itemOf(card))));
        return card->mapToGlobal(card->rect().center());
    }
    // Searches by widget, as a card's row changes with each new record. Returns null for a card
    // that is no longer in the list.
    QListWidgetItem *itemOf(PreViewFaceListItem *card) const
    {
        for (int row = 0; row < list->count(); ++row)
            if (list->itemWidget(list->item(row)) == card)
                return list->item(row);
        return nullptr;
    }

    /** Right-clicks card and, once its menu shows, notes its entries and then does choose with it. */
    QStringList rightClick(PreViewFaceListItem *card, const std::function<void(QMenu *)> &choose)
    {
        QStringList shown;
        QMenu *menu = list->menu();
        // Set up before the click: the menu runs its own event loop, and the operator's timer goes
        // on inside it.
        Operator hand({[&] {
            if (!menu->isVisible())
                return false;
            shown = shownEntries(menu);
            choose(menu);
            return true;
        }});
        EXPECT_TRUE(m_pointer.pointTo(centreOf(card), {"click", "3"}));
        // Waits for the menu to close as well, so that a following right click does not meet the
        // old one.
        EXPECT_TRUE(waitFor([&] { return hand.done() && !menu->isVisible(); })) << "no menu";
        return shown;
    }
    static void escape(QMenu *) { xdotoolLater({"key", "Escape"}); }

    QTemporaryDir m_dir;
    std::optional<kxface_test::FaceSettingsScope> m_faceSettings;
    // Read through the pointer in FaceRight, so a change takes effect the next time the right is
    // asked.
    bool m_faceRight = true;
    std::unique_ptr<Model_ServiceLocator> m_registry;
    KXUser m_user;
    FaceOperateObj *service = nullptr;
    KXEquipmentModel *devices = nullptr;
    DevsimDevice dev;
    QPointer<DeviceIteminfo> entry; // owned by the devices model
    std::unique_ptr<KXFaceAlarmReport> panel;
    PreViewFaceList *list = nullptr;
    kxtest::XPointer m_pointer;
};

TEST_F(LiveFaceList, EachKindOfRecordMakesItsCardNewestFirst)
{
    // A name with the separator of "UniquelyId": the card still finds its device (by id) and its group.
    ASSERT_TRUE(givenDevice(QStringLiteral("Gate-2")));
    // Group 9 is not among devsim's groups 1, 2 and 3, so the card shows an empty group. Channel 2
    // reads CH3 and 87.5 becomes 87.50%.
    QJsonObject unknownGroup = matchedFace(2);
    unknownGroup.insert("GrpId", 9);
    unknownGroup.insert("Similarity", 87.5);
    QJsonObject noId = unmatchedFace();
    // A missing Id has to give the same card as an Id of -1.
    noId.remove("Id");
    // The three cards of a device's usual feed fit the panel: their look is checked on the screen first.
    for (const QByteArray &report :
         {faceReport(matchedFace()), faceReport(unmatchedFace()), objectReport(snappedObject(2))})
        ASSERT_TRUE(push(report)) << report.left(80).toStdString();
    // Taken while there are three cards, which need 200 + 152 + 152 = 504 of the panel's 760
    // pixels of height.
    const kxtest::PageShot shot = kxtest::PageShot::take(panel.get());
    EXPECT_EQ(shot.legibilityFaults().join('\n').toStdString(), "");
    struct Bar
    {
        int row;
        QColor colour;
    };
    // The newest card is on top, so the matched face, pushed first, is in row 2. It alone has the
    // red bar.
    for (const Bar &bar :
         {Bar{2, QColor(212, 40, 40)}, Bar{1, QColor(22, 25, 30)}, Bar{0, QColor(22, 25, 30)}}) {
        PreViewFaceListItem *card = list->cardAt(bar.row);
        // A point 4 pixels in from the right and the top edge of the title bar, given in screen
        // coordinates as the shot expects.
        const QPoint corner = card->m_pTitleFrame->mapToGlobal(QPoint(card->m_pTitleFrame->width() - 4, 4));
        const QImage pixel = shot.region(QRect(corner, QSize(1, 1)));
        ASSERT_FALSE(pixel.isNull()) << bar.row;
        EXPECT_EQ(QColor(pixel.pixel(0, 0)).rgb(), bar.colour.rgb()) << "title bar of row " << bar.row;
    }
    for (const QByteArray &report : {faceReport(noId), objectReport(snappedObject(1)),
                                     objectReport(snappedObject(3)), faceReport(unknownGroup)})
        ASSERT_TRUE(push(report)) << report.left(80).toStdString();

    struct Row
    {
        const char *why;
        int matchType;
        QSize size;
        QString name, title, similarity, group, channel, time;
    };
    const QString unmatchedTime = QStringLiteral("2023-11-14 22:13:20");
    const QString objectTime = QStringLiteral("2023-11-14 22:15:00");
    // Listed from the newest to the oldest, so in the reverse order of the seven pushes.
    const Row rows[] = {
        {"matched face of a group the device lacks",
         1,
         {202, 200},
         "Person 104",
         text(1136),
         "87.50%",
         "",
         "CH3",
         "1970-01-01 00:00:00"},
        {"object of an unknown type", 2, {202, 152}, "", "", "", "", "CH4", objectTime},
        {"object of type 1", 2, {202, 152}, text(1006), "", "", "", "CH4", objectTime},
        {"face without a library id", 0, {202, 152}, "", text(1135), "", "", "CH1", unmatchedTime},
        {"object of type 2", 2, {202, 152}, text(1007), "", "", "", "CH4", objectTime},
        {"unmatched face", 0, {202, 152}, "", text(1135), "", "", "CH1", unmatchedTime},
        {"matched face",
         1,
         {202, 200},
         "Person 104",
         text(1136),
         "91.25%",
         "Staff",
         "CH2",
         "1970-01-01 00:00:00"},
    };
    // Fatal on a mismatch, because the loop reads rows by the index of the list.
    ASSERT_EQ(list->count(), int(std::size(rows)));
    for (int i = 0; i < list->count(); ++i) {
        const Row &want = rows[i];
        SCOPED_TRACE(want.why);
        PreViewFaceListItem *card = list->cardAt(i);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->matchType(), want.matchType);
        EXPECT_EQ(card->size(), want.size);
        // The row must be as high as its card, 200 or 152 pixels, or cards would overlap or leave
        // gaps.
        EXPECT_EQ(list->item(i)->sizeHint(), want.size);
        EXPECT_EQ(card->m_pLabFaceName->text(), want.name);
        EXPECT_EQ(card->m_pLabItemTitle->text(), want.title);
        EXPECT_EQ(card->m_pLabCh->text(), want.channel);
        EXPECT_EQ(card->m_pLabTime->text(), want.time);
        // Asked relative to the card, so the answer does not depend on whether the card itself is
        // shown.
        EXPECT_EQ(card->m_pLabSimilarValue->isVisibleTo(card), want.matchType == 1);
        EXPECT_EQ(card->m_pLabGroupValue->isVisibleTo(card), want.matchType == 1);
        if (want.matchType == 1) {
            EXPECT_EQ(card->m_pLabSimilarValue->text(), want.similarity);
            EXPECT_EQ(card->m_pLabGroupValue->text(), want.group);
            EXPECT_EQ(card->m_pLabSimilar->text(), text(1015));
            EXPECT_EQ(card->m_pLabGroup->text(), text(1016));
        }
        EXPECT_FALSE(QImage::fromData(card->m_pFaceCapture->m_picData).isNull()) << "the snapshot";
        EXPECT_FALSE(QImage::fromData(card->m_pFaceMatch->m_picData).isNull())
            << "the library picture or the no-match picture";
        EXPECT_EQ(card->device(), entry.data());
    }
    // Row 6 is the first report, whose Image1 is blue. JPEG changes colours slightly, so the check
    // takes a blue above 200 and not an exact value.
    const QImage library = QImage::fromData(list->cardAt(6)->m_pFaceMatch->m_picData);
    EXPECT_EQ(QColor(library.pixel(20, 20)).blue() > 200, true) << "the matched card shows Image1";
}

TEST_F(LiveFaceList, KeepsTheNewestTwoHundredCards)
{
    // Records go straight to the list, which needs no device and no files for 200 cards.
    for (int n = 0; n < PreViewFaceList::kMaxCards; ++n) {
        QJsonObject record = feedRecord(n);
        list->receiveFaceAlarm(&record);
    }
    ASSERT_EQ(list->count(), 200);
    // The oldest card is the current one when it is dropped: no card and no record stay current.
    PreViewFaceListItem *oldest = list->cardAt(199);
    // Row 199 is at the very end of the list and must be in sight for the click.
    list->scrollToBottom();
    ASSERT_TRUE(m_pointer.pointTo(centreOf(oldest), {"click", "1"}));
    ASSERT_TRUE(waitFor([&] { return list->currentCard() == oldest; }));
    // The new records 200 to 204 push out 0 to 4. Row 0 is then record 204, shown as CH205, and
    // row 199 is record 5, shown as CH6.
    for (int n = 200; n < 205; ++n) {
        QJsonObject record = feedRecord(n);
        list->receiveFaceAlarm(&record);
    }
    EXPECT_EQ(list->count(), 200);
    EXPECT_EQ(list->cardAt(0)->m_pLabCh->text(), "CH205");
    EXPECT_EQ(list->cardAt(199)->m_pLabCh->text(), "CH6") << "the five oldest dropped";
    EXPECT_EQ(list->currentCard(), nullptr);
    EXPECT_EQ(list->currentRecord(), nullptr);
}

// Follows the pause from the press to the moment it runs out without further action; a second
// report sent meanwhile has to wait as a file.
TEST_F(LiveFaceList, PressPausesTheFeedUntilTheResumeTimeRunsOut)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_TRUE(push(faceReport(unmatchedFace())));
    ASSERT_TRUE(service->m_facePicTimer.isActive());
    // A press below the cards (no card) pauses the feed as well.
    ASSERT_TRUE(
        m_pointer.clickAt(list->viewport()->mapToGlobal(QPoint(100, list->viewport()->height() - 20))));
    // The timer stands still while the resume is pending, which is how the two states are told
    // apart here.
    ASSERT_TRUE(waitFor([&] { return !service->m_facePicTimer.isActive(); }));
    EXPECT_TRUE(list->resumePending());
    EXPECT_EQ(list->currentCard(), nullptr);

    const QByteArray report = faceReport(matchedFace());
    service->ParseFaceAlarmData(report.constData(), report.size(), entry);
    // The pause stops the showing and not the intake, so the file is written and waits in the
    // list.
    ASSERT_TRUE(waitFor([&] { return service->m_facePicFiles.size() == 1; })) << "the file is written";
    drainEvents(400);
    // The resume time may already be over on a slow machine, so the count is checked just while
    // the pause still holds.
    if (list->resumePending()) { // while the pause holds, no card comes in
        EXPECT_EQ(list->count(), 1) << "a card came in while the feed was paused";
    }
    ASSERT_TRUE(waitFor([&] { return list->count() == 2; })) << "the feed never resumed";
    EXPECT_FALSE(list->resumePending());
    EXPECT_EQ(list->cardAt(0)->matchType(), PreViewFaceListItem::Matched);
}

// The cards are pushed in the order object, unmatched, matched, which puts them in rows 2, 1 and
// 0.
TEST_F(LiveFaceList, MenuOffersWhatTheCardAndTheRightAllow)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_TRUE(push(objectReport(snappedObject(2))));
    ASSERT_TRUE(push(faceReport(unmatchedFace())));
    ASSERT_TRUE(push(faceReport(matchedFace())));
    struct Case
    {
        const char *why;
        int row;
        bool right;
        QStringList entries;
    };
    // Entry 1011 is there in each case. The face right decides about 1010 on a matched face and
    // 767 on an unmatched one.
    const Case cases[] = {
        {"matched face", 0, true, {text(1010), text(1011)}},
        {"unmatched face", 1, true, {text(767), text(1011)}},
        {"object", 2, true, {text(1011)}},
        {"matched face without the face right", 0, false, {text(1011)}},
        {"unmatched face without the face right", 1, false, {text(1011)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Changed before the right click, since the entries shown must follow the right as it is
        // now.
        m_faceRight = c.right;
        PreViewFaceListItem *card = list->cardAt(c.row);
        EXPECT_EQ(rightClick(card, &LiveFaceList::escape), c.entries);
        EXPECT_EQ(list->currentCard(), card);
        ASSERT_NE(list->currentRecord(), nullptr);
        // Compared by UniquelyId, because the current record is the whole one from the file while
        // the card holds a shortened copy.
        EXPECT_EQ(list->currentRecord()->value("UniquelyId"), card->getObj()->value("UniquelyId"));
        // Closing the menu starts the feed again at once, with no resume time left to wait for.
        EXPECT_TRUE(waitFor([&] { return service->m_facePicTimer.isActive(); }))
            << "the feed resumes when the menu closes";
        EXPECT_FALSE(list->resumePending());
    }
}

// Two steps run while the menu and then the dialog block: the first clicks the entry, the second
// reads the dialog and closes it.
TEST_F(LiveFaceList, ShowOpensTheWholeRecordFilledFromTheDevicesLibrary)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_TRUE(push(faceReport(matchedFace())));
    PreViewFaceListItem *card = list->cardAt(0);
    EXPECT_FALSE(card->getObj()->contains("Image4")) << "the feed leaves the background out";

    QString name, device;
    bool background = false;
    Dialog_Base *seen = nullptr;
    QMenu *menu = list->menu();
    Operator hand({[&] {
                       if (!menu->isVisible())
                           return false;
                       // Starts the click and returns, so the menu's own loop is free to receive
                       // it.
                       clickLater(menu->mapToGlobal(menu->actionGeometry(list->showAction()).center()));
                       return true;
                   },
                   [&] {
                       auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
                       FaceItemInfo *info = frame ? frame->findChild<FaceItemInfo *>() : nullptr;
                       auto *edit = info ? info->findChild<QLineEdit *>("m_EdtName") : nullptr;
                       // The name is empty until the device's library has answered, so the step is
                       // tried again until then.
                       if (!edit || edit->text().isEmpty())
                           return false;
                       seen = frame;
                       name = edit->text();
                       device = info->findChild<QLabel *>("m_LabSnapDev")->text();
                       background =
                           !info->findChild<QLabel *>("m_LabBackPic")->pixmap(Qt::ReturnByValue).isNull();
                       // The tests in this file see three modes: 0 for modify, 1 for add and 2 for
                       // show.
                       EXPECT_EQ(info->mode(), 2);
                       // Ends the dialog's modal run; without it the test would not get back to
                       // its wait.
                       frame->done(-1);
                       return true;
                   }});
    ASSERT_TRUE(m_pointer.pointTo(centreOf(card), {"click", "3"}));
    ASSERT_TRUE(waitFor([&] { return hand.done(); })) << "stopped at step " << hand.step();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(name, "Person 104") << "devsim's library face of the record's id";
    EXPECT_EQ(device, "Gate-2");
    EXPECT_TRUE(background) << "the dialog has the whole record read back from the face file";
}

/** The content of the modal dialog frame on top, when it is a T; else null. */
template <class T> T *modalContent()
{
    // Gives null while another dialog is on top, so a step can keep asking until its own dialog
    // opens.
    auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
    return frame && frame->isVisible() ? frame->findChild<T *>() : nullptr;
}

/** A step: once the list's menu shows, clicks entry with the X pointer. */
std::function<bool()> choose(PreViewFaceList *list, QAction *entry)
{
    // Captures bare pointers, so the list and the action must live as long as the operator that
    // runs the step.
    return [list, entry] {
        QMenu *menu = list->menu();
        if (!menu->isVisible())
            return false;
        clickLater(menu->mapToGlobal(menu->actionGeometry(entry).center()));
        return true;
    };
}

// Goes through both paths to the record dialog: modify on the matched card, which is filled from
// the library, and add on the unmatched one, which asks for a group first.
TEST_F(LiveFaceList, ModifyAndAddOpenTheirDialogsOnTheCardsRecord)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_TRUE(push(faceReport(unmatchedFace())));
    ASSERT_TRUE(push(faceReport(matchedFace())));
    kxtest::popupWatch().start();

    // Modify on the matched card: the library face of the record's id, open for change.
    QString name;
    // The first step clicks the menu entry; the second waits for the name, as the library's answer
    // comes later than the dialog.
    Operator modify({choose(list, list->modifyAction()), [&] {
                         FaceItemInfo *info = modalContent<FaceItemInfo>();
                         auto *edit = info ? info->findChild<QLineEdit *>("m_EdtName") : nullptr;
                         if (!edit || edit->text().isEmpty())
                             return false;
                         EXPECT_EQ(info->mode(), 0);
                         EXPECT_TRUE(edit->isEnabled());
                         name = edit->text();
                         // info sits inside the frame, so window() leads to the dialog that has to
                         // be closed.
                         qobject_cast<Dialog_Base *>(info->window())->done(-1);
                         return true;
                     }});
    ASSERT_TRUE(m_pointer.pointTo(centreOf(list->cardAt(0)), {"click", "3"}));
    ASSERT_TRUE(waitFor([&] { return modify.done(); })) << "stopped at step " << modify.step();
    EXPECT_EQ(name, "Person 104");

    // Add on the unmatched card: the group chooser, then the add dialog for the group chosen.
    int addMode = -1;
    Operator add({choose(list, list->addAction()),
                  [&] {
                      AddFaceToGrpWidget *chooser = modalContent<AddFaceToGrpWidget>();
                      // The chooser may open before its groups are filled in, and adding needs a
                      // group to be chosen.
                      if (!chooser || chooser->groupBox()->count() == 0)
                          return false;
                      // The click comes from a separate process, so the step is over before the
                      // chooser closes and the next dialog opens.
                      clickLater(chooser->addButton()->mapToGlobal(chooser->addButton()->rect().center()));
                      return true;
                  },
                  [&] {
                      FaceItemInfo *info = modalContent<FaceItemInfo>();
                      if (!info)
                          return false;
                      addMode = info->mode();
                      qobject_cast<Dialog_Base *>(info->window())->done(-1);
                      return true;
                  }});
    ASSERT_TRUE(m_pointer.pointTo(centreOf(list->cardAt(1)), {"click", "3"}));
    ASSERT_TRUE(waitFor([&] { return add.done(); })) << "stopped at step " << add.step();
    EXPECT_EQ(addMode, 1);
    // Gives a late pop-up time to appear before its texts are checked.
    drainEvents(200);
    EXPECT_TRUE(kxtest::popupWatch().texts().isEmpty()) << "cancelled dialogs show no pop-up";
    kxtest::popupWatch().stop();
}

// One operator plays the user and cancels the chooser, while a second one watches for a record
// dialog that must not come.
TEST_F(LiveFaceList, CancelledGroupChooserOpensNoRecordDialog)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_TRUE(push(faceReport(unmatchedFace())));
    kxtest::popupWatch().start();
    int recordDialogs = 0;
    // Closes any record dialog that opens, so that a wrong one shows as a count, not as a hang.
    Operator watch({[&] {
        if (FaceItemInfo *info = modalContent<FaceItemInfo>()) {
            ++recordDialogs;
            qobject_cast<Dialog_Base *>(info->window())->done(-1);
        }
        // Never done, so the watch goes on at each tick until the test ends.
        return false;
    }});
    bool chooserSeen = false;
    Operator hand({choose(list, list->addAction()), [&] {
                       AddFaceToGrpWidget *chooser = modalContent<AddFaceToGrpWidget>();
                       if (!chooser)
                           return false;
                       chooserSeen = true;
                       qobject_cast<Dialog_Base *>(chooser->window())->done(-1);
                       return true;
                   }});
    ASSERT_TRUE(m_pointer.pointTo(centreOf(list->cardAt(0)), {"click", "3"}));
    // Waits until no dialog is modal, which shows that the chooser has really closed.
    ASSERT_TRUE(waitFor([&] { return hand.done() && !QApplication::activeModalWidget(); }));
    drainEvents(300);
    EXPECT_TRUE(chooserSeen);
    EXPECT_EQ(recordDialogs, 0);
    EXPECT_TRUE(kxtest::popupWatch().texts().isEmpty());
    kxtest::popupWatch().stop();
}

// Presses one card and then hands the list the answer for another, as happens when two files are
// read in turn. The list has to compare UniquelyId and not take whatever arrives.
TEST_F(LiveFaceList, ReadBackOfAnotherCardIsNotTaken)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_TRUE(push(faceReport(unmatchedFace())));
    ASSERT_TRUE(push(faceReport(matchedFace())));
    // The first report is in row 1, because the newer one went on top of it.
    PreViewFaceListItem *first = list->cardAt(1);
    PreViewFaceListItem *second = list->cardAt(0);
    ASSERT_TRUE(m_pointer.pointTo(centreOf(second), {"click", "1"}));
    // The record comes from the file some time after the press.
    ASSERT_TRUE(waitFor([&] { return list->currentRecord() != nullptr; }));
    // The answer of an earlier press at the first card arrives late.
    QJsonObject late = *first->getObj();
    list->diskReadFinishResp({late});
    ASSERT_NE(list->currentRecord(), nullptr);
    EXPECT_EQ(list->currentRecord()->value("UniquelyId"), second->getObj()->value("UniquelyId"));
    // The cards' own records lack Image4, so its presence shows that the record read from the file
    // was kept.
    EXPECT_TRUE(list->currentRecord()->contains("Image4")) << "still the second card's file record";
    list->diskReadFinishResp({});
    EXPECT_NE(list->currentRecord(), nullptr) << "an empty read changes nothing";
}

// The card outlives its device. It stays in the list and can still be pressed, but it offers no
// menu and reads no record.
TEST_F(LiveFaceList, CardOfADeletedDeviceOffersNothing)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_TRUE(push(faceReport(matchedFace())));
    PreViewFaceListItem *card = list->cardAt(0);
    ASSERT_EQ(card->m_pLabGroupValue->text(), "Staff");
    QSignalSpy deleting(devices, &KXEquipmentModel::delDevForVMSOpReq);
    for (int row = 0; row < devices->rowCount(QModelIndex()); ++row)
        if (devices->getDeviceByRow(row) == entry)
            devices->deleteDeviceInfo(row);
    ASSERT_EQ(deleting.size(), 1);
    ASSERT_TRUE(waitFor([&] {
        // Deferred deletes are asked for by type again, so that the entry really goes while the
        // test waits.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The QPointer turns null when the entry is destroyed, not when its row is removed.
        return entry.isNull();
    })) << "the entry was not destroyed";
    EXPECT_EQ(card->device(), nullptr);

    QMenu *menu = list->menu();
    bool menuShown = false;
    QObject context;
    QObject::connect(menu, &QMenu::aboutToShow, &context, [&] {
        menuShown = true;
        // Closes a menu that should not have come, so that the test ends with a failed check and
        // does not hang in the menu.
        menu->close();
    });
    ASSERT_TRUE(m_pointer.pointTo(centreOf(card), {"click", "3"}));
    // Shows that the click reached the card; without this the missing menu would prove nothing.
    ASSERT_TRUE(waitFor([&] { return list->currentCard() == card; }));
    drainEvents(300);
    EXPECT_FALSE(menuShown);
    EXPECT_EQ(list->currentRecord(), nullptr) << "nothing is read back for a card without a device";
}

// Uses the single device of the device login and not givenDevice, so entry stays null and the
// devices model does not hold the device.
TEST_F(LiveFaceList, InDeviceLoginModeCardsBelongToTheLoggedInDevice)
{
    ASSERT_TRUE(dev.startDevsim({"--kind", "nvr", "--channels", "4", "--devinfo", "552=C0080000"}));
    // Switched before the device is reset and filled, as the mode decides where the device of a
    // card is looked for.
    Model_ServiceLocator::kx_nLoginType = 1;
    Model_ServiceLocator::reSetDevLogin();
    Model_ServiceLocator::fillDevParam(QStringLiteral("127.0.0.1"), dev.port(), QStringLiteral("admin"),
                                       dev.password);
    QPointer<DeviceIteminfo> single = Model_ServiceLocator::getDevForDevLogin();
    ASSERT_FALSE(single.isNull());
    single->m_strName = QStringLiteral("Single");
    single->CreateConnection(); // as the login page does before it logs the device in
    single->login(true);
    ASSERT_TRUE(waitFor([&] { return single->m_bOnline && single->m_pDev && single->m_bFaceGroupCfg; }));
    const QByteArray report = faceReport(matchedFace());
    service->ParseFaceAlarmData(report.constData(), report.size(), single);
    ASSERT_TRUE(waitFor([&] { return list->count() == 1; }));
    PreViewFaceListItem *card = list->cardAt(0);
    EXPECT_EQ(card->device(), single.data()) << "not in the devices model, yet the card's device";
    EXPECT_EQ(card->m_pLabGroupValue->text(), "Staff");
    EXPECT_EQ(rightClick(card, &LiveFaceList::escape), (QStringList{text(1010), text(1011)}));
    // TearDown logs out entry alone, so this device is logged out here.
    single->logout();
    Model_ServiceLocator::kx_nLoginType = 0;
}

// Checks that the maker is what creates the panel: null without it, a hidden child of the grid
// with it, and null again after it is removed.
TEST_F(LiveFaceList, RegisteredFacePagesMakeTheGridsPanelHidden)
{
    QWidget grid;
    ASSERT_NE(KXFace::instance(), nullptr);
    EXPECT_EQ(KXFace::instance()->createFaceAlarmReport(&grid), nullptr) << "no maker registered yet";
    registerFacePages(KXExtensionTable::instance());
    auto *made = qobject_cast<KXFaceAlarmReport *>(KXFace::instance()->createFaceAlarmReport(&grid));
    ASSERT_NE(made, nullptr);
    // As a child of grid the panel is destroyed together with it, so the test does not delete it.
    EXPECT_EQ(made->parentWidget(), &grid);
    EXPECT_TRUE(made->isHidden());
    EXPECT_EQ(made->faceList()->parentWidget(), made);
    // The maker is static and would otherwise stay registered for later tests.
    FaceOperateObj::setAlarmReportMaker({});
    EXPECT_EQ(KXFace::instance()->createFaceAlarmReport(&grid), nullptr);
}

// ---- the panel ------------------------------------------------------------------------------------------

class FaceAlarmPanel : public LiveFaceList
{
protected:
    // Both helpers draw at 20 by 20 and convert to one format, so that two images can be compared
    // pixel by pixel.
    static QImage iconOf(const QToolButton *button)
    {
        return button->icon().pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    static QImage themed(const char *name)
    {
        return QIcon(ResFun::GetPngResUrlByName(QLatin1String(name), true))
            .pixmap(20, 20)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    }
    // 100 pixels to the right of the panel, far enough to count as having left it.
    QPoint outside() const { return panel->mapToGlobal(QPoint(panel->width() + 100, 50)); }
    QPoint inside() const { return panel->mapToGlobal(QPoint(120, 300)); }
};

TEST_F(FaceAlarmPanel, PinTogglesTheModeAndItsIcon)
{
    // If the two icons looked alike, the icon checks below would pass whatever the button shows.
    ASSERT_FALSE(themed("Alarm/AutoHide") == themed("Alarm/AutoHideDisable"));
    EXPECT_EQ(panel->pinnedState(), 0);
    EXPECT_EQ(iconOf(panel->pinButton()), themed("Alarm/AutoHideDisable"));
    QSignalSpy adjusted(panel.get(), &KXFaceAlarmReport::Adjustlayout);
    ASSERT_TRUE(m_pointer.click(panel->pinButton()));
    ASSERT_TRUE(waitFor([&] { return adjusted.size() == 1; }));
    // takeFirst empties the spy, so the next wait for a size of 1 is about the second click alone.
    EXPECT_EQ(adjusted.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(panel->pinnedState(), 1);
    EXPECT_EQ(iconOf(panel->pinButton()), themed("Alarm/AutoHide"));
    ASSERT_TRUE(m_pointer.click(panel->pinButton()));
    ASSERT_TRUE(waitFor([&] { return adjusted.size() == 1; }));
    EXPECT_EQ(adjusted.takeFirst().at(0).toInt(), 0);
    EXPECT_EQ(panel->pinnedState(), 0);
    EXPECT_EQ(iconOf(panel->pinButton()), themed("Alarm/AutoHideDisable"));
}

// The panel starts floating, with a pinned state of 0. Leaving it starts a delay, coming back ends
// the delay, and a delay that runs out gives one signal.
TEST_F(FaceAlarmPanel, FloatingPanelAsksToHideOnceAfterTheMouseLeft)
{
    QSignalSpy hide(panel.get(), &KXFaceAlarmReport::HideFaceReport);
    ASSERT_TRUE(m_pointer.pointTo(inside()));
    // The panel has to notice the pointer inside first, or moving out would not count as leaving.
    ASSERT_TRUE(waitFor([&] { return panel->underMouse(); }));
    ASSERT_TRUE(m_pointer.pointTo(outside()));
    ASSERT_TRUE(waitFor([&] { return panel->hidePending(); }));
    // Back in before the time ran out: the hide is called off.
    ASSERT_TRUE(m_pointer.pointTo(inside()));
    ASSERT_TRUE(waitFor([&] { return panel->underMouse(); }));
    if (hide.isEmpty()) { // on a loaded machine the 3 s may have run out already
        EXPECT_FALSE(panel->hidePending());
    }
    // Drops a signal from a delay that ran out early, so that the count below starts at zero.
    hide.clear();

    ASSERT_TRUE(m_pointer.pointTo(outside()));
    ASSERT_TRUE(waitFor([&] { return hide.size() == 1; }));
    // Leaves time for a second signal, which would be wrong.
    drainEvents(300);
    EXPECT_EQ(hide.size(), 1) << "once";
}

TEST_F(FaceAlarmPanel, PinnedPanelNeverAsksToHide)
{
    QSignalSpy hide(panel.get(), &KXFaceAlarmReport::HideFaceReport);
    // The click also puts the pointer inside the panel, so that the move below really leaves it.
    ASSERT_TRUE(m_pointer.click(panel->pinButton()));
    ASSERT_TRUE(waitFor([&] { return panel->pinnedState() == 1; }));
    ASSERT_TRUE(m_pointer.pointTo(outside()));
    ASSERT_TRUE(waitFor([&] { return !panel->underMouse(); }));
    drainEvents(300);
    // No delay is running, so there is no need to wait for it to run out.
    EXPECT_FALSE(panel->hidePending());
    EXPECT_TRUE(hide.isEmpty());
}

TEST_F(FaceAlarmPanel, KeepsItsWidthWhateverItsHeight)
{
    for (int height : {120, 760, 1400}) {
        SCOPED_TRACE(height);
        // Asks for a width of 500 on purpose; the panel must take the height and stay 236 wide,
        // with a list of 232.
        panel->resize(500, height);
        ASSERT_TRUE(waitFor([&] { return panel->height() == height; }));
        EXPECT_EQ(panel->width(), 236);
        EXPECT_EQ(list->width(), 232);
    }
}

} // namespace
