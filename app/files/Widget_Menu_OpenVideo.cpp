/*
 * Plays record files from a list through devBase's local play calls. play() starts the current row
 * or resumes a running session; starting detects the vendor from the file's head, opens the
 * session and reads the file's times, after which a timer polls the position for the slider and
 * the clock label. The player's end-of-file status comes back as a posted event and leads to
 * stop(), as do closing and choosing another file. A null m_playID means that no session runs, and
 * m_vendorType must stay the one the session was started with, because the session calls pass
 * both.
 */
#include "Widget_Menu_OpenVideo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidgetItem>
#include <QTime>
#include <QTimer>

#include <cstring>

#include "devices/devBase.h"
#include "playback/Widget_Video.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLog.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"
#include "shell/FileSearch.h"
#include "ui_Widget_Menu_OpenVideo.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KxItemDelegate.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"

namespace {

enum TextId : int
{
    kTextCapture = 30,
    kTextFaster = 82,
    kTextPause = 178,
    kTextPlay = 193,
    kTextSingleFrame = 247,
    kTextSlower = 249,
    kTextStop = 269,
    kTextSound = 281,
    kTextZoom = 318,
    kTextNoFile = 675,
    kTextAviFailed = 678,
    kTextPlayFailed = 679,
    kTextSoundOpenFailed = 680,
    kTextSoundCloseFailed = 681,
    kTextCaptureFailed = 682,
    kTextHideList = 819,
    kTextClear = 1068,
    kTextAddFile = 1139,
    kTextShowList = 1140,
    kTextDelete = 1141,
    kTextOpenFailed = 1230,
};

constexpr int kTimerMs = 1000;
constexpr int kTimeBufferBytes = 64;
constexpr int kFileTimeBytes = 512;
// Eight bytes hold the longest signature getFileFactory() compares.
constexpr int kHeadBytes = 8;
constexpr int kPopupMs = 3000;
// The mode stop() sends to leave the fisheye view before the session ends.
constexpr int kFisheyeOff = 41;
// Used both to read the player's clock texts and to write the seek target, so the two directions
// stay in step.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kButtonName = QStringLiteral("previewCtrBtn");

// One playing speed: operation is the text sent to the player, label what the page shows beside
// the controls. The table is indexed by m_speedIndex, slowest first, with plain speed in the
// middle at 5.
struct SpeedStep
{
    const char *operation;
    const char *label;
};
// Index 0 stands for every index outside 1 to 9.
constexpr SpeedStep kSpeeds[] = {
    {"normal", ""},
    {"16 times slower", "1/16"},
    {"8 times slower", "1/8"},
    {"4 times slower", "1/4"},
    {"2 times slower", "1/2"},
    {"normal", ""},
    {"2 times faster", "x2"},
    {"4 times faster", "x4"},
    {"8 times faster", "x8"},
    {"16 times faster", "x16"},
};

void showText(int textId)
{
    Msg() << LoadStringFromID(textId);
}

// A refusal names the file, so the operator knows which one of the list it was.
void showFileText(int textId, const QString &path)
{
    Msg() << QStringLiteral("%1\n%2").arg(LoadStringFromID(textId), QDir::toNativeSeparators(path));
}

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The player's time texts count UTC; only their differences and the seek target are computed here.
QDateTime playerTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, kTimeFormat);
    // This relabels the parsed figures as UTC without shifting them, so a daylight-saving change
    // cannot distort a difference. A text that does not parse gives an invalid time, and secsTo()
    // then yields 0.
    time.setTimeSpec(Qt::UTC);
    return time;
}

QString clockText(qint64 seconds)
{
    // 3725 seconds give 01:02:05. The remainder keeps the value inside one day, so 90000 seconds
    // show as 01:00:00. Callers pass no negative value.
    return QTime(0, 0).addSecs(int(seconds % 86400)).toString(QStringLiteral("hh:mm:ss"));
}

// Size 20 marks a button of the file list and 24 a play control; the size also selects the width
// handed to setBorderImage() and the lightStrip property.
void setButtonLook(SSToolButton *button, const char *image, int textId, int size, int kind)
{
    button->setObjectName(kButtonName);
    button->setIconSize(QSize(size, size));
    button->setBorderImage(ResFun::GetPngResUrlByName(QString::fromLatin1(image), true), 3,
                           size == 20 ? 20 : 32, kind, 0);
    button->setToolTip(LoadStringFromID(textId));
    // The list buttons' strips are drawn for a light ground, the play controls' for the panel's dark one.
    button->setProperty("lightStrip", size == 20);
}

