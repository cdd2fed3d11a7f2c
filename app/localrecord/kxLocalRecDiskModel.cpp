/*
 * Keeps the list of local record folders in two copies. m_entries is the working list that the
 * disk scan reads and changes under s_localSaveMutex; m_rows is what the views show and the user
 * edits. The settings fill m_entries, InitChecked copies them to the rows, setData changes rows
 * only, and SaveDiskChangeState copies the rows back and writes the settings. Both lists share
 * their indexes, because the watched folders, which have no row, stand at the end of m_entries.
 */
#include "kxLocalRecDiskModel.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include "KXDiskSpaceProvider.h"
#include "KXLocalRecorderState.h"
#include "LocalRecOperatModel.h"
#include "settings/GlobalArg.h"
#include "settings/KXAppIdentity.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLine.h"
#include "settings/KXPrivateFile.h"
#include "settings/KXSharedSettings.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Model_MsgHelper.h"

namespace {

// An id of 0 gives a column without header text; headerData finds the texts by position, so their
// order is the column order.
constexpr int kHeaderTexts[] = {0, 107, 1115, 1116, 1117, 1118, 1119, 1174};
constexpr int kTextRecording = 1120;
constexpr int kTextStopRecordingFirst = 1121;
constexpr int kTextSaved = 1122;
constexpr quint64 kDefaultLargeReserveMB = 9216;
constexpr quint64 kDefaultLargeFreeMB = 12288;

QString gbText(quint64 megabytes)
{
    // Counts 1024 MB as one unit: 1536 gives "1.500".
    return QString::number(double(megabytes) / 1024.0, 'f', 3);
}

// The first path component: "/mnt" of "/mnt/disk1/rec".
QString firstComponent(const QString &path)
{
    // The search starts at 1 to pass over the leading slash; a path with no second one, such as
    // "/rec", is returned whole.
    const int slash = path.indexOf(QLatin1Char('/'), 1);
    return slash < 0 ? path : path.left(slash);
}

QString key(int element, const char *name)
{
    // Elements count from 1 in the settings, as in a QSettings array: the path of element 0 stands
    // under number 1.
    return QStringLiteral("%1/%2/%3")
        .arg(QLatin1String(kxLocalRecDiskModel::kArray))
        .arg(element + 1)
        .arg(QLatin1String(name));
}

// The program's data folder in the home folder, as the settings make it.
QString defaultFolder()
{
    const QString *name = GlobalArg::programName();
    const QString program = name && !name->isEmpty() ? *name : QString::fromLatin1(kKxProgramName);
    return QDir::homePath() + QLatin1Char('/') + program + QStringLiteral("/localRecordFile");
}

// A volume that cannot be asked makes the answer false, so its folder gets no system disk minimum
// in setData.
bool onSystemVolume(const KXDiskSpaceProvider &provider, const QString &path)
{
    KXVolumeSpace root, own;
    return provider.space(QDir::rootPath(), &root) && provider.space(path, &own) && root.volume == own.volume;
}

} // namespace

QMutex kxLocalRecDiskModel::s_localSaveMutex;

kxLocalRecDiskModel *kxLocalRecDiskModel::getInstance()
{
    // The language runs this initialiser once, even when several threads make the first call.
    static kxLocalRecDiskModel *model = [] {
        auto *made = new kxLocalRecDiskModel(KXDiskSpaceProvider::system());
        QString folder;
        {
            QMutexLocker lock(&s_localSaveMutex);
            folder = made->currentFolderLocked();
        }
        // The recording model records into the current save folder until Start or a path change says
        // otherwise; the two locks are never held together.
        if (LocalRecOperatModel *recording = LocalRecOperatModel::getLocalReModel()) {
            QMutexLocker lock(recording->mutex());
            recording->setRecordDir(folder);
        }
        return made;
    }();
    return model;
}

QString kxLocalRecDiskModel::currentFolderLocked() const
{
    for (const SavePathInfo &entry : m_entries) {
        if (entry.status == SavePathInfo::Current)
            return entry.path;
    }
    return QString();
}

kxLocalRecDiskModel::kxLocalRecDiskModel(const KXDiskSpaceProvider &provider, QObject *parent)
    : QAbstractTableModel(parent), m_provider(provider)
{
    for (int id : kHeaderTexts)
        m_headers << (id ? LoadStringFromID(id) : QString());
    {
        // InitSavePath and InitChecked take no lock themselves, and must run in this order since
        // the rows are copied from the entries.
        QMutexLocker lock(&s_localSaveMutex);
        InitSavePath();
        InitChecked();
    }
    // Queued also when emitted on this thread: the scan emits it with s_localSaveMutex held, which the
    // slot takes.
    connect(this, &kxLocalRecDiskModel::UpdataFreesize, this, &kxLocalRecDiskModel::UpdataDiskFreesize,
            Qt::QueuedConnection);
}

