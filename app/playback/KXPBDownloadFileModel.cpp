/*
 * Shows a borrowed list of recordings as a table and tracks the ticks, state, progress and saved
 * path of each row. State and percentage are written straight into the caller's records, while
 * ticked rows and paths are kept here by row number. Ticks come from single rows through setData
 * or from the header through headerViewStateToTable, and both update the row list together with
 * the record states. Download progress enters through the two update methods and reaches the
 * delegate through the custom roles.
 */
#include "KXPBDownloadFileModel.h"

#include "widgets/CXmlLanguage.h"

namespace {

// Marks a row that has no saved file yet; PathRole answers with an invalid value for it.
const QString kNoPath = QStringLiteral("null");

QString timeText(const DateTime &t)
{
    // Zero-padded, so the time of day starts at position 11 for a four-digit year; data() relies
    // on that for the DST mark.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                             t.second);
}

} // namespace

KXPBDownloadFileModel::KXPBDownloadFileModel()
{
    // The number of headers is also the column count, and their order must match the column
    // numbers used in data().
    for (int id : {107, 267, 77, 248, 268, 1115})
        m_headers << LoadStringFromID(id);
}

KXPBDownloadFileModel::~KXPBDownloadFileModel()
{
    // The page's segments carry no download marks once the dialog is gone.
    if (m_records)
        for (_recfile_info_t &record : *m_records) {
            // Writes into the borrowed list, which therefore has to outlive this model.
            record.downloadState = Unchecked;
            record.downloadPercent = 0;
        }
}

void KXPBDownloadFileModel::setRecfileInfo(QList<_recfile_info_t> *list)
{
    beginResetModel();
    m_records = list;
    // Each row needs its placeholder, because updateDownloadFilePath only replaces entries that
    // exist.
    if (list)
        for (int i = 0; i < list->size(); ++i)
            m_savedPaths << kNoPath;
    endResetModel();
}

QModelIndex KXPBDownloadFileModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

int KXPBDownloadFileModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a cell has no rows under it, or a view walking the tree never ends.
    return m_records && !parent.isValid() ? m_records->size() : 0;
}

int KXPBDownloadFileModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_headers.size();
}

QVariant KXPBDownloadFileModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        if (!hasRow(row))
            return QVariant();
        const _recfile_info_t &record = m_records->at(row);
        switch (column) {
        case 1: {
            QString text = timeText(record.detail.begin);
            const uint8_t mark = record.detail.begin.reserved;
            // Inserted between date and time: mark 1 turns "2024-10-27 01:30:00" into "2024-10-27
            // DST1-01:30:00". Other marks add nothing.
            if (mark == 1 || mark == 2)
                text.insert(11, QStringLiteral("DST%1-").arg(mark));
            return text;
        }
        case 2:
            return timeText(record.detail.end);
        case 3:
            // Bytes to units of 1024 * 1024: 1572864 bytes show as "1.50M".
            return QString::asprintf("%0.2fM", double(record.detail.size) / 1048576.0);
        case 4:
            switch (record.downloadState) {
            case Unchecked:
                return LoadStringFromID(835);
            case Waiting:
                return LoadStringFromID(836);
            case Downloading:
                // No text while downloading, because the delegate draws its progress bar in this
                // cell.
                return QVariant();
            default:
                return LoadStringFromID(838);
            }
        default:
            return QVariant();
        }
    }
    case CheckedRole:
        return column == 0 ? QVariant(m_checkedRows.contains(row)) : QVariant();
    case PercentRole:
        // At 0 percent the value stays invalid, so no bar is drawn until the first progress.
        if (column == 4 && hasRow(row) && m_records->at(row).downloadState == Downloading &&
            m_records->at(row).downloadPercent > 0)
            return m_records->at(row).downloadPercent;
        return QVariant();
    case PathRole:
        if (column == 5 && row < m_savedPaths.size() && m_savedPaths.at(row) != kNoPath)
            return m_savedPaths.at(row);
        return QVariant();
    default:
        return QVariant();
    }
}

bool KXPBDownloadFileModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only ticks are handled here; any other role or an unknown row is left to the base class.
    if (!index.isValid() || role != CheckedRole || !hasRow(index.row()))
        return KxTableModel::setData(index, value, role);
    const int row = index.row();
    _recfile_info_t record = m_records->at(row);
    if (value.toInt() == Qt::Checked) {
        // Appended without a search for duplicates. The delegate sends Checked only for an
        // unticked row, which keeps each row listed once, and headerState depends on that count.
        m_checkedRows.append(row);
        record.downloadState = Waiting;
    } else {
        m_checkedRows.removeOne(row);
        record.downloadState = Unchecked;
    }
    (*m_records)[row] = record;
    // The tick changes the row's status text too.
    emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
    emit checkStateToHeaderView(headerState());
    return true;
}

QVariant KXPBDownloadFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_headers.size())
        return m_headers.at(section);
    return QVariant();
}

Qt::ItemFlags KXPBDownloadFileModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == 0)
        return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void KXPBDownloadFileModel::updateDownloadState(int row, int percent, int state)
{
    // The whole model is reset for each progress step, so views read every cell again and model
    // indexes taken earlier must not be kept.
    beginResetModel();
    if (hasRow(row)) {
        (*m_records)[row].downloadState = state;
        (*m_records)[row].downloadPercent = percent;
    }
    endResetModel();
}

void KXPBDownloadFileModel::updateDownloadFilePath(int row, const QString &path)
{
    // An unknown row is ignored. No change signal goes out, so the path appears when the view next
    // repaints.
    if (row >= 0 && row < m_savedPaths.size())
        m_savedPaths[row] = path;
}

bool KXPBDownloadFileModel::IsDownloadCompleted() const
{
    // Looks at ticked rows only: one that is unfinished or no longer exists gives false, and with
    // nothing ticked the result is true.
    for (int row : m_checkedRows)
        if (!hasRow(row) || m_records->at(row).downloadState != Downloaded)
            return false;
    return true;
}

void KXPBDownloadFileModel::updateHeaderView()
{
    emit checkStateToHeaderView(headerState());
}

int KXPBDownloadFileModel::headerState() const
{
    if (m_checkedRows.isEmpty())
        return 0;
    // The results equal the Qt check states: of 3 rows, none ticked gives 0, one gives 1 (partial)
    // and all give 2.
    return m_checkedRows.size() == rowCount() ? 2 : 1;
}

void KXPBDownloadFileModel::headerViewStateToTable(int state)
{
    m_checkedRows.clear();
    double sum = 0;
    // A partial state counts as "none" and clears all ticks.
    const bool all = state == Qt::Checked;
    beginResetModel();
    for (int row = 0; row < rowCount(); ++row) {
        (*m_records)[row].downloadState = all ? Waiting : Unchecked;
        // The row list was emptied above and is rebuilt in row order, so no row can appear twice.
        if (all) {
            m_checkedRows.append(row);
            sum += double(m_records->at(row).detail.size) / 1048576.0;
        }
    }
    endResetModel();
    // Reports the total in units of 1024 * 1024 bytes: two records of 1572864 bytes give 3.0, and
    // clearing the ticks gives 0.
    emit updateSelectFileSizeReq(all && sum > 0 ? sum : 0);
}