bool settingsFlag(int number)
{
    // Without a settings instance each flag counts as off.
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(number);
}

// The player's status callback: on a player thread; only posts, and only for a registered session.
void statusCallback(const char *json, void *user)
{
    devBase::postLocalPlayStatus(json, user);
}

QString &rememberedFolder()
{
    // Shared by all windows of this class until the program ends. It starts empty, which is how
    // addNewFile() knows to take the folder from the settings first.
    static QString folder;
    return folder;
}

} // namespace

Widget_Menu_OpenVideo::Widget_Menu_OpenVideo(QObject *contextObject, QWidget *parent)
    : Widget_DialogBase(contextObject, parent), ui(new Ui::Widget_Menu_OpenVideo)
{
    // The order matters: InitWindows() needs the widgets made by setupUi(), and CreatConnection()
    // needs the timer made by InitWindows().
    ui->setupUi(this);
    InitWindows();
    CreatConnection();
}

Widget_Menu_OpenVideo::~Widget_Menu_OpenVideo()
{
    // The session holds this object as receiver and user and draws into its window, so it has to
    // end before they go.
    stop();
}

int Widget_Menu_OpenVideo::playingRow() const
{
    // Looked up from the item at each call, so the row stays right when rows above it are removed;
    // -1 when nothing plays.
    return m_playingItem ? ui->listWidget->row(m_playingItem) : -1;
}

// Tells the vendor by the first bytes of the file, not by its suffix: "IMKH" gives 1, "DHAV" gives
// 2, and "ALKXFile" or an unknown head gives kVendorOwn. kVendorUnreadable is kept for files that
// cannot be opened or read.
int Widget_Menu_OpenVideo::getFileFactory(QString path)
{
    // Only a regular file is a record: opening a named pipe would wait for a writer with the page frozen.
    if (!QFileInfo(path).isFile())
        return kVendorUnreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return kVendorUnreadable;
    char head[kHeadBytes] = {};
    const qint64 got = file.read(head, kHeadBytes);
    if (got < 0)
        return kVendorUnreadable;
    // A file shorter than eight bytes, even an empty one, is not refused here; it goes on as
    // kVendorOwn and the player decides whether it can be played.
    if (got < kHeadBytes)
        return kVendorOwn;
    if (std::memcmp(head, "ALKXFile", 8) == 0)
        return kVendorOwn;
    if (std::memcmp(head, "IMKH", 4) == 0)
        return 1;
    if (std::memcmp(head, "DHAV", 4) == 0)
        return 2;
    return kVendorOwn;
}

// ---- set-up
// -------------------------------------------------------------------------------------------------