kxLocalRecDiskModel::~kxLocalRecDiskModel() = default;

void kxLocalRecDiskModel::initSaveVideoPath()
{
    // Cleared before the settings are asked for, so without settings the list is empty and
    // InitSavePath falls back to the default folder.
    m_entries.clear();
    KXSharedSettings *settings = KXAppSettingItemBase::settings();
    if (!settings)
        return;
    const int size = settings->value(QStringLiteral("%1/size").arg(QLatin1String(kArray)), 0).toInt();
    for (int i = 0; i < size; ++i) {
        const QString path = settings->value(key(i, "Filepath")).toString();
        // A folder on a volume that is not mounted now is left out; the next save drops it from the file.
        if (!QDir::isAbsolutePath(path) || !QFileInfo(firstComponent(path)).isDir())
            continue;
        SavePathInfo entry;
        entry.path = path;
        entry.status = settings->value(key(i, "status"), 0).toInt();
        if (entry.status < SavePathInfo::Off || entry.status > SavePathInfo::Current)
            entry.status = SavePathInfo::Off;
        entry.reserveMB = settings->value(key(i, "reservedSize"), kDefaultReserveMB).toULongLong();
        entry.reserveText = settings->value(key(i, "retainSize"), QStringLiteral("3")).toString();
        entry.systemDisk = onSystemVolume(m_provider, path);
        KXVolumeSpace space;
        if (m_provider.space(path, &space)) {
            entry.totalMB = space.totalMB;
            entry.freeMB = space.freeMB;
            // Room needs more than the reserve, the same test the scan makes; an entry whose
            // volume gives no answer keeps its default values.
            entry.room = entry.freeMB > entry.reserveMB ? 1 : 0;
        }
        // Skipped elements leave the list shorter than i: if element 1 is left out, element 2 goes
        // to index 1. In effect each entry is appended.
        m_entries.insert(qMin(i, m_entries.size()), entry);
    }
}

void kxLocalRecDiskModel::InitSavePath()
{
    initSaveVideoPath();
    if (m_entries.isEmpty()) {
        const QString folder = defaultFolder();
        // Like the other data folders: recordings are the user's alone.
        QString error;
        if (!KXPrivateFile::makeFolder(folder, &error))
            KXDebugLine() << "default record folder" << folder << "not made:" << error;
        KXVolumeSpace space;
        // If the volume cannot be asked, no default entry is made and the list holds at most the
        // watched folders.
        if (m_provider.space(folder, &space)) {
            SavePathInfo entry;
            entry.path = folder;
            entry.systemDisk = onSystemVolume(m_provider, folder);
            entry.totalMB = space.totalMB;
            const quint64 free = space.freeMB;
            if (free < kMinDefaultFreeMB) {
                // No reserve below the free space makes sense here: the folder starts full.
                entry.reserveMB = kMinDefaultFreeMB;
                // getNextDir wants room 1 and so does not accept 2; isCurSelDirFull replaces the
                // value with 0 or 1 during a scan.
                entry.room = free == 0 ? 0 : 2;
                entry.freeMB = 0;
            } else {
                // In this branch, 11264 MB free gives a reserve of 10240 and leaves 1024, while
                // 20480 free gives the fixed 9216 and leaves 11264. freeMB holds this remainder
                // until a later update writes the volume's free space.
                entry.reserveMB = free < kDefaultLargeFreeMB ? free - 1024 : kDefaultLargeReserveMB;
                entry.room = free > entry.reserveMB ? 1 : 2;
                entry.freeMB = free > entry.reserveMB ? free - entry.reserveMB : 0;
            }
            entry.reserveText =
                QStringLiteral("%1.%2").arg(entry.reserveMB / 1024).arg(entry.reserveMB % 1024);
            m_entries.append(entry);
        }
    }
    KXAppSettings *app = KXAppSettings::instance();
    if (!app)
        return;
    // The watched folders must be appended last: SaveDiskChangeState and SwitchPath stop at the
    // first of them, and row numbers serve as entry indexes.
    for (const KXAppSettingItem *item :
         {&app->m_filePicture, &app->m_fileVideo, &app->m_fileDevicePicture, &app->m_fileDeviceVideo}) {
        SavePathInfo watched;
        watched.path = item->toString();
        watched.status = SavePathInfo::Watched;
        m_entries.append(watched);
    }
}

