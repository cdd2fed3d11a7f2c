/*
 * Builds the settings page: a tab widget with two value tabs, a frame with two text lines, and a
 * bar with Default and Save. The tabs keep the values in their controls; SaveSet reads them
 * through getters and writes them to the shared settings, except for the automatic login, which
 * goes to the account table. The login type decides whether the general tab is shown, which tab
 * supplies the language and under which keys the paths are stored. Signals go out after the
 * writes, so a listener that reads the settings finds the new values.
 */
#include "Widget_Config.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "widgets/KXKitServices.h"
#include "settings/KXSharedSettings.h"
#include "settings/KXUser.h"
#include "settings/KXUserTable.h"
#include "widgets/Model_MsgHelper.h"
#include "Widget_Config_General.h"
#include "widgets/kxGpuDec.h"

namespace {
constexpr int kSavedPopupMs = 7000;
}

// Must run before the tabs are made, since it creates the tab widget they go into. The label and
// button texts here are placeholders that the constructor replaces.
void Ui_Widget_Config::setupUi(QFrame *page)
{
    page->setObjectName(QStringLiteral("Widget_Config"));
    page->resize(835, 560);
    page->setLayoutDirection(Qt::LeftToRight);
    page->setStyleSheet(QString());
    auto *grid = new QGridLayout(page);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto *column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    grid->addLayout(column, 0, 0);
    tabWidget = new QTabWidget(page);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    column->addWidget(tabWidget);

    configframe = new QFrame(page);
    configframe->setObjectName(QStringLiteral("configframe"));
    configframe->setFrameShape(QFrame::StyledPanel);
    configframe->setFrameShadow(QFrame::Raised);
    configframe->setMinimumHeight(60);
    auto *labels = new QVBoxLayout(configframe);
    labels->setObjectName(QStringLiteral("verticalLayout"));
    configlabel = new QLabel(QStringLiteral("TextLabel"), configframe);
    configlabel->setObjectName(QStringLiteral("configlabel"));
    configlabel_2 = new QLabel(QStringLiteral("TextLabel"), configframe);
    configlabel_2->setObjectName(QStringLiteral("configlabel_2"));
    labels->addWidget(configlabel);
    labels->addWidget(configlabel_2);
    column->addWidget(configframe);

    configframe_2 = new QFrame(page);
    configframe_2->setObjectName(QStringLiteral("configframe_2"));
    configframe_2->setFrameShape(QFrame::StyledPanel);
    configframe_2->setFrameShadow(QFrame::Raised);
    configframe_2->setFixedHeight(45);
    configframe_2->setStyleSheet(QString());
    auto *bar = new QHBoxLayout(configframe_2);
    bar->setObjectName(QStringLiteral("horizontalLayout_2"));
    bar->addStretch();
    auto *buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(12);
    configdefaultButton = new QPushButton(QStringLiteral("Default"), configframe_2);
    configdefaultButton->setFixedSize(180, 25);
    configsaveButton = new QPushButton(QStringLiteral("Save"), configframe_2);
    configsaveButton->setMinimumSize(180, 25);
    configsaveButton->setFixedHeight(25);
    buttons->addWidget(configdefaultButton);
    buttons->addWidget(configsaveButton);
    bar->addLayout(buttons);
    column->addWidget(configframe_2);
}

Widget_Config::Widget_Config(KXUser *account, const KXLoginDeviceKind &device, QWidget *parent)
    : QFrame(parent), m_account(account)
{
    m_ui.setupUi(this);
    // Both tabs are created without a parent; addTab hands them to the tab widget, which destroys
    // them with the page. The general tab is added first and so has index 0, the one taken out
    // again below. It still exists then, so generalTab() does not return null in device login.
    m_file = new Widget_Config_File(device);
    m_general = new Widget_Config_General(account);
    m_ui.tabWidget->addTab(m_general, LoadStringFromID(100));
    m_ui.tabWidget->addTab(m_file, LoadStringFromID(86));
    if (KXAppSettings::loginType() != 0) {
        m_ui.tabWidget->removeTab(0); // the tab stays a hidden child of the tab widget
    }
    // The tabs are made after the button bar; the buttons still come last when tabbing.
    QWidget::setTabOrder(m_file->m_ui.hornButton_Motion, m_ui.configdefaultButton);
    // setTabOrder only links two widgets at a time, so the chain is built pair by pair, in this
    // order.
    QWidget::setTabOrder(m_ui.configdefaultButton, m_ui.configsaveButton);
    m_ui.configlabel->setText(LoadStringFromID(236));
    m_ui.configlabel_2->setText(LoadStringFromID(0));
    // Both buttons give up their own names for a shared one. A style sheet rule for that name
    // matches both, but a search by object name can no longer tell them apart.
    m_ui.configdefaultButton->setObjectName(QStringLiteral("tablebtn"));
    m_ui.configsaveButton->setObjectName(QStringLiteral("tablebtn"));
    connect(m_ui.configsaveButton, &QPushButton::clicked, this, &Widget_Config::SaveSet);
    connect(m_ui.configdefaultButton, &QPushButton::clicked, this, &Widget_Config::DefaultSet);
    m_ui.configdefaultButton->setText(LoadStringFromID(53));
    m_ui.configsaveButton->setText(LoadStringFromID(224));
}

