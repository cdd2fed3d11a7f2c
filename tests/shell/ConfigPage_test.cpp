// The system configuration page: what Save stores per login mode (read back by Python's configparser and
// the sqlite3 tool), the threshold rule, Default per tab, the language list and the focus order.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "settings/DataBaseWrap.h"
#include "settings/GlobalArg.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "settings/KXUser.h"
#include "support/KitWidgetsFixture.h"
#include "widgets/KxFileComboBox.h"
#include "widgets/KXXPComboBox.h"
#include "shell/Widget_Config.h"
#include "shell/Widget_Config_General.h"
#include "widgets/Widget_Popup.h"
#include "settings/kxDataBase.h"

namespace {

// Returns the trimmed standard output. A tool that cannot start, exceeds 20 seconds or exits with
// an error yields a "<failed: ...>" text instead, so the caller's comparison fails and shows the
// tool's own message.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QStringLiteral("<failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Gives each test emptied shared settings, a private copy of the default database and account
// mode. Values are put in through the settings or the sqlite3 tool and read back by outside
// programs, so a mistake that the client makes alike in writing and reading cannot hide.
class ConfigPage : public kxtest::KitWidgetsTest
{
protected:
    void SetUp() override
    {
        kxtest::KitWidgetsTest::SetUp();
        m_settings = KXAppSettings::instance();
        shared()->clear();
        shared()->sync();
        m_db = m_dir.filePath(QStringLiteral("kxclient.db"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_db));
        // QFile::copy takes over the source's permissions, so the copy of a read-only default
        // database could not be written without this.
        QFile::setPermissions(m_db, QFile::ReadOwner | QFile::WriteOwner);
        kxDataBase::setDatabaseFile(m_db);
        loginMode(0);
    }
    void TearDown() override
    {
        // The wrapper is released while the database path still names this test's copy; only then
        // is the path emptied.
        DataBaseWrap::releaseDbWrap();
        kxDataBase::setDatabaseFile(QString());
        // The flags sit on the shared settings instance, so one left on would carry over into the
        // next test.
        for (int flag : {int(KXAppSettings::customerPemra), int(KXAppSettings::customerLiveDefaultStream)})
            m_settings->setFlag(flag, false);
        KXAppSettings::setLoginTypeSource(nullptr);
        shared()->clear();
        shared()->sync();
        kxtest::KitWidgetsTest::TearDown();
    }
    static KXSharedSettings *shared() { return KXAppSettingItemBase::settings(); }
    // Mode 0 is the account login and 1 the device login. The lambda holds the mode by value
    // because it is called after this function has returned. Set the mode before building a page,
    // whose tabs depend on it.
    void loginMode(int mode)
    {
        KXAppSettings::setLoginTypeSource([mode] { return mode; });
    }
    // Writes past the page, straight into the settings. Call it before the page is built, which
    // loads its fields from there.
    void store(const KXAppSettingItem &item, const QVariant &value) { shared()->setValue(item.key(), value); }
    // The settings file as Python's configparser reads it: section/key=value lines, sorted.
    QString iniAsRead(const QStringList &keys)
    {
        // Another process reads the file, so pending values must be on disk first.
        shared()->sync();
        // RawConfigParser leaves percent signs alone, and optionxform=str keeps the case of the
        // keys, which configparser would otherwise lower. Each key must hold exactly one slash:
        // "file/video" is option video in section file. The fallback tells a missing key,
        // "<absent>", from one stored empty, and the lines come in the order of the keys asked
        // for.
        QString script = QStringLiteral("import configparser,sys\n"
                                        "c=configparser.RawConfigParser()\n"
                                        "c.optionxform=str\n"
                                        "c.read(sys.argv[1])\n"
                                        "for k in sys.argv[2:]:\n"
                                        "  s,o=k.split('/')\n"
                                        "  print(k+'='+c.get(s,o,fallback='<absent>'))\n");
        return runTool(QStringLiteral("python3"),
                       QStringList{QStringLiteral("-c"), script, shared()->fileName()} + keys);
    }
    QString sql(const QString &statement) { return runTool(QStringLiteral("sqlite3"), {m_db, statement}); }
    // An account row made with the sqlite3 tool, and its record as the login would give it.
    std::unique_ptr<KXUser> account(bool autoLogin)
    {
        // Both statements go through one sqlite3 run because last_insert_rowid() is kept per
        // connection; a second run would print 0.
        const QString id = sql(QStringLiteral("INSERT INTO TUser(Name, Password, Type, AutoLogin) "
                                              "VALUES('admin', 'x', 0, %1); SELECT last_insert_rowid();")
                                   .arg(autoLogin ? 1 : 0));
        auto user = std::make_unique<KXUser>();
        user->m_nID = id.toLongLong();
        user->m_strName = QStringLiteral("admin");
        user->m_nType = 0;
        user->m_bAutoLogin = autoLogin;
        return user;
    }
    QString popupText() const
    {
        return m_msg->lastPopup() ? m_msg->lastPopup()->text() : QString();
    }

