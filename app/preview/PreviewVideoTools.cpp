// The live cell's tools on its stream: local recording, snapshots, digital zoom, the display proportion,
// the channel's colour values and the image-settings dialog.
#include "PreviewVideo.h"

#include <QCursor>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "shell/FileSearch.h"
#include "settings/KXDebugLog.h"
#include "widgets/KXKitServices.h"
#include "views/KXViews.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "VideoScreen.h"
#include "devices/KXChannelRights.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"

namespace {

constexpr int kTextRecordFailed = 264;
constexpr int kTextRecordStarted = 265;
constexpr int kTextCaptureFailed = 855;
constexpr int kTextImageSettings = 311;
constexpr int kPopupMs = 3000;
constexpr int kRecordTitle = 2;
constexpr int kCaptureTitle = 1;
// A zoom drag counts once it has moved this far from its start on both axes.
constexpr int kZoomDragPixels = 4;
constexpr int kColourMessage = 508;
constexpr int kColourAnswerBytes = 1048576;

// The position is the kind passed to swtichDisplayScale, so the order must not change.
const char *const kProportions[] = {"full window", "picture proportion", "4:3 proportion", "16:9 proportion"};

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The picture beside a record: its name up to the last "." (the whole name without one) and ".png".
QString recordPictureName(const QString &recordFile)
{
    // For example, "cam1.part2.mp4" gives "cam1.part2.png".
    const int dot = recordFile.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? recordFile : recordFile.left(dot)) + QStringLiteral(".png");
}

// Accepts the corners in either order: a drag from (50, 40) to (10, 90) gives x 10, y 40, width 40
// and height 50.
QRect spanned(const QPoint &a, const QPoint &b)
{
    return QRect(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()),
                 std::abs(a.y() - b.y()));
}

void popup(const QString &text, int title, bool success)
{
    if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
        helper->Popup(text, title, success, false, kPopupMs, true);
}

void popupText(int textId)
{
    if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
        *helper << LoadStringFromID(textId);
}

// A missing or non-numeric key reads as 0. Larger numbers keep only the masked bits, so 300 with
// the default mask becomes 44.
uchar low(const QJsonObject &answer, const char *key, int mask = 0xFF)
{
    return uchar(answer.value(QLatin1String(key)).toInt() & mask);
}

} // namespace

// ---- recording and snapshots ------------------------------------------------------------------------------

void PreviewVideo::record()
{
    devBase *device = m_pSessionDevice;
    if (!m_pPreviewSession || !device)
        return;
    // The same call stops a running record, which stopTools depends on.
    if (m_bRecording) {
        const int result = device->stopRecord(m_pPreviewSession);
        // Cleared before the result is looked at, so a failed stop also ends the recording state
        // and the next call starts a new clip.
        m_bRecording = false;
        publishOverlay();
        if (result < 0) {
            // A clip the player could not close is no record worth keeping.
            QFile::remove(m_strRecordFile);
            KXDebugLog::write("record stop failed ch: %d result: %d", m_nChNo, result);
        }
        popup(m_strRecordFile, kRecordTitle, result >= 0);
        return;
    }
    const QString file =
        FileSearch::getRecordFileName(QDateTime::currentDateTime(), m_pChannel, FileSearch::FT_MainViewRecord, false);
    if (file.isEmpty()) {
        popupText(kTextRecordFailed);
        return;
    }
    // Kept in a member because the later stop needs it, to show the name or to delete the clip.
    m_strRecordFile = file;
    QJsonObject request;
    request.insert(QStringLiteral("picture name"), recordPictureName(file));
    request.insert(QStringLiteral("file name"), file);
    request.insert(QStringLiteral("max single file size"), qint64(Model_ServiceLocator::getVideoMaxSize()));
    const int result = device->startRecord(m_pPreviewSession, compactJson(request));
    // m_bRecording is still false here, so after a refused start the next call tries again with a
    // new file name.
    if (result < 0) {
        KXDebugLog::write("record start failed ch: %d result: %d", m_nChNo, result);
        popupText(kTextRecordFailed);
        return;
    }
    m_bRecording = true;
    publishOverlay();
    popupText(kTextRecordStarted);
}

void PreviewVideo::capture()
{
    devBase *device = m_pSessionDevice;
    if (!m_pPreviewSession || !device)
        return;
    const QString picture = FileSearch::getCaptureFileName(QDateTime::currentDateTime(), m_pChannel,
                                                           FileSearch::FT_MainViewCapture, false, false);
    QJsonObject request;
    request.insert(QStringLiteral("picture name"), picture);
    // The empty name is tested first, so the device is not asked for a snapshot that has nowhere
    // to go.
    if (picture.isEmpty() || device->capturePictureByLocal(m_pPreviewSession, compactJson(request)) < 0) {
        popupText(kTextCaptureFailed);
        return;
    }
    popup(picture, kCaptureTitle, true);
}

