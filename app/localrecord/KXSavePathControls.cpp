/*
 * Fills and stores the overwrite policy box, sets up the record tables and changes the folder of a
 * save-path row. The table functions build on each other: setUpDiskTable calls setUpCheckTable,
 * which calls setUpTable and connects the header to the model. The policy is written to the
 * settings at once, while a chosen folder goes only into the model.
 */
#include "KXSavePathControls.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QTableView>

#include "KXFolderChooser.h"
#include "kxLocalRecDiskModel.h"
#include "kxlocaldiskdelegate.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Model_MsgHelper.h"

namespace KXSavePathControls {

namespace {

constexpr int kTextOtherVolume = 1123;

} // namespace

// The days value travels as item data and is what gets stored, so the list order can change
// without altering a stored policy.
const OverwriteChoice kOverwriteChoices[10] = {
    {-1, 1098}, {0, 1099},  {1, 1100},  {3, 1101},   {7, 1102},
    {14, 1103}, {30, 1104}, {90, 1105}, {180, 1106}, {365, 1107},
};

void fillOverwritePolicy(QComboBox *box)
{
    for (const OverwriteChoice &choice : kOverwriteChoices)
        box->addItem(LoadStringFromID(choice.textId), choice.days);
    // findData gives -1 for a value that no item carries, and setting index -1 leaves the box
    // without a current item.
    box->setCurrentIndex(box->findData(KXAppSettings::instance()->m_localRecordOverwriteIndex.intValue()));
}

void storeOverwritePolicy(const QComboBox *box)
{
    // Saving over a hand-edited value must not turn it into "overwrite the oldest".
    const QVariant policy = box->currentData();
    // With no current item currentData is an invalid QVariant, which toInt would turn into 0,
    // itself one of the choices.
    if (!policy.isValid())
        return;
    if (KXSharedSettings *settings = KXAppSettingItemBase::settings()) {
        settings->setValue(KXAppSettings::instance()->m_localRecordOverwriteIndex.key(), policy.toInt());
        settings->sync();
    }
}

// The order matters at the end: the header is in place before the model is set, and the columns
// can be fitted to their contents only once there is a model.
KXEquipmentHeadView *setUpTable(QTableView *table, QAbstractItemModel *model)
{
    table->verticalHeader()->hide();
    table->horizontalHeader()->setMouseTracking(true);
    table->setMouseTracking(true);
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    auto *header = new KXEquipmentHeadView(0, Qt::Horizontal, table);
    header->setMouseTracking(true);
    header->setStretchLastSection(true);
    // The check box column is 20 pixels, below the style's default minimum.
    header->setMinimumSectionSize(20);
    table->setHorizontalHeader(header);
    table->setModel(model);
    table->resizeColumnsToContents();
    return header;
}

KXEquipmentHeadView *setUpDiskTable(QTableView *table, kxLocalRecDiskModel *model,
                                    std::function<void(int row)> onChange)
{
    KXEquipmentHeadView *header = setUpCheckTable(table, model);
    auto *delegate = new kxlocaldiskdelegate(table);
    table->setItemDelegate(delegate);
    // The first connection copies onChange and the second moves it, so the moving one has to stay
    // last. With table as context, both end when the table is destroyed.
    QObject::connect(delegate, &kxlocaldiskdelegate::ModifyPath, table, onChange);
    QObject::connect(delegate, &kxlocaldiskdelegate::ChangePath, table, std::move(onChange));
    return header;
}

void sizeColumns(QTableView *table)
{
    if (!table->model())
        return;
    const int columns = table->model()->columnCount();
    // These widths add up to the 360 subtracted below, so the two have to change together.
    const int widths[] = {20, 40, 150, 150};
    for (int i = 0; i < columns && i < 4; ++i)
        table->setColumnWidth(i, widths[i]);
    if (columns > 4) {
        const int rest = (table->width() - 360) / (columns - 3);
        for (int i = 4; i < columns; ++i)
            table->setColumnWidth(i, rest);
    }
}

void chooseRowFolder(kxLocalRecDiskModel *model, KXFolderChooser &chooser, int row, QWidget *parent)
{
    if (row < 0 || row >= model->rowCount())
        return;
    // The row's folder may no longer exist, so both the dialog and the volume check work from its
    // nearest existing ancestor.
    const QString start = KXFolderChooser::nearestExistingFolder(model->rows().at(row).path);
    const QString chosen = chooser.chooseFolder(start, parent);
    // An empty answer means no folder was chosen, and the row stays as it is.
    if (chosen.isEmpty())
        return;
    // Reserves and free sizes are per volume: a folder elsewhere would make the row's figures wrong.
    if (!KXFolderChooser::sameVolume(chosen, start)) {
        Msg() << LoadStringFromID(kTextOtherVolume);
        return;
    }
    // cleanPath drops redundant parts, so "D:/rec/../video" is kept as "D:/video".
    model->setRowPath(row, QDir::cleanPath(chosen));
}

} // namespace KXSavePathControls