void Widget_Menu_OpenVideo::InitWindows()
{
    m_buttonState = kStopped;
    m_speedIndex = kNormalSpeed;
    m_vendorType = kVendorOwn;
    m_bPaused = m_bSingleFrame = m_bSound = m_bZoom = m_bFisheye = false;
    // Matches the list and its two buttons being hidden below; hideListWidget() flips from this
    // state.
    m_bListHidden = true;
    if (const KXAppSettings *settings = KXAppSettings::instance())
        m_bAutoOpenSound = settings->m_genAutoOpenSound.boolValue();
    // The slider counts percent of the record, whatever unit the vendor reports time in.
    ui->videoSlider->setRange(0, 100);
    m_sliderPosition = 0;
    ui->Speed->setFixedWidth(30);
    ui->widget->installEventFilter(this);
    ui->deleteRecFile->hide();
    ui->ClearRecFiles->hide();
    ui->listWidget->hide();
    ui->fisheyeCtrlPanel->hide();
    ui->label->setText(LoadStringFromID(kTextNoFile));
    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerMs);

    setButtonLook(ui->playBtn, "playback/Controlbar_play", kTextPlay, 24, 6);
    setButtonLook(ui->pauseBtn, "playback/Controlbar_pause", kTextPause, 24, 6);
    setButtonLook(ui->stopBtn, "playback/Controlbar_stop", kTextStop, 24, 6);
    setButtonLook(ui->slowBtn, "playback/Controlbar_Backward", kTextSlower, 24, 6);
    setButtonLook(ui->fastBtn, "playback/Controlbar_forward", kTextFaster, 24, 6);
    setButtonLook(ui->single_stepBtn, "playback/Controlbar_single", kTextSingleFrame, 24, 6);
    setButtonLook(ui->fishBtn, "preview/CtrBar_fisheye", kTextSound, 24, 6);
    setButtonLook(ui->zoomBtn, "preview/CtrBar_zoom", kTextZoom, 24, 7);
    setButtonLook(ui->captureBtn, "preview/CtrBar_snap", kTextCapture, 24, 6);
    setButtonLook(ui->soundBtn, "playback/Controlbar_mute", kTextSound, 24, 6);
    setButtonLook(ui->addRecFile, "playback/Zoom+Timeline", kTextAddFile, 20, 6);
    setButtonLook(ui->showOrHideBtn, "playback/RightTimeline", kTextShowList, 20, 6);
    setButtonLook(ui->deleteRecFile, "playback/Zoom-Timeline", kTextDelete, 20, 6);
    setButtonLook(ui->ClearRecFiles, "Equipmentmanagement/delete", kTextClear, 20, 6);

    // Nothing can be played yet, so even play starts disabled; changeBtnStatus() enables the
    // controls by state once a file has started. The casts give the list one element type.
    for (QWidget *control : {static_cast<QWidget *>(ui->playBtn), static_cast<QWidget *>(ui->pauseBtn),
                             static_cast<QWidget *>(ui->stopBtn), static_cast<QWidget *>(ui->fastBtn),
                             static_cast<QWidget *>(ui->slowBtn), static_cast<QWidget *>(ui->single_stepBtn),
                             static_cast<QWidget *>(ui->zoomBtn), static_cast<QWidget *>(ui->captureBtn),
                             static_cast<QWidget *>(ui->soundBtn), static_cast<QWidget *>(ui->videoSlider)})
        control->setEnabled(false);
    if (!settingsFlag(KXAppSettings::fisheyeFunction))
        ui->fishBtn->hide();
}

void Widget_Menu_OpenVideo::CreatConnection()
{
    connect(m_timer, &QTimer::timeout, this, &Widget_Menu_OpenVideo::OnTimer);
    connect(ui->showOrHideBtn, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::hideListWidget);
    connect(ui->videoSlider, &QSlider::sliderPressed, this, &Widget_Menu_OpenVideo::videoSliderPressed);
    connect(ui->videoSlider, &QSlider::sliderReleased, this, &Widget_Menu_OpenVideo::videoSliderReleased);
    // sliderMoved comes only while the handle is held, so the timer's setValue() calls leave
    // m_sliderPosition alone and it keeps the place the operator dragged to.
    connect(ui->videoSlider, &QSlider::sliderMoved, this, [this](int value) { m_sliderPosition = value; });
    connect(ui->listWidget, &QListWidget::doubleClicked, this, &Widget_Menu_OpenVideo::itemDoubleClicked);
    connect(ui->playBtn, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::play);
    connect(ui->pauseBtn, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::pause);
    connect(ui->stopBtn, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::stop);
    connect(ui->slowBtn, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::slow);
    connect(ui->fastBtn, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::fast);
    connect(ui->single_stepBtn, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::single_step);
    connect(ui->captureBtn, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::capture);
    connect(ui->deleteRecFile, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::deleteOneItem);
    connect(ui->ClearRecFiles, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::clearAllItems);
    connect(ui->soundBtn, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::sound);
    connect(ui->zoomBtn, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::zoom);
    connect(ui->addRecFile, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::addNewFile);
    connect(ui->fishBtn, &QAbstractButton::clicked, this, &Widget_Menu_OpenVideo::hideOrShowFishDlg);
    connect(ui->fisheyeCtrlPanel, &KXFisheyeModeWidget::setFisheyeModeReq, this,
            &Widget_Menu_OpenVideo::setFisheyeModeRsp);
}

// ---- the file list
// ------------------------------------------------------------------------------------------

