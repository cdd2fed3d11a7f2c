// The e-map page's own parts over the client's start-up (group tree and maps from a database prepared with
// sqlite3): the add or modify map dialog copying pictures made with ImageMagick into the e-map folder (byte
// equal, mode 0644, many at once, a used name, confirmations that stop part-way) and keeping every other file
// as it was whatever name or picture is given; the map configuration page's buttons in both modes; the page's
// stack of opened maps with the way back, and the tree and the map kept in step.
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxgroupTable.h"
#include "emap/KXAddEmapWidget.h"
#include "emap/KXConfigEmapWidget.h"
#include "emap/KXEMapsModel.h"
#include "emap/KXEditEmapWidget.h"
#include "emap/KXEmap.h"
#include "emap/KXEmapPage.h"
#include "emap/KXEmapRegistration.h"
#include "emap/KXEmapTreeView.h"
#include "emap/KXSelMapWidget.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXAppSettings.h"
#include "settings/KXEventTypes.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"
#include "support/RunProgram.h"
#include "support/ShellFixture.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/SSToolButton.h"

namespace {

// The picture folder used here is the program's own, so it is emptied before and after each test,
// while source pictures are made in scratch. SetUp already runs the whole start-up with two nested
// groups and no maps; each test stores the maps it needs through the model.
class EmapPage : public kxtest::ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        folder = KXAddEmapWidget::emapFolder();
        QDir(folder).removeRecursively();
        // The folder path ends in "E-Map/", so cutting those 6 characters leaves the program
        // folder with its slash: "/opt/app/E-Map/" gives "/opt/app/".
        programDir = folder.left(folder.size() - int(qstrlen("E-Map/")));
        sql(QStringLiteral(
            "INSERT INTO TGroup(ID, Name, parentID) VALUES (2, 'gate', 1), (3, 'inner', 2);"
            "INSERT INTO TGroupChannel(ID, Name, GroupID, DeviceID, NO) VALUES (601, 'gate_1', 2, 9, 0), "
            "(602, 'deep_1', 3, 9, 1);"));
        ASSERT_TRUE(whenStarted());
    }
    void TearDown() override
    {
        QDir(folder).removeRecursively();
        ShellTest::TearDown();
    }
    bool whenStarted()
    {
        KXExtensionTable &table = KXExtensionTable::instance();
        // Cleared first because the table is shared by the tests of the process and would
        // otherwise still hold the last test's entries.
        table.clear();
        registerPages({0});
        table.registerService(
            {QStringLiteral("kx_treeModel"), [](QObject *registry) { return new kxTreeModel(registry); }});
        table.registerStartupLoad({QStringLiteral("group tree"),
                                   [](QObject *receiver) {
                                       if (groups()) {
                                           groups()->InitData(receiver);
                                           return;
                                       }
                                       for (int type : {KXEvDbGroup, KXEvDbGroupChannel})
                                           kxgroupTable::notifyUI(type, KXDbOpQuery, true, receiver, nullptr);
                                   },
                                   {KXEvDbGroup, KXEvDbGroupChannel},
                                   [](int type) {
                                       if (groups())
                                           groups()->copyLoadedRows(type);
                                   }});
        table.registerAfterLoadStep({QStringLiteral("group tree"), [] {
                                         if (groups())
                                             groups()->initModel();
                                     }});
        registerEmap(table);
        registry()->repairDB();
        window();
        registry()->createServices();
        registry()->initServices();
        return kxtest::waitUntil([this] { return registry()->loadsFinished(); }, 30000);
    }
    static kxTreeModel *groups() { return Model_ServiceLocator::getGroupModel(); }
    static KXEMapsModel *maps() { return Model_ServiceLocator::service<KXEMapsModel>(); }

    // A picture of w x h pixels made with ImageMagick, named name in the test's scratch folder.
    QString picture(const QString &name, int w = 40, int h = 30)
    {
        const QString path = scratch.filePath(name);
        // The format follows the name; a name with another suffix still holds a PNG.
        const QString target = name.endsWith(QLatin1String(".ini")) ? QStringLiteral("png:") + path : path;
        EXPECT_TRUE(kxtest::runProgram(QStringLiteral("convert"),
                                       {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(w).arg(h),
                                        QStringLiteral("xc:#a0c0e0"), target}));
        return path;
    }
    static QByteArray bytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Every file below the program folder but the e-map folder, with a digest of its content.
    QMap<QString, QByteArray> programFiles() const
    {
        // Keyed by path with a digest as value, so comparing two results shows a file that was
        // added, removed or changed.
        QMap<QString, QByteArray> files;
        // Hidden is named because QDir::Files alone leaves out dot files.
        QDirIterator it(programDir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(folder))
                files.insert(path, QCryptographicHash::hash(bytes(path), QCryptographicHash::Sha256));
        }
        return files;
    }
    // A map stored through the model, as the tiles store the dialog's maps.
    KXEmap *storedMap(const QString &name, const QString &path)
    {
        // The model keeps this pointer, so the map must not be deleted while it is listed. The
        // picture need not exist: one test below stores a path without a file just to occupy a
        // name.
        auto *map = new KXEmap(name, path);
        EXPECT_TRUE(maps()->addEmap(map));
        return map;
    }
    // Runs one confirmation of content; whether it ended the dialog accepted.
    static bool confirmed(KXAddEmapWidget &content)
    {
        // The spy has to be there before the click, as click() runs the dialog's handler before it
        // returns.
        QSignalSpy done(&content, &Widget_DialogBase::doneRequest);
        content.findChild<QPushButton *>(QStringLiteral("tablebtn"))->click();
        // No signal, another result or a second signal for the one click all give false.
        return done.size() == 1 && done.at(0).at(0).value<ResultType>() == ResultAccepted;
    }
    static void setName(KXAddEmapWidget &content, const QString &name)
    {
        content.findChild<QLineEdit *>(QStringLiteral("m_pEditMapName"))->setText(name);
    }
    static QStringList names(const QList<KXEmap *> &list)
    {
        QStringList out;
        for (const KXEmap *map : list)
            out << map->Name + QLatin1Char('|') + QFileInfo(map->Path).fileName();
        return out;
    }

    QTemporaryDir scratch;
    QString folder;
    QString programDir;
};

