// The face record dialog against devsim's face library as the operator works it under the X server: a library
// face's record shown and changed (what devsim's library then holds), a refused change, two dialogs open at
// once, extra pictures added from a local PNG and deleted (also refused), the group chooser, an account
// without the face right, and the device picture chooser (its sources, a group's pages, the span buttons).
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "FacePageFixture.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXUserRights.h"
#include "face/AddFaceToGrpWidget.h"
#include "face/AddOptionDialog.h"
#include "face/FaceItemInfo.h"
#include "face/FaceOperateObj.h"
#include "face/KXComparePicWidget.h"
#include "face/KXFaceImageWidget.h"
#include "face/KXFaceMessage.h"
#include "face/KXSearchPicWidget.h"
#include "face/SelDevFacePicDialog.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXUser.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"
#include "support/DevsimDevice.h"
#include "support/PopupWatch.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KxDateTimeEdit.h"
#include "widgets/Widget_Popup.h"

namespace {

using kxdev_test::DevsimDevice;
using kxdev_test::waitFor;

/** An account with or without the face right. */
class FaceRight : public KXUserRights
{
public:
    explicit FaceRight(bool face) : m_face(face) {}
    bool isPermissionAlrmConfig() const override { return true; }
    bool isPermissionLogOP() const override { return true; }
    bool isPermissionEmapOP() const override { return true; }
    // The one right that varies here; the others are granted, so a hidden button can be put down
    // to this one.
    bool isPermissionFaceOP() const override { return m_face; }
    bool isPermissionChannel(KXChannelRight, quint64) const override { return true; }

private:
    bool m_face;
};

// Runs record dialogs without exec(): open() shows them in frames the fixture keeps, the X pointer
// and keyboard work them, and ask() queries devsim beside them through the same face service.
// Expected values thus come from the library itself and not from what a dialog believes. A test
// calls givenDevice() before anything that needs entry.
class FaceRecordDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        ASSERT_TRUE(m_dir.isValid());
        m_faceSettings.emplace(m_dir.filePath(QStringLiteral("cache")));
        KXExtensionTable &table = KXExtensionTable::instance();
        table.clear();
        // Just the face service is registered, without group or device trees. The picture chooser
        // test relies on this: the device has no channels to search there.
        table.registerService({QStringLiteral("kx_faceOperateObj"),
                               [](QObject *registry) { return new FaceOperateObj(registry); }});
        // The lambda captures the fixture, so it reads m_faceRight at the time it is called and
        // not its value during SetUp.
        table.usersHooks().rightsMaker = [this](KXUser *) { return new FaceRight(m_faceRight); };
        Model_ServiceLocator::kx_nLoginType = 0;
        m_registry = std::make_unique<Model_ServiceLocator>();
        // Set before the services are created, so code that reaches the registry through the
        // static pointer finds it.
        Model_ServiceLocator::m_pthis = m_registry.get();
        m_registry->createUserServices();
        m_registry->createServices();
        Model_ServiceLocator::setCurUser(&m_user);
        service = dynamic_cast<FaceOperateObj *>(Model_ServiceLocator::getService("kx_faceOperateObj"));
        ASSERT_TRUE(service != nullptr);
        kxtest::popupWatch().start();
    }

    void TearDown() override
    {
        // The dialogs were given entry's raw pointer, so they are destroyed while the entry still
        // exists.
        frames.clear();
        m_pointer.stop();
        kxtest::popupWatch().stop();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<Widget_Popup *>(w))
                w->deleteLater();
        // Null if givenDevice was not called or devsim failed to start.
        if (entry)
            entry->logout();
        DataBaseWrap::releaseDbWrap();
        m_registry.reset();
        Model_ServiceLocator::m_pthis = nullptr;
        entry.reset();
        KXExtensionTable::instance().clear();
        m_faceSettings.reset();
        QCoreApplication::sendPostedEvents();
        // Runs the deletions queued by deleteLater() above; no event loop would do so before the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UnInitXmlLanguage();
    }

    /** devsim with its face library, logged in with its face groups read. */
    bool givenDevice(std::vector<std::string> extra = {})
    {
        // Two channels are enough here: the records below use channel numbers 0 and 1.
        std::vector<std::string> args = {"--kind", "nvr", "--channels", "2", "--devinfo", "552=C0080000"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!dev.startDevsim(args))
            return false;
        // Kept in the fixture before logging in, so that TearDown also cleans up after a failed
        // login.
        entry = kxface_test::devsimEntry(dev, QStringLiteral("Hall"));
        return kxface_test::logInWithFaceGroups(entry.get());
    }

    /** A dialog of the mode on record, set up and shown in its frame (not run modally: the test is the
     *  operator). */
    FaceItemInfo *open(int mode, QJsonObject *record, bool matched = false)
    {
        // The dialog gets the record's address, not a copy. Tests build on that: one changes the
        // Id after opening, others check when the dialog writes GrpId back.
        auto *dialog = new FaceItemInfo(mode, entry.get(), record);
        // Mode 0 changes a library face, mode 1 adds a face to group 2, and other modes show a
        // record, where matched chooses between the two layouts.
        if (mode == 0)
            dialog->InitModifyWidget();
        else if (mode == 1)
            dialog->InitAddToWidget(2);
        else
            dialog->InitShowInfoWidget(matched);
        frames.push_back(std::make_unique<Dialog_Base>(dialog, QString()));
        Dialog_Base *frame = frames.back().get();
        // Frames are stacked 540 pixels apart so that one does not cover the other from the X
        // pointer: the first lies at y 0, the second at y 540.
        frame->move(0, int(frames.size() - 1) * 540);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        return dialog;
    }

    // The dialog is a child inside its frame, so hiding and the result are read from the top-level
    // window. Null if that window is not a Dialog_Base.
    static Dialog_Base *frameOf(FaceItemInfo *dialog)
    {
        return qobject_cast<Dialog_Base *>(dialog->window());
    }
    template <class T> static T *child(QWidget *dialog, const char *name)
    {
        // Null when no child has that name and type; click() and typeInto() turn such a null into
        // false.
        return dialog->findChild<T *>(QLatin1String(name));
    }

    /** Asks devsim's library directly (tag "probe_VMS#n") and waits for the answer; the answer's "data". */
    QJsonObject ask(const QString &type, QJsonObject data)
    {
        // The counter makes the tag unique within a test, as in "probe_VMS#1" then "probe_VMS#2",
        // so a late answer to an earlier probe cannot be taken for this one.
        const QString tag = QStringLiteral("probe_VMS#%1").arg(++m_probes);
        data.insert(QStringLiteral("MsgId"), tag);
        // Just a marker that a matching signal came, and it stays empty for by-id requests.
        // Callers read the content from the service's m_grpFacePics or m_extraFaces afterwards.
        QJsonObject answer;
        auto take = [&] {
            // The dialogs share this service, so signals raised for their requests arrive here too
            // and are passed over by tag.
            if (service->m_strReplyTag == tag)
                answer = QJsonObject{{QStringLiteral("done"), true}};
        };
        // Connected before the request goes out, so that an early answer is not missed.
        QMetaObject::Connection a = QObject::connect(service, &FaceOperateObj::FillExtraFace, take);
        QMetaObject::Connection b = QObject::connect(service, &FaceOperateObj::DelExtraFaceFinish, take);
        service->OnOperateRsp(KXFaceMessage::envelope(type, data), entry.get());
        const bool done = waitFor([&] {
            // By-id answers signal nothing for a foreign tag: the kept list changes under the tag.
            return !answer.isEmpty() ||
                   (type == QLatin1String("AI_getAddedFacesById") && service->m_strReplyTag == tag);
        });
        // The lambda refers to this function's locals, so both connections must be gone before it
        // returns.
        QObject::disconnect(a);
        QObject::disconnect(b);
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. The test
        // goes on after a timeout, with whatever the service's lists hold.
        EXPECT_TRUE(done) << type.toStdString() << " last reply tag " << service->m_strReplyTag.toStdString();
        return answer;
    }
    /** The library face of that id as devsim holds it; empty when it has none. */
    QJsonObject storedFace(qint64 id)
    {
        ask(QStringLiteral("AI_getAddedFacesById"), QJsonObject{{QStringLiteral("FacesId"), QJsonArray{id}},
                                                                {QStringLiteral("SimpleInfo"), 0},
                                                                {QStringLiteral("WithImage"), 1},
                                                                {QStringLiteral("WithFeature"), 0}});
        // value(0) gives an empty object for an empty list, which is how a face missing from the
        // library shows.
        return service->m_grpFacePics.value(0);
    }
    /** The extra pictures of face 101 as devsim holds them: id -> base64 picture. */
    QMap<qint64, QString> storedExtras()
    {
        ask(QStringLiteral("AI_getExtraFaces"), QJsonObject{{QStringLiteral("FaceId"), 101},
                                                            {QStringLiteral("WithImage"), 1},
                                                            {QStringLiteral("WithFeature"), 0}});
        QMap<qint64, QString> out;
        // Keyed by id, so the result is in id order whatever order the device answered in. The
        // dialog's own list is not consulted.
        for (const QJsonObject &extra : qAsConst(service->m_extraFaces))
            out.insert(KXFaceMessage::intOf(extra, "Id"), extra.value(QStringLiteral("Image")).toString());
        return out;
    }

    /** The X pointer clicks widget; false when it could not. */
    bool click(QWidget *widget) { return widget && widget->isVisible() && m_pointer.click(widget); }
    /** Types text into a line edit through the X keyboard, replacing what it held. */
    bool typeInto(QLineEdit *edit, const QString &text)
    {
        // The X keyboard types into whatever has the focus, so typing waits until the edit has it.
        if (!click(edit) || !waitFor([edit] { return edit->hasFocus(); }))
            return false;
        // Selecting the old text and deleting it makes the edit hold just the new text afterwards.
        m_pointer.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        m_pointer.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
        // Keys arrive through the event loop, so the text is awaited. An edit that refuses some of
        // the characters never matches, and the result is false.
        return waitFor([edit, text] { return edit->text() == text; });
    }
    /** Answers the next file dialog with path, or cancels it when path is empty. */
    static void answerFileDialog(const QString &path)
    {
        // Call this before the click that opens the dialog: a modal dialog runs its own event
        // loop, and the timer fires inside it.
        QTimer::singleShot(20, [path] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                // Tries again 20 ms later for as long as the active modal widget is something
                // else, such as the option dialog that comes before the file dialog.
                answerFileDialog(path);
                return;
            }
            if (path.isEmpty()) {
                QMetaObject::invokeMethod(dialog, "reject");
                return;
            }
            dialog->selectFile(path);
            // Called by name because QFileDialog declares accept() protected.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }
    /** Clicks the local-picture button of the next option dialog. */
    void chooseLocal()
    {
        // Like answerFileDialog, armed before the click and tried again until the dialog is up.
        // The two can wait side by side, since each looks for its own kind of dialog.
        QTimer::singleShot(20, [this] {
            // The option dialog is searched for inside the active modal widget, because that
            // widget is the frame around it.
            auto *option = qApp->activeModalWidget()
                               ? qApp->activeModalWidget()->findChild<AddOptionDialog *>()
                               : nullptr;
            if (!option || !option->isVisible()) {
                chooseLocal();
                return;
            }
            // One more turn of the event loop lets this callback return before the click and what
            // the click opens.
            QTimer::singleShot(0, [option] { option->localButton()->click(); });
        });
    }
    static QString text(int id) { return LoadStringFromID(id); }

    QTemporaryDir m_dir;
    std::optional<kxface_test::FaceSettingsScope> m_faceSettings;
    std::unique_ptr<Model_ServiceLocator> m_registry;
    KXUser m_user;
    // Read by the rights maker that SetUp installs; changing it does nothing by itself to rights
    // already made.
    bool m_faceRight = true;
    int m_probes = 0;
    FaceOperateObj *service = nullptr;
    DevsimDevice dev;
    std::unique_ptr<DeviceIteminfo> entry;
    // A frame's index sets its place on the screen, see open(). Clearing the vector destroys the
    // frames.
    std::vector<std::unique_ptr<Dialog_Base>> frames;
    kxtest::XPointer m_pointer;
};

