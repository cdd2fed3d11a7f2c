/*
 * Keeps the channels of local recording in a table and passes start and stop requests on to the
 * recorder. m_rows orders the channels by item id and m_status holds their status numbers; both
 * gain and lose a channel together. Starting only sets flags and the Waiting status under the
 * mutex, while stopping is posted to the recorder's thread, which closes the files and reports
 * back through localRecordStatusChanegeRes. Methods that change rows end with updataTable or leave
 * that to their caller, and signals mostly go out after the mutex is released, because it is not
 * recursive.
 */
#include "LocalRecOperatModel.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QPointer>

#include "KXLocalRecordStrategy.h"
#include "devices/KXChannelRights.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "localrecordscheduleModelMng.h"
#include "settings/KXDebugLine.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"

namespace {

// Indexed by column, so the entries follow enum Column; id 0 gives a blank title above the check
// boxes.
constexpr int kHeaderTexts[] = {0, 107, 491, 490, 1082, 1084, 1085};
constexpr int kUnknownStatusText = 1096;

QPointer<LocalRecOperatModel> s_model;
// A null s_model alone can't tell "not made yet" from "destroyed at exit". This flag keeps a late
// call from making a second model.
bool s_modelGone = false;

void destroyModel()
{
    delete s_model.data();
    s_modelGone = true;
}

// The sign is tested before the cast, since -1 as quint64 would become a huge id. False also when
// the store is not registered or finds nothing, and the cell then stays empty.
bool strategyOf(const kxChannelData *channel, KXLocalRecordStrategy *out)
{
    if (channel->getLocalRecordPlanID() < 0)
        return false;
    auto *store = Model_ServiceLocator::service<localrecordscheduleModelMng>();
    return store && store->SearchLocalRecordStrategyById(quint64(channel->getLocalRecordPlanID()), out);
}

} // namespace

LocalRecOperatModel::LocalRecOperatModel(QObject *parent) : QAbstractTableModel(parent)
{
    for (int id : kHeaderTexts)
        m_headers << (id ? LoadStringFromID(id) : QStringLiteral(" "));
    connect(&m_scheduleTable, &KXLocalRecordScheduleTable::dbSaveNotify, this,
            &LocalRecOperatModel::dbSchedulesNotify);
}

LocalRecOperatModel::~LocalRecOperatModel() = default;

LocalRecOperatModel *LocalRecOperatModel::getLocalReModel()
{
    static QMutex making;
    if (!s_model && !s_modelGone) {
        QMutexLocker lock(&making);
        // The second test under the lock keeps two first callers from each making a model.
        if (!s_model && !s_modelGone) {
            s_model = new LocalRecOperatModel;
            // Runs destroyModel when the application object is destroyed, so the model does not
            // outlive it until static destruction.
            qAddPostRoutine(destroyModel);
        }
    }
    return s_model;
}

LocalRecOperatModel *LocalRecOperatModel::existingModel()
{
    return s_model;
}

int LocalRecOperatModel::statusTextId(int status)
{
    switch (status) {
    case Recording:
        return 1110;
    case Stopped:
        return 1091;
    case NotConnected:
        return 1111;
    case NoStream:
        return 1093;
    case DiskFull:
        return 1094;
    case NoFileName:
        return 1095;
    case OutsidePlan:
        return 1112;
    case Relay:
        return 1113;
    case Added:
        return 1109;
    case Wireless:
        return 1114;
    case Waiting:
        return 1167;
    default:
        return kUnknownStatusText;
    }
}

int LocalRecOperatModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : m_rows.size();
}

int LocalRecOperatModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

kxChannelData *LocalRecOperatModel::channelAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    // The map is sorted by item id, so the ids 30, 7 and 12 show as rows 7, 12 and 30, and row 1
    // is channel 12. The walk to a row takes time in proportion to its number.
    return std::next(m_rows.cbegin(), row).value();
}

QVariant LocalRecOperatModel::data(const QModelIndex &index, int role) const
{
    kxChannelData *channel = index.isValid() ? channelAt(index.row()) : nullptr;
    if (!channel)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == Qt::CheckStateRole)
        return index.column() == CheckColumn ? QVariant(channel->getLocalRecPlanCheck()) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    KXLocalRecordStrategy strategy;
    switch (index.column()) {
    case NumberColumn:
        return index.row() + 1;
    case DeviceColumn:
        return channel->getDeviceName();
    case ChannelColumn:
        return channel->itemName();
    case StreamColumn:
        if (!strategyOf(channel, &strategy))
            return {};
        return LoadStringFromID(strategy.LocalRecordStreamType == 0 ? 1062 : 1063);
    case StatusColumn:
        return LoadStringFromID(statusTextId(status(channel)));
    case StrategyColumn:
        if (!strategyOf(channel, &strategy))
            return {};
        return strategy.Name;
    default:
        return {};
    }
}