void Widget_Menu_OpenVideo::setFileName(QString path)
{
    // Selects the row of path, adding one if there is none, and plays it from the beginning. Rows
    // are found by file name first and then told apart by full path, since two folders can hold
    // files of the same name.
    const QString name = QFileInfo(path).fileName();
    bool listed = false;
    const QList<QListWidgetItem *> rows = ui->listWidget->findItems(name, Qt::MatchExactly);
    for (QListWidgetItem *item : rows) {
        const QString listedPath = item->data(Qt::ToolTipRole).toString();
        QString backslashed = listedPath;
        // The row keeps its path with forward slashes, while the caller may pass backslashes:
        // C:/rec/a.avi and C:\rec\a.avi must find the same row instead of adding a second one.
        backslashed.replace(QLatin1Char('/'), QLatin1Char('\\'));
        if (listedPath == path || backslashed == path) {
            ui->listWidget->setCurrentItem(item);
            listed = true;
            break;
        }
    }
    if (!listed) {
        auto *item = new QListWidgetItem(name);
        item->setData(Qt::ToolTipRole, QFileInfo(path).absoluteFilePath());
        ui->listWidget->addItem(item);
        ui->listWidget->setCurrentItem(item);
        // m_paths runs parallel to the list, so the path is appended together with its row;
        // startCurrent() looks it up by row number.
        m_paths.append(path);
    }
    // With a session still open, play() would resume the old file instead of starting the selected
    // one.
    if (m_playID)
        stop();
    play();
}

void Widget_Menu_OpenVideo::addNewFile()
{
    QString &folder = rememberedFolder();
    if (folder.isEmpty())
        if (const KXAppSettings *settings = KXAppSettings::instance())
            folder = settings->m_fileVideo.toString();
    auto *dialog = new QFileDialog;
    auto *delegate = new KxItemDelegate;
    // A view does not take ownership of its delegate, so the dialog is made its parent and the
    // delete below frees both.
    delegate->setParent(dialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(FileSearch::recordFilter());
    dialog->setDirectory(folder);
    dialog->setItemDelegate(delegate);
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        const QString chosen = dialog->selectedFiles().first();
        // Remembered only after a file was chosen; a cancelled dialog leaves the folder as it was.
        folder = QFileInfo(chosen).absolutePath();
        setFileName(chosen);
    }
    delete dialog;
}

void Widget_Menu_OpenVideo::itemDoubleClicked()
{
    // Ending the session first makes play() start the row now current. Double-clicking the row
    // already playing therefore restarts it from the beginning.
    stop();
    play();
}

// Removes one entry from the list and from m_paths together, so later rows keep matching their
// paths. A row outside the list is ignored. The playing row must be stopped first, because
// m_playingItem points at its item.
void Widget_Menu_OpenVideo::removeRow(int row)
{
    if (row < 0 || row >= ui->listWidget->count())
        return;
    // takeItem() hands the item over to the caller, so it has to be deleted here.
    delete ui->listWidget->takeItem(row);
    if (row < m_paths.size())
        m_paths.removeAt(row);
}

void Widget_Menu_OpenVideo::deleteOneItem()
{
    QListWidgetItem *current = ui->listWidget->currentItem();
    if (!current)
        return;
    if (current == m_playingItem)
        stop();
    removeRow(ui->listWidget->row(current));
}

void Widget_Menu_OpenVideo::clearAllItems()
{
    // The stop comes before the rows are deleted because m_playingItem still points at one of
    // them.
    stop();
    ui->listWidget->clear();
    m_paths.clear();
}

void Widget_Menu_OpenVideo::closeRsp()
{
    stop();
    m_paths.clear();
    ui->listWidget->clear();
}

void Widget_Menu_OpenVideo::hideListWidget()
{
    m_bListHidden = !m_bListHidden;
    ui->deleteRecFile->setVisible(!m_bListHidden);
    ui->ClearRecFiles->setVisible(!m_bListHidden);
    ui->listWidget->setVisible(!m_bListHidden);
    setButtonLook(ui->showOrHideBtn, m_bListHidden ? "playback/RightTimeline" : "playback/LeftTimeline",
                  kTextHideList, 20, 6);
}

// ---- play and stop
// ------------------------------------------------------------------------------------------

void Widget_Menu_OpenVideo::play()
{
    // The play button has three meanings: start the current row when no session is open, resume a
    // paused record at its changed speed, or otherwise go to normal speed. A record running at x4
    // thus falls back to normal, while one paused at x4 goes on at x4.
    if (!m_playID) {
        startCurrent();
        return;
    }
    if (m_buttonState == kPlayingAtSpeed && m_bPaused) {
        // When the player refuses, the paused state stays, so the operator can press play again.
        if (updateSpeedStatus() == 0) {
            m_bPaused = false;
            changeBtnStatus(kPlayingAtSpeed);
        }
        return;
    }
    if (pause_(QStringLiteral("normal")) == 0) {
        m_bPaused = false;
        m_speedIndex = kNormalSpeed;
        changeBtnStatus(kPlaying);
    }
}

