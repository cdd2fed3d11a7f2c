/*
 * Shows one picture as a tile and saves it to disk on request. The constructor keeps the encoded
 * bytes, hands them to the picture widget and places the labels and the button. A left click, a
 * download and the grid's first tile all go through DrawColorRect, which moves the one selection
 * held in the static pointer. DownLoadPic checks that the bytes decode, gets the folder from
 * captureFolder and leaves the writing to savePicture.
 */
#include "KXPlayBackImageWidget.h"

#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QSaveFile>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "shell/FileSearch.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLog.h"
#include "widgets/KXFacePicWidget.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {

constexpr int kTileWidth = 154;
constexpr int kTileHeight = 196;
constexpr int kPopupMs = 3000;
constexpr int kPopupKindPicture = 1;

int timePart(const QJsonArray &time, int i)
{
    // A short array is read as if padded with zeros, so the caller needs no length check.
    return i < time.size() ? time.at(i).toInt() : 0;
}

// The folder below the capture folder; each level is made when missing.
QString captureFolder()
{
    KXAppSettings *settings = KXAppSettings::instance();
    const QString base = settings ? settings->getCapturePath() : QString();
    // mkdir also returns false for a folder that already exists, hence the second test. It makes
    // one level only, so the parent of the base folder has to be there.
    if (base.isEmpty() || (!QDir().mkdir(base) && !QDir(base).exists()))
        return {};
    const QString folder = base + QStringLiteral("/Download Capture");
    if (!QDir().mkdir(folder) && !QDir(folder).exists())
        return {};
    return folder;
}

// A picture already in the suffix's format is written as the device sent it: decoding and encoding it again
// would only lose detail.
bool savePicture(const QByteArray &bytes, const QPixmap &pixmap, const QString &path)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Found from the content of the bytes; empty when no image plugin knows them.
    QByteArray format = QImageReader::imageFormat(&buffer);
    // Qt names the format "jpeg", while the comparison below is meant for a ".jpg" suffix; a
    // ".jpeg" path therefore takes the encoding branch.
    if (format == "jpeg")
        format = "jpg";
    // Here the pixmap is encoded again, in the format that the path's suffix names.
    if (format.isEmpty() || !path.endsWith(QLatin1Char('.') + QLatin1String(format), Qt::CaseInsensitive))
        return pixmap.save(path);
    // QSaveFile puts the file in place only on commit, so a failed write leaves no half-written
    // picture under the final name.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

KXPlayBackImageWidget *KXPlayBackImageWidget::m_BackImageWidget = nullptr;