QVariant LocalRecOperatModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_headers.size())
        return {};
    return m_headers.at(section);
}

Qt::ItemFlags LocalRecOperatModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == CheckColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool LocalRecOperatModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    kxChannelData *channel = index.isValid() ? channelAt(index.row()) : nullptr;
    if (role != Qt::CheckStateRole || !channel)
        return false;
    channel->setLocalRecPlanCheck(value.toInt());
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // The header's combined state is refreshed before the recording is stopped, so it follows the
    // click at once.
    analyseDataChange();
    if (value.toInt() == Qt::Unchecked)
        stopUnchecked({channel});
    return true;
}

void LocalRecOperatModel::Initdata(kxTreeModel *tree)
{
    if (!tree)
        tree = Model_ServiceLocator::getGroupModel();
    if (!tree)
        return;
    {
        // The inner block frees the mutex before the signals below, so a directly connected slot
        // may take it.
        QMutexLocker lock(&m_mutex);
        for (kxChannelData *channel : tree->getmChannel()) {
            if (channel->getLocalRecordPlanID() != -1 &&
                KXChannelRights::allows(KXChannelRight::LocalRecordSchedule, channel))
                insertLocked(channel, Added);
        }
    }
    analyseDataChange();
    updataTable();
}

void LocalRecOperatModel::insertLocked(kxChannelData *channel, int status)
{
    // A channel that already has a status keeps its row and only the number changes, so repeated
    // reports add no duplicates.
    if (!m_status.contains(channel))
        m_rows.insert(channel->getID(), channel);
    m_status.insert(channel, status);
}

// Tells the views nothing; localRecordStatusChanegeRes follows it with updataTable for that
// reason.
void LocalRecOperatModel::insertNewRow(kxChannelData *channel, int status)
{
    if (!channel)
        return;
    QMutexLocker lock(&m_mutex);
    insertLocked(channel, status);
}

void LocalRecOperatModel::updateStatus(kxChannelData *channel, int status)
{
    int row = -1;
    {
        QMutexLocker lock(&m_mutex);
        // Compares the pointer as well as the id, so a report for a channel object that no longer
        // owns the row is ignored.
        if (!channel || m_rows.value(channel->getID()) != channel)
            return;
        m_status.insert(channel, status);
        // The row number is worked out under the lock, because an insertion with a lower id would
        // shift it.
        row = int(std::distance(m_rows.begin(), m_rows.find(channel->getID())));
    }
    emit dataChanged(index(row, StatusColumn), index(row, StatusColumn), {Qt::DisplayRole});
}

void LocalRecOperatModel::localRecordStatusChanegeRes(kxChannelData *channel, int status)
{
    insertNewRow(channel, status);
    analyseDataChange();
    updataTable();
}

void LocalRecOperatModel::removeitem(kxChannelData *channel)
{
    if (!channel || !m_rows.contains(channel->getID()))
        return;
    channel->setRecordStarted(false);
    channel->setLocalRecPlanCheck(Qt::Unchecked);
    // The status has to go together with the row: insertLocked takes a remaining status as proof
    // of a row and would never add the channel again.
    m_status.remove(channel);
    m_rows.remove(channel->getID());
    // The caller still holds the mutex while these signals go out, so a slot connected directly
    // must not lock it.
    analyseDataChange();
    updataTable();
}

void LocalRecOperatModel::analyseDataChange()
{
    int checked = 0;
    for (kxChannelData *channel : qAsConst(m_rows))
        checked += channel->getLocalRecPlanCheck() == Qt::Checked;
    // The numbers are those of Qt::CheckState. Of three rows, none checked gives 0, one or two
    // give 1 and three give 2; an empty table gives 0 because that case is tested first.
    emit checkStateToHeaderView(checked == 0 ? 0 : checked == m_rows.size() ? 2 : 1);
}

void LocalRecOperatModel::onCheckStateChange(int state)
{
    // The reset makes the views read all marks again. The state came from the header, so it is not
    // sent back to it.
    beginResetModel();
    for (kxChannelData *channel : qAsConst(m_rows))
        channel->setLocalRecPlanCheck(state);
    endResetModel();
    if (state == Qt::Unchecked)
        stopUnchecked(m_rows.values());
}

void LocalRecOperatModel::updataTable()
{
    // An empty reset makes attached views read everything again, at the price of their selection
    // and current item.
    beginResetModel();
    endResetModel();
}

void LocalRecOperatModel::saveLocalRecordSche(const QList<quint64> &ids,
                                              const QMap<quint64, kxChannelData *> &channels)
{
    // Deletion comes first; the other way round it would remove rows just saved under the same
    // ids.
    m_scheduleTable.delPartLocalRecodSchedules(ids);
    m_scheduleTable.saveLocalRecordSchedule(channels);
    updataTable();
}

