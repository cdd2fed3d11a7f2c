#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>

class KXDiskSpaceProvider;

/** One folder of the save-path list: a save path (off, stand-by, current) or a watched folder. */
struct SavePathInfo
{
    enum Status : int
    {
        Off = 0,
        StandBy = 1,
        Current = 2,
        Watched = 3,
    };
    QString path;
    quint64 totalMB = 0;
    quint64 freeMB = 0;
    quint64 reserveMB = 0; ///< free space that must remain; at or below it the folder is full
    QString reserveText;   ///< the reserve in GB as shown and edited
    bool systemDisk = false;
    int status = Off;
    int room = 0; ///< 1 more free than the reserve, 0 not; the first-start default uses 2 for no room
};

/** One row of the save-path table (every entry but the watched folders). */
struct SavePathRow
{
    QString path;
    quint64 totalMB = 0;
    quint64 freeMB = 0;
    quint64 reserveMB = 0;
    int isCurrent = 0;
    int checkState = 0; ///< Qt::CheckState
    bool systemDisk = false;
    QString reserveText;
};

/** The list of local recording save paths, the settings array "LocalRecordSaveMng", and its table.
 *  The entries are shared with the disk manager's thread under s_localSaveMutex; the rows, headers and
 *  table calls belong to the GUI thread.
 *  Thread: GUI thread, except entriesLocked (any, with s_localSaveMutex held) and the recording flag. */
class kxLocalRecDiskModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column : int
    {
        ColCheck = 0,
        ColNumber,
        ColPath,
        ColChange,
        ColTotal,
        ColFree,
        ColReserve,
        ColState,
    };
    static constexpr quint64 kDefaultReserveMB = 3072;
    /** Below this much free space on its volume the first-start default folder counts as full. */
    static constexpr quint64 kMinDefaultFreeMB = 1024;
    static constexpr double kSystemDiskMinReserveGB = 3.0;
    static constexpr const char *kArray = "LocalRecordSaveMng";

    /** Guards the entries across the GUI thread and the disk manager's scans. Not recursive. */
    static QMutex s_localSaveMutex;

    /** The model over the system's volumes, made on the first call, which also gives the recording model
     *  the current save folder as its record folder. Thread: GUI thread. */
    static kxLocalRecDiskModel *getInstance();

    /** Loads the save paths (under s_localSaveMutex) with volumes asked through provider, which must
     *  outlive the model. */
    explicit kxLocalRecDiskModel(const KXDiskSpaceProvider &provider, QObject *parent = nullptr);
    ~kxLocalRecDiskModel() override;

    /** The entries. Thread: any, with s_localSaveMutex held. */
    QList<SavePathInfo> &entriesLocked() { return m_entries; }
    const KXDiskSpaceProvider &provider() const { return m_provider; }
    /** Whether the local recorder records, as the disk manager's scans last saw it. Thread: any. */
    bool isRecording() const { return m_recording.load(); }
    void setRecording(bool recording) { m_recording.store(recording); }
    /** The current entry's folder, empty when none is current. Thread: any, with s_localSaveMutex held. */
    QString currentFolderLocked() const;
    /** The path of the current entry at load. */
    QString currentPath() const { return m_currentPath; }

    void InitSavePath();
    void initSaveVideoPath();
    void InitChecked();
    void WriteSaveVideoPath();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    /** The path column's tool tip is the whole path, which the column is often too narrow for. */
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    /** Edit role: a reserve in GB, refused (false) unless it is a number no larger than the row's free
     *  space and at least kSystemDiskMinReserveGB on the system disk. Check-state role: the row's check. */
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    /** Emits checkStateToHeaderView with 0 (none checked), 2 (all) or 1. */
    void analyseDataChange();
    void updataCheck();
    /** Refreshes the rows' current marks from the entries. Callers hold s_localSaveMutex. */
    void SwitchPath();
    /** Replaces the path a row shows; nothing is stored until SaveDiskChangeState. Returns false for a
     *  row out of range. */
    bool setRowPath(int row, const QString &path);
    /** Drops the rows' unsaved edits: the rows show the stored entries again. Takes s_localSaveMutex. */
    void revertRows();
    /** The rows currently shown, for the page and tests. */
    const QList<SavePathRow> &rows() const { return m_rows; }

public slots:
    void onCheckStateChange(int state);
    /** Applies the rows to the entries and stores them; refused (pop-up 1121) when that would change or
     *  drop the current folder while recording. Callers hold s_localSaveMutex. Returns whether stored. */
    bool SaveDiskChangeState();
    void UpdataDiskFreesize();
    void updateDiskSizeRsp();

signals:
    void checkStateToHeaderView(int state);
    void UpdataFreesize();

private:
    SavePathRow *rowAt(const QModelIndex &index);
    const SavePathRow *rowAt(const QModelIndex &index) const;

    const KXDiskSpaceProvider &m_provider;
    QList<SavePathInfo> m_entries;
    QList<SavePathRow> m_rows;
    QStringList m_headers;
    QString m_currentPath;
    std::atomic<bool> m_recording{false};
};
