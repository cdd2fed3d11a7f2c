/*
 * Presents channels as a read-only table for local recording. Rows live in a map from channel item
 * id to a guarded pointer, so a destroyed channel leaves a null entry and not a dangling one.
 * Initdata fills the map in bulk, while InsertRecChnInfo and removeitem change it by one channel,
 * each within a model reset. Stream and strategy texts are not stored: data looks them up in the
 * strategy store whenever such a cell is asked for.
 */
#include "LocalRecShowModel.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include "KXLocalRecordStrategy.h"
#include "devices/KXChannelRights.h"
#include "devices/kxChannelData.h"
#include "localrecordscheduleModelMng.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"

namespace {

constexpr int kHeaderTexts[] = {107, 491, 490, 1082, 1085};
constexpr int kTextMainStream = 1062;
constexpr int kTextSubStream = 1063;

QMutex g_instanceMutex;
QPointer<LocalRecShowModel> g_instance;

} // namespace

LocalRecShowModel *LocalRecShowModel::getRecShowModel()
{
    // The lock covers the test and the creation together, so two first calls cannot make two
    // models.
    QMutexLocker lock(&g_instanceMutex);
    // A child of the application goes with it at exit; the guard then answers null.
    if (!g_instance && QCoreApplication::instance())
        g_instance = new LocalRecShowModel(QCoreApplication::instance());
    return g_instance;
}

LocalRecShowModel::LocalRecShowModel(QObject *parent, const localrecordscheduleModelMng *strategies)
    : QAbstractTableModel(parent), m_strategies(strategies)
{
    // headerData looks the texts up by column number and columnCount is their number, so the ids
    // must stand in the order of Column.
    for (int id : kHeaderTexts)
        m_headers << LoadStringFromID(id);
}

LocalRecShowModel::~LocalRecShowModel() = default;

const localrecordscheduleModelMng *LocalRecShowModel::strategies() const
{
    return m_strategies ? m_strategies : Model_ServiceLocator::service<localrecordscheduleModelMng>();
}

void LocalRecShowModel::Initdata(const QMap<quint64, kxChannelData *> &channels)
{
    beginResetModel();
    for (kxChannelData *channel : channels) {
        if (channel && channel->getLocalRecordPlanID() != -1 &&
            KXChannelRights::allows(KXChannelRight::LocalRecordSchedule, channel))
            insertNewRow(channel);
    }
    endResetModel();
}

// Changes the row count without telling the views; Initdata and InsertRecChnInfo therefore call it
// between beginResetModel and endResetModel.
void LocalRecShowModel::insertNewRow(kxChannelData *channel)
{
    if (channel && !m_rows.contains(channel->getID()))
        m_rows.insert(channel->getID(), channel);
}

void LocalRecShowModel::InsertRecChnInfo(kxChannelData *channel)
{
    beginResetModel();
    insertNewRow(channel);
    endResetModel();
}

void LocalRecShowModel::removeitem(kxChannelData *channel)
{
    if (!channel || !m_rows.contains(channel->getID()))
        return;
    beginResetModel();
    m_rows.remove(channel->getID());
    endResetModel();
}

int LocalRecShowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int LocalRecShowModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_headers.size();
}

QVariant LocalRecShowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_headers.size())
        return m_headers.at(section);
    return QVariant();
}

QVariant LocalRecShowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_headers.size())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    // The row number is a position in the map's id order: with ids 4, 9 and 12, row 1 is channel
    // 9. The bounds test above keeps the iterator short of the end.
    const kxChannelData *channel = (m_rows.constBegin() + index.row()).value();
    // Answered before the null test, so the row of a channel that has gone still shows its number.
    if (index.column() == ColNumber)
        return index.row() + 1;
    if (!channel)
        return QVariant();
    switch (index.column()) {
    case ColDevice:
        return channel->getDeviceName();
    case ColChannel:
        return channel->itemName();
    case ColStream:
    case ColStrategy: {
        const localrecordscheduleModelMng *store = strategies();
        KXLocalRecordStrategy strategy;
        const int id = channel->getLocalRecordPlanID();
        // The test for -1 comes first because the cast would turn it into a huge id.
        if (id == -1 || !store || !store->SearchLocalRecordStrategyById(quint64(id), &strategy))
            return QVariant();
        if (index.column() == ColStrategy)
            return strategy.Name;
        return LoadStringFromID(strategy.LocalRecordStreamType == 0 ? kTextMainStream : kTextSubStream);
    }
    default:
        return QVariant();
    }
}

Qt::ItemFlags LocalRecShowModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}
