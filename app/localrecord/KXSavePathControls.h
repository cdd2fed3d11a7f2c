#pragma once

#include <QString>

#include <functional>

#include "devicemanagement/KXEquipmentHeadView.h"

class KXFolderChooser;
class QAbstractItemModel;
class QComboBox;
class QTableView;
class QWidget;
class kxLocalRecDiskModel;

/** What the save-path dialog and the local record page share: the overwrite policy box, the tables with a
 *  check box header, and the folder change of a save-path row. GUI thread only. */
namespace KXSavePathControls {

/** The overwrite choices in list order: the value of "localRecord/overwriteIndex" and its text id. */
struct OverwriteChoice
{
    int days;
    int textId;
};
extern const OverwriteChoice kOverwriteChoices[10];

/** Fills box with the choices and makes the stored policy's item current; a value no item carries (a
 *  hand-edited policy) leaves no item current. */
void fillOverwritePolicy(QComboBox *box);
/** Stores the current item's value as the policy; with no current item the stored value is kept. */
void storeOverwritePolicy(const QComboBox *box);

/** Sets table up as both record tables are (whole rows, no grid, no focus) over model, with a check box
 *  header on column 0 wired both ways to the model's onCheckStateChange / checkStateToHeaderView.
 *  Returns the header, a child of table. */
KXEquipmentHeadView *setUpTable(QTableView *table, QAbstractItemModel *model);
template <class Model> KXEquipmentHeadView *setUpCheckTable(QTableView *table, Model *model)
{
    KXEquipmentHeadView *header = setUpTable(table, model);
    QObject::connect(header, &KXEquipmentHeadView::checkStateChange, model, &Model::onCheckStateChange);
    QObject::connect(model, &Model::checkStateToHeaderView, header,
                     &KXEquipmentHeadView::onCheckStateChangeToTable);
    return header;
}

/** Sets a save-path table up as setUpCheckTable does, with the delegate that draws the folder change control;
 *  onChange gets the row whose folder the operator asks to change. Returns the header. */
KXEquipmentHeadView *setUpDiskTable(QTableView *table, kxLocalRecDiskModel *model,
                                    std::function<void(int row)> onChange);

/** Columns 0 to 3 get 20, 40, 150 and 150 pixels and the others share what is left of the table's width. */
void sizeColumns(QTableView *table);

/** Lets the operator choose a new folder for a save-path row, starting at its folder or its nearest
 *  existing ancestor. A folder on another volume is refused with a pop-up and the row keeps its path;
 *  otherwise the row shows the new folder (stored only by the save). Nothing for a row out of range. */
void chooseRowFolder(kxLocalRecDiskModel *model, KXFolderChooser &chooser, int row, QWidget *parent);

} // namespace KXSavePathControls