// Takes the face from the library before the dialog opens, compares the fields with it, changes
// two of them through the keyboard and reads the face again. Fields left alone are checked against
// the first reading.
TEST_F(FaceRecordDialog, ModifyShowsTheLibraryFaceAndStoresTheChange)
{
    ASSERT_TRUE(givenDevice());
    const QJsonObject stored = storedFace(104);
    ASSERT_FALSE(stored.isEmpty());
    QJsonObject record{{"Id", 104}, {"GrpId", 1}, {"Chn", 0}};
    FaceItemInfo *dialog = open(0, &record);
    auto *name = child<QLineEdit>(dialog, "m_EdtName");
    // The fields fill when the device answers, not when the dialog opens. A name showing is the
    // sign that the record has arrived.
    ASSERT_TRUE(waitFor([name] { return !name->text().isEmpty(); })) << "the record never showed";
    // Pairs the object name of a line edit with the JSON key whose text it must show. Age and sex
    // are compared apart, as numbers.
    const struct
    {
        const char *edit;
        const char *key;
    } fields[] = {{"m_EdtName", "Name"},     {"m_EdtNation", "Nation"},   {"m_EdtPhoneNum", "Phone"},
                  {"m_EdtIdCode", "IdCode"}, {"m_EdtOccupation", "Job"},  {"m_EdtDomicile", "Domicile"},
                  {"m_EdtRemark", "Remark"}, {"m_EdtCountry", "Country"}, {"m_EdtNativePlace", "NativePlace"},
                  {"m_EdtEmail", "Email"}};
    for (const auto &f : fields)
        EXPECT_EQ(child<QLineEdit>(dialog, f.edit)->text(), stored.value(QLatin1String(f.key)).toString())
            << f.key;
    EXPECT_EQ(child<QLineEdit>(dialog, "m_EdtAge")->text().toInt(), stored.value("Age").toInt());
    // The stored Sex number is the combo box's index itself, so the order of its entries matters.
    EXPECT_EQ(child<QComboBox>(dialog, "m_ComSex")->currentIndex(), stored.value("Sex").toInt());
    EXPECT_FALSE(child<QLabel>(dialog, "m_LabMatchedPic")->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(child<QWidget>(dialog, "m_LeftWidget")->isVisible());

    ASSERT_TRUE(typeInto(name, QStringLiteral("Robin Vale")));
    ASSERT_TRUE(typeInto(child<QLineEdit>(dialog, "m_EdtAge"), QStringLiteral("41")));
    Dialog_Base *frame = frameOf(dialog);
    ASSERT_TRUE(click(child<QPushButton>(dialog, "m_BtnOK")));
    // Ending the dialog hides the frame but does not destroy it, as frames still owns it; result()
    // can therefore be read below.
    ASSERT_TRUE(waitFor([frame] { return !frame->isVisible(); }))
        << "the accepted change did not end the dialog";
    EXPECT_EQ(frame->result(), 1);
    const QJsonObject changed = storedFace(104);
    EXPECT_EQ(changed.value("Name").toString(), "Robin Vale");
    // QJsonValue compares type as well as content, so a stored number 41 would fail here.
    EXPECT_EQ(changed.value("Age"), QJsonValue("41")) << "the age goes as the text typed";
    EXPECT_EQ(changed.value("Email"), stored.value("Email")) << "the e-mail is never sent";
    EXPECT_EQ(changed.value("Image1"), stored.value("Image1")) << "no picture browsed: the picture stays";
}

// Both dialogs listen to the one face service at the same time. The test fails if an answer meant
// for one of them fills, warns in or closes the other.
TEST_F(FaceRecordDialog, RefusedChangeKeepsTheDialogAndTwoDialogsTakeOnlyTheirOwnAnswers)
{
    ASSERT_TRUE(givenDevice());
    const QJsonObject first = storedFace(105);
    const QJsonObject second = storedFace(106);
    // With equal names the checks below could not tell whether a dialog had shown the other one's
    // answer.
    ASSERT_NE(first.value("Name"), second.value("Name"));
    QJsonObject recordA{{"Id", 105}, {"GrpId", 1}, {"Chn", 0}};
    QJsonObject recordB{{"Id", 106}, {"GrpId", 1}, {"Chn", 1}};
    FaceItemInfo *a = open(0, &recordA);
    FaceItemInfo *b = open(0, &recordB);
    auto *nameA = child<QLineEdit>(a, "m_EdtName");
    auto *nameB = child<QLineEdit>(b, "m_EdtName");
    // Both are opened before either is awaited, so their requests can be under way together.
    ASSERT_TRUE(waitFor([&] { return !nameA->text().isEmpty() && !nameB->text().isEmpty(); }));
    EXPECT_EQ(nameA->text(), first.value("Name").toString());
    EXPECT_EQ(nameB->text(), second.value("Name").toString());
    EXPECT_EQ(a->extraFaces().size(), 0);

    // B's face leaves the library behind its back: its change is refused, A stays open and untouched.
    recordB.insert("Id", 9999);
    // OK sends the Id the shared record holds now, 9999, and not the 106 it had when the dialog
    // loaded.
    ASSERT_TRUE(click(child<QPushButton>(b, "m_BtnOK")));
    ASSERT_TRUE(waitFor([] { return kxtest::popupWatch().texts().contains(text(1020)); }))
        << kxtest::popupWatch().texts().join('|').toStdString();
    // Gives a second pop-up, from dialog A, time to appear; without the pause a count of 1 would
    // prove little.
    QTest::qWait(50);
    EXPECT_EQ(kxtest::popupWatch().texts().count(text(1020)), 1) << "one pop-up, from the refused dialog";
    EXPECT_TRUE(frameOf(b)->isVisible());
    EXPECT_EQ(nameB->text(), second.value("Name").toString()) << "the input stays";
    EXPECT_TRUE(frameOf(a)->isVisible());

    // A's success ends A alone.
    ASSERT_TRUE(click(child<QPushButton>(a, "m_BtnOK")));
    // A is awaited first, so the check that B is still visible is made after the success answer
    // has been handled.
    ASSERT_TRUE(waitFor([&] { return !frameOf(a)->isVisible(); }));
    EXPECT_TRUE(frameOf(b)->isVisible());
}

// Follows the strip of face 101 from two pictures to three and back to two, asking devsim at both
// changes, and ends with a deletion the device refuses.
TEST_F(FaceRecordDialog, ExtraPicturesAddedFromALocalPngAndDeleted)
{
    ASSERT_TRUE(givenDevice());
    QImage picture(64, 80, QImage::Format_RGB32);
    // One flat colour and a lossless format, so that the pixel read back can be compared exactly.
    picture.fill(QColor(30, 140, 90));
    // The upper-case ending is part of the test: the file chooser has to offer it too.
    const QString png = m_dir.filePath(QStringLiteral("FACE.PNG"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    QJsonObject record{{"Id", 101}, {"GrpId", 1}, {"Chn", 0}};
    FaceItemInfo *dialog = open(0, &record);
    KXComparePicWidget *strip = dialog->strip();
    // The two pictures come with the device's answer, and the counts further down start from them.
    ASSERT_TRUE(waitFor([strip] { return strip->tiles().size() == 2; })) << "face 101's two extra pictures";
    auto *remove = child<QPushButton>(dialog, "m_BtnRemove");
    EXPECT_TRUE(remove->isVisible());

    // A cancelled file chooser adds nothing; an upper-case PNG is offered and added.
    chooseLocal();
    // Both helpers are armed before the click, because the click leads into modal dialogs and the
    // timers have to answer them from within. The empty path means cancel.
    answerFileDialog(QString());
    ASSERT_TRUE(click(child<QPushButton>(dialog, "m_BtnAddImg")));
    ASSERT_TRUE(waitFor([&] { return dialog->extraFaces().size() == 2 && strip->tiles().size() == 2; }));
    chooseLocal();
    answerFileDialog(png);
    ASSERT_TRUE(click(child<QPushButton>(dialog, "m_BtnAddImg")));
    ASSERT_TRUE(waitFor([&] { return strip->tiles().size() == 3; })) << "the new picture never showed";
    // A new picture is appended, so the last entry is the one just added; its id is used to find
    // it at devsim.
    const QJsonObject added = dialog->extraFaces().last();
    const qint64 newId = KXFaceMessage::intOf(added, "Id");
    QMap<qint64, QString> extras = storedExtras();
    ASSERT_TRUE(extras.contains(newId)) << "devsim holds no picture " << newId;
    QImage sent;
    // Naming the format makes the load fail if the picture was turned into another format on its
    // way.
    ASSERT_TRUE(sent.loadFromData(QByteArray::fromBase64(extras.value(newId).toLatin1()), "PNG"))
        << "sent as PNG";
    EXPECT_EQ(sent.size(), picture.size());
    EXPECT_EQ(sent.pixelColor(10, 10), QColor(30, 140, 90));

    // Delete: the new picture checked and removed leaves devsim and the strip.
    ASSERT_TRUE(waitFor([&] { return strip->tiles().last()->isVisible(); }));
    // The box is set with Qt's click(), which does not depend on the pointer hitting it; the
    // Remove button below is clicked with the real pointer.
    strip->tiles().last()->findChild<QCheckBox *>()->click();
    ASSERT_TRUE(click(remove));
    ASSERT_TRUE(waitFor([&] { return strip->tiles().size() == 2; }));
    // Asks devsim again, since a shorter strip alone would not show that the device deleted the
    // picture.
    EXPECT_FALSE(storedExtras().contains(newId));

    // A picture the device no longer has is refused: it stays, with a message.
    ask(QStringLiteral("AI_deleteExtraFaces"),
        QJsonObject{{QStringLiteral("Count"), 1},
                    {QStringLiteral("ExtFaceInfo"), QJsonArray{QJsonObject{{"Id", 1001}}}}});
    kxtest::popupWatch().start();
    ASSERT_TRUE(waitFor([&] { return strip->tiles().first()->isVisible(); }));
    // The first tile stands for picture 1001, just deleted through ask(). The dialog has not heard
    // of that and still offers it.
    strip->tiles().first()->findChild<QCheckBox *>()->click();
    ASSERT_TRUE(click(remove));
    ASSERT_TRUE(waitFor([] { return kxtest::popupWatch().texts().contains(text(171)); }));
    // The refused tile stays in the strip and in the dialog's list, so both still count two
    // although devsim now holds one.
    EXPECT_EQ(strip->tiles().size(), 2);
    EXPECT_EQ(dialog->extraFaces().size(), 2);
}

// Checks the chooser on its own, then an add in which GrpId serves as the marker: it must be
// missing after the local refusal and present once the device has added the face.
TEST_F(FaceRecordDialog, GroupChooserAndAddLeaveTheRecordAloneUntilTheDeviceAdded)
{
    ASSERT_TRUE(givenDevice());
    // Groups 3, 1, 2 are listed by id, each under its name, with 64-bit ids.
    {
        AddFaceToGrpWidget chooser(entry.get());
        QComboBox *box = chooser.groupBox();
        ASSERT_EQ(box->count(), 3);
        for (int i = 0; i < 3; ++i) {
            // The id is kept in the item's user data: row 0 holds 1, row 1 holds 2 and row 2 holds
            // 3.
            EXPECT_EQ(box->itemData(i, Qt::UserRole).toLongLong(), i + 1);
            EXPECT_EQ(box->itemText(i), entry->m_mapFaceGroups.value(i + 1).value("Name").toString());
        }
        EXPECT_TRUE(chooser.addButton()->isEnabled());
        // -1 means nothing was chosen. Selecting a row is not enough; the add button has to be
        // pressed.
        EXPECT_EQ(chooser.getGrpId(), -1);
        box->setCurrentIndex(1);
        chooser.addButton()->click();
        // Row 1 was selected, so the id is 2: the row's stored id is returned, not its index.
        EXPECT_EQ(chooser.getGrpId(), 2);
    }
    // A device without groups offers no add.
    {
        // A default-made entry that was never logged in and so has no face groups.
        DeviceIteminfo bare;
        AddFaceToGrpWidget chooser(&bare);
        EXPECT_EQ(chooser.groupBox()->count(), 0);
        EXPECT_FALSE(chooser.addButton()->isEnabled());
    }
    // An add without a name is refused here; a named one is added and only then takes the group.
    QJsonObject snapshot{{"Id", 5000},
                         {"Chn", 1},
                         {"Image2", QString::fromLatin1(QByteArray("\xff\xd8snap\xff\xd9").toBase64())}};
    // Mode 1 goes through InitAddToWidget(2), which is where the group 2 expected below comes
    // from.
    FaceItemInfo *dialog = open(1, &snapshot);
    ASSERT_TRUE(click(child<QPushButton>(dialog, "m_BtnOK")));
    ASSERT_TRUE(waitFor([] { return kxtest::popupWatch().texts().contains(text(287)); }));
    // The shared record must not carry the group yet, as nothing has been added.
    EXPECT_FALSE(snapshot.contains("GrpId"));
    ASSERT_TRUE(typeInto(child<QLineEdit>(dialog, "m_EdtName"), QStringLiteral("Kim Ash")));
    ASSERT_TRUE(click(child<QPushButton>(dialog, "m_BtnOK")));
    ASSERT_TRUE(waitFor([&] { return !frameOf(dialog)->isVisible(); }));
    // Read after the frame has closed, which happens on the device's acceptance.
    EXPECT_EQ(snapshot.value("GrpId"), QJsonValue(2));
    // The library's new face, the first id it hands out.
    ask(QStringLiteral("AI_getAddedFacesById"), QJsonObject{{QStringLiteral("FacesId"), QJsonArray{200}},
                                                            {QStringLiteral("SimpleInfo"), 0},
                                                            {QStringLiteral("WithImage"), 1},
                                                            {QStringLiteral("WithFeature"), 0}});
    // An ASSERT, since first() on the next line must not be called on an empty list.
    ASSERT_EQ(service->m_grpFacePics.size(), 1);
    const QJsonObject stored = service->m_grpFacePics.first();
    EXPECT_EQ(stored.value("Name").toString(), "Kim Ash");
    EXPECT_EQ(stored.value("GrpId"), QJsonValue(2));
    // The picture changes its key: what the snapshot holds as Image2 is stored by the library as
    // Image1.
    EXPECT_EQ(stored.value("Image1"), snapshot.value("Image2")) << "the snapped face is the picture";
}

TEST_F(FaceRecordDialog, RefusedAddLeavesTheSharedRecordAsItWas)
{
    // Makes devsim answer face requests with result 3, so the add reaches the device and is
    // refused there, unlike the missing name in the test before.
    ASSERT_TRUE(givenDevice({"--face-result", "3"}));
    // The record already has group 7 while the dialog adds to group 2, so a group written too
    // early would show as 7 turned into 2.
    QJsonObject snapshot{{"Id", 5001}, {"Chn", 0}, {"GrpId", 7}};
    // A separate copy: later changes to snapshot do not reach it, which lets the last check
    // compare the whole record.
    const QJsonObject before = snapshot;
    FaceItemInfo *dialog = open(1, &snapshot);
    ASSERT_TRUE(typeInto(child<QLineEdit>(dialog, "m_EdtName"), QStringLiteral("Lee")));
    ASSERT_TRUE(click(child<QPushButton>(dialog, "m_BtnOK")));
    // The message shows that the refusal has been handled, so the record is compared after the
    // point at which it might have been changed.
    ASSERT_TRUE(waitFor([] { return kxtest::popupWatch().texts().contains(text(1019)); }));
    EXPECT_TRUE(frameOf(dialog)->isVisible());
    EXPECT_EQ(snapshot, before);
}

// Opens the same record in the three layouts and checks by object name which widgets the missing
// right removes and which stay. The buttons for leaving the dialog have to remain.
TEST_F(FaceRecordDialog, AnAccountWithoutTheFaceRightSeesNoChangeAction)
{
    m_faceRight = false;
    ASSERT_TRUE(givenDevice());
    // SetUp has already set this user while the flag was true, so the user is set once more now
    // that it is false.
    Model_ServiceLocator::setCurUser(&m_user);
    QJsonObject record{{"Id", 101}, {"GrpId", 1}, {"Chn", 0}, {"Similarity", 87.5}, {"StartTime", 0}};
    // Mode 2 appears twice because its matched and unmatched layouts have different buttons.
    const struct
    {
        int mode;
        bool matched;
        QStringList hidden;
        QStringList shown;
    } cases[] = {
        {0, false, {"m_BtnOK", "m_BtnAddImg", "m_BtnBroswer", "m_BtnRemove"}, {"m_BtnExitModify"}},
        {2, true, {"m_BtnModify", "m_BtnOK"}, {"m_BtnExitModify", "m_LabSimilarity"}},
        {2, false, {"m_BtnAddTo"}, {"m_BtnExitAdd"}},
    };
    for (const auto &c : cases) {
        FaceItemInfo *dialog = open(c.mode, &record, c.matched);
        // Mode 0 loads the extra pictures from the device. Buttons are checked after that, since
        // the answer could still change what is shown.
        if (c.mode == 0) {
            ASSERT_TRUE(waitFor([dialog] { return dialog->strip()->tiles().size() == 2; }));
        }
        // isVisible() is also false when a parent is hidden, so a button hidden along with its
        // container passes too.
        for (const QString &name : c.hidden)
            EXPECT_FALSE(child<QWidget>(dialog, name.toLatin1())->isVisible())
                << c.mode << " " << name.toStdString();
        for (const QString &name : c.shown)
            EXPECT_TRUE(child<QWidget>(dialog, name.toLatin1())->isVisible())
                << c.mode << " " << name.toStdString();
        if (c.matched) {
            // 87.5 is shown with two decimals, StartTime 0 is the first second of 1970, and the
            // zero-based channel 0 is shown as CH1.
            EXPECT_EQ(child<QLabel>(dialog, "m_LabSimilarity")->text(), "87.50%");
            EXPECT_EQ(child<QLabel>(dialog, "m_LabSnapTime")->text(), "1970-01-01 00:00:00");
            EXPECT_EQ(child<QLabel>(dialog, "m_LabSnapCh")->text(), "CH1");
        }
        // The frame goes before the next case, which therefore opens at the top of the screen
        // again.
        frames.clear();
    }
}

// Works the chooser's library groups first and its snapped faces second. devsim's log shows what
// was really asked for, so the test can also prove that a search was not sent.
TEST_F(FaceRecordDialog, PictureChooserOffersGroupsPagesTheirFacesAndMovesTheSpan)
{
    const QString log = m_dir.filePath(QStringLiteral("face.log"));
    ASSERT_TRUE(givenDevice({"--face-log", log.toStdString()}));
    // Reads the log anew on each call and picks lines by a case-sensitive match on the type.
    // "AI_searchSnapedFaces" does not match "AI_stopSearchSnapedFaces", so searches and stops are
    // counted apart.
    auto requests = [log](const char *type) {
        QList<QJsonObject> out;
        QFile file(log);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (line.contains(type))
                    out << QJsonDocument::fromJson(line).object();
            }
        }
        return out;
    };
    // Set before the chooser is built. It is a static shared by the process, so it is put back to
    // 0 at the end.
    FaceOperateObj::s_EngineType = 1;
    auto *chooser = new SelDevFacePicDialog(entry.get());
    frames.push_back(std::make_unique<Dialog_Base>(chooser, QString()));
    frames.back()->show();
    // Groups 1 and 3 by id; group 2 (policy 2) is not offered; the snapped faces come last.
    auto *sources = child<QListWidget>(chooser, "m_pListGrp");
    // An ASSERT, because item() gives null for a missing row and the lines below use the rows at
    // once.
    ASSERT_EQ(sources->count(), 3);
    EXPECT_EQ(sources->item(0)->text(), entry->m_mapFaceGroups.value(1).value("Name").toString());
    EXPECT_EQ(sources->item(1)->text(), entry->m_mapFaceGroups.value(3).value("Name").toString());
    EXPECT_EQ(sources->item(2)->text(), text(1003));
    // The first group is searched at once: its 31 faces make two pages.
    auto *grid = child<KXSearchPicWidget>(chooser, "m_pSearchPic");
    // A page holds 30 faces, so 31 make one full page and a second with a single face.
    ASSERT_TRUE(waitFor([grid] { return grid->tiles().size() == 30; })) << grid->tiles().size();
    EXPECT_EQ(child<QLabel>(chooser, "m_pLabPage")->text(), "/2");
    // One request shows that opening searched the first group once, and its FaceInfo names group 1
    // alone.
    ASSERT_EQ(requests("AI_searchAddedFaces").size(), 1);
    EXPECT_EQ(requests("AI_searchAddedFaces").first().value("data").toObject().value("FaceInfo"),
              QJsonValue(QJsonArray{QJsonObject{{"GrpId", 1}}}));
    ASSERT_TRUE(click(child<QWidget>(chooser, "m_pBtnNext")));
    ASSERT_TRUE(waitFor([grid] { return grid->tiles().size() == 1; }));
    // currentPage() counts from 0 while the edit and the label count from 1: the second page is 1
    // here and "2" there.
    EXPECT_EQ(chooser->currentPage(), 1);
    // A typed page past the last one asks for the last page again, not for faces past the 31st.
    auto *pageEdit = child<QLineEdit>(chooser, "m_pEditPage");
    // The number itself fits a 32-bit int, but thirty times it, about 20 thousand million, does
    // not.
    ASSERT_TRUE(typeInto(pageEdit, "666666666"));
    m_pointer.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // The edit is corrected to the last page, which shows that the entry was limited and not just
    // ignored.
    ASSERT_TRUE(waitFor([pageEdit] { return pageEdit->text() == "2"; })) << pageEdit->text().toStdString();
    EXPECT_EQ(chooser->currentPage(), 1);
    ASSERT_TRUE(waitFor([grid] { return grid->tiles().size() == 1 && grid->tiles().first()->isVisible(); }))
        << grid->tiles().size();

    // A checked group face comes back as a library face with its picture.
    ASSERT_TRUE(waitFor([grid] { return grid->tiles().first()->isVisible(); }));
    // The page has one tile, so checking it makes the select-all box fully checked and not partly.
    grid->tiles().at(0)->findChild<QCheckBox *>()->click();
    EXPECT_EQ(child<QCheckBox>(chooser, "m_pChkAll")->checkState(), Qt::Checked)
        << "the one face of the page";
    QList<QJsonObject> picked;
    // Starts as the opposite of what is expected, so the check below proves that getSelPic() wrote
    // it.
    bool snapped = true;
    chooser->getSelPic(picked, snapped);
    EXPECT_FALSE(snapped);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_FALSE(picked.first().value("Image1").toString().isEmpty());

    // The snapped faces of a device whose channels are not in the trees: no channel to search, the message
    // says so and nothing is asked; the span buttons still move the span, by whole days.
    sources->setCurrentRow(2);
    ASSERT_TRUE(waitFor([] { return kxtest::popupWatch().texts().contains(text(626)); }));
    EXPECT_EQ(child<QStackedWidget>(chooser, "m_pRightStack")->currentIndex(), 1);
    const QString day = QDate::currentDate().toString("yyyy-MM-dd");
    auto *start = child<KxDateTimeEdit>(chooser, "m_pDateStart");
    auto *end = child<KxDateTimeEdit>(chooser, "m_pDateEnd");
    // The span starts as the whole current day, from its first to its last second.
    EXPECT_EQ(start->dateTime().toString("yyyy-MM-dd HH:mm:ss"), day + " 00:00:00");
    EXPECT_EQ(end->dateTime().toString("yyyy-MM-dd HH:mm:ss"), day + " 23:59:59");
    ASSERT_TRUE(click(child<QWidget>(chooser, "m_pBtnPrevDay")));
    const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    // Both ends move by one day with their times kept, so the span is again 00:00:00 to 23:59:59.
    ASSERT_TRUE(waitFor([&] { return start->dateTime().date() == QDate::currentDate().addDays(-1); }));
    EXPECT_EQ(start->dateTime().toString("yyyy-MM-dd HH:mm:ss"), yesterday + " 00:00:00");
    EXPECT_EQ(end->dateTime().toString("yyyy-MM-dd HH:mm:ss"), yesterday + " 23:59:59");
    // Neither choosing the source nor moving the span may have sent a search, as there is no
    // channel to name in it.
    EXPECT_TRUE(requests("AI_searchSnapedFaces").isEmpty());
    // Destroys the chooser while the entry is still logged in, so that its stop request can reach
    // the device.
    frames.clear();
    FaceOperateObj::s_EngineType = 0;
    // The log is written by another process, so it is polled. The stop is expected once, even
    // though no snapped search was sent.
    ASSERT_TRUE(waitFor([&] { return requests("AI_stopSearchSnapedFaces").size() == 1; }))
        << "closing stops the search";
}

} // namespace