// Opens a session for the current row. It counts as started only when the player returns a session
// and also reports usable file times; otherwise whatever was opened is ended, the refusal is shown
// and no row is left marked as playing.
void Widget_Menu_OpenVideo::startCurrent()
{
    QListWidgetItem *item = ui->listWidget->currentItem();
    const int row = item ? ui->listWidget->row(item) : -1;
    // Covers both an empty list and a row without a partner in m_paths.
    if (row < 0 || row >= m_paths.size())
        return;
    const QString path = m_paths.at(row);
    m_playingItem = item;
    m_vendorType = getFileFactory(path);
    if (m_vendorType == kVendorUnreadable) {
        m_playingItem = nullptr;
        showFileText(kTextOpenFailed, path);
        return;
    }
    ui->zoomBtn->setVisible(m_vendorType != 1 && m_vendorType != 2);

    const QString request = compactJson(QJsonObject{{QStringLiteral("file name"), path}});
    _Stream_Params_ params;
    params.receiver = this;
    params.user = this;
    params.request = request;
    // winId() creates the native window if there is none yet; the player gets its handle to draw
    // into.
    params.window = reinterpret_cast<void *>(ui->widget->winId());
    params.drawCallback = &Widget_Menu_OpenVideo::drawCallback;
    params.localStatusCallback = &statusCallback;
    m_playID = devBase::startLocalPlay(unsigned(m_vendorType), KXEvLocalPlayStatus, params);
    KXDebugLog::write("localplay:%s m_playID:%p", qPrintable(request), static_cast<void *>(m_playID));

    bool started = false;
    if (m_playID) {
        char buffer[kFileTimeBytes] = {};
        const QByteArray name = path.toUtf8();
        if (devBase::getLocalPlayTime(unsigned(m_vendorType), name.constData(), buffer, kFileTimeBytes) ==
            0) {
            // qstrnlen() stops at the buffer's end, so a reply that fills all 512 bytes without a
            // terminator is not read past it.
            const QJsonObject times =
                QJsonDocument::fromJson(QByteArray(buffer, int(qstrnlen(buffer, sizeof buffer)))).object();
            if (!times.isEmpty()) {
                started = true;
                const QJsonValue end = times.value(QStringLiteral("end time"));
                // An end time given as text means clock times: begin and end are kept and their
                // difference is the length. Without one, the length is a plain number and counting
                // starts at 0.
                if (!end.isNull() && !end.isUndefined()) {
                    m_endTime = end.toString();
                    m_beginTime = times.value(QStringLiteral("begin time")).toString();
                    updatePlaySlider(m_beginTime);
                } else {
                    m_elapsedCount = 0;
                    m_totalCount = unsigned(times.value(QStringLiteral("end time millisecond")).toDouble());
                    KXDebugLog::write("end:%u", m_totalCount);
                    updatePlaySlider(0u);
                }
            }
        }
    }
    if (started) {
        publishDrawState();
        m_timer->start();
        ui->widget->setRender(true);
        changeBtnStatus(kPlaying);
        return;
    }
    // Also reached with a session open but no usable times, which must be closed here; with no
    // session the call does nothing.
    endSession();
    m_playingItem = nullptr;
    showFileText(path.right(3).toLower() == QLatin1String("avi") ? kTextAviFailed : kTextPlayFailed, path);
    ui->widget->setRender(false);
}

// Ends only the player's session; resetting the controls and the flags is left to stop().
void Widget_Menu_OpenVideo::endSession()
{
    if (!m_playID)
        return;
    // The member is cleared before the player is told to stop, so a call that re-enters this page
    // meanwhile finds no session and returns. The local copy keeps the handle for the stop itself.
    const kx_session_handle session = m_playID;
    m_playID = nullptr;
    publishDrawState();
    devBase::stopLocalPlay(unsigned(m_vendorType), session);
    // Statuses posted before the stop belong to the ended session, not to the next one.
    QCoreApplication::removePostedEvents(this, KXEvLocalPlayStatus);
}