Widget_Config::~Widget_Config() = default;

// Stores either the whole page or nothing: a threshold below the minimum is replaced in the edit
// and the method returns, so the user has to press Save again. An entry that is not a number
// counts as 0 in this test. If either settings object is missing, it returns without a message.
void Widget_Config::SaveSet()
{
    // A threshold the operator cannot see or edit is not the operator's to fix.
    if (m_file->isDiskFreeAlarmEditable() && m_file->diskFreeAlarm() < Widget_Config_File::kMinDiskFreeMB) {
        m_file->setDiskFreeAlarmDefault();
        return;
    }
    KXAppSettings *settings = KXAppSettings::instance();
    KXSharedSettings *shared = KXAppSettingItemBase::settings();
    if (!settings || !shared)
        return;
    const auto store = [shared](const KXAppSettingItem &item, const QVariant &value) {
        shared->setValue(item.key(), value);
    };
    const bool account = KXAppSettings::loginType() == 0;
    if (!account) {
        // The language code is passed by non-const reference, so the call can update it in the
        // settings object besides returning the language number. Device login has its own path
        // keys, so saving here leaves the account login's paths alone.
        store(settings->m_languageCurrent, m_file->language(settings->m_strLanguageCode));
        store(settings->m_fileDeviceVideo, m_file->videoPath());
        store(settings->m_fileDevicePicture, m_file->picturePath());
    } else {
        store(settings->m_languageCurrent, m_general->language(settings->m_strLanguageCode));
        store(settings->m_genLogKeepingTime, m_general->LogKTime());
        // The guarded pointer is null when no account was given or when it has been destroyed
        // since. A failed table write is only logged, and the remaining settings are still stored.
        if (m_account) {
            m_account->m_bAutoLogin = m_general->autologin();
            if (!KXUserTable().modifyUserAutoLogin(*m_account))
                qWarning("settings page: the account's automatic login was not stored");
        }
        store(settings->m_genAutoOpenSound, m_general->enableAutoOpensound());
        store(settings->m_genLiveViewStatus, m_general->liveViewStatus());
        store(settings->m_genAutoLive, m_general->autoLiveStatus());
        store(settings->m_genAutoSwitch, m_general->autoSwitchStream());
        store(settings->m_genSubstream, m_general->substream());
        store(settings->m_genLiveDefaultStream, m_general->liveDefaultStream());
        store(settings->m_fileVideo, m_file->videoPath());
        store(settings->m_filePicture, m_file->picturePath());
    }
    // These values come from the file tab in both login modes. Controls that are hidden still hold
    // what was loaded into them, so their values are written back as well.
    store(settings->m_fileDiskFree, m_file->diskFreeAlarm());
    store(settings->m_fileIsSetDiskFree, m_file->isSetDiskFreeAlarm());
    store(settings->m_fileRecordType, m_file->RecordType());
    store(settings->m_fileReport, m_file->reportPath());
    store(settings->m_fileMaxSize, m_file->RecordSize());
    store(settings->m_fileCaptureType, m_file->CaptureType());
    store(settings->m_soundAlarmInput, m_file->alarmInputSound());
    store(settings->m_soundVideoException, m_file->videoExceptionSound());
    store(settings->m_soundMotionDetection, m_file->motionDetectionSound());
    bool gpuChanged = false;
    // The number is compared before it is stored, because the result also decides the message.
    // With 0 saved and 1 chosen, 1 is stored and text 989 is appended; with equal numbers neither
    // happens.
    if (account && kxGpuDec::isSupportGpuDec() && m_general->GpuNumSave() != settings->m_genGpuNumber.intValue()) {
        store(settings->m_genGpuNumber, m_general->GpuNumSave());
        gpuChanged = true;
    }
    // Both signals are sent on each completed save, even if no path was changed.
    emit recordFilePathSwitchReq();
    emit triggerTimer();
    QString text = LoadStringFromID(228);
    if (gpuChanged)
        text += LoadStringFromID(989);
    if (Model_MsgHelper *msg = KXKitServices::getMsgHelper())
        msg->Popup(text, 0, true, false, kSavedPopupMs, true);
}

// Changes controls only; nothing reaches the settings until Save. The login type is tested first
// because device login has no general tab to reset.
void Widget_Config::DefaultSet()
{
    if (KXAppSettings::loginType() != 0 || m_ui.tabWidget->currentWidget() == m_file)
        m_file->setDefault();
    else
        m_general->setDefault();
}
