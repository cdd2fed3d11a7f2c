/*
 * Lets the user tick recorded segments of one channel in a table and downloads them one after
 * another into a chosen folder. A start request checks the selection, the folder and the free
 * space and then starts a timer; each tick, while no session is open, picks the next waiting row
 * and opens a session for it. The session reports back through custom events carrying JSON, which
 * move the row's progress and finally close the file as downloaded or failed. The timer's activity
 * marks the whole run, while m_bDownloading marks a single open session, so the flag is false
 * between two files of one run. Rows that fail are remembered until the next run starts, which
 * keeps the timer from asking for them again.
 */
#include "Widget_Playback_DownloadRecord_File.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <type_traits>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "shell/FileSearch.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLog.h"
#include "settings/KXEventTypes.h"
#include "widgets/KXFileDialog.h"
#include "settings/KXLocalDiskInfo.h"
#include "KXPBDownloadFileDelegate.h"
#include "KXPBDownloadFileModel.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "settings/QDevDataEvent.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"

namespace {

// Bounds the pause between two files, since the next one is only opened on a tick.
constexpr int kTickMs = 500;
// Headroom demanded on top of the selected size, in the same unit as the free space.
constexpr double kSpareMiB = 10.0;
constexpr int kTextNoneChecked = 994;
constexpr int kTextAllDownloaded = 995;
constexpr int kTextNoFolder = 1168;
constexpr int kTextNoSpace = 1169;
constexpr int kTextFailed = 1363;
// Rows the list shows whole; more scroll.
constexpr int kShownRows = 13;
// A cell's text margins in the list's style.
constexpr int kCellPaddingPx = 16;

// Statuses that end a file's session without a whole record; no close follows some of them.
bool isFailure(const QString &status)
{
    // Built once, on the first call. The match is exact and case-sensitive, and customEvent
    // ignores a status that it neither handles itself nor finds here, so the session then simply
    // goes on.
    static const QStringList failures{
        QStringLiteral("no file"),         QStringLiteral("storage record file err"),
        QStringLiteral("hdd format"),      QStringLiteral("no authority"),
        QStringLiteral("unknown error"),   QStringLiteral("net error"),
        QStringLiteral("device playback"), QStringLiteral("not enough bandwidth"),
        QStringLiteral("modify hdd"),
    };
    return failures.contains(status);
}

// What a failed transfer may leave: the file itself, or the network client's partial copy of it.
void removePartial(const QString &path)
{
    // Either file may be missing; remove then just returns false, which is ignored.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".part"));
}

// Takes up spare width in a row, so that its neighbours are centred or pushed to the right. The
// layout that receives it owns it.
QSpacerItem *spacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Returns the widget it was given, so creating, naming and sizing fit into one expression. With
// both minimums at 0 the size is left alone.
template <typename W> W *named(W *widget, const char *name, int minW = 0, int minH = 0)
{
    widget->setObjectName(QLatin1String(name));
    // Layouts pass through here too and have no setMinimumSize, so for them the call must be
    // dropped at compile time.
    if constexpr (std::is_base_of_v<QWidget, W>)
        if (minW || minH)
            widget->setMinimumSize(minW, minH);
    return widget;
}

// Plain dots are two pixels each, all of them antialiased shades of the button's text colour; bold ones have
// a solid core that reads as white on the green.
void boldDots(QPushButton *button)
{
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
}

} // namespace