void kxLocalRecDiskModel::InitChecked()
{
    // Unsaved edits in the rows are lost here. Callers hold s_localSaveMutex, as the entries are
    // read.
    m_rows.clear();
    for (const SavePathInfo &entry : qAsConst(m_entries)) {
        if (entry.status == SavePathInfo::Watched)
            continue;
        SavePathRow row;
        row.path = entry.path;
        row.totalMB = entry.totalMB;
        row.freeMB = entry.freeMB;
        row.reserveMB = entry.reserveMB;
        row.reserveText = entry.reserveText;
        row.systemDisk = entry.systemDisk;
        row.isCurrent = entry.status == SavePathInfo::Current ? 1 : 0;
        if (row.isCurrent)
            m_currentPath = entry.path;
        row.checkState = (entry.status == SavePathInfo::StandBy || entry.status == SavePathInfo::Current)
                             ? Qt::Checked
                             : Qt::Unchecked;
        m_rows.append(row);
    }
}

void kxLocalRecDiskModel::WriteSaveVideoPath()
{
    KXSharedSettings *settings = KXAppSettingItemBase::settings();
    if (!settings)
        return;
    // The whole array goes first, or elements of a longer earlier list would remain behind the new
    // ones.
    settings->remove(QLatin1String(kArray));
    // Counts only what is written, so the numbering has no gaps. current takes this count from 0,
    // while key adds 1: for the second folder current is 1 and its keys stand under 2.
    int written = 0;
    int current = -1;
    for (const SavePathInfo &entry : qAsConst(m_entries)) {
        if (entry.status == SavePathInfo::Watched)
            continue;
        if (entry.status == SavePathInfo::Current)
            current = written;
        settings->setValue(key(written, "Filepath"), entry.path);
        settings->setValue(key(written, "status"), entry.status);
        settings->setValue(key(written, "reservedSize"), entry.reserveMB);
        settings->setValue(key(written, "retainSize"), entry.reserveText);
        ++written;
    }
    settings->setValue(QStringLiteral("%1/size").arg(QLatin1String(kArray)), written);
    settings->setValue(QStringLiteral("%1/curSavePathInfoIndex").arg(QLatin1String(kArray)), current);
    settings->sync();
}

int kxLocalRecDiskModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int kxLocalRecDiskModel::columnCount(const QModelIndex &) const
{
    return m_headers.size();
}

QVariant kxLocalRecDiskModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_headers.size())
        return m_headers.at(section);
    return QVariant();
}

SavePathRow *kxLocalRecDiskModel::rowAt(const QModelIndex &index)
{
    // The pointer leads into m_rows and holds only until the list changes; null stands for an
    // invalid index or a row past the end.
    return index.isValid() && index.row() < m_rows.size() ? &m_rows[index.row()] : nullptr;
}

const SavePathRow *kxLocalRecDiskModel::rowAt(const QModelIndex &index) const
{
    return index.isValid() && index.row() < m_rows.size() ? &m_rows.at(index.row()) : nullptr;
}

QVariant kxLocalRecDiskModel::data(const QModelIndex &index, int role) const
{
    const SavePathRow *row = rowAt(index);
    if (!row)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == Qt::EditRole)
        return row->reserveText;
    if (role == Qt::CheckStateRole && index.column() == ColCheck)
        return row->checkState;
    if (role == Qt::ToolTipRole && index.column() == ColPath)
        return row->path;
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case ColNumber:
        return index.row() + 1;
    case ColPath:
        return row->path;
    case ColTotal:
        return gbText(row->totalMB);
    case ColFree:
        return gbText(row->freeMB);
    case ColReserve:
        return row->reserveText;
    case ColState:
        return row->isCurrent && isRecording() ? LoadStringFromID(kTextRecording) : QString();
    default:
        return QVariant();
    }
}

bool kxLocalRecDiskModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    SavePathRow *row = rowAt(index);
    if (!row)
        return false;
    if (role == Qt::EditRole) {
        bool ok = false;
        const double gb = value.toString().toDouble(&ok);
        // The limits are in GB: with 10240 MB free the reserve may be up to 10, and on the system
        // disk it may not go below kSystemDiskMinReserveGB.
        const double minimum = row->systemDisk ? kSystemDiskMinReserveGB : 0.0;
        if (!ok || gb > double(row->freeMB) / 1024.0 || gb < minimum)
            return false;
        row->reserveText = QString::number(gb, 'f', 3);
        // An input of "2.5" becomes the text "2.500" and 2560 MB; the cast cuts off any fraction
        // of a megabyte.
        row->reserveMB = quint64(gb * 1024.0);
        return true;
    }
    if (role == Qt::CheckStateRole) {
        row->checkState = value.toInt();
        analyseDataChange();
        return true;
    }
    return false;
}

bool kxLocalRecDiskModel::setRowPath(int row, const QString &path)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    m_rows[row].path = path;
    emit dataChanged(index(row, ColPath), index(row, ColPath));
    return true;
}

