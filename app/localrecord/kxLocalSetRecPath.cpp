/*
 * Offers the save-path table and the overwrite policy as a dialog over the same kind of disk model
 * as the recording tab. Save stores the policy, then the folders, and ends the dialog as accepted
 * only if the folders were stored. When the dialog is hidden without that, hideEvent drops the
 * edits so that they do not linger in the shared rows; m_stored tells the two endings apart.
 */
#include "kxLocalSetRecPath.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMutexLocker>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "KXFolderChooser.h"
#include "KXSavePathControls.h"
#include "kxLocalRecDiskModel.h"
#include "widgets/CXmlLanguage.h"

namespace {

constexpr int kTextOverwrite = 1097;
constexpr int kTextSave = 224;

} // namespace

kxLocalSetRecPath::kxLocalSetRecPath(QWidget *parent)
    : kxLocalSetRecPath(kxLocalRecDiskModel::getInstance(), KXFolderChooser::program(), parent)
{}

kxLocalSetRecPath::kxLocalSetRecPath(kxLocalRecDiskModel *model, KXFolderChooser &chooser, QWidget *parent)
    : Widget_DialogBase(parent), m_model(model), m_chooser(chooser)
{
    buildForm();

    m_pLabOverWrite->setText(LoadStringFromID(kTextOverwrite));
    KXSavePathControls::fillOverwritePolicy(m_pComOverWrite);
    m_btnSaveDiskInfo->setText(LoadStringFromID(kTextSave));
    m_btnSaveDiskInfo->setObjectName(QStringLiteral("tablebtn"));
    m_headView =
        KXSavePathControls::setUpDiskTable(m_pTableDisk, m_model, [this](int row) { ModifyVideoPath(row); });
    // Comes after setUpDiskTable so that the header exists when the check state is first worked
    // out.
    m_model->updataCheck();

    connect(m_btnSaveDiskInfo, &QPushButton::clicked, this, &kxLocalSetRecPath::SaveDiskChange);
}

kxLocalSetRecPath::~kxLocalSetRecPath() = default;

void kxLocalSetRecPath::buildForm()
{
    setObjectName(QStringLiteral("kxLocalSetRecPath"));
    resize(1015, 300);
    // The minimum equals the starting size, so the dialog can grow but not shrink.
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

void kxLocalSetRecPath::ModifyVideoPath(int Row)
{
    KXSavePathControls::chooseRowFolder(m_model, m_chooser, Row, this);
}

void kxLocalSetRecPath::SaveDiskChange()
{
    // Held until the function returns, so the doneRequest signal is also emitted under the lock.
    // Directly connected receivers must not take this mutex again.
    QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);
    // The policy is stored as on the page, even when the folders are refused.
    KXSavePathControls::storeOverwritePolicy(m_pComOverWrite);
    // Accepted only once the folders are stored: the shell opens the page on acceptance.
    if (!m_model->SaveDiskChangeState())
        return;
    // Has to be set before the signal. If a receiver hides the dialog at once, hideEvent would
    // otherwise call revertRows, which locks the mutex already held here and would deadlock.
    m_stored = true;
    emit doneRequest(ResultAccepted, nullptr);
}

void kxLocalSetRecPath::resizeEvent(QResizeEvent *event)
{
    Widget_DialogBase::resizeEvent(event);
    // Column widths do not follow the table's width by themselves here, so they are worked out
    // again after each resize.
    KXSavePathControls::sizeColumns(m_pTableDisk);
}

// revertRows takes s_localSaveMutex itself, so a dialog with nothing stored must not be hidden by
// code that holds the lock.
void kxLocalSetRecPath::hideEvent(QHideEvent *event)
{
    Widget_DialogBase::hideEvent(event);
    // A minimised window comes back with its edits; only the frame's end drops them.
    if (!m_stored && !event->spontaneous())
        m_model->revertRows();
}