TEST_F(EmapPage, AddedPicturesAreByteEqualCopiesNamedAfterTheMap)
{
    const QString plan = picture(QStringLiteral("plan.JPG"), 400, 300);
    KXAddEmapWidget one;
    setName(one, QStringLiteral("Ground"));
    one.chooseFiles({plan});
    ASSERT_TRUE(confirmed(one));
    // takeNewMaps hands the maps over to the caller, which is why the tests delete them; here they
    // are not stored through the model.
    const QList<KXEmap *> ground = one.takeNewMaps();
    ASSERT_EQ(names(ground), QStringList{QStringLiteral("Ground|Ground.JPG")});
    EXPECT_EQ(ground.first()->Path, folder + QStringLiteral("Ground.JPG"));
    EXPECT_EQ(bytes(ground.first()->Path), bytes(plan));
    // The flags have one hex digit for each of user, group and others, so 0x0777 keeps those three
    // and drops the separate owner digit. Read and write for the user are 0x0400 and 0x0200,
    // reading for group and others 0x0040 and 0x0004, together 0x0644.
    EXPECT_EQ(
        int(QFile(ground.first()->Path).permissions() & 0x0777),
        int(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther))
        << "0644";
    qDeleteAll(ground);

    KXAddEmapWidget three;
    setName(three, QStringLiteral("Floor"));
    // A single picture takes the name as it is, while several get "(0)", "(1)", "(2)" in the order
    // chosen, in the map's name and in the file's. Each keeps its own suffix with its letter case.
    three.chooseFiles({picture(QStringLiteral("a.png")), picture(QStringLiteral("b.jpeg")),
                       picture(QStringLiteral("c.PNG"))});
    ASSERT_TRUE(confirmed(three));
    const QList<KXEmap *> floors = three.takeNewMaps();
    EXPECT_EQ(names(floors),
              (QStringList{QStringLiteral("Floor(0)|Floor(0).png"), QStringLiteral("Floor(1)|Floor(1).jpeg"),
                           QStringLiteral("Floor(2)|Floor(2).PNG")}));
    qDeleteAll(floors);
}