KXPlayBackImageWidget::KXPlayBackImageWidget(QByteArray picture, int channel, QJsonArray time,
                                             QWidget *parent)
    : QFrame(parent), m_picture(std::move(picture)), m_nChannel(channel)
{
    setObjectName(QStringLiteral("KXPlayBackImageWidget"));
    resize(kTileWidth, kTileHeight);
    setMinimumWidth(kTileWidth);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    m_pLabTime = new QLabel(this);
    m_pLabTime->setObjectName(QStringLiteral("m_pLabTime"));
    m_pLabTime->setMinimumWidth(70);
    top->addWidget(m_pLabTime);
    column->addLayout(top);
    m_pPlayBackPic = new KXFacePicWidget(this);
    m_pPlayBackPic->setObjectName(QStringLiteral("m_pPlayBackPic"));
    m_pPlayBackPic->setFixedSize(kTileWidth, 150);
    column->addWidget(m_pPlayBackPic);

    m_pPlayBackPic->m_picData = m_picture;
    m_pPlayBackPic->update();

    // "Time" counts years from 2000; a missing year gives year 0, which no date accepts.
    m_time = QDateTime(
        QDate(timePart(time, 0) + (time.isEmpty() ? 0 : 2000), timePart(time, 1), timePart(time, 2)),
        QTime(timePart(time, 3), timePart(time, 4), timePart(time, 5)));
    // [24, 3, 5, 14, 7, 9] shows as "2024-03-05 14-07-09". An invalid time formats to an empty
    // string and leaves the label blank.
    m_pLabTime->setText(m_time.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")));

    // Channels count from 0 but are shown from 1: channel 0 reads "[CH1]".
    m_strChannel = QStringLiteral("[CH%1]").arg(channel + 1);
    m_pLabChannel = new QLabel(m_strChannel, this);
    m_pLabChannel->setObjectName(QStringLiteral("m_pLabChannel"));
    m_pLabChannel->setStyleSheet(QStringLiteral("color: white;"));
    m_pLabChannel->setAlignment(Qt::AlignCenter);
    // The label and the button below are placed by hand, outside the layout, so that they can lie
    // over the picture: the label at (52, 146), the button at (104, 126).
    m_pLabChannel->setGeometry((kTileWidth - 50) / 2, kTileHeight - 50, 50, 20);
    m_pBtnDownload = new SSToolButton(this);
    m_pBtnDownload->setObjectName(QStringLiteral("m_pBtnDownload"));
    m_pBtnDownload->setGeometry(kTileWidth - 50, kTileHeight - 70, 48, 48);
    m_pBtnDownload->setBorderImage(ResFun::GetPngResUrlByName(QStringLiteral("playback/Download"), true), 3,
                                   48, 6, 0);
    connect(m_pBtnDownload, &QAbstractButton::clicked, this, [this] { DownLoadPic(); });
    setStyleSheet(borderStyle(false));
}

KXPlayBackImageWidget::~KXPlayBackImageWidget()
{
    // Without this the next DrawColorRect would restyle a deleted tile.
    if (m_BackImageWidget == this)
        m_BackImageWidget = nullptr;
}

QString KXPlayBackImageWidget::borderStyle(bool selected)
{
    const char *colour = "#f5f7f8";
    if (selected) {
        KXAppSettings *settings = KXAppSettings::instance();
        const bool dark = settings && settings->flag(KXAppSettings::customerDarkStyle);
        const bool green = settings && settings->flag(KXAppSettings::customerGreenStyle);
        // The dark look wins when both flags are set.
        colour = dark ? "#1b2026" : green ? "#00b450" : "#336ed3";
    }
    // The class name as selector keeps the border off the labels and the button inside the tile.
    return QStringLiteral("KXPlayBackImageWidget {border:2px solid %1;}").arg(QLatin1String(colour));
}

void KXPlayBackImageWidget::DrawColorRect()
{
    // Unmarking comes first, so a tile that is selected again still ends up with the selection
    // border.
    if (m_BackImageWidget)
        m_BackImageWidget->setStyleSheet(borderStyle(false));
    m_BackImageWidget = this;
    setStyleSheet(borderStyle(true));
}

void KXPlayBackImageWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        DrawColorRect();
    // The grid and its scroll area still see the press.
    event->ignore();
}

QString KXPlayBackImageWidget::DownLoadPic()
{
    DrawColorRect();
    QPixmap pixmap;
    // Decoded even if the original bytes get written later: a null pixmap is how an unreadable
    // picture is noticed.
    pixmap.loadFromData(m_picture);
    const QString folder = captureFolder();
    // The current milliseconds keep repeated saves of one picture apart. With an empty folder the
    // path is meaningless, but the test below stops before using it.
    const QString path = folder + QLatin1Char('/') + m_time.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")) +
                         QLatin1Char('_') + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                         FileSearch::getLocalCaptureFileType();
    Model_MsgHelper *msg = Msg();
    // The order matters: savePicture runs only once the picture has decoded and the folder exists.
    if (pixmap.isNull() || folder.isEmpty() || !savePicture(m_picture, pixmap, path)) {
        KXDebugLog::write("picture not saved");
        if (msg)
            *msg << LoadStringFromID(1223);
        return {};
    }
    if (msg)
        msg->Popup(path, kPopupKindPicture, true, false, kPopupMs, true);
    return path;
}
