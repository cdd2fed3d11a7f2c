#pragma once

#include <QWidget>

class KXEquipmentHeadView;
class KXFolderChooser;
class LocalRecOperatModel;
class QComboBox;
class QLabel;
class QPushButton;
class QResizeEvent;
class QTableView;
class kxLocalRecDiskModel;

/** The recording tab of the local record page: the overwrite policy, the save-path table and the channels
 *  to record with their states, and Start and Stop of the checked channels. Edits of the save paths stay
 *  in the table until Save. GUI thread only. */
class kxLocalRecManger : public QWidget
{
    Q_OBJECT
public:
    /** Over the program's save paths and recording channels, asking for folders with the program's chooser.
     */
    explicit kxLocalRecManger(QWidget *parent = nullptr);
    /** Over the given models and chooser, none owned; each must outlive the tab. */
    kxLocalRecManger(kxLocalRecDiskModel *disks, LocalRecOperatModel *channels, KXFolderChooser &chooser,
                     QWidget *parent = nullptr);
    /** Drops the save-path rows' unsaved edits. */
    ~kxLocalRecManger() override;

public slots:
    /** Lets the operator choose a new folder for a save-path row (on the same volume only). */
    void ModifyVideoPath(int Row);
    /** Stores the policy, then the save paths under the save-path lock; a refused store (the current
     *  folder changed while recording) is reported and the policy stays stored. */
    void SaveDiskChange();
    /** Arms the checked channels to record into the current record folder; without one, a pop-up. */
    void OnStartCheckedRecord();
    /** Stops the checked channels; both record buttons stay disabled until the recorder has finished. */
    void OnStopCheckedRecord();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildForm();

    kxLocalRecDiskModel *m_disks;
    LocalRecOperatModel *m_channels;
    KXFolderChooser &m_chooser;
    KXEquipmentHeadView *m_diskHeader = nullptr;
    KXEquipmentHeadView *m_channelHeader = nullptr;
    QLabel *m_pLabOverWrite = nullptr;
    QComboBox *m_pComOverWrite = nullptr;
    QPushButton *m_btnSaveDiskInfo = nullptr;
    QTableView *m_pTableDisk = nullptr;
    QTableView *m_pTableRecord = nullptr;
    QPushButton *m_pStartRecord = nullptr;
    QPushButton *m_pStopRecord = nullptr;
};
