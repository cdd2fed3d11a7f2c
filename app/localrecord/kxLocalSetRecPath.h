#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "widgets/Widget_DialogBase.h"

class KXEquipmentHeadView;
class KXFolderChooser;
class kxLocalRecDiskModel;
class QHideEvent;
class QResizeEvent;

/** The dialog content where the operator sets the local record folders (the save-path table), their
 *  reserves and the overwrite policy "localRecord/overwriteIndex". It ends its frame with ResultAccepted
 *  only once the folders were stored. GUI thread only. */
class kxLocalSetRecPath : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** Over the program's save-path model, asking for folders with the program's chooser. */
    explicit kxLocalSetRecPath(QWidget *parent = nullptr);
    /** Over model (not owned, must outlive the dialog), asking chooser for folders (not owned). */
    kxLocalSetRecPath(kxLocalRecDiskModel *model, KXFolderChooser &chooser, QWidget *parent = nullptr);
    ~kxLocalSetRecPath() override;

public slots:
    /** Lets the operator choose a new folder for a row. The chooser starts at the row's folder or its
     *  nearest existing ancestor; a folder on another volume is refused with a pop-up. */
    void ModifyVideoPath(int Row);
    /** Stores the policy, then the folders under the save-path lock, and ends the dialog accepted; when
     *  the model refuses the folders (recording into the current folder), the dialog stays. */
    void SaveDiskChange();

protected:
    void resizeEvent(QResizeEvent *event) override;
    /** Closing the frame unsaved drops the dialog's edits from the shared rows, so that no later Save
     *  elsewhere stores them. */
    void hideEvent(QHideEvent *event) override;

private:
    void buildForm();

    KXEquipmentHeadView *m_headView = nullptr;
    kxLocalRecDiskModel *m_model;
    KXFolderChooser &m_chooser;
    QLabel *m_pLabOverWrite = nullptr;
    QComboBox *m_pComOverWrite = nullptr;
    QPushButton *m_btnSaveDiskInfo = nullptr;
    QTableView *m_pTableDisk = nullptr;
    bool m_stored = false;
};