void kxLocalRecDiskModel::revertRows()
{
    beginResetModel();
    {
        // The lock ends with this block, before the end of the reset and the header signal make
        // others read the model.
        QMutexLocker lock(&s_localSaveMutex);
        InitChecked();
    }
    endResetModel();
    analyseDataChange();
}

Qt::ItemFlags kxLocalRecDiskModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == ColCheck)
        flags |= Qt::ItemIsUserCheckable;
    if (index.column() == ColReserve)
        flags |= Qt::ItemIsEditable;
    return flags;
}

void kxLocalRecDiskModel::analyseDataChange()
{
    int checked = 0;
    for (const SavePathRow &row : qAsConst(m_rows))
        checked += row.checkState == Qt::Checked ? 1 : 0;
    // The numbers are those of Qt::CheckState: none 0, some 1, all 2. An empty table has to give
    // 0, so that test comes before the comparison with the row count.
    emit checkStateToHeaderView(checked == 0 ? 0 : (checked == m_rows.size() ? 2 : 1));
}

// Puts one state into every row and sends no checkStateToHeaderView back.
void kxLocalRecDiskModel::onCheckStateChange(int state)
{
    beginResetModel();
    for (SavePathRow &row : m_rows)
        row.checkState = state;
    endResetModel();
}

void kxLocalRecDiskModel::updataCheck()
{
    analyseDataChange();
    beginResetModel();
    endResetModel();
}

bool kxLocalRecDiskModel::SaveDiskChangeState()
{
    // This pass only checks, so a refusal leaves entries, rows and settings as they were. While
    // recording runs, the current folder must keep its path, reserve and check mark; other rows
    // may differ.
    for (int i = 0; i < m_entries.size() && i < m_rows.size(); ++i) {
        const SavePathInfo &entry = m_entries.at(i);
        const SavePathRow &row = m_rows.at(i);
        if (entry.status != SavePathInfo::Current)
            continue;
        const bool harmless =
            row.path == entry.path && row.reserveMB == entry.reserveMB && row.checkState == Qt::Checked;
        if (!harmless && KXLocalRecorderState::recording()) {
            Msg() << LoadStringFromID(kTextStopRecordingFirst);
            return false;
        }
    }
    bool currentTaken = false;
    for (int i = 0; i < m_entries.size() && i < m_rows.size(); ++i) {
        SavePathInfo &entry = m_entries[i];
        SavePathRow &row = m_rows[i];
        if (entry.status == SavePathInfo::Watched)
            break;
        if (row.checkState == Qt::Checked) {
            // The first checked row becomes current: rows off, on, on give Off, Current, StandBy,
            // whichever folder was current before.
            entry.status = currentTaken ? SavePathInfo::StandBy : SavePathInfo::Current;
            row.isCurrent = currentTaken ? 0 : 1;
            currentTaken = true;
        } else {
            entry.status = SavePathInfo::Off;
            row.isCurrent = 0;
        }
        entry.path = row.path;
        entry.reserveMB = row.reserveMB;
        entry.reserveText = row.reserveText;
    }
    WriteSaveVideoPath();
    analyseDataChange();
    beginResetModel();
    endResetModel();
    Msg() << LoadStringFromID(kTextSaved);
    return true;
}

void kxLocalRecDiskModel::SwitchPath()
{
    for (int i = 0; i < m_entries.size() && i < m_rows.size(); ++i) {
        if (m_entries.at(i).status == SavePathInfo::Watched)
            break;
        // Only the mark of the current folder is taken over, so unsaved edits in the rows stay.
        m_rows[i].isCurrent = m_entries.at(i).status == SavePathInfo::Current ? 1 : 0;
        analyseDataChange();
        beginResetModel();
        endResetModel();
    }
}

void kxLocalRecDiskModel::UpdataDiskFreesize()
{
    {
        // Copies the numbers under the lock and resets after it, so the views read the model
        // without the mutex being held.
        QMutexLocker lock(&s_localSaveMutex);
        for (int i = 0; i < m_entries.size() && i < m_rows.size(); ++i)
            m_rows[i].freeMB = m_entries.at(i).freeMB;
    }
    beginResetModel();
    endResetModel();
}

void kxLocalRecDiskModel::updateDiskSizeRsp()
{
    QMutexLocker lock(&s_localSaveMutex);
    for (SavePathInfo &entry : m_entries) {
        KXVolumeSpace space;
        // A volume with less than 100 MB in total, or one that gives no answer, leaves the entry
        // as it was. Only the entries change here; UpdataDiskFreesize brings the numbers to the
        // rows.
        if (m_provider.space(entry.path, &space) && space.totalMB >= 100) {
            entry.room = entry.reserveMB < space.freeMB ? 1 : 0;
            entry.freeMB = space.freeMB;
        }
    }
}
