/*
 * Builds the recording tab and ties its buttons to two shared models, one for the save paths and
 * one for the channels. Edits in the disk table wait in the model's rows until SaveDiskChange
 * applies them under s_localSaveMutex; the destructor drops what is still unsaved. Starting copies
 * the current folder under the same lock and hands it to the channel model, while stopping
 * disables both record buttons until that model emits StopRecordComplete. The constructor fills
 * widgets that buildForm creates, so that call has to stay first.
 */
#include "kxLocalRecManger.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

#include "KXFolderChooser.h"
#include "KXSavePathControls.h"
#include "LocalRecDelegate.h"
#include "LocalRecOperatModel.h"
#include "kxLocalRecDiskModel.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Model_MsgHelper.h"

namespace {

// Text ids for LoadStringFromID. The save-path dialog uses 1097 and 224 too, so a changed text
// shows in both places.
constexpr int kTextOverwrite = 1097;
constexpr int kTextSave = 224;
constexpr int kTextStart = 1070;
constexpr int kTextStop = 1069;
constexpr int kTextNoRecordFolder = 1127;

} // namespace

// getInstance creates the disk model on its first call, so this constructor may be what loads the
// save paths.
kxLocalRecManger::kxLocalRecManger(QWidget *parent)
    : kxLocalRecManger(kxLocalRecDiskModel::getInstance(), LocalRecOperatModel::getLocalReModel(),
                       KXFolderChooser::program(), parent)
{}

kxLocalRecManger::kxLocalRecManger(kxLocalRecDiskModel *disks, LocalRecOperatModel *channels,
                                   KXFolderChooser &chooser, QWidget *parent)
    : QWidget(parent), m_disks(disks), m_channels(channels), m_chooser(chooser)
{
    buildForm();
    m_pLabOverWrite->setText(LoadStringFromID(kTextOverwrite));
    KXSavePathControls::fillOverwritePolicy(m_pComOverWrite);
    m_btnSaveDiskInfo->setText(LoadStringFromID(kTextSave));
    m_pStartRecord->setText(LoadStringFromID(kTextStart));
    m_pStopRecord->setText(LoadStringFromID(kTextStop));

    m_channelHeader = KXSavePathControls::setUpCheckTable(m_pTableRecord, m_channels);
    // A view does not take ownership of its item delegate; the table as parent is what deletes it.
    m_pTableRecord->setItemDelegate(new LocalRecDelegate(m_pTableRecord));
    m_diskHeader =
        KXSavePathControls::setUpDiskTable(m_pTableDisk, m_disks, [this](int row) { ModifyVideoPath(row); });

    connect(m_btnSaveDiskInfo, &QPushButton::clicked, this, &kxLocalRecManger::SaveDiskChange);
    connect(m_pStartRecord, &QPushButton::clicked, this, &kxLocalRecManger::OnStartCheckedRecord);
    connect(m_pStopRecord, &QPushButton::clicked, this, &kxLocalRecManger::OnStopCheckedRecord);
    // The context object this ends the connection with the tab. The model may outlive the tab, and
    // a late completion must not reach deleted buttons.
    connect(m_channels, &LocalRecOperatModel::StopRecordComplete, this, [this] {
        m_pStartRecord->setEnabled(true);
        m_pStopRecord->setEnabled(true);
    });
    // Run after the tables and headers are in place: Qt does not replay a signal to later
    // connections, so a check state announced earlier would be lost.
    m_disks->updataCheck();
    m_channels->analyseDataChange();
}

// revertRows takes s_localSaveMutex, which is not recursive, so the tab must not be destroyed by
// code that holds that lock.
kxLocalRecManger::~kxLocalRecManger()
{
    // The rows are shared with the save-path dialog: a folder left unsaved here must not be stored there.
    m_disks->revertRows();
}

void kxLocalRecManger::buildForm()
{
    setObjectName(QStringLiteral("kxLocalRecManger"));
    resize(666, 453);
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(2);
    column->setContentsMargins(2, 2, 2, 2);

    auto *top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("horizontalLayout"));
    // The expanding spacer takes the spare width and keeps the policy and the Save button at the
    // right edge.
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pLabOverWrite = new QLabel(this);
    m_pLabOverWrite->setObjectName(QStringLiteral("m_pLabOverWrite"));
    top->addWidget(m_pLabOverWrite);
    m_pComOverWrite = new QComboBox(this);
    m_pComOverWrite->setObjectName(QStringLiteral("m_pComOverWrite"));
    top->addWidget(m_pComOverWrite);
    m_btnSaveDiskInfo = new QPushButton(this);
    m_btnSaveDiskInfo->setObjectName(QStringLiteral("tablebtn"));
    m_btnSaveDiskInfo->setMinimumWidth(80);
    top->addWidget(m_btnSaveDiskInfo);
    column->addLayout(top);

    m_pTableDisk = new QTableView(this);
    m_pTableDisk->setObjectName(QStringLiteral("m_pTableDisk"));
    column->addWidget(m_pTableDisk);
    m_pTableRecord = new QTableView(this);
    m_pTableRecord->setObjectName(QStringLiteral("m_pTableRecord"));
    column->addWidget(m_pTableRecord);

    auto *bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("horizontalLayout_2"));
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Both buttons share the style sheet's "tablebtn" look; tests tell them apart by their text.
    m_pStartRecord = new QPushButton(this);
    m_pStartRecord->setObjectName(QStringLiteral("tablebtn"));
    m_pStartRecord->setMinimumWidth(90);
    bottom->addWidget(m_pStartRecord);
    m_pStopRecord = new QPushButton(this);
    m_pStopRecord->setObjectName(QStringLiteral("tablebtn"));
    bottom->addWidget(m_pStopRecord);
    column->addLayout(bottom);
}

void kxLocalRecManger::ModifyVideoPath(int Row)
{
    KXSavePathControls::chooseRowFolder(m_disks, m_chooser, Row, this);
}

void kxLocalRecManger::SaveDiskChange()
{
    // SaveDiskChangeState expects its caller to hold this lock and the mutex is not recursive, so
    // the lock belongs here and not inside the call as well.
    QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);
    KXSavePathControls::storeOverwritePolicy(m_pComOverWrite);
    // The result can be ignored: the tab stays open either way, and the model itself reports a
    // refusal.
    m_disks->SaveDiskChangeState();
}

void kxLocalRecManger::OnStartCheckedRecord()
{
    QString folder;
    {
        // The lock covers only the copying of the folder. Neither the pop-up nor the start of
        // recording runs under it, so the disk manager's thread is not held up meanwhile.
        QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);
        folder = m_disks->currentFolderLocked();
    }
    if (folder.isEmpty()) {
        Msg() << LoadStringFromID(kTextNoRecordFolder);
        return;
    }
    m_channels->StartCheckedRecord(folder);
}

void kxLocalRecManger::OnStopCheckedRecord()
{
    // Disabled before the stop is requested: if the completion arrived during the call, disabling
    // afterwards would leave both buttons off with no further signal to enable them.
    m_pStartRecord->setEnabled(false);
    m_pStopRecord->setEnabled(false);
    m_channels->StopCheckedRecord(false);
}

void kxLocalRecManger::resizeEvent(QResizeEvent *event)
{
    // A widget also gets a resize event before it is first shown, so this gives the columns their
    // first widths as well.
    QWidget::resizeEvent(event);
    KXSavePathControls::sizeColumns(m_pTableRecord);
    KXSavePathControls::sizeColumns(m_pTableDisk);
}
