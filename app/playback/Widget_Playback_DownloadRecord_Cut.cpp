/*
 * Downloads the recordings of up to four windows for a chosen time range and shows the progress of
 * each. The caller adds cuts with SetCutInfo, then calls InitDownloadWnd to show the group boxes
 * and estimate the size. downloadFile starts a device session for each cut whose window is ticked;
 * the device's answers arrive in customEvent, which finds the session by its tag and ends its
 * window on a close or a failure. When the last session has ended, or the operator stops, Stop
 * releases the sessions. Boxes, bars, buttons, states and paths share the window number as index.
 */
#include "Widget_Playback_DownloadRecord_Cut.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "shell/FileSearch.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLog.h"
#include "settings/KXEventTypes.h"
#include "widgets/KXFileDialog.h"
#include "settings/KXLocalDiskInfo.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "settings/QDevDataEvent.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"

namespace {

constexpr int kWindows = 4;
// Megabytes that must remain free on top of the estimated size; the estimate is only a share by
// time, so the real files can be larger.
constexpr double kSpareMB = 10.0;
constexpr int kTextNoWindow = 1180;
constexpr int kTextNoFolder = 1168;
constexpr int kTextNoSpace = 1169;
constexpr int kTextFailed = 1363;
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Statuses after which a session has no whole recording to give; no close follows some of them.
bool isFailure(const QString &status)
{
    static const QStringList failures{
        QStringLiteral("no file"),         QStringLiteral("storage record file err"),
        QStringLiteral("hdd format"),      QStringLiteral("no authority"),
        QStringLiteral("unknown error"),   QStringLiteral("net error"),
        QStringLiteral("device playback"), QStringLiteral("not enough bandwidth"),
        QStringLiteral("modify hdd"),
    };
    // The whole text must match; a status not listed here does not count as a failure.
    return failures.contains(status);
}

QDateTime toQDateTime(const DateTime &t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

QString timeText(const DateTime &t)
{
    return toQDateTime(t).toString(kTimeFormat);
}

// Changes the unit above 1000 but divides by 1024, so 1000 reads 1000.00M and 1001 reads 0.98G.
QString sizeText(double mb)
{
    return mb > 1000 ? QString::asprintf("%0.2fG", mb / 1024) : QString::asprintf("%0.2fM", mb);
}

// Returns the widget it was given, with its type kept, so a widget can be made, named and stored
// in one statement.
template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Plain dots are two pixels each, all of them antialiased shades of the button's text colour; bold ones have
// a solid core that reads against the button.
void boldDots(QPushButton *button)
{
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
}

} // namespace

Widget_Playback_DownloadRecord_Cut::Widget_Playback_DownloadRecord_Cut(QWidget *parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Playback_DownloadRecord_Cut"));
    resize(450, 400);
    setMinimumSize(450, 300);
    auto *main = new QVBoxLayout(this);
    main->setSpacing(4);
    main->setContentsMargins(6, 6, 6, 6);

    auto *times = new QGridLayout;
    m_pLabStart = named(new QLabel(QStringLiteral("Start time:"), this), "m_pLabStart");
    m_pLabStart->setMinimumSize(100, 23);
    m_pLabStartTime = named(new QLabel(this), "m_pLabStartTime");
    m_pLabStartTime->setMinimumSize(125, 23);
    m_pLabEnd = named(new QLabel(QStringLiteral("End time:"), this), "m_pLabEnd");
    m_pLabEndTime = named(new QLabel(this), "m_pLabEndTime");
    times->addWidget(m_pLabStart, 0, 0);
    times->addWidget(m_pLabStartTime, 0, 1);
    times->addWidget(m_pLabEnd, 1, 0);
    times->addWidget(m_pLabEndTime, 1, 1);
    times->setColumnStretch(0, 1);
    times->setColumnStretch(1, 2);
    main->addLayout(times);

    for (int k = 0; k < kWindows; ++k) {
        auto *box = new QGroupBox(QStringLiteral("Window %1").arg(k + 1), this);
        box->setObjectName(QStringLiteral("groupBox_%1").arg(k + 1));
        box->setCheckable(true);
        box->setMinimumSize(k == 0 ? 200 : 300, 50);
        auto *row = new QHBoxLayout(box);
        auto *progress = new QProgressBar(box);
        progress->setObjectName(QStringLiteral("progressBar_%1").arg(k + 1));
        progress->setRange(0, 100);
        progress->setMinimumWidth(k == 0 ? 150 : 125);
        progress->setMaximumHeight(20);
        auto *reveal = new QPushButton(QStringLiteral("..."), box);
        reveal->setMaximumSize(25, 20);
        boldDots(reveal);
        row->addWidget(progress);
        row->addWidget(reveal);
        main->addWidget(box);
        // The three lists grow together, so index k means the same window in each; an extra entry
        // in one of them would pair a box with the wrong bar or button.
        m_groupBoxes << box;
        m_bars << progress;
        m_btnPaths << reveal;
    }
    main->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *sizes = new QGridLayout;
    m_pLabSelect = named(new QLabel(QStringLiteral("Select size:"), this), "m_pLabSelect");
    m_pLabSelectSize = named(new QLabel(QStringLiteral("0M"), this), "m_pLabSelectSize");
    m_pLabFree = named(new QLabel(QStringLiteral("Free size:"), this), "m_pLabFree");
    m_pLabFreeSize = named(new QLabel(QStringLiteral("0M"), this), "m_pLabFreeSize");
    sizes->addWidget(m_pLabSelect, 0, 0);
    sizes->addWidget(m_pLabSelectSize, 0, 1);
    sizes->addWidget(m_pLabFree, 1, 0);
    sizes->addWidget(m_pLabFreeSize, 1, 1);
    main->addLayout(sizes);

    auto *folder = new QHBoxLayout;
    m_pLabDownload = named(new QLabel(QStringLiteral("Download directory:"), this), "m_pLabDownload");
    m_pLineEditDownload = named(new QLineEdit(this), "m_pLineEditDownload");
    m_pBtnDownloadDir = named(new QPushButton(QStringLiteral("..."), this), "m_pBtnDownloadDir");
    m_pBtnDownloadDir->setFixedSize(50, 25);
    boldDots(m_pBtnDownloadDir);
    folder->addWidget(m_pLabDownload);
    folder->addWidget(m_pLineEditDownload);
    folder->addWidget(m_pBtnDownloadDir);
    main->addLayout(folder);

    auto *buttons = new QHBoxLayout;
    m_pBtnDownload = named(new QPushButton(QStringLiteral("Download"), this), "m_pBtnDownload");
    m_pBtnStop = named(new QPushButton(QStringLiteral("Stop"), this), "m_pBtnStop");
    m_pBtnDownload->setMinimumSize(75, 25);
    m_pBtnStop->setMinimumSize(75, 25);
    buttons->addStretch();
    buttons->addWidget(m_pBtnDownload);
    buttons->addWidget(m_pBtnStop);
    main->addLayout(buttons);
    // Comes last, because it fills and connects the widgets built above.
    InitWindows();
}

Widget_Playback_DownloadRecord_Cut::~Widget_Playback_DownloadRecord_Cut()
{
    // No callback comes once a session is stopped; events already posted die with the dialog.
    for (Session &session : m_sessions)
        stopSession(session);
    m_sessions.clear();
    // Clears the path that downloadFile set in the service locator, so that it does not outlast
    // the dialog.
    Model_ServiceLocator::setPlaybackVideoPath(QString());
}

// Meant to run once, from the constructor: a second run would make the connections again, and each
// click would call its slot twice.
void Widget_Playback_DownloadRecord_Cut::InitWindows()
{
    m_pLabStart->setText(LoadStringFromID(829));
    m_pLabEnd->setText(LoadStringFromID(830));
    m_pLabSelect->setText(LoadStringFromID(831));
    m_pLabFree->setText(LoadStringFromID(988));
    m_pBtnDownload->setText(LoadStringFromID(833));
    m_pBtnStop->setText(LoadStringFromID(834));
    m_cuts.clear();
    m_sessions.clear();
    for (int k = 0; k < kWindows; ++k) {
        m_groupBoxes[k]->hide();
        // Boxes start hidden yet checked, so a box counts as chosen as soon as InitDownloadWnd
        // shows it.
        m_groupBoxes[k]->setChecked(true);
        m_bars[k]->setValue(0);
    }
    m_pBtnStop->setEnabled(false);
    m_pBtnDownload->setEnabled(true);
    // Replaces the names given in the constructor; a lookup by the earlier names no longer finds
    // these buttons.
    for (QPushButton *button : {m_pBtnStop, m_pBtnDownload, m_pBtnDownloadDir})
        button->setObjectName(QStringLiteral("tablebtn"));
    connect(m_pBtnStop, &QPushButton::clicked, this, &Widget_Playback_DownloadRecord_Cut::stopDownload);
    connect(m_pBtnDownload, &QPushButton::clicked, this, &Widget_Playback_DownloadRecord_Cut::downloadFile);
    connect(m_pBtnDownloadDir, &QPushButton::clicked, this,
            &Widget_Playback_DownloadRecord_Cut::selectCustomDirectory);
    for (QPushButton *reveal : qAsConst(m_btnPaths)) {
        connect(reveal, &QPushButton::clicked, this,
                &Widget_Playback_DownloadRecord_Cut::openDownloadFilePath);
        reveal->setObjectName(QStringLiteral("tablebtn"));
        reveal->setEnabled(false);
    }
    if (const KXAppSettings *settings = Model_ServiceLocator::getSettings())
        m_strDownloadDir = settings->getRecordPath();
    m_pLineEditDownload->setText(m_strDownloadDir);
    InitFreeDiskSize();
}

// Stores a copy of the cut. Its recFiles pointer is read later by InitDownloadWnd and
// downloadFile, so the list it points to must still exist then.
void Widget_Playback_DownloadRecord_Cut::SetCutInfo(KXDownload_Cut &cut)
{
    m_cuts.append(cut);
}

// Call it after the last SetCutInfo. With several cuts each valid window gets its own box and the
// sizes add up, while the times shown are those of the first cut. A single cut uses the first box,
// whatever its window. Without cuts no box is shown.
void Widget_Playback_DownloadRecord_Cut::InitDownloadWnd()
{
    m_dSelectSize = 0;
    if (m_cuts.size() > 1) {
        for (const KXDownload_Cut &cut : qAsConst(m_cuts)) {
            if (cut.window < 0 || cut.window >= kWindows)
                continue;
            m_groupBoxes[cut.window]->show();
            m_dSelectSize +=
                getSelectFileSize(cut.recFiles, toQDateTime(cut.beginTime), toQDateTime(cut.endTime));
        }
        InitDownloadTimeAndSize(m_cuts.first(), m_dSelectSize);
    } else if (m_cuts.size() == 1) {
        KXDownload_Cut &cut = m_cuts.first();
        m_groupBoxes[0]->show();
        // The title takes the real number before the next line moves the cut to box 0: a cut of
        // window 2 is titled with 3 and then runs as window 0. A second call would title it with
        // 1.
        m_groupBoxes[0]->setTitle(LoadStringFromID(314).arg(cut.window + 1));
        cut.window = 0;
        m_dSelectSize = getSelectFileSize(cut.recFiles, toQDateTime(cut.beginTime), toQDateTime(cut.endTime));
        InitDownloadTimeAndSize(cut, m_dSelectSize);
    }
}

void Widget_Playback_DownloadRecord_Cut::InitDownloadTimeAndSize(KXDownload_Cut cut, double sizeMB)
{
    m_pLabStartTime->setText(timeText(cut.beginTime));
    m_pLabEndTime->setText(timeText(cut.endTime));
    m_pLabSelectSize->setText(sizeText(sizeMB));
}

// Estimates the megabytes inside the range by counting each segment's bytes in proportion to the
// time it shares with the range. A segment of 600 seconds and 60 MB whose first 150 seconds lie
// before the range counts 450/600 of its size, 45 MB; one wholly inside counts in full.
double Widget_Playback_DownloadRecord_Cut::getSelectFileSize(QList<_recfile_info_t> *list, QDateTime begin,
                                                             QDateTime end)
{
    if (!list)
        return 0;
    const qint64 b0 = begin.toSecsSinceEpoch();
    const qint64 e0 = end.toSecsSinceEpoch();
    double total = 0;
    for (const _recfile_info_t &rec : qAsConst(*list)) {
        const qint64 b = toQDateTime(rec.detail.begin).toSecsSinceEpoch();
        const qint64 e = toQDateTime(rec.detail.end).toSecsSinceEpoch();
        const double bytes = rec.detail.size;
        // A segment of some length that ends exactly where the range starts passes this test, but
        // its shared time is 0 and it adds nothing.
        if (e0 < b || e < b0)
            continue;
        // A segment of no length holds nothing to share out.
        const double length = double(e - b);
        if (b < b0 && e <= e0)
            total += length > 0 ? bytes * double(e - b0) / length : 0;
        else if (b >= b0 && e0 < e)
            total += length > 0 ? bytes * double(e0 - b) / length : 0;
        else if (b < b0 && e0 < e)
            total += length > 0 ? bytes * double(e0 - b0) / length : 0;
        else
            total += bytes;
    }
    return double(quint64(total)) / 1048576.0;
}

// Zero free space is taken as unknown and hides both labels; IsDiskSizeSufficient then fails too,
// so no download starts. Otherwise 512 reads 512M and 2048 reads 2.00G.
void Widget_Playback_DownloadRecord_Cut::InitFreeDiskSize()
{
    m_nFreeSpace = KXLocalDiskInfo::getDiskFreeSpace(m_strDownloadDir);
    const bool known = m_nFreeSpace != 0;
    if (known)
        m_pLabFreeSize->setText(m_nFreeSpace < 1001
                                    ? QString::asprintf("%02dM", int(m_nFreeSpace))
                                    : QString::asprintf("%0.2fG", double(m_nFreeSpace) / 1024));
    m_pLabFree->setVisible(known);
    m_pLabFreeSize->setVisible(known);
}

bool Widget_Playback_DownloadRecord_Cut::IsDiskSizeSufficient() const
{
    // With 500 MB selected, 510 MB free is still too little and 511 is enough.
    return double(m_nFreeSpace) > m_dSelectSize + kSpareMB;
}

void Widget_Playback_DownloadRecord_Cut::SetBtnPathEnable(bool enable)
{
    for (QPushButton *reveal : qAsConst(m_btnPaths))
        reveal->setEnabled(enable);
}

QProgressBar *Widget_Playback_DownloadRecord_Cut::bar(int window) const
{
    return window >= 0 && window < kWindows ? m_bars[window] : nullptr;
}

Widget_Playback_DownloadRecord_Cut::WindowState
Widget_Playback_DownloadRecord_Cut::windowState(int window) const
{
    return window >= 0 && window < kWindows ? m_states[window] : Idle;
}

QString Widget_Playback_DownloadRecord_Cut::filePath(int window) const
{
    return window >= 0 && window < kWindows ? m_filePaths[window] : QString();
}

// True means ready to start, false means a download runs and Stop is the button left to press. The
// reveal buttons sit inside the boxes, so a disabled box disables them as well.
void Widget_Playback_DownloadRecord_Cut::setControlsEnabled(bool idle)
{
    m_pBtnStop->setEnabled(!idle);
    m_pBtnDownload->setEnabled(idle);
    m_pBtnDownloadDir->setEnabled(idle);
    m_pLineEditDownload->setEnabled(idle);
    for (QGroupBox *box : qAsConst(m_groupBoxes))
        box->setEnabled(idle);
}

void Widget_Playback_DownloadRecord_Cut::downloadFile()
{
    for (QProgressBar *progress : qAsConst(m_bars)) {
        progress->setValue(0);
        progress->resetFormat();
    }
    // Hidden boxes are still checked from InitWindows, so both conditions are needed to count the
    // windows really chosen.
    int ticked = 0;
    for (QGroupBox *box : qAsConst(m_groupBoxes))
        ticked += box->isChecked() && !box->isHidden();
    if (ticked == 0) {
        Msg() << LoadStringFromID(kTextNoWindow);
        return;
    }
    if (!QFileInfo(m_strDownloadDir).isDir()) {
        Msg() << LoadStringFromID(kTextNoFolder);
        return;
    }
    // Read again, since the free space may have changed since the dialog opened or the last
    // download ended.
    InitFreeDiskSize();
    if (!IsDiskSizeSufficient()) {
        Msg() << LoadStringFromID(kTextNoSpace);
        return;
    }
    Model_ServiceLocator::setPlaybackVideoPath(m_strDownloadDir);
    setControlsEnabled(false);
    SetBtnPathEnable(false);
    m_bDownloading = true;
    m_sessions.clear();
    for (int k = 0; k < kWindows; ++k) {
        m_filePaths[k].clear();
        m_states[k] = Idle;
    }
    m_nCompleteCount = 0;

    for (const KXDownload_Cut &cut : qAsConst(m_cuts)) {
        if (cut.window < 0 || cut.window >= kWindows || !cut.channel)
            continue;
        QGroupBox *box = m_groupBoxes[cut.window];
        if (box->isHidden() || !box->isChecked())
            continue;
        DeviceIteminfo *entry = cut.channel->getDevice();
        devBase *dev = entry ? entry->m_pDev : nullptr;
        const QString fileName = FileSearch::getRecordFileName(toQDateTime(cut.beginTime), cut.channel,
                                                               FileSearch::FT_DownloadRecord, false);
        kx_session_handle handle = nullptr;
        Session session;
        // Tags keep counting across downloads, so a late event of an earlier run matches no
        // current session. A tag must not be 0, which customEvent reads as no session.
        session.tag = m_nextTag++;
        session.window = cut.window;
        // A start needs a device, a file name and at least one record, the first of which supplies
        // the index.
        if (dev && !fileName.isEmpty() && cut.recFiles && !cut.recFiles->isEmpty()) {
            QJsonObject request;
            request.insert(QStringLiteral("index"), cut.recFiles->first().fileIndex);
            request.insert(QStringLiteral("max single file size"), Model_ServiceLocator::getVideoMaxSize());
            request.insert(QStringLiteral("file name"), fileName);
            request.insert(QStringLiteral("end time"), timeText(cut.endTime));
            request.insert(QStringLiteral("begin time"), timeText(cut.beginTime));
            _Stream_Params_ params;
            params.receiver = this;
            // A tag, never an address: an event posted before its session stopped finds no session.
            params.user = reinterpret_cast<void *>(quintptr(session.tag));
            params.request = QString::fromUtf8(QJsonDocument(request).toJson());
            handle = dev->startDownloadByTime(params);
        }
        // A failed start marks only its own window and adds no session, so the other windows go
        // on.
        if (!handle) {
            KXDebugLog::write("download by time of window %d did not start", cut.window + 1);
            m_states[cut.window] = Failed;
            m_bars[cut.window]->setFormat(LoadStringFromID(kTextFailed));
            continue;
        }
        session.device = dev;
        session.handle = handle;
        // Stored before control returns to the event loop, from which customEvent looks the
        // session up.
        m_sessions.push_back(session);
        m_filePaths[cut.window] = fileName;
        m_states[cut.window] = Running;
    }
    // If no session started, the list is empty and this ends the run at once, which gives the
    // controls back.
    finishIfAllEnded();
}

// The pointer leads into m_sessions and is good only until that container is changed or cleared.
Widget_Playback_DownloadRecord_Cut::Session *Widget_Playback_DownloadRecord_Cut::findSession(quint64 tag)
{
    for (Session &session : m_sessions)
        if (session.tag == tag)
            return &session;
    return nullptr;
}

void Widget_Playback_DownloadRecord_Cut::customEvent(QEvent *event)
{
    if (event->type() != QEvent::Type(KXEvDownloadByTime))
        return;
    const auto *data = static_cast<QDevDataEvent *>(event);
    Session *session = data->m_pUser ? findSession(quint64(quintptr(data->m_pUser))) : nullptr;
    // An ended session stays in the list until all have ended, so its late events are dropped
    // here.
    if (!session || session->ended || !data->m_pData)
        return;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray(data->m_pData)).object();
    if (json.isEmpty())
        return;
    const QString status = json.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("download percent")) {
        if (QProgressBar *progress = bar(session->window))
            progress->setValue(json.value(QStringLiteral("percent")).toInt());
    } else if (status == QLatin1String("download close")) {
        ++m_nCompleteCount;
        endWindow(*session, true);
    } else if (isFailure(status)) {
        KXDebugLog::write("download by time of window %d failed: %s", session->window + 1,
                          qPrintable(status));
        endWindow(*session, false);
    }
}

