#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

class KXLogBaseClass;

/** The log page's table: the whole last result (owned), shown one page of 30 rows at a time, with the
 *  columns of what is shown (local alarm or operation logs, local system logs, device logs).
 *  Thread: GUI thread. */
class KXLocalLogsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;

    explicit KXLocalLogsModel(QObject *parent = nullptr);
    ~KXLocalLogsModel() override;

    void init();
    /** The columns of the next result: local (main kind 2 system, else alarm or operation) or device logs.
     *  Views see them at the next reset. */
    void updateHeaderData(int mainKind, bool local);
    /** Takes the records over, deleting the previous ones, inside one reset. */
    void setLogs(const QList<KXLogBaseClass *> &logs);
    void resetLogModel(const QList<KXLogBaseClass *> &logs) { setLogs(logs); }
    /** Shows page (from 1); a page outside the result shows nothing. */
    void onePageLogs(int page);
    /** The record at position of the whole result; position below itemCount(). */
    KXLogBaseClass *getLogForIndex(int position) const;
    int itemCount() const { return m_logs.size(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    bool isLocal() const { return m_bLocal; }

private:
    QList<KXLogBaseClass *> m_logs;
    QList<KXLogBaseClass *> m_page;
    QStringList m_headers;
    int m_nPageSize = kPageSize;
    int m_nMainKind = 0;
    bool m_bLocal = true;
};
