/*
 * Paints the surface of a video cell while no video is drawn into its native window: a background
 * colour, an optional logo, and a mark made of a picture above wrapped text. m_bRendering switches
 * Qt's painting off in both paintEngine and paintEvent. markTextRect lays out the mark and
 * paintEvent places the picture from its result, so both must use the same picture side and gap.
 */
#include "VideoScreen.h"

#include <QPainter>
#include <QPixmap>

#include "settings/KXAppSettings.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"

namespace {

constexpr int kLogoFlag = 2;
constexpr int kSecondLogoFlag = 80;
// The mark's text on the empty-cell colour (about 12:1).
constexpr QRgb kMarkTextColour = 0xffd6dde0;
constexpr int kMarkPictureSide = 64;
constexpr int kMarkGap = 6;
constexpr int kMarkMargin = 4;

// The picture's side in a surface of this size: smaller cells give the text the room first.
int markPictureSide(const QSize &size)
{
    // A surface of 320 x 240 gives min(64, 312, 80) = 64, one of 160 x 90 gives 30. A width of 8
    // or less gives zero or less, which the callers take as no picture.
    return qMin(kMarkPictureSide, qMin(size.width() - 2 * kMarkMargin, size.height() / 3));
}

} // namespace

VideoScreen::VideoScreen(QWidget *parent) : QWidget(parent)
{
    const KXAppSettings *settings = Model_ServiceLocator::getSettings();
    if (settings && (settings->flag(kLogoFlag) || settings->flag(kSecondLogoFlag))) {
        m_logo = std::make_unique<QPixmap>(
            ResFun::GetPngResUrlByName(QStringLiteral("CustomerLog/PemraLogo"), true));
        m_bHasLogo = true;
    }
}

VideoScreen::~VideoScreen() = default;

void *VideoScreen::nativeWindow()
{
    return reinterpret_cast<void *>(winId());
}

void VideoScreen::setNativePainting(bool on)
{
    setAttribute(Qt::WA_PaintOnScreen, on);
}

bool VideoScreen::isNativePainting() const
{
    return testAttribute(Qt::WA_PaintOnScreen);
}

void VideoScreen::setMark(Mark mark, const QString &text)
{
    // Text passed with None is dropped, so clearing an already clear mark causes no repaint.
    const QString shown = mark == Mark::None ? QString() : text;
    if (mark == m_mark && shown == m_markText)
        return;
    m_mark = mark;
    m_markText = shown;
    update();
}

QRect VideoScreen::markTextRect() const
{
    if (m_mark == Mark::None || m_markText.isEmpty())
        return {};
    const int side = markPictureSide(size());
    const QRect room(kMarkMargin, 0, width() - 2 * kMarkMargin, height());
    const QRect text = fontMetrics().boundingRect(room, Qt::AlignHCenter | Qt::TextWordWrap, m_markText);
    // Picture, gap and text are centred as one block. In a height of 240 with text 20 high the
    // block is 64 + 6 + 20 = 90, so the picture starts at 75 and the text at 145. A block taller
    // than the surface starts at 0 and its text is clipped.
    const int block = (side > 0 ? side + kMarkGap : 0) + text.height();
    const int top = qMax(0, (height() - block) / 2) + (side > 0 ? side + kMarkGap : 0);
    return QRect(room.left(), top, room.width(), text.height()).intersected(rect());
}

QPaintEngine *VideoScreen::paintEngine() const
{
    return m_bRendering ? nullptr : QWidget::paintEngine();
}

void VideoScreen::paintEvent(QPaintEvent *)
{
    if (m_bRendering)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kEmptyColour));
    if (m_bHasLogo && !m_bLogoHidden && m_logo && !m_logo->isNull())
        painter.drawPixmap(rect(), *m_logo);
    const QRect textBox = markTextRect();
    // A mark without text ends here too, so its picture is not drawn either.
    if (textBox.isEmpty())
        return;
    const int side = markPictureSide(size());
    if (side > 0) {
        const QPixmap picture(ResFun::GetPngResUrlByName(
            QLatin1String(m_mark == Mark::Offline ? "preview/cell_offline" : "preview/cell_failed"), true));
        const QRect box((width() - side) / 2, textBox.top() - kMarkGap - side, side, side);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(box, picture);
    }
    painter.setPen(QColor::fromRgba(kMarkTextColour));
    painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_markText);
}
