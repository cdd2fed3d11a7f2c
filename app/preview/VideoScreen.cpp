#include "VideoScreen.h"

#include <QPainter>
#include <QPixmap>

#include "KXAppSettings.h"
#include "Model_ServiceLocator.h"
#include "ResFun.h"

namespace {

constexpr int kLogoFlag = 2;
constexpr int kSecondLogoFlag = 80;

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
}