Widget_Playback_DownloadRecord_File::Widget_Playback_DownloadRecord_File(QWidget *parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Playback_DownloadRecord_File"));
    resize(650, 498);
    setMinimumWidth(650);
    gridLayout_3 = named(new QGridLayout(this), "gridLayout_3");
    auto *titleRow = named(new QHBoxLayout, "horizontalLayout_2");
    m_pLabTitle = named(new QLabel(QStringLiteral("TextLabel"), this), "m_pLabTitle", 125, 23);
    m_pLabTitle->setAlignment(Qt::AlignCenter);
    titleRow->addItem(spacer());
    titleRow->addWidget(m_pLabTitle);
    titleRow->addItem(spacer());
    gridLayout_3->addLayout(titleRow, 0, 0);
    tableWiew = named(new QTableView(this), "tableWiew");
    gridLayout_3->addWidget(tableWiew, 1, 0);
    auto *bottom = named(new QGridLayout, "gridLayout_2");
    auto *sizes = named(new QGridLayout, "gridLayout");
    m_pLabSelect = named(new QLabel(QStringLiteral("Select size:"), this), "m_pLabSelect", 125, 23);
    m_pLabSelectSize = named(new QLabel(QStringLiteral("0M"), this), "m_pLabSelectSize", 75, 23);
    m_pLabFree = named(new QLabel(QStringLiteral("Total size"), this), "m_pLabFree", 125, 23);
    m_pLabFreeSize = named(new QLabel(QStringLiteral("0M"), this), "m_pLabFreeSize", 125, 23);
    sizes->addWidget(m_pLabSelect, 0, 0);
    sizes->addWidget(m_pLabSelectSize, 0, 1);
    sizes->addWidget(m_pLabFree, 1, 0);
    sizes->addWidget(m_pLabFreeSize, 1, 1);
    bottom->addLayout(sizes, 0, 0);
    bottom->addItem(spacer(), 0, 1);
    auto *folderRow = named(new QHBoxLayout, "horizontalLayout_3");
    m_pLabDownload = named(new QLabel(QStringLiteral("Download directory:"), this), "m_pLabDownload");
    m_pLineEditDownload = named(new QLineEdit(this), "m_pLineEditDownload", 125, 23);
    m_pBtnDownloadDir = named(new QPushButton(QStringLiteral("..."), this), "m_pBtnDownloadDir", 75, 25);
    boldDots(m_pBtnDownloadDir);
    folderRow->addWidget(m_pLabDownload);
    folderRow->addWidget(m_pLineEditDownload);
    folderRow->addWidget(m_pBtnDownloadDir);
    bottom->addLayout(folderRow, 1, 0, 1, 2);
    auto *buttonRow = named(new QHBoxLayout, "horizontalLayout_4");
    auto *buttons = named(new QHBoxLayout, "horizontalLayout");
    m_pBtnDownload = named(new QPushButton(QStringLiteral("download"), this), "m_pBtnDownload", 75, 25);
    m_pBtnStop = named(new QPushButton(QStringLiteral("stop"), this), "m_pBtnStop", 75, 25);
    buttons->addWidget(m_pBtnDownload);
    buttons->addWidget(m_pBtnStop);
    buttonRow->addItem(spacer());
    buttonRow->addLayout(buttons);
    bottom->addLayout(buttonRow, 2, 0, 1, 2);
    gridLayout_3->addLayout(bottom, 2, 0);
    // Replaces the minimum width of 650 set above. The height of 630 exceeds the 498 given to
    // resize, so the dialog grows to it.
    setMinimumSize(645, 630);
    // Must come before CreateConnection, which connects the timer, the model and the header box
    // that are created here.
    InitWindows();
    CreateConnection();
}

Widget_Playback_DownloadRecord_File::~Widget_Playback_DownloadRecord_File()
{
    // Has to come first: the session's receiver is this object, and Stop still uses the timer and
    // the model deleted below.
    if (m_bDownloading)
        Stop(2);
    delete m_pTimer;
    // The table is a child widget and outlives this body, so it must let go of the model and the
    // delegate before they are deleted. Those two and the timer were created without a parent,
    // hence the explicit deletes.
    tableWiew->setModel(nullptr);
    tableWiew->setItemDelegate(nullptr);
    delete m_pModel;
    delete m_pDelegate;
    Model_ServiceLocator::setPlaybackVideoPath(QString());
}

