/*
 * Serves log entries to a table view one page at a time. setLogs takes ownership of the entries
 * and leaves the page empty, so onePageLogs has to follow before rows appear. The page holds
 * pointers into the same entries, and updateHeaderData picks the column layout that data must
 * match.
 */
#include "KXLocalLogsModel.h"

#include "widgets/CXmlLanguage.h"
#include "KXLogRecords.h"

namespace {

QStringList labels(std::initializer_list<int> ids)
{
    QStringList texts;
    for (int id : ids)
        texts << LoadStringFromID(id);
    return texts;
}

} // namespace

KXLocalLogsModel::KXLocalLogsModel(QObject *parent) : QAbstractTableModel(parent)
{
    init();
}

KXLocalLogsModel::~KXLocalLogsModel()
{
    qDeleteAll(m_logs);
}

void KXLocalLogsModel::init()
{
    m_headers = labels({157, 489, 490, 492, 493, 494});
}

void KXLocalLogsModel::updateHeaderData(int mainKind, bool local)
{
    m_bLocal = local;
    if (!local) {
        m_headers = labels({157, 491, 490, 492, 493, 494});
        return;
    }
    // The label count is also the column count, so each list must agree in length and order with
    // its switch in data. Kind 2 has four columns, without group and channel.
    m_nMainKind = mainKind;
    m_headers = mainKind == 2 ? labels({157, 492, 493, 494}) : labels({157, 489, 490, 492, 493, 494});
}

void KXLocalLogsModel::setLogs(const QList<KXLogBaseClass *> &logs)
{
    beginResetModel();
    // The page is emptied first because it points to the entries deleted next. The new list must
    // not contain any of the old entries.
    m_page.clear();
    qDeleteAll(m_logs);
    m_logs = logs;
    endResetModel();
}

void KXLocalLogsModel::onePageLogs(int page)
{
    beginResetModel();
    m_page.clear();
    if (page >= 1) {
        // Pages count from 1. With 45 logs and a page size of 20, page 3 starts at 40 and holds 5
        // rows, and page 4 starts at 60 and stays empty.
        const int first = (page - 1) * m_nPageSize;
        if (first < m_logs.size())
            m_page = m_logs.mid(first, m_nPageSize);
    }
    endResetModel();
}

KXLogBaseClass *KXLocalLogsModel::getLogForIndex(int position) const
{
    // The position counts over all logs, not within the page.
    return position >= 0 && position < m_logs.size() ? m_logs.at(position) : nullptr;
}

int KXLocalLogsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_page.size();
}

int KXLocalLogsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_headers.size();
}

QModelIndex KXLocalLogsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_page.size() || column < 0 || column >= m_headers.size())
        return {};
    return createIndex(row, column, m_page.at(row));
}

QVariant KXLocalLogsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_page.size())
        return {};
    const KXLogBaseClass *log = m_page.at(index.row());
    const int column = index.column();
    if (column == 0)
        return index.row() + 1;
    if (!m_bLocal) {
        switch (column) {
        case 1:
            return log->deviceName;
        case 2:
            return log->channelName;
        case 3:
            return log->typeName;
        case 4:
            return log->happenTime;
        case 5:
            return log->details;
        default:
            return {};
        }
    }
    if (m_nMainKind == 2) {
        switch (column) {
        case 1:
            return log->typeName;
        case 2:
            return log->happenTime;
        case 3:
            return log->details;
        default:
            return {};
        }
    }
    switch (column) {
    case 1:
        return log->groupName;
    case 2:
        return log->channelName;
    case 3:
        return log->typeName;
    case 4:
        return log->happenTime;
    case 5:
        return log->details;
    default:
        return {};
    }
}

QVariant KXLocalLogsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= m_headers.size())
        return {};
    return m_headers.at(section);
}
