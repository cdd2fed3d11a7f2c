#pragma once

#include <QList>
#include <QStringList>

#include "widgets/KxTableModel.h"
#include "_recfile_info_t.h"

/** The rows of the download-by-file dialog: one per record segment of the caller's list. Keeps which rows
 *  are checked, in the order they were checked, and writes each row's download state and percent into the
 *  caller's records; destruction clears those marks again. GUI thread only. */
class KXPBDownloadFileModel : public KxTableModel
{
    Q_OBJECT
public:
    /** Roles beside the display role that the delegate reads. */
    enum Role : int
    {
        CheckedRole = 1280, ///< column 0: bool, the row is checked
        PercentRole = 1281, ///< column 4: int, only while downloading above 0 %
        PathRole = 1282,    ///< column 5: the downloaded file, when there is one
    };
    /** Download states of a record. */
    enum State : int
    {
        Unchecked = 0,
        Waiting = 1,
        Downloading = 2,
        Downloaded = 3,
    };

    KXPBDownloadFileModel();
    ~KXPBDownloadFileModel() override;

    /** The caller's records; not owned, must outlive the model. */
    void setRecfileInfo(QList<_recfile_info_t> *list);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void updateDownloadState(int row, int percent, int state);
    void updateDownloadFilePath(int row, const QString &path);
    /** The checked rows in the order they were checked. */
    QList<int> getChkFileLs() const { return m_checkedRows; }
    /** True when every checked row is downloaded (and when none is checked). */
    bool IsDownloadCompleted() const;
    void updateHeaderView();

public slots:
    /** 2 checks every row, anything else unchecks every row. */
    void headerViewStateToTable(int state);

signals:
    /** 0 none checked, 1 some, 2 all. */
    void checkStateToHeaderView(int state);
    void updateSelectFileSizeReq(double mib);

private:
    bool hasRow(int row) const { return m_records && row >= 0 && row < m_records->size(); }
    int headerState() const;

    QList<int> m_checkedRows;
    QStringList m_headers;
    QList<_recfile_info_t> *m_records = nullptr;
    QStringList m_savedPaths; ///< "null" where a row has no file
};