void Widget_Playback_DownloadRecord_File::InitWindows()
{
    m_pModel = new KXPBDownloadFileModel;
    m_pDelegate = new KXPBDownloadFileDelegate;
    m_pLabSelect->setText(LoadStringFromID(831));
    m_pLabFree->setText(LoadStringFromID(988));
    m_pBtnDownload->setText(LoadStringFromID(833));
    m_pBtnStop->setText(LoadStringFromID(834));

    tableWiew->setFocusPolicy(Qt::NoFocus);
    tableWiew->horizontalHeader()->setFixedHeight(30);
    tableWiew->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWiew->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWiew->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWiew->verticalHeader()->hide();
    tableWiew->setShowGrid(true);
    tableWiew->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableWiew->setModel(m_pModel);
    tableWiew->setItemDelegate(m_pDelegate);
    // The begin and end columns take a whole date and time (with a begin's summer-time mark) in the list's
    // font, and the list is as wide as its columns: no time shows elided, no column lies behind a scroll bar.
    tableWiew->ensurePolished();
    const int timeWidth =
        tableWiew->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 DST0-00:00:00")) +
        kCellPaddingPx;
    // If the sample text measures 150 px, a time column gets 150 + 16 = 166; at 110 px the sum of
    // 126 loses to the floor of 140.
    const int widths[] = {80, std::max(140, timeWidth), std::max(140, timeWidth), 110, 110, 110};
    int listWidth = 0;
    for (int column = 0; column < 6; ++column) {
        tableWiew->setColumnWidth(column, widths[column]);
        listWidth += widths[column];
    }
    // The minimum width below reserves room for a vertical scroll bar; while none is shown, or
    // when the list is wider, the last column takes up the slack.
    tableWiew->horizontalHeader()->setStretchLastSection(true);
    tableWiew->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Counts both edges of an axis, so one value serves the width and the height. With a 1 px
    // frame and rows of 30 px, the fixed height is 30 + 2 + 13 * 30 = 422 px.
    const int frame = 2 * tableWiew->frameWidth();
    tableWiew->setMinimumWidth(
        listWidth + frame + tableWiew->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tableWiew));
    // A whole number of rows: a row cut by the list's edge shows a sliver of its texts that nobody reads.
    tableWiew->setFixedHeight(tableWiew->horizontalHeader()->height() + frame +
                              kShownRows * tableWiew->verticalHeader()->defaultSectionSize());

    // Sits inside the table's header and is positioned by hand, because no layout manages that
    // area.
    m_pHeaderCheckBox = new QCheckBox(tableWiew->horizontalHeader()->childAt(0, 0));
    m_pHeaderCheckBox->setObjectName(QStringLiteral("m_pHeaderCheckBox"));
    // The third state shows that only some rows are ticked. It also enters the click cycle, which
    // headerCheckBoxRsp corrects.
    m_pHeaderCheckBox->setTristate(true);
    m_pHeaderCheckBox->setCheckState(Qt::Unchecked);
    m_pHeaderCheckBox->setMinimumSize(20, 20);
    m_pHeaderCheckBox->move(6, 6);

    // Overwrites the names given in the constructor; the three buttons now share one object name
    // and can no longer be told apart by it.
    for (QPushButton *button : {m_pBtnStop, m_pBtnDownload, m_pBtnDownloadDir})
        button->setObjectName(QStringLiteral("tablebtn"));

    // Stays idle until setRunning(true).
    m_pTimer = new QTimer;
    m_pTimer->setInterval(kTickMs);
    m_pBtnStop->setEnabled(false);
    m_pBtnDownload->setEnabled(true);

    if (const KXAppSettings *settings = Model_ServiceLocator::getSettings())
        m_strDownloadDir = settings->getRecordPath();
    m_pLineEditDownload->setText(m_strDownloadDir);
    InitFreeDiskSize();
}

void Widget_Playback_DownloadRecord_File::CreateConnection()
{
    connect(m_pTimer, &QTimer::timeout, this, &Widget_Playback_DownloadRecord_File::timeOut);
    // Uses clicked, which setCheckState does not emit, so a state put into the box by code is not
    // sent back to the model as a user's choice.
    connect(m_pHeaderCheckBox, &QCheckBox::clicked, this,
            &Widget_Playback_DownloadRecord_File::headerCheckBoxRsp);
    connect(m_pBtnStop, &QPushButton::clicked, this, &Widget_Playback_DownloadRecord_File::stopDownload);
    connect(m_pBtnDownload, &QPushButton::clicked, this, &Widget_Playback_DownloadRecord_File::downloadFile);
    connect(m_pModel, &KXPBDownloadFileModel::checkStateToHeaderView, this,
            &Widget_Playback_DownloadRecord_File::tableItemChangedRsp);
    connect(this, &Widget_Playback_DownloadRecord_File::headerViewStateChange, m_pModel,
            &KXPBDownloadFileModel::headerViewStateToTable);
    connect(m_pModel, &KXPBDownloadFileModel::updateSelectFileSizeReq, this,
            &Widget_Playback_DownloadRecord_File::updateSelectFileSizeRes);
    connect(m_pBtnDownloadDir, &QPushButton::clicked, this,
            &Widget_Playback_DownloadRecord_File::selectCustomDirectory);
}

// Keeps both pointers. The list is later read by row number, so it must stay alive and keep its
// order while the dialog uses it. A null channel leaves the title as it was and makes device()
// return null.
void Widget_Playback_DownloadRecord_File::SetChannelInfo(kxChannelData *channel, QList<_recfile_info_t> *list)
{
    m_pChannel = channel;
    m_pRecords = list;
    m_pModel->setRecfileInfo(list);
    if (channel)
        m_pLabTitle->setText(channel->itemName());
}