// Can be called again on the same session: the handle is emptied after the first stop, so the
// device is asked to stop it once.
void Widget_Playback_DownloadRecord_Cut::stopSession(Session &session)
{
    if (session.handle && session.device)
        session.device->stopDownload(session.handle);
    session.handle = nullptr;
    session.ended = true;
}

// Closes one window's session. Success fills the bar even if the last percent came in lower;
// failure deletes the file and its .part, and clears the path so that there is nothing to open.
void Widget_Playback_DownloadRecord_Cut::endWindow(Session &session, bool ok)
{
    stopSession(session);
    const int w = session.window;
    if (w < 0 || w >= kWindows)
        return;
    m_states[w] = ok ? Done : Failed;
    if (ok) {
        m_bars[w]->setValue(100);
    } else {
        QFile::remove(m_filePaths[w]);
        QFile::remove(m_filePaths[w] + QStringLiteral(".part"));
        m_filePaths[w].clear();
        m_bars[w]->setValue(0);
        m_bars[w]->setFormat(LoadStringFromID(kTextFailed));
    }
    // Has to stay last: when this was the final running session, Stop clears m_sessions and the
    // session reference is dead.
    finishIfAllEnded();
}

void Widget_Playback_DownloadRecord_Cut::finishIfAllEnded()
{
    for (const Session &session : m_sessions)
        if (!session.ended)
            return;
    Stop(3);
}