int LocalRecOperatModel::getRecordChs()
{
    QMutexLocker lock(&m_mutex);
    int started = 0;
    for (kxChannelData *channel : qAsConst(m_rows))
        started += channel->isRecordStarted();
    return started;
}

void LocalRecOperatModel::StartCheckedRecord(const QString &directory)
{
    QMutexLocker lock(&m_mutex);
    m_recordDir = directory;
    for (kxChannelData *channel : qAsConst(m_rows)) {
        // Only Unchecked is skipped, so a partly checked row is armed too. Rows already started
        // keep their status and are not armed twice.
        if (channel->getLocalRecPlanCheck() == Qt::Unchecked || channel->isRecordStarted())
            continue;
        m_status.insert(channel, Waiting);
        channel->setRecordStarted(true);
    }
    lock.unlock();
    updataTable();
}

// Works in two steps: the flags are cleared here under the mutex, then the files are closed on the
// recorder's thread. Without a recorder only the first step happens.
void LocalRecOperatModel::stopUnchecked(const QList<kxChannelData *> &channels)
{
    // Guarded pointers, because a channel may be deleted before the queued job runs.
    QList<QPointer<kxChannelData>> started;
    {
        QMutexLocker lock(&m_mutex);
        for (kxChannelData *channel : channels) {
            if (channel->isRecordStarted()) {
                channel->setRecordStarted(false);
                started << channel;
            }
        }
    }
    if (started.isEmpty() || !m_recorder)
        return;
    // An unchecked row would never be closed by Stop; a file left open is lost at exit.
    Recorder *recorder = m_recorder;
    QPointer<LocalRecOperatModel> self(this);
    recorder->postWork([self, recorder, started] {
        if (!self)
            return;
        // stopRecord requires the mutex. The started flag is checked again under it, so a channel
        // that was started anew while the job waited keeps its recording.
        QMutexLocker lock(&self->m_mutex);
        for (const QPointer<kxChannelData> &channel : started) {
            // A channel removed meanwhile was closed by its removal.
            if (channel && self->m_rows.value(channel->getID()) == channel && !channel->isRecordStarted()) {
                // The two false values leave the stream open and do not queue the file's times, as
                // no saveStopFiles call follows here.
                recorder->stopRecord(channel, Stopped, false, false);
                recorder->reportStatus(channel, Stopped);
            }
        }
    });
}

void LocalRecOperatModel::StopCheckedRecord(bool exiting)
{
    // A second exit would store the marks again, after the first cleared the started flags.
    if (exiting && m_exitRequested)
        return;
    // Set before the job is posted, so exitRequested() is true at once, and a later ordinary stop
    // does not clear it.
    m_exitRequested = m_exitRequested || exiting;
    QPointer<LocalRecOperatModel> self(this);
    auto job = [self, exiting] {
        if (self)
            self->stopJob(exiting);
    };
    // When the recorder's thread does not run, the job runs on the calling thread, so the marks
    // are still stored and the closing signal still comes.
    if (!m_recorder || !m_recorder->postWork(job))
        job();
}

void LocalRecOperatModel::stopJob(bool exiting)
{
    // Held over the whole loop, since stopRecord needs it and the rows must not change while they
    // are walked.
    QMutexLocker lock(&m_mutex);
    if (exiting) {
        // The marks are stored before Stop changes them, so the next start resumes the same rows.
        KXLocalRecordScheduleTable table;
        table.modifyLocalRecordSchedule(m_rows);
    }
    for (kxChannelData *channel : qAsConst(m_rows)) {
        KXDebugLine() << "ch name:" << channel->itemName() << "ID:" << channel->getID();
        // Read before the flag is cleared below: a row that is unchecked but still started has a
        // file to close and must not be skipped.
        const bool started = channel->isRecordStarted();
        if (channel->getLocalRecPlanCheck() == Qt::Unchecked && !started) {
            // Unchecked rows keep no file, but their stream still ends with the program.
            if (exiting && m_recorder)
                m_recorder->stopRecord(channel, Stopped, true, true);
            continue;
        }
        channel->setRecordStarted(false);
        if (m_recorder) {
            // The stream ends only on exit. The file's times are queued here and written together
            // by saveStopFiles after the loop.
            m_recorder->stopRecord(channel, Stopped, exiting, true);
            m_recorder->reportStatus(channel, Stopped);
        } else {
            // With no recorder there is nobody to report the status, so it is set directly.
            m_status.insert(channel, Stopped);
        }
    }
    lock.unlock();
    if (m_recorder)
        m_recorder->saveStopFiles();
    if (exiting) {
        // The worker ends before recThreadStop is emitted, and only after the files and their
        // times are dealt with.
        if (m_recorder)
            m_recorder->stopWorker();
        emit recThreadStop();
    } else {
        emit StopRecordComplete();
    }
}