devBase *Widget_Playback_DownloadRecord_File::device() const
{
    // Looked up each time: a device that logs out destroys its device object.
    DeviceIteminfo *entry = m_pChannel ? m_pChannel->getDevice() : nullptr;
    // On null, startDownload gives up and Stop skips the call to the device.
    return entry ? entry->m_pDev : nullptr;
}

// True for the whole run, including the gaps between files when no session is open.
bool Widget_Playback_DownloadRecord_File::isRunning() const
{
    return m_pTimer->isActive();
}

void Widget_Playback_DownloadRecord_File::InitFreeDiskSize()
{
    KXLocalDiskInfo *disk = KXLocalDiskInfo::instance();
    // Zero stands for unknown: both labels are hidden and IsDiskSizeSufficient refuses.
    m_nFreeSpace = disk ? disk->getDiskFreeSpace(m_strDownloadDir) : 0;
    if (m_nFreeSpace != 0) {
        // The gigabyte form drops the fraction: 5000 becomes 4.88, shown as "04G".
        const QString text = m_nFreeSpace < 1001 ? QString::asprintf("%02dM", int(m_nFreeSpace))
                                                 : QString::asprintf("%02dG", int(m_nFreeSpace / 1024));
        m_pLabFreeSize->setText(text);
    }
    m_pLabFree->setVisible(m_nFreeSpace != 0);
    m_pLabFreeSize->setVisible(m_nFreeSpace != 0);
}

bool Widget_Playback_DownloadRecord_File::IsDiskSizeSufficient() const
{
    // With 500 MiB selected, free space must be above 510. The figure compared is the one last
    // read by InitFreeDiskSize, so that has to run shortly before.
    return double(m_nFreeSpace) > m_dSelectedSize + kSpareMiB;
}

void Widget_Playback_DownloadRecord_File::showSelectedSize()
{
    // Switches to gigabytes above 900, before a full 1024: 900 shows as "900.00M", 1000 as
    // "0.98G".
    m_pLabSelectSize->setText(m_dSelectedSize > 900 ? QString::asprintf("%0.2fG", m_dSelectedSize / 1024)
                                                    : QString::asprintf("%0.2fM", m_dSelectedSize));
}

void Widget_Playback_DownloadRecord_File::tableItemChangedRsp(int state)
{
    {
        // Keeps the box silent while the model's state is written into it; the inner scope lifts
        // the block before the sizes are added up.
        const QSignalBlocker blocker(m_pHeaderCheckBox);
        m_pHeaderCheckBox->setCheckState(state == 0   ? Qt::Unchecked
                                         : state == 2 ? Qt::Checked
                                                      : Qt::PartiallyChecked);
    }
    // Summed afresh from the ticked rows rather than adjusted, so no error builds up. Sizes are in
    // bytes: three files of 268435456 bytes give 768 MiB. Rows outside the list are skipped.
    m_dSelectedSize = 0;
    if (m_pRecords)
        for (int row : m_pModel->getChkFileLs())
            if (row >= 0 && row < m_pRecords->size())
                m_dSelectedSize += double(m_pRecords->at(row).detail.size) / 1048576.0;
    showSelectedSize();
}

void Widget_Playback_DownloadRecord_File::updateSelectFileSizeRes(double mib)
{
    // Replaces the total with the model's own figure, which must be in MiB because the label and
    // the disk check read it that way.
    m_dSelectedSize = mib;
    showSelectedSize();
}

void Widget_Playback_DownloadRecord_File::headerCheckBoxRsp()
{
    int state = m_pHeaderCheckBox->checkState();
    // A click on a three-state box goes from unchecked to partial, to checked, to unchecked.
    // Partial makes no sense as a command, so a click on an empty box is turned into "tick all",
    // and the model receives only checked or unchecked.
    if (state == Qt::PartiallyChecked) {
        m_pHeaderCheckBox->setCheckState(Qt::Checked);
        state = Qt::Checked;
    }
    emit headerViewStateChange(state);
}

// Switches the whole run on or off. The folder controls are locked meanwhile, so all files of a
// run go by the same folder setting.
void Widget_Playback_DownloadRecord_File::setRunning(bool running)
{
    m_pBtnStop->setEnabled(running);
    m_pBtnDownload->setEnabled(!running);
    m_pBtnDownloadDir->setEnabled(!running);
    m_pLineEditDownload->setEnabled(!running);
    if (running)
        m_pTimer->start();
    else
        m_pTimer->stop();
}