// Both calls are toggles, so each is made only while its tool is on. Both also return early
// without a preview session, so this has to run before the session is given up.
void PreviewVideo::stopTools()
{
    if (m_bRecording)
        record();
    if (m_bZoomOn)
        Zoom();
}

// ---- digital zoom -----------------------------------------------------------------------------------------

void PreviewVideo::Zoom()
{
    if (!m_pPreviewSession)
        return;
    // Drag and selection are forgotten in both directions, so zoom neither starts nor ends with a
    // leftover rectangle.
    m_bDragging = false;
    m_zoomSelection = QRect();
    m_appliedZoom = QRect();
    if (m_bZoomOn) {
        // Must come while the session is still there, or the picture would stay enlarged after
        // zoom is off.
        setViewArea(QRect());
        m_pSurface->unsetCursor();
        m_bZoomOn = false;
    } else {
        m_pSurface->setNativePainting(true);
        m_pSurface->setRendering(true);
        const QPixmap icon(ResFun::GetPngResUrlByName(QStringLiteral("preview/zoom_mouse_icon"), true));
        // The hot spot is the middle of the icon, for example (16, 16) for one of 32 by 32 pixels.
        m_pSurface->setCursor(QCursor(icon, icon.width() / 2, icon.height() / 2));
        m_bZoomOn = true;
    }
    publishOverlay();
}

// Draws the selection while it is being dragged; an empty one draws nothing, which is how the box
// disappears on release.
void PreviewVideo::drawRectForZoom()
{
    devBase *device = m_pSessionDevice;
    if (!m_bZoomOn || !m_pPreviewSession || !device || !m_zoomSelection.isValid())
        return;
    const int w = m_pSurface->width();
    const int h = m_pSurface->height();
    // The device takes fractions of the surface, not pixels. On a 400 by 300 surface a selection
    // at (100, 75) sized 200 by 150 has left and top 0.25; QRect's right and bottom are 299 and
    // 224, giving about 0.748 and 0.747.
    const kx_rect rect{float(m_zoomSelection.left()) / float(w), float(m_zoomSelection.top()) / float(h),
                       float(m_zoomSelection.right()) / float(w), float(m_zoomSelection.bottom()) / float(h)};
    device->drawRect(m_pPreviewSession, kx_color{1.0f, 0.0f, 0.0f}, &rect, 1);
}

// box is in surface pixels and is converted with the surface's current size. A null box stands for
// the whole picture, 0 to 1 on both axes.
void PreviewVideo::setViewArea(const QRect &box)
{
    devBase *device = m_pSessionDevice;
    if (!m_pPreviewSession || !device)
        return;
    kx_rect rect{0.0f, 0.0f, 1.0f, 1.0f};
    if (!box.isNull()) {
        const float w = float(m_pSurface->width());
        const float h = float(m_pSurface->height());
        rect = kx_rect{float(box.left()) / w, float(box.top()) / h, float(box.right()) / w, float(box.bottom()) / h};
    }
    device->setViewArea(m_pPreviewSession, &rect);
}

