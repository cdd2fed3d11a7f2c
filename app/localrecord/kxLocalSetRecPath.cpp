#include "kxLocalSetRecPath.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMutexLocker>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "KXFolderChooser.h"
#include "devicemanagement/KXEquipmentHeadView.h"
#include "kxLocalRecDiskModel.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Model_MsgHelper.h"

namespace {

constexpr int kTextOverwrite = 1097;
constexpr int kTextSave = 224;
constexpr int kTextOtherVolume = 1123;

} // namespace

const kxLocalSetRecPath::OverwriteChoice kxLocalSetRecPath::kOverwriteChoices[10] = {
    {-1, 1098}, {0, 1099},  {1, 1100},  {3, 1101},   {7, 1102},
    {14, 1103}, {30, 1104}, {90, 1105}, {180, 1106}, {365, 1107},
};

kxLocalSetRecPath::kxLocalSetRecPath(QWidget *parent)
    : kxLocalSetRecPath(kxLocalRecDiskModel::getInstance(), KXFolderChooser::fileDialog(), parent)
{}

kxLocalSetRecPath::kxLocalSetRecPath(kxLocalRecDiskModel *model, KXFolderChooser &chooser, QWidget *parent)
    : Widget_DialogBase(parent), m_model(model), m_chooser(chooser)
{
    buildForm();

    m_pLabOverWrite->setText(LoadStringFromID(kTextOverwrite));
    for (const OverwriteChoice &choice : kOverwriteChoices)
        m_pComOverWrite->addItem(LoadStringFromID(choice.textId), choice.days);
    // A value no item carries (a hand-edited policy) leaves no item current, and saving keeps it.
    m_pComOverWrite->setCurrentIndex(
        m_pComOverWrite->findData(KXAppSettings::instance()->m_localRecordOverwriteIndex.intValue()));

    m_btnSaveDiskInfo->setText(LoadStringFromID(kTextSave));
    m_btnSaveDiskInfo->setObjectName(QStringLiteral("tablebtn"));

    m_pTableDisk->verticalHeader()->hide();
    m_pTableDisk->setMouseTracking(true);
    m_pTableDisk->setFocusPolicy(Qt::NoFocus);
    m_pTableDisk->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTableDisk->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTableDisk->setAlternatingRowColors(true);
    m_pTableDisk->setShowGrid(false);
    m_headView = new KXEquipmentHeadView(kxLocalRecDiskModel::ColCheck, Qt::Horizontal, this);
    m_headView->setMouseTracking(true);
    m_headView->setStretchLastSection(true);
    m_pTableDisk->setHorizontalHeader(m_headView);
    m_pTableDisk->setModel(m_model);
    m_pTableDisk->resizeColumnsToContents();
    connect(m_headView, &KXEquipmentHeadView::checkStateChange, m_model,
            &kxLocalRecDiskModel::onCheckStateChange);
    connect(m_model, &kxLocalRecDiskModel::checkStateToHeaderView, m_headView,
            &KXEquipmentHeadView::onCheckStateChangeToTable);
    m_model->updataCheck();

    connect(m_btnSaveDiskInfo, &QPushButton::clicked, this, &kxLocalSetRecPath::SaveDiskChange);
    connect(m_pTableDisk, &QTableView::clicked, this, &kxLocalSetRecPath::onTableClicked);
    connect(m_pTableDisk, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.column() == kxLocalRecDiskModel::ColPath)
            ModifyVideoPath(index.row());
    });
}

kxLocalSetRecPath::~kxLocalSetRecPath() = default;

void kxLocalSetRecPath::buildForm()
{
    setObjectName(QStringLiteral("kxLocalSetRecPath"));
    resize(1015, 300);
    setMinimumSize(1015, 300);
    auto *grid = new QGridLayout(this);
    auto *column = new QVBoxLayout;
    auto *row = new QHBoxLayout;
    row->addItem(new QSpacerItem(108, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pLabOverWrite = new QLabel(this);
    m_pLabOverWrite->setObjectName(QStringLiteral("m_pLabOverWrite"));
    row->addWidget(m_pLabOverWrite);
    m_pComOverWrite = new QComboBox(this);
    m_pComOverWrite->setObjectName(QStringLiteral("m_pComOverWrite"));
    row->addWidget(m_pComOverWrite);
    m_btnSaveDiskInfo = new QPushButton(this);
    row->addWidget(m_btnSaveDiskInfo);
    column->addLayout(row);
    m_pTableDisk = new QTableView(this);
    m_pTableDisk->setObjectName(QStringLiteral("m_pTableDisk"));
    column->addWidget(m_pTableDisk);
    grid->addLayout(column, 0, 0);
}

void kxLocalSetRecPath::onTableClicked(const QModelIndex &index)
{
    // The change column is the row's edit button.
    if (index.column() == kxLocalRecDiskModel::ColChange)
        ModifyVideoPath(index.row());
}

void kxLocalSetRecPath::ModifyVideoPath(int Row)
{
    if (Row < 0 || Row >= m_model->rowCount())
        return;
    const QString old = m_model->rows().at(Row).path;
    const QString start = KXFolderChooser::nearestExistingFolder(old);
    const QString chosen = m_chooser.chooseFolder(start, this);
    if (chosen.isEmpty())
        return;
    // Reserves and free sizes are per volume: a folder elsewhere would make the row's figures wrong.
    if (!KXFolderChooser::sameVolume(chosen, start)) {
        Msg() << LoadStringFromID(kTextOtherVolume);
        return;
    }
    m_model->setRowPath(Row, QDir::cleanPath(chosen));
}

void kxLocalSetRecPath::SaveDiskChange()
{
    QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);
    if (!m_model->SaveDiskChangeState())
        return;
    const QVariant policy = m_pComOverWrite->currentData();
    if (policy.isValid()) {
        if (KXSharedSettings *settings = KXAppSettingItemBase::settings()) {
            settings->setValue(KXAppSettings::instance()->m_localRecordOverwriteIndex.key(), policy.toInt());
            settings->sync();
        }
    }
    emit doneRequest(ResultAccepted, nullptr);
}

void kxLocalSetRecPath::resizeEvent(QResizeEvent *event)
{
    Widget_DialogBase::resizeEvent(event);
    const int columns = m_model->columnCount();
    const int widths[] = {20, 40, 150, 150};
    for (int i = 0; i < columns && i < 4; ++i)
        m_pTableDisk->setColumnWidth(i, widths[i]);
    if (columns > 4) {
        const int rest = (m_pTableDisk->width() - 360) / (columns - 3);
        for (int i = 4; i < columns; ++i)
            m_pTableDisk->setColumnWidth(i, rest);
    }
}