// Ends playing and returns the page to its idle look. The current row stays selected, so play
// starts the same file again. Without a session it returns at once, which lets the closing,
// deleting and double-click paths call it freely.
void Widget_Menu_OpenVideo::stop()
{
    if (!m_playID)
        return;
    // Sound, zoom and fisheye are switched off while m_playID is still set, because these calls
    // address the running session.
    if (m_bSound)
        closeSound();
    if (m_bZoom)
        closeZoom();
    if (m_bFisheye) {
        ui->fisheyeCtrlPanel->resetFishBtn();
        ui->fisheyeCtrlPanel->hide();
        devBase::setLocalFisheyeMode(unsigned(m_vendorType), m_playID, kxFISHEYE_COMB_TYPE_E(kFisheyeOff));
    }
    m_timer->stop();
    ui->widget->setRender(false);
    endSession();
    m_playingItem = nullptr;
    // The flags are cleared before changeBtnStatus() below, which reads the zoom and fisheye ones
    // to decide which buttons to enable.
    m_bZoom = m_bPaused = m_bSingleFrame = m_bFisheye = false;
    publishDrawState();
    m_speedIndex = kNormalSpeed;
    ui->videoSlider->setValue(0);
    m_sliderPosition = 0;
    ui->label->setText(LoadStringFromID(kTextNoFile));
    changeBtnStatus(kStopped);
}

// Receives the status texts posted from the player's thread, now on the GUI thread, where stopping
// is allowed. Only "file play end" has an effect; an event without data or with unreadable JSON is
// dropped, and other event types go to the base.
void Widget_Menu_OpenVideo::customEvent(QEvent *event)
{
    if (event->type() != QEvent::Type(KXEvLocalPlayStatus)) {
        Widget_DialogBase::customEvent(event);
        return;
    }
    const auto *data = static_cast<QDevDataEvent *>(event);
    const QJsonObject json =
        data->m_pData ? QJsonDocument::fromJson(QByteArray(data->m_pData)).object() : QJsonObject();
    if (!json.isEmpty() && json.value(QStringLiteral("status")).toString() == QLatin1String("file play end"))
        stop();
}

// ---- play modes
// ---------------------------------------------------------------------------------------------

int Widget_Menu_OpenVideo::pause_(QString text)
{
    // Sends whatever operation it is given, not only a pause: "normal", "pause", "single frame"
    // and the speeds of kSpeeds all pass through here. Callers take 0 as accepted and change their
    // own state only then.
    return devBase::setLocalPlayMode(unsigned(m_vendorType), m_playID,
                                     compactJson(QJsonObject{{QStringLiteral("operation type"), text}}));
}

void Widget_Menu_OpenVideo::pause()
{
    if (!m_playID)
        return;
    if (pause_(QStringLiteral("pause")) != 0)
        return;
    m_bPaused = true;
    // Saved because changeBtnStatus() overwrites m_buttonState. The buttons then look paused while
    // the state can go back to kPlayingAtSpeed, which is what play() tests together with
    // m_bPaused.
    const unsigned long long before = m_buttonState;
    changeBtnStatus(kPaused);
    // Paused from a changed speed, play resumes at that speed.
    if (before == kPlayingAtSpeed)
        m_buttonState = kPlayingAtSpeed;
}

// Shows the label of the current index and sends its operation. The label changes before the
// player has answered, so stepSpeed() puts the old one back on a refusal.
int Widget_Menu_OpenVideo::updateSpeedStatus()
{
    const SpeedStep &step = m_speedIndex >= 1 && m_speedIndex <= 9 ? kSpeeds[m_speedIndex] : kSpeeds[0];
    ui->Speed->setText(QString::fromLatin1(step.label));
    const int result = pause_(QString::fromLatin1(step.operation));
    if (result == 0)
        ui->playBtn->setEnabled(true);
    return result;
}

void Widget_Menu_OpenVideo::slow()
{
    stepSpeed(-1);
}

void Widget_Menu_OpenVideo::fast()
{
    stepSpeed(+1);
}

// Moves one entry through kSpeeds: from 5, fast gives 6, sent as "2 times faster" and shown as x2.
// At index 9 fast does nothing, and at 1 slow does nothing.
void Widget_Menu_OpenVideo::stepSpeed(int step)
{
    if (!m_playID)
        return;
    const int before = m_speedIndex;
    // After single-frame stepping either button first returns to normal speed, whichever direction
    // was pressed.
    if (m_bSingleFrame) {
        m_bSingleFrame = false;
        m_speedIndex = kNormalSpeed;
    } else if (m_speedIndex + step < 1 || m_speedIndex + step > 9) {
        return;
    } else {
        m_speedIndex += step;
    }
    if (updateSpeedStatus() != 0) {
        // The player kept its old speed: so does the page.
        m_speedIndex = before;
        const SpeedStep &shown = kSpeeds[before >= 1 && before <= 9 ? before : 0];
        ui->Speed->setText(QString::fromLatin1(shown.label));
        return;
    }
    // Applies even when the step lands on normal speed again, so a later pause resumes through the
    // speed branch of play().
    changeBtnStatus(kPlayingAtSpeed);
}