TEST_F(EmapPage, AStoppedConfirmationHandsOverNothingTwice)
{
    // The taken name is the second that the dialog would give, so the clash is not with the first
    // picture but with the one after Floor(0).
    storedMap(QStringLiteral("Floor(1)"), folder + QStringLiteral("Floor(1).png"));
    KXAddEmapWidget content;
    setName(content, QStringLiteral("Floor"));
    content.chooseFiles({picture(QStringLiteral("a.png")), picture(QStringLiteral("b.png"))});
    EXPECT_FALSE(confirmed(content)) << "Floor(1) is used";
    EXPECT_EQ(QToolTip::text(), LoadStringFromID(1197));
    // The same dialog with the same files is confirmed again. Had the first try left its Floor(0)
    // in the list, three maps would be handed over instead of two.
    setName(content, QStringLiteral("Level"));
    ASSERT_TRUE(confirmed(content));
    const QList<KXEmap *> handed = content.takeNewMaps();
    EXPECT_EQ(names(handed),
              (QStringList{QStringLiteral("Level(0)|Level(0).png"), QStringLiteral("Level(1)|Level(1).png")}))
        << "only the maps of the confirmation that ended the dialog";
    qDeleteAll(handed);
}

// Names and pictures that would put a file outside the e-map folder, or replace another map's picture.
TEST_F(EmapPage, NoFileOutsideTheFolderOrOfAnotherMapChanges)
{
    QDir().mkpath(folder);
    const QString kept = folder + QStringLiteral("Keep.png");
    QFile::copy(picture(QStringLiteral("keep.png")), kept);
    // The map is called Old but its file Keep.png, so the name Keep is free among the maps and the
    // clash lies in the file alone.
    storedMap(QStringLiteral("Old"), kept);
    QFile settings(KXAppSettings::instance()->fileName());
    // The settings file is made if need be, so that the snapshot has a file in the program folder
    // to watch.
    if (!settings.exists() && settings.open(QIODevice::WriteOnly))
        settings.write("[function-customize]\n");
    settings.close();
    const QMap<QString, QByteArray> before = programFiles();
    ASSERT_FALSE(before.isEmpty()) << "the settings file lies in the program folder";
    // With x.ini the name "../kxclient" would lead to kxclient.ini in the program folder, one
    // level above the pictures. "a/b" and ".." try a separator and the parent folder alone, Plan a
    // suffix that is not a picture's over PNG content, and Keep a target that belongs to another
    // map.
    const struct
    {
        const char *name;
        const char *file;
    } cases[] = {
        {"../kxclient", "x.ini"}, {"../kxclient", "x.png"}, {"a/b", "x.png"},
        {"..", "x.png"},          {"Plan", "x.ini"},        {"Keep", "k.png"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 with %2").arg(QLatin1String(row.name), QLatin1String(row.file)).toStdString());
        KXAddEmapWidget content;
        setName(content, QString::fromUtf8(row.name));
        content.chooseFiles({picture(QString::fromUtf8(row.file))});
        EXPECT_FALSE(confirmed(content));
        EXPECT_EQ(lastPopupText(), LoadStringFromID(1199));
        EXPECT_TRUE(content.takeNewMaps().isEmpty());
    }
    EXPECT_EQ(programFiles(), before);
    EXPECT_EQ(bytes(kept), bytes(scratch.filePath(QStringLiteral("keep.png")))) << "another map's picture";
    // programFiles() skips the e-map folder, so stray files in it are looked for separately;
    // hidden ones count too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Keep.png")});
}

TEST_F(EmapPage, RenamingAMapRenamesItsPictureOnlyInsideTheFolder)
{
    QDir().mkpath(folder);
    QFile::copy(picture(QStringLiteral("plan.JPG")), folder + QStringLiteral("Ground.JPG"));
    KXEmap *ground = storedMap(QStringLiteral("Ground"), folder + QStringLiteral("Ground.JPG"));
    {
        // The dialog writes into this copy; the listed map and its row change with modifyEmap at
        // the end.
        KXEmap changed(*ground);
        KXAddEmapWidget content(nullptr, &changed);
        EXPECT_FALSE(confirmed(content)) << "an unchanged name with the current picture";
        setName(content, QStringLiteral("Plan"));
        ASSERT_TRUE(confirmed(content));
        EXPECT_EQ(changed.Name, QStringLiteral("Plan"));
        // The suffix .JPG comes from the old picture, as no file was chosen. The picture is moved,
        // not copied, so the old file name has to be gone.
        EXPECT_EQ(changed.Path, folder + QStringLiteral("Plan.JPG"));
        EXPECT_TRUE(QFile::exists(changed.Path));
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("Ground.JPG")));
        ASSERT_TRUE(maps()->modifyEmap(&changed));
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT Name || '|' || Path FROM TEmap")),
              QStringLiteral("Plan|") + folder + QStringLiteral("Plan.JPG"));

    // A picture outside the folder keeps its name and place; the map's name still changes.
    const QString outside = picture(QStringLiteral("outside.png"));
    KXEmap *away = storedMap(QStringLiteral("Away"), outside);
    KXEmap changed(*away);
    KXAddEmapWidget content(nullptr, &changed);
    setName(content, QStringLiteral("Near"));
    ASSERT_TRUE(confirmed(content));
    EXPECT_EQ(changed.Name, QStringLiteral("Near"));
    EXPECT_EQ(changed.Path, outside);
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(EmapPage, AChosenFileThatIsNotTheMapsPictureIsCopiedNotMoved)
{
    QDir().mkpath(folder);
    QFile::copy(picture(QStringLiteral("plan.png")), folder + QStringLiteral("Ground.png"));
    KXEmap *ground = storedMap(QStringLiteral("Ground"), folder + QStringLiteral("Ground.png"));
    // A picture beside the program: its path begins with the program folder.
    const QString beside = programDir + QStringLiteral("beside.png");
    // 64x48 against the 40x30 of the first picture makes the two differ, so equal bytes below mean
    // that the new one took its place.
    QFile::copy(picture(QStringLiteral("new.png"), 64, 48), beside);
    const QMap<QString, QByteArray> before = programFiles();
    KXEmap changed(*ground);
    KXAddEmapWidget content(nullptr, &changed);
    // The chosen path begins with the program folder but does not lie in E-Map, so judging by that
    // prefix alone would take it for the map's own picture and move it.
    content.chooseFiles({beside});
    ASSERT_TRUE(confirmed(content)) << "the name may stay with a new picture";
    // Ground.png exists already and is replaced, which is allowed because it is the picture of the
    // map being changed; in the Keep case above the file belonged to another map.
    EXPECT_EQ(changed.Path, folder + QStringLiteral("Ground.png"));
    EXPECT_EQ(bytes(changed.Path), bytes(beside));
    EXPECT_EQ(programFiles(), before) << "the chosen file stays where it was";
    // TearDown clears the e-map folder alone, so this file must be removed here.
    QFile::remove(beside);
}