void Widget_Playback_DownloadRecord_File::downloadFile()
{
    m_nCheckedCount = m_pModel->getChkFileLs().size();
    if (m_nCheckedCount <= 0) {
        Msg() << LoadStringFromID(kTextNoneChecked);
        return;
    }
    if (m_pModel->IsDownloadCompleted()) {
        Msg() << LoadStringFromID(kTextAllDownloaded);
        return;
    }
    if (!QFileInfo(m_strDownloadDir).isDir()) {
        Msg() << LoadStringFromID(kTextNoFolder);
        return;
    }
    // Read again because the space may have changed since it was last shown.
    InitFreeDiskSize();
    if (!IsDiskSizeSufficient()) {
        Msg() << LoadStringFromID(kTextNoSpace);
        return;
    }
    // Gives rows that failed in an earlier run another chance.
    m_failedRows.clear();
    Model_ServiceLocator::setPlaybackVideoPath(m_strDownloadDir);
    // Opens nothing yet; the first file starts on the first tick, half a second later.
    setRunning(true);
}

// Returns the first ticked row, in the model's order, that is still waiting and has not failed in
// this run, or -1. With rows 0, 2 and 5 ticked, 0 downloaded and 2 failed, it returns 5. The ticks
// are read on every call, so changes made during a run count.
int Widget_Playback_DownloadRecord_File::nextWaitingRow() const
{
    if (!m_pRecords)
        return -1;
    for (int row : m_pModel->getChkFileLs())
        if (row >= 0 && row < m_pRecords->size() &&
            m_pRecords->at(row).downloadState == KXPBDownloadFileModel::Waiting &&
            !m_failedRows.contains(row))
            return row;
    return -1;
}

void Widget_Playback_DownloadRecord_File::timeOut()
{
    // Allows one session at a time; the timer keeps ticking while a file is running.
    if (m_bDownloading)
        return;
    const int row = nextWaitingRow();
    // Reached when the last row could not be opened at all. After a real session, Stop has usually
    // ended the run already.
    if (row < 0) {
        endRun();
        return;
    }
    const DateTime &b = m_pRecords->at(row).detail.begin;
    // The zero padding matters, as the pattern expects two digits: month 5 is printed as 05.
    // Impossible values such as month 13 give an invalid time, which is caught below.
    const QDateTime begin =
        QDateTime::fromString(QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", b.year, b.month, b.day,
                                                b.hour, b.minute, b.second),
                              QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Set before the session opens, because events carry no row and customEvent applies them to
    // this one.
    m_nCurRow = row;
    ++m_nStartedCount;
    // startDownload returns nothing; m_bDownloading tells whether a session was opened.
    if (begin.isValid())
        startDownload(m_pRecords->at(row).fileIndex, begin);
    if (!m_bDownloading) {
        // Nothing was opened for this row (no device, a begin time that cannot be read, a refusal): it stays
        // waiting for the next run instead of being asked again every tick.
        m_failedRows.insert(row);
        Msg() << LoadStringFromID(kTextFailed);
    }
}

// Expects that no session is open. Each early return leaves m_bDownloading false, which timeOut
// treats as a failure of the row.
void Widget_Playback_DownloadRecord_File::startDownload(int index, const QDateTime &begin)
{
    devBase *dev = device();
    if (!dev)
        return;
    const QString fileName =
        FileSearch::getRecordFileName(begin, m_pChannel, FileSearch::FT_DownloadRecord, false);
    if (fileName.isEmpty())
        return;
    QJsonObject request;
    request.insert(QStringLiteral("index"), index);
    request.insert(QStringLiteral("file name"), fileName);
    _Stream_Params_ params;
    // Makes this dialog the target of the session's events, which arrive in customEvent.
    params.receiver = this;
    params.user = this;
    params.request = QString::fromUtf8(QJsonDocument(request).toJson());
    // Clears the previous file's outcome, or its success or error would decide this one's.
    m_bFileOk = false;
    m_strFileError.clear();
    m_pSession = dev->startDownloadByFile(params);
    // A null handle means the device refused.
    m_bDownloading = m_pSession != nullptr;
    if (m_bDownloading) {
        // Remembered so that Stop can tell whether the handle still belongs to the current device
        // object.
        m_pSessionDevice = dev;
        m_strCurFilePath = fileName;
    }
}