void Widget_Menu_OpenVideo::single_step()
{
    if (!m_playID)
        return;
    // Cleared before the request, so a refused step does not leave the page marked as stepping.
    m_bSingleFrame = false;
    if (pause_(QStringLiteral("single frame")) != 0)
        return;
    m_bSingleFrame = true;
    ui->Speed->setText(LoadStringFromID(kTextSingleFrame));
    // These buttons are set directly and m_buttonState is left alone. Play is enabled as the way
    // out of stepping, and each further press of the step button asks the player for another
    // frame.
    ui->pauseBtn->setEnabled(false);
    ui->fishBtn->setEnabled(false);
    ui->playBtn->setEnabled(true);
}

// Enables the controls that fit the state; a state not listed here disables them all. The speed
// label survives only in the paused and changed-speed states and is cleared otherwise.
void Widget_Menu_OpenVideo::changeBtnStatus(unsigned long long state)
{
    bool playOn = false, pauseOn = false, stopOn = false, tools = false, keepSpeed = false;
    switch (state) {
    case kPlaying:
        pauseOn = stopOn = tools = true;
        break;
    case kStopped:
        playOn = true;
        break;
    case kPaused:
        playOn = stopOn = keepSpeed = true;
        break;
    case kPlayingAtSpeed:
        playOn = pauseOn = stopOn = tools = keepSpeed = true;
        break;
    default:
        break;
    }
    m_buttonState = state;
    ui->playBtn->setEnabled(playOn);
    ui->pauseBtn->setEnabled(pauseOn);
    ui->stopBtn->setEnabled(stopOn);
    for (QWidget *control : {static_cast<QWidget *>(ui->slowBtn), static_cast<QWidget *>(ui->fastBtn),
                             static_cast<QWidget *>(ui->captureBtn), static_cast<QWidget *>(ui->soundBtn),
                             static_cast<QWidget *>(ui->videoSlider)})
        control->setEnabled(tools);
    // Zoom and fisheye exclude each other; single-frame stepping does not work on a dewarped picture.
    ui->single_stepBtn->setEnabled(tools && !m_bFisheye);
    ui->zoomBtn->setEnabled(tools && !m_bFisheye);
    ui->fishBtn->setEnabled(tools && !m_bZoom);
    if (!keepSpeed)
        ui->Speed->clear();
}

// ---- sound and capture
// --------------------------------------------------------------------------------------

void Widget_Menu_OpenVideo::setSoundImage(bool on)
{
    ui->soundBtn->setBorderImage(ResFun::GetPngResUrlByName(on ? QStringLiteral("playback/Controlbar_volume")
                                                               : QStringLiteral("playback/Controlbar_mute"),
                                                            true),
                                 3, 32, 6, 0);
}

void Widget_Menu_OpenVideo::openSound()
{
    // The flag and the picture follow only after the player has agreed, so on a failure the button
    // still shows the real state. closeSound() works the same way.
    if (devBase::setLocalPlaySound(unsigned(m_vendorType), m_playID, true) != 0) {
        showText(kTextSoundOpenFailed);
        return;
    }
    m_bSound = true;
    setSoundImage(true);
}

void Widget_Menu_OpenVideo::closeSound()
{
    if (devBase::setLocalPlaySound(unsigned(m_vendorType), m_playID, false) != 0) {
        showText(kTextSoundCloseFailed);
        return;
    }
    m_bSound = false;
    setSoundImage(false);
}

void Widget_Menu_OpenVideo::sound()
{
    if (!m_playID)
        return;
    if (m_bSound)
        closeSound();
    else
        openSound();
}