TEST_F(EmapPage, ConfigurationButtonsFollowModeAndSelection)
{
    QDir().mkpath(folder);
    QFile::copy(picture(QStringLiteral("plan.png"), 800, 600), folder + QStringLiteral("Ground.png"));
    KXEmap *ground = storedMap(QStringLiteral("Ground"), folder + QStringLiteral("Ground.png"));
    KXConfigEmapWidget page;
    page.resize(966, 705);
    page.initEditEmapWidget(ground, 966, 705);
    page.show();
    // isVisible() is true for a child only if its parents are shown too, so the page has to be on
    // screen before the buttons are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Lists the visible buttons in the fixed order below, without the 6 characters "m_pBtn":
    // "m_pBtnBack" gives "Back".
    auto shown = [&page] {
        QStringList visible;
        for (const char *name : {"m_pBtnBack", "m_pBtnAddMap", "m_pBtnEditMap", "m_pBtnDelMap",
                                 "m_pBtnEditCh", "m_pBtnDelCh", "m_pBtnClearAlarm"}) {
            if (page.findChild<QWidget *>(QLatin1String(name))->isVisible())
                visible << QLatin1String(name).mid(6);
        }
        return visible.join(QLatin1Char(' '));
    };
    EXPECT_EQ(shown(), QStringLiteral("Back AddMap"));
    // The second value is the kind of the selected object: 0, a hot spot, brings the channel
    // buttons, 1, a hot region, the map buttons instead, and -1 takes both pairs away.
    page.showEditEmapObjectButtonResp(true, 0);
    EXPECT_EQ(shown(), QStringLiteral("Back AddMap EditCh DelCh"));
    page.showEditEmapObjectButtonResp(true, 1);
    EXPECT_EQ(shown(), QStringLiteral("Back AddMap EditMap DelMap"));
    page.showEditEmapObjectButtonResp(true, -1);
    EXPECT_EQ(shown(), QStringLiteral("Back AddMap"));
    auto *toggle = page.findChild<QPushButton *>(QStringLiteral("m_pBtnPreview"));
    EXPECT_EQ(toggle->text(), QStringLiteral("Preview"));
    // Preview mode hides the editing buttons and shows ClearAlarm; the second click restores the
    // page as it is without a selection.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(page.editor()->isEditMode());
    EXPECT_EQ(shown(), QStringLiteral("ClearAlarm")) << "no way back in preview mode";
    EXPECT_EQ(toggle->text(), LoadStringFromID(1201));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(page.editor()->isEditMode());
    EXPECT_EQ(shown(), QStringLiteral("Back AddMap"));
    EXPECT_EQ(toggle->text(), LoadStringFromID(1202));
}