void Widget_Playback_DownloadRecord_File::customEvent(QEvent *event)
{
    // Drops events that arrive after the session was stopped, such as the close that may follow a
    // failure. The type check is also what the cast below relies on.
    if (event->type() != QEvent::Type(KXEvDownloadByFile) || !m_bDownloading)
        return;
    const auto *data = static_cast<QDevDataEvent *>(event);
    if (!data->m_pData)
        return;
    // Text that is not valid JSON yields an empty object, which has no status and is dropped.
    const QJsonObject json = QJsonDocument::fromJson(QByteArray(data->m_pData)).object();
    if (!json.contains(QStringLiteral("status")))
        return;
    const QString status = json.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("download percent")) {
        m_pModel->updateDownloadState(m_nCurRow, json.value(QStringLiteral("percent")).toInt(),
                                      KXPBDownloadFileModel::Downloading);
    } else if (status == QLatin1String("download ok")) {
        // Only notes the success. The row stays in the downloading state at 100 percent until the
        // close arrives and Stop(3) settles it.
        m_bFileOk = true;
        m_pModel->updateDownloadState(m_nCurRow, 100, KXPBDownloadFileModel::Downloading);
    } else if (status == QLatin1String("download close")) {
        Stop(3);
    } else if (isFailure(status)) {
        // Stored before the call because Stop judges the file by it. There is no waiting for a
        // close, which may never come.
        m_strFileError = status;
        Stop(3);
    }
}

// With 3 it settles the current file and lets the run go on; with another value it cancels the
// run.
void Widget_Playback_DownloadRecord_File::Stop(int why)
{
    if (why == 3 && !m_bDownloading)
        return; // a close that follows a failure already handled
    devBase *dev = device();
    // After a logout device() gives null or a different object, and the handle must not be passed
    // to a device that did not issue it.
    if (m_pSession && dev && dev == m_pSessionDevice)
        dev->stopDownload(m_pSession);
    m_pSession = nullptr;
    m_pSessionDevice = nullptr;
    // Saved because the flag is cleared next, while the cancel branch still needs to know whether
    // a file was running.
    const bool wasDownloading = m_bDownloading;
    m_bDownloading = false;
    if (why == 3) {
        // A close without a preceding ok is not enough, and an error outweighs an ok.
        if (m_bFileOk && m_strFileError.isEmpty()) {
            m_pModel->updateDownloadState(m_nCurRow, 0, KXPBDownloadFileModel::Downloaded);
            m_pModel->updateDownloadFilePath(m_nCurRow, m_strCurFilePath);
        } else {
            KXDebugLog::write("download of %s failed: %s", qPrintable(m_strCurFilePath),
                              m_strFileError.isEmpty() ? "no clean end" : qPrintable(m_strFileError));
            removePartial(m_strCurFilePath);
            // The row returns to waiting below, so without this entry nextWaitingRow would pick it
            // again in the same run.
            m_failedRows.insert(m_nCurRow);
            m_pModel->updateDownloadState(m_nCurRow, 0, KXPBDownloadFileModel::Waiting);
            Msg() << LoadStringFromID(kTextFailed);
        }
        m_strCurFilePath.clear();
        // Ends the run at once instead of on the next tick; if rows are left, the timer is still
        // active and opens the next one.
        if (nextWaitingRow() < 0)
            endRun();
    } else {
        // Only the row whose file was running goes back to waiting.
        if (wasDownloading)
            m_pModel->updateDownloadState(m_nCurRow, 0, KXPBDownloadFileModel::Waiting);
        m_strCurFilePath.clear();
        setRunning(false);
    }
    // The file just written or removed has changed the free space.
    InitFreeDiskSize();
}

// Stops the timer as well. The failed rows are kept until the next run starts.
void Widget_Playback_DownloadRecord_File::endRun()
{
    m_nCurRow = 0;
    m_nStartedCount = 0;
    m_nCheckedCount = 0;
    setRunning(false);
}

void Widget_Playback_DownloadRecord_File::stopDownload()
{
    // Also works between two files: no session is stopped then, but the timer is, so no further
    // file starts.
    Stop(2);
}

void Widget_Playback_DownloadRecord_File::selectCustomDirectory()
{
    KXFileDialog chooser;
    chooser.fileMode = QFileDialog::Directory;
    chooser.directory = m_strDownloadDir;
    chooser.showDialog();
    // Nothing was chosen, so the current folder stays.
    if (chooser.selectedFiles.isEmpty())
        return;
    m_strDownloadDir = chooser.selectedFiles.first();
    m_pLineEditDownload->setText(m_strDownloadDir);
    // The new folder may lie on another disk.
    InitFreeDiskSize();
}