void Widget_Menu_OpenVideo::capture()
{
    const int row = ui->listWidget->currentRow();
    const QString path = row >= 0 && row < m_paths.size() ? m_paths.at(row) : QString();
    // The picture is named by the operator's clock, as the client's other pictures are.
    const QDateTime shown = playerTime(m_currentTime);
    // The name stays empty without a path, a session or a valid player time. A position of
    // 10:00:00 is named as 12:00:00 for an operator two hours ahead of UTC.
    const QString name =
        path.isEmpty() || !m_playID || !shown.isValid()
            ? QString()
            : FileSearch::getLocalCaptureFileName(path, shown.toLocalTime().toString(kTimeFormat));
    if (name.isEmpty()) {
        showText(kTextCaptureFailed);
        return;
    }
    const QString request = compactJson(QJsonObject{{QStringLiteral("picture name"), name}});
    if (devBase::getLocalPlayCapture(unsigned(m_vendorType), m_playID, request) == 0) {
        if (Model_MsgHelper *helper = Msg())
            helper->Popup(name, 1, true, false, kPopupMs, true);
        return;
    }
    // A failed capture may leave a partial file under this name; removing one that does not exist
    // does nothing.
    QFile::remove(name);
    showText(kTextCaptureFailed);
}

// ---- progress and seeking
// -----------------------------------------------------------------------------------

void Widget_Menu_OpenVideo::OnTimer()
{
    if (!m_playID)
        return;
    char buffer[kTimeBufferBytes] = {};
    // A failed query leaves the last position on show until the next tick.
    if (qt_get_current_time(VendorType(m_vendorType), m_playID, buffer, kTimeBufferBytes) < 0)
        return;
    const QString text = QString::fromUtf8(buffer, int(qstrnlen(buffer, sizeof buffer)));
    // Own records report a clock text, which capture() later needs as m_currentTime; the other
    // vendors report a plain number, and a text that is no number reads as 0.
    if (m_vendorType == kVendorOwn) {
        updatePlaySlider(text);
        m_currentTime = text;
    } else {
        updatePlaySlider(text.toUInt());
    }
}

// Turns a position into percent: 30 of 120 gives 25. The result is held between 1 and 100, so 0 of
// 120 shows 1 and 130 of 120 shows 100. With no known length the slider stays at 1 and both clocks
// read 00:00:00.
void Widget_Menu_OpenVideo::showProgress(qint64 elapsedSeconds, qint64 totalSeconds)
{
    elapsedSeconds = qMax<qint64>(0, elapsedSeconds);
    totalSeconds = qMax<qint64>(0, totalSeconds);
    int value = 1;
    if (totalSeconds > 0)
        value = qBound(1, int(double(elapsedSeconds) / double(totalSeconds) * 100), 100);
    else
        elapsedSeconds = 0;
    // A drag under way is the operator's: the release seeks to where the handle is.
    if (!ui->videoSlider->isSliderDown())
        ui->videoSlider->setValue(value);
    ui->label->setText(QStringLiteral("%1/%2").arg(clockText(elapsedSeconds), clockText(totalSeconds)));
}

void Widget_Menu_OpenVideo::updatePlaySlider(QString current)
{
    // Both spans are measured from the record's begin, so a position of 10:15:00 in a record from
    // 10:00:00 to 11:00:00 gives 900 of 3600 seconds, or 25 percent.
    const QDateTime begin = playerTime(m_beginTime);
    showProgress(begin.secsTo(playerTime(current)), begin.secsTo(playerTime(m_endTime)));
}

void Widget_Menu_OpenVideo::updatePlaySlider(unsigned int elapsed)
{
    m_elapsedCount = elapsed;
    showProgress(qint64(elapsed), qint64(m_totalCount));
}

// Nothing to do on press: showProgress() leaves a held handle alone, and the seek waits for the
// release.
void Widget_Menu_OpenVideo::videoSliderPressed() {}

void Widget_Menu_OpenVideo::videoSliderReleased()
{
    if (!m_playID)
        return;
    QString target;
    // The target has the form the vendor reports its position in. Halfway through a record from
    // 10:00:00 to 11:00:00 it is the full date and time at 10:30:00; for the others, 25 percent of
    // a length of 600 is "150".
    if (m_vendorType == kVendorOwn) {
        const QDateTime begin = playerTime(m_beginTime);
        const qint64 total = begin.secsTo(playerTime(m_endTime));
        target = begin.addSecs(qint64(double(total) * m_sliderPosition / 100)).toString(kTimeFormat);
    } else {
        target = QString::number(quint64(double(m_totalCount) * m_sliderPosition / 100));
    }
    // The label is not changed here; the next timer tick shows where the player really went.
    devBase::switchLocalPlayTime(unsigned(m_vendorType), m_playID, target);
}