TEST_F(EmapPage, NestedMapsGoBackOneAtATimeAndTheTreeFollowsTheMap)
{
    QDir().mkpath(folder);
    QFile::copy(picture(QStringLiteral("a.png"), 800, 600), folder + QStringLiteral("First.png"));
    QFile::copy(picture(QStringLiteral("b.png"), 800, 600), folder + QStringLiteral("Second.png"));
    KXEmap *first = storedMap(QStringLiteral("First"), folder + QStringLiteral("First.png"));
    KXEmap *second = storedMap(QStringLiteral("Second"), folder + QStringLiteral("Second.png"));
    KXEmapPage page;
    page.resize(1200, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.mapTiles()->mapTiles().size(), 2);

    QSignalSpy treeClicks(&page, &KXEmapPage::onTreeChannelSig);
    // The view works on a sort and filter proxy, so an index of the tree model must be mapped
    // before the page can use it.
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(page.treeView()->model());
    ASSERT_TRUE(proxy);
    const QModelIndex gateRow = proxy->mapFromSource(groups()->getModelIndex(groups()->getChForID(601)));
    ASSERT_TRUE(gateRow.isValid());
    page.pressTreeChannel(gateRow);
    page.pressObjectResponse(602);
    EXPECT_EQ(treeClicks.size(), 0) << "nothing is open on the tiles";

    page.openEmapEditRsp(first, nullptr);
    // A guarded pointer, since an opened map's widget is deleted on the way back and the test
    // watches for that.
    QPointer<KXConfigEmapWidget> bottom = qobject_cast<KXConfigEmapWidget *>(page.stack()->currentWidget());
    ASSERT_TRUE(bottom);
    // The lower map is put in preview mode first, so that the return can show that its mode was
    // kept.
    QTest::mouseClick(bottom->findChild<QPushButton *>(QStringLiteral("m_pBtnPreview")), Qt::LeftButton);
    // The signal stands in for a press on a hot region that leads to second; the page puts a new
    // widget on top of the stack.
    emit bottom->openRegionReq(second, bottom);
    QPointer<KXConfigEmapWidget> top = qobject_cast<KXConfigEmapWidget *>(page.stack()->currentWidget());
    ASSERT_TRUE(top && top != bottom);
    EXPECT_EQ(top->map(), second);
    page.openEmapEditRsp(nullptr, top);
    EXPECT_EQ(page.stack()->currentWidget(), top) << "a hot region of a deleted map opens nothing";

    // A pressed hot spot two groups deep opens both groups and selects its channel.
    page.treeView()->collapseAll();
    emit top->pressEmapObjSig(602);
    const QModelIndex current = page.treeView()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.data().toString(), QStringLiteral("deep_1"));
    EXPECT_TRUE(page.treeView()->isExpanded(current.parent()));
    EXPECT_TRUE(page.treeView()->isExpanded(current.parent().parent()));
    page.pressTreeChannel(current);
    // One signal in all: selecting the channel from the map did not send a tree press back, which
    // would otherwise run between map and tree in a circle.
    ASSERT_EQ(treeClicks.size(), 1);
    EXPECT_EQ(treeClicks.at(0).at(0).toULongLong(), 602u);

    QTest::mouseClick(top->findChild<SSToolButton *>(QStringLiteral("m_pBtnBack")), Qt::LeftButton);
    EXPECT_EQ(page.stack()->currentWidget(), bottom);
    EXPECT_FALSE(bottom->editor()->isEditMode()) << "the map below is still in preview mode";
    // The widget is deleted later, from the event loop, so the check is repeated until the pointer
    // is null.
    QTRY_VERIFY(top.isNull());
    // The way back is hidden in preview mode, so edit mode has to come first.
    QTest::mouseClick(bottom->findChild<QPushButton *>(QStringLiteral("m_pBtnPreview")), Qt::LeftButton);
    QTest::mouseClick(bottom->findChild<SSToolButton *>(QStringLiteral("m_pBtnBack")), Qt::LeftButton);
    EXPECT_EQ(page.stack()->currentIndex(), 0);
    QTRY_VERIFY(bottom.isNull());
}

} // namespace