    KXAppSettings *m_settings = nullptr;
    QString m_db;
};

QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

TEST_F(ConfigPage, SaveInAccountModeStoresEveryValueAndTheAutoLogin)
{
    // The mask offers the languages of bits 1, 8 and 128, in that order, with the first one
    // current. Index 1 chosen below is therefore bit 8, which is why the file must hold
    // LanguageCurrent=8 and the code become DEU.
    store(m_settings->m_languageMask, 1u | 8u | 128u);
    store(m_settings->m_languageCurrent, 1u);
    // The account starts without auto login, so the 1 read from TUser at the end can only come
    // from Save.
    auto user = account(false);
    Widget_Config page(user.get());
    Widget_Config_General *general = page.generalTab();
    Widget_Config_File *file = page.fileTab();
    ASSERT_EQ(page.m_ui.tabWidget->count(), 2);
    EXPECT_EQ(page.m_ui.tabWidget->widget(0), general);

    general->m_ui.languagecomboBox->setCurrentIndex(1); // German
    general->m_ui.logKTimecomboBox->setCurrentIndex(2);
    general->m_ui.logincheckBox->setChecked(true);
    general->m_ui.statuecheckBox->setChecked(false);
    file->m_ui.lineEdit->setText(QStringLiteral("750"));
    file->m_ui.RecordTypeCombox->setCurrentIndex(1);
    file->m_ui.RecordSizeCombox->setCurrentIndex(3);
    // The path is put into the list and selected directly, which spares the test a file dialog.
    file->m_ui.configfilevideoBox->insertItem(0, m_dir.filePath(QStringLiteral("rec")));
    file->m_ui.configfilevideoBox->setCurrentIndex(0);
    file->m_ui.configsoundAlarm->insertItem(0, m_dir.filePath(QStringLiteral("ring.wav")));
    file->m_ui.configsoundAlarm->setCurrentIndex(0);
    QTest::mouseClick(page.m_ui.configsaveButton, Qt::LeftButton);

    // Account mode writes the folders under "file" and leaves "file-device" absent. The auto login
    // is absent too, as it belongs to the account's database row. "file/report=" is stored but
    // empty, which differs from absent. Keys the test did not touch, such as file/CaptureType, are
    // still written with the values the page loaded.
    EXPECT_EQ(iniAsRead({"function-customize/LanguageCurrent", "gen/logkeepingtime", "gen/liveviewstatus",
                         "gen/liveDefaultStream", "file/DiskFree", "file/IsSetDiskFree", "file/RecordType",
                         "file/MaxSize", "file/CaptureType", "file/video", "file/report", "sound/alarminput",
                         "sound/motiondetection", "file-device/video", "gen/autologin"}),
              QStringList({"function-customize/LanguageCurrent=8", "gen/logkeepingtime=2",
                           "gen/liveviewstatus=false", "gen/liveDefaultStream=1", "file/DiskFree=750",
                           "file/IsSetDiskFree=true", "file/RecordType=1", "file/MaxSize=3", "file/CaptureType=2",
                           "file/video=" + m_dir.filePath(QStringLiteral("rec")), "file/report=",
                           "sound/alarminput=" + m_dir.filePath(QStringLiteral("ring.wav")),
                           "sound/motiondetection=" + m_settings->m_soundMotionDetection.defaultValue().toString(),
                           "file-device/video=<absent>", "gen/autologin=<absent>"})
                  .join('\n'));
    EXPECT_EQ(m_settings->m_strLanguageCode, QStringLiteral("DEU"));
    EXPECT_EQ(sql(QStringLiteral("SELECT AutoLogin FROM TUser WHERE Name = 'admin'")), QStringLiteral("1"));
    EXPECT_EQ(popupText(), QStringLiteral("T228"));
}

// The device login has no account and no general tab, so the file tab carries the language box.
// With mask 1 and 4, index 1 is bit 4, stored as LanguageCurrent=4. The absent keys prove that
// neither the account folders nor the general tab's values are written.
TEST_F(ConfigPage, SaveInDeviceModeStoresTheDeviceFoldersAndTheLanguageOfTheFileTab)
{
    loginMode(1);
    store(m_settings->m_languageMask, 1u | 4u);
    Widget_Config page;
    ASSERT_EQ(page.m_ui.tabWidget->count(), 1);
    Widget_Config_File *file = page.fileTab();
    // The page is never shown, so isVisible() would be false for both widgets; isVisibleTo() tells
    // whether they would show along with the tab.
    EXPECT_FALSE(file->m_ui.m_DiskFrame->isVisibleTo(file));
    EXPECT_TRUE(file->m_ui.languagecomboBox->isVisibleTo(file));
    file->m_ui.languagecomboBox->setCurrentIndex(1); // Russian
    file->m_ui.configfilepictureBox->insertItem(0, m_dir.filePath(QStringLiteral("pics")));
    file->m_ui.configfilepictureBox->setCurrentIndex(0);
    QTest::mouseClick(page.m_ui.configsaveButton, Qt::LeftButton);

    EXPECT_EQ(iniAsRead({"function-customize/LanguageCurrent", "file-device/picture", "file/picture",
                         "gen/logkeepingtime"}),
              QStringList({"function-customize/LanguageCurrent=4",
                           "file-device/picture=" + m_dir.filePath(QStringLiteral("pics")),
                           "file/picture=<absent>", "gen/logkeepingtime=<absent>"})
                  .join('\n'));
    EXPECT_EQ(m_settings->m_strLanguageCode, QStringLiteral("RUS"));
}

TEST_F(ConfigPage, ThresholdIsCheckedOnlyWhereTheOperatorCanEditIt)
{
    struct Case
    {
        const char *why;
        int mode;
        bool alarmOn;
        const char *stored;
        const char *typed; // null: left as loaded
        bool saved;
        const char *fieldAfter;
    };
    // A refused entry puts 500 into the field, not the stored 600. The limit itself passes. In the
    // last two cases a stored 120 is below the limit, yet Save goes through and leaves it, since
    // the operator has no way to correct the field.
    const Case cases[] = {
        {"below 500 while editable", 0, true, "600", "120", false, "500"},
        {"not a number", 0, true, "600", "abc", false, "500"},
        {"exactly 500", 0, true, "600", "500", true, "500"},
        {"alarm off: the field is disabled", 0, false, "120", nullptr, true, "120"},
        {"device mode: the field is hidden", 1, true, "120", nullptr, true, "120"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        loginMode(c.mode);
        // Settings last from round to round, so each round stores everything it relies on.
        store(m_settings->m_fileIsSetDiskFree, c.alarmOn);
        store(m_settings->m_fileDiskFree, QString::fromLatin1(c.stored));
        store(m_settings->m_fileMaxSize, 0);
        Widget_Config page;
        Widget_Config_File *file = page.fileTab();
        if (c.typed)
            file->m_ui.lineEdit->setText(QLatin1String(c.typed));
        // The size is the witness for the whole Save: stored as 0 and set to 2 here, it must still
        // read 0 after a refusal. A Save that skipped just the threshold and wrote the rest would
        // fail this.
        file->m_ui.RecordSizeCombox->setCurrentIndex(2);
        QSignalSpy saved(&page, &Widget_Config::triggerTimer);
        QTest::mouseClick(page.m_ui.configsaveButton, Qt::LeftButton);
        EXPECT_EQ(saved.count(), c.saved ? 1 : 0);
        EXPECT_EQ(iniAsRead({"file/MaxSize"}), c.saved ? QStringLiteral("file/MaxSize=2")
                                                       : QStringLiteral("file/MaxSize=0"));
        EXPECT_EQ(file->m_ui.lineEdit->text(), QLatin1String(c.fieldAfter));
    }
}

TEST_F(ConfigPage, DefaultResetsOnlyTheShownTab)
{
    // The stored values differ from what Default must show: record type 0 has to give way to mp4,
    // and the language has to become bit 8, the stored default.
    store(m_settings->m_languageMask, 1u | 8u);
    store(m_settings->m_languageDefault, 8u);
    store(m_settings->m_fileRecordType, 0);
    auto user = account(true);
    Widget_Config page(user.get());
    Widget_Config_General *general = page.generalTab();
    Widget_Config_File *file = page.fileTab();
    general->m_ui.logKTimecomboBox->setCurrentIndex(2);
    file->m_ui.lineEdit->setText(QStringLiteral("900"));
    ASSERT_EQ(general->m_ui.logincheckBox->isChecked(), true) << "filled from the account";

    page.m_ui.tabWidget->setCurrentIndex(0);
    QTest::mouseClick(page.m_ui.configdefaultButton, Qt::LeftButton);
    EXPECT_EQ(general->m_ui.logKTimecomboBox->currentIndex(), 0);
    EXPECT_FALSE(general->m_ui.logincheckBox->isChecked());
    EXPECT_TRUE(general->m_ui.m_pRadioBtnSub->isChecked());
    EXPECT_EQ(general->m_ui.languagecomboBox->currentData().toUInt(), 8u);
    EXPECT_EQ(file->m_ui.lineEdit->text(), QStringLiteral("900")) << "the file tab is not shown";

    // The first Default left the log time at index 0, so it is moved to 1 again; otherwise a wrong
    // second reset of the hidden general tab would go unnoticed.
    page.m_ui.tabWidget->setCurrentIndex(1);
    general->m_ui.logKTimecomboBox->setCurrentIndex(1);
    QTest::mouseClick(page.m_ui.configdefaultButton, Qt::LeftButton);
    EXPECT_EQ(file->m_ui.lineEdit->text(), QStringLiteral("600"));
    EXPECT_EQ(file->m_ui.RecordTypeCombox->currentText(), QStringLiteral("mp4"));
    EXPECT_EQ(file->m_ui.RecordSizeCombox->currentText(), QStringLiteral("1G"));
    EXPECT_EQ(general->m_ui.logKTimecomboBox->currentIndex(), 1) << "the general tab is not shown";
    // SetUp cleared the settings and this test never stored the threshold, so the key would exist
    // only if Default had written it.
    EXPECT_EQ(iniAsRead({"file/DiskFree"}), QStringLiteral("file/DiskFree=<absent>")) << "Default writes nothing";
}

TEST_F(ConfigPage, LanguageListFollowsTheMask)
{
    struct Case
    {
        const char *why;
        quint32 mask;
        quint32 current;
        QStringList texts;
        quint32 chosen;
        const char *code;
    };
    // Each set bit of the mask gives one entry, from low to high. With 128 and 1024 both entries
    // read T339, so the choice must follow the entry's bit and not its text. A current language of
    // 4 under mask 1|8 falls back to the first entry. An empty mask yields no entry and 0 as the
    // chosen bit, but still the code ENU.
    const Case cases[] = {
        {"English, German, Polish", 1u | 8u | 128u, 8u, {"T330", "T333", "T339"}, 8u, "DEU"},
        {"current not offered: the first", 1u | 8u, 4u, {"T330", "T333"}, 1u, "ENU"},
        {"bit 10 repeats Polish's name and means English", 128u | 1024u, 1024u, {"T339", "T339"}, 1024u, "ENU"},
        {"an empty mask", 0u, 1u, {}, 0u, "ENU"},
        {"a bit above the named ones", 1u << 22, 1u << 22, {"T0"}, 1u << 22, "ENU"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        store(m_settings->m_languageMask, c.mask);
        store(m_settings->m_languageCurrent, c.current);
        Widget_Config_General general(nullptr);
        EXPECT_EQ(itemTexts(general.m_ui.languagecomboBox), c.texts);
        QString code;
        EXPECT_EQ(general.language(code), c.chosen);
        EXPECT_EQ(code, QLatin1String(c.code));
    }
}

TEST_F(ConfigPage, RecordTypeChoicesFollowVariantModeAndDevice)
{
    struct Case
    {
        const char *why;
        bool pemra;
        int mode;
        KXLoginDeviceKind device;
        QStringList choices;
        bool videoSoundShown;
    };
    // The device counts only for the variant in device mode. In account mode the variant offers no
    // record types at all, and the wireless camera is the one case that loses both AVI and the
    // video sound row.
    const Case cases[] = {
        {"usual client", false, 0, {}, {"rf", "AVI", "mp4"}, true},
        {"variant in account mode", true, 0, {}, {}, true},
        {"variant with a wired recorder", true, 1, {false, false}, {"QZ", "AVI", "mp4"}, true},
        {"variant with a wireless camera", true, 1, {true, true}, {"QZ", "mp4"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Flag and login mode are set before the tab is built, because the choices are checked
        // right after construction.
        m_settings->setFlag(KXAppSettings::customerPemra, c.pemra);
        loginMode(c.mode);
        Widget_Config_File file(c.device);
        EXPECT_EQ(itemTexts(file.m_ui.RecordTypeCombox), c.choices);
        EXPECT_EQ(file.m_ui.configsoundvideo->isVisibleTo(&file), c.videoSoundShown);
    }
}

TEST_F(ConfigPage, TabWalksTheControlsInLayoutOrder)
{
    Widget_Config page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.activateWindow(); // no window manager under the test display
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    Widget_Config_General *general = page.generalTab();
    general->m_ui.languagecomboBox->setFocus();
    // The walk leaves the general tab after its last check box and goes on to the page's own
    // buttons, Default before Save.
    const QList<QWidget *> expected = {general->m_ui.logKTimecomboBox, general->m_ui.logincheckBox,
                                       general->m_ui.statuecheckBox, page.m_ui.configdefaultButton,
                                       page.m_ui.configsaveButton};
    for (QWidget *next : expected) {
        // The key goes to whichever widget has the focus now, so one wrong stop usually makes the
        // later ones fail as well; the first failure is the one to look at.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << "focus on " << qPrintable(QApplication::focusWidget()->objectName());
    }
}