// Kind 2 is the operator's stop, kind 3 the end after all sessions have ended; other values do
// nothing. Both release the sessions before the widgets are reset.
void Widget_Playback_DownloadRecord_Cut::Stop(int kind)
{
    if (kind != 2 && kind != 3)
        return;
    for (Session &session : m_sessions)
        stopSession(session);
    m_sessions.clear();
    m_bDownloading = false;
    if (kind == 2) {
        for (int k = 0; k < kWindows; ++k) {
            m_bars[k]->setValue(0);
            m_bars[k]->resetFormat();
            // Windows that had finished or failed keep their state; only those cut short go back
            // to Idle.
            if (m_states[k] == Running)
                m_states[k] = Idle;
        }
        SetBtnPathEnable(false);
        return;
    }
    // Only windows whose session closed cleanly reached 100 %; the others keep their failed mark.
    setControlsEnabled(true);
    for (int k = 0; k < kWindows; ++k)
        m_btnPaths[k]->setEnabled(m_states[k] == Done);
    // The message appears only when no window succeeded; one finished window out of several is
    // enough to hold it back.
    if (m_states[0] != Done && m_states[1] != Done && m_states[2] != Done && m_states[3] != Done)
        Msg() << LoadStringFromID(kTextFailed);
    // Finished files have used up space, so the free size is read again.
    InitFreeDiskSize();
}

// Stop(2) leaves the start controls as they are, so they are enabled here.
void Widget_Playback_DownloadRecord_Cut::stopDownload()
{
    setControlsEnabled(true);
    Stop(2);
}

void Widget_Playback_DownloadRecord_Cut::selectCustomDirectory()
{
    KXFileDialog chooser;
    chooser.fileMode = QFileDialog::Directory;
    chooser.directory = m_strDownloadDir;
    chooser.showDialog();
    // Without a selection the present folder, its text and the free size stay as they are.
    if (chooser.selectedFiles.isEmpty())
        return;
    m_strDownloadDir = chooser.selectedFiles.first();
    m_pLineEditDownload->setText(m_strDownloadDir);
    InitFreeDiskSize();
}

void Widget_Playback_DownloadRecord_Cut::openDownloadFilePath()
{
    // The button's place in the list is the window number. When no listed button is the sender the
    // index is -1, for which filePath gives an empty string.
    const int window = m_btnPaths.indexOf(qobject_cast<QPushButton *>(sender()));
    const QString path = filePath(window);
    if (path.isEmpty())
        return;
    // The file manager opens the file's folder; the path goes as one URL, never through a shell.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