// True swallows the event before the surface sees it; anything not consumed by the zoom goes to
// the base class.
bool PreviewVideo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pSurface && filterZoomMouse(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool PreviewVideo::filterZoomMouse(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const QPoint pos = static_cast<QMouseEvent *>(event)->localPos().toPoint();
    // Recorded before the zoom test, so the last press position is kept up to date with zoom off
    // as well.
    if (type == QEvent::MouseButtonPress)
        m_lastPress = pos;
    if (!m_bZoomOn)
        return false;
    if (type == QEvent::MouseButtonPress) {
        m_bDragging = true;
        m_dragStart = pos;
        // Equal start and drag point mean "not moved yet"; the release uses that to tell a click
        // from a drag.
        m_dragPoint = pos;
        return false;
    }
    // A move or release whose press was not seen while zoom was on has no start point and is left
    // alone.
    if (!m_bDragging)
        return false;
    if (type == QEvent::MouseMove) {
        // One short axis is enough to discard the move: 30 pixels across and 2 down changes
        // nothing, and a release then still counts as a click. Once a box exists, such a move
        // leaves the last box in place.
        if (std::abs(pos.x() - m_dragStart.x()) < kZoomDragPixels ||
            std::abs(pos.y() - m_dragStart.y()) < kZoomDragPixels)
            return false;
        m_dragPoint = pos;
        m_zoomSelection = spanned(m_dragStart, m_dragPoint);
        publishOverlay();
        m_pSurface->update();
        return false;
    }
    m_bDragging = false;
    bool consumed = false;
    if (m_dragPoint == m_dragStart) {
        // A click shows the whole picture again.
        m_zoomSelection = QRect();
        m_appliedZoom = QRect();
        setViewArea(QRect());
        consumed = true;
    } else {
        // Remembered separately because the selection itself is cleared below, which takes the
        // drawn box away while the enlarged view stays.
        m_appliedZoom = m_zoomSelection.normalized();
        if (!m_appliedZoom.isNull())
            setViewArea(m_appliedZoom);
        m_zoomSelection = QRect();
    }
    publishOverlay();
    m_pSurface->update();
    // Only the release of a plain click is swallowed; presses, moves and the end of a drag still
    // reach the surface.
    return consumed;
}

// ---- display proportion -----------------------------------------------------------------------------------

void PreviewVideo::swtichDisplayScale(int kind)
{
    devBase *device = m_pSessionDevice;
    if (!m_pPreviewSession || !device)
        return;
    // Kinds 0 to 3 pick a name from the table. Any other kind is kept from indexing outside it,
    // but the request is still sent.
    const bool known = kind >= 0 && kind < int(std::size(kProportions));
    QJsonObject request;
    request.insert(QStringLiteral("proportion"), known ? QString::fromLatin1(kProportions[kind]) : QString());
    device->switchDispalyScale(m_pPreviewSession, compactJson(request));
}

// ---- colour values ----------------------------------------------------------------------------------------

void PreviewVideo::getRgbInfo(uchar &hue, uchar &brightness, uchar &contrast, uchar &saturation, uchar &fifth,
                              uchar &colourMode)
{
    // Each call asks the device again, so the values are fresh but cost a query.
    queryRgbInfo();
    hue = m_colour.hue;
    brightness = m_colour.brightness;
    contrast = m_colour.contrast;
    saturation = m_colour.saturation;
    fifth = m_colour.spare;
    // The two lowest bits of the packed word hold the colour mode; see queryRgbInfo for the rest.
    colourMode = uchar(m_colour.modeWord & 3);
}

void PreviewVideo::queryRgbInfo()
{
    // Reset first, so a missing session or a failed query leaves the defaults and not the values
    // of an earlier query.
    m_colour = ColourRecord();
    devBase *device = m_pSessionDevice;
    if (!m_pPreviewSession || !device)
        return;
    QJsonObject request;
    request.insert(QStringLiteral("message"), kColourMessage);
    request.insert(QStringLiteral("type"), m_nChNo);
    request.insert(QStringLiteral("data"), QString());
    // One mebibyte is too much for the stack, so the buffer lives on the heap and is released on
    // every return.
    std::vector<char> answer(kColourAnswerBytes, 0);
    const int result = qt_query_param(int(device->vendorType()), device->deviceHandle(),
                                      compactJson(request).toUtf8().constData(), answer.data(), kColourAnswerBytes);
    if (result < 0) {
        KXDebugLog::write("Query RGB Param failed! ch: %d result: %d", m_nChNo, result);
        return;
    }
    // The text is read up to its first zero byte, so the last byte is forced to zero in case the
    // answer fills the buffer.
    answer.back() = 0;
    // An answer that is not a JSON object gives an empty one, and every value below then becomes
    // 0.
    const QJsonObject values = QJsonDocument::fromJson(QByteArray(answer.data())).object();
    m_colour.hue = low(values, "Chroma");
    m_colour.brightness = low(values, "Brightness");
    m_colour.contrast = low(values, "contrast");
    m_colour.saturation = low(values, "saturation");
    m_colour.sharpness = low(values, "Sharpness");
    // Bits 0 and 1 hold ColorMode, bits 2 to 5 DisplayRule and bit 6 ShowDefault. Values 2, 5 and
    // 1 give 2 + 20 + 64 = 86, and 86 & 3 returns the mode 2.
    m_colour.modeWord = quint16(low(values, "ColorMode", 0x3) | (low(values, "DisplayRule", 0xF) << 2) |
                                (low(values, "ShowDefault", 0x1) << 6));
    m_colour.gamma = low(values, "Gamma");
}

void PreviewVideo::setRgbInfo(uchar, uchar, uchar, uchar, uchar, bool) {}

// ---- image settings ---------------------------------------------------------------------------------------

bool PreviewVideo::hasLightAndRGBSetting()
{
    return KXViews::hasPreviewVideoSetting();
}

void PreviewVideo::openLightAndRGBSetting()
{
    const KXViews::PreviewVideoSettingMaker &make = KXViews::previewVideoSettingMaker();
    devBase *device = deviceObject();
    // The dialog changes the camera's settings: only an account with the right on the channel gets it.
    if (!make || !m_pChannel || !device || !KXChannelRights::allows(KXChannelRight::Liveview, m_pChannel))
        return;
    QWidget *content = make(device, m_pChannel);
    // Nothing has been paused yet, so a maker that returns no widget leaves the preview running.
    if (!content)
        return;
    // Read before the pause, since the sound is opened again from this value once the preview has
    // restarted.
    const bool soundWasOn = isSoundOn();
    pausePlayer();
    QPointer<PreviewVideo> self(this);
    {
        // The inner block destroys the dialog before the preview starts again.
        Dialog_Base dialog(content, LoadStringFromID(kTextImageSettings));
        dialog.exec();
    }
    // The grid may have gone while the dialog ran.
    if (!self)
        return;
    startPreview();
    if (soundWasOn)
        openSound();
}
