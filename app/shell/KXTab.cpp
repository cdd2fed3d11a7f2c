/*
 * Turns mouse events on a tab into a look, a selection and a horizontal drag. The handlers go
 * through changeStatus, which picks icon and text colour and asks for the repaint in which
 * paintEvent draws the background. m_status is the passing look, while m_selected outlives
 * hovering and decides what leaving restores. A drag moves the widget itself but leaves m_target
 * alone, so that the release can slide it back there. Unselecting other tabs and removing a closed
 * one are left to the receivers of the signals.
 */
#include "KXTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolTip>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "KxPushButton.h"
#include "widgets/ResFun.h"

namespace {

bool settingsFlag(int flag)
{
    // Without a settings object every flag reads as false.
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(flag);
}

} // namespace

KXTab::KXTab(QIcon icon, QIcon hoverIcon, QString text, QWidget *parent, bool closable, bool movable)
    : QWidget(parent), m_closable(closable), m_movable(movable), m_icon(std::move(icon)),
      m_hoverIcon(std::move(hoverIcon)), m_text(std::move(text))
{
    m_font.setPixelSize(18);
    CreateWidget();
}

void KXTab::CreateWidget()
{
    m_closeBtn = new KxPushButton(ResFun::GetPngResUrlByName(QStringLiteral("home/Header/TabClose"), true),
                                  QSize(16, 16), this);
    m_closeBtn->hide();
    m_closeBtn->raise();
    connect(m_closeBtn, &QPushButton::clicked, this, &KXTab::closeBtnClicked);

    m_textLabel = new QLabel(m_text, this);
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setFont(m_font);
    // A hidden label takes no room in the row; enterEvent gives the caption as a tool tip instead.
    m_textLabel->hide();

    m_iconLabel = new QLabel(this);
    // The size must be fixed before showIcon, which renders the pixmap at the label's current
    // size.
    if (settingsFlag(KXAppSettings::customerPemra) && KXAppSettings::loginType() == 1)
        m_iconLabel->setFixedSize(110, 46);
    showIcon(m_hoverIcon);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addItem(new QSpacerItem(0, 6, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *row = new QHBoxLayout();
    row->addWidget(m_iconLabel, 0, Qt::AlignCenter);
    row->addWidget(m_textLabel);
    layout->addLayout(row);
    layout->addItem(new QSpacerItem(0, 6, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_animation = new QPropertyAnimation(this, "geometry", this);
    m_target = geometry();
    setAttribute(Qt::WA_TranslucentBackground);
    m_status = Selected;
    // A new tab looks selected without being so: the first leaveEvent turns it Normal unless
    // setPressed(true) or a press came before.
    m_selected = false;
    m_mousePressed = false;
    m_enabled = true;
    m_dragOut = m_text != LoadStringFromID(4);
    changeStatus(Selected);
}

void KXTab::showIcon(const QIcon &icon)
{
    m_iconLabel->setPixmap(icon.pixmap(m_iconLabel->size()));
}

void KXTab::setEnabled(bool enabled)
{
    m_enabled = enabled;
    changeStatus(enabled ? Normal : Disabled);
}

void KXTab::setPressed(bool selected)
{
    m_selected = selected;
    changeStatus(selected ? Selected : Normal);
}

void KXTab::setClose(bool closable)
{
    m_closable = closable;
    m_closeBtn->setVisible(closable);
}

void KXTab::changeStatus(int status)
{
    // A disabled tab stays Disabled whatever is asked for, so callers need not check. It falls to
    // the default case: icon and text colour stay as they were, and only the background goes.
    if (!m_enabled)
        status = Disabled;
    m_status = status;
    switch (status) {
    case Normal:
        showIcon(m_icon);
        m_textLabel->setStyleSheet(QStringLiteral("background:transparent; color:#8193a3"));
        break;
    case Hover:
        if (settingsFlag(KXAppSettings::customerDarkStyle))
            showIcon(m_hoverIcon);
        m_textLabel->setStyleSheet(QStringLiteral("background:transparent; color:white"));
        break;
    case Selected:
        showIcon(m_hoverIcon);
        m_textLabel->setStyleSheet(QStringLiteral("background:transparent; color:white"));
        break;
    default:
        break;
    }
    update();
}

void KXTab::paintEvent(QPaintEvent *)
{
    QString name;
    if (m_status == Hover)
        name = ResFun::GetPngResUrlByName(QStringLiteral("home/Header/TabBg_hover"), true);
    else if (m_status == Selected)
        name = ResFun::GetPngResUrlByName(QStringLiteral("home/Header/TabBg_on"), true);
    if (name.isEmpty())
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), QPixmap(name));
}

void KXTab::mousePressEvent(QMouseEvent *event)
{
    if (!m_enabled || event->button() != Qt::LeftButton)
        return;
    m_mousePressed = true;
    // Set before the signal, so a receiver of presseTab already finds this tab selected and
    // raised.
    m_selected = true;
    m_pressPos = event->localPos().toPoint();
    if (m_closable)
        m_closeBtn->show();
    changeStatus(Selected);
    raise();
    emit presseTab(this, event);
}

void KXTab::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_mousePressed || !m_movable)
        return;
    // The position is relative to the tab, which moves along. Pressed at 30 with x() 100, a
    // pointer at 45 moves the tab to 115, where the pointer is at 30 again.
    move(x() + event->localPos().toPoint().x() - m_pressPos.x(), y());
    raise();
    emit moveTab(this, event);
}

void KXTab::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_mousePressed) {
        // Cleared first, because animationMove does nothing while the tab counts as pressed.
        m_mousePressed = false;
        animationMove();
    }
    changeStatus(m_selected ? Selected : Hover);
}

void KXTab::enterEvent(QEvent *)
{
    if (!m_enabled)
        return;
    changeStatus(Hover);
    if (m_closable)
        m_closeBtn->show();
    if (!m_text.isEmpty()) {
        // x() and y() are in the parent's coordinates, so the parent maps them: a tab at (100, 0),
        // 46 high, gives (98, 31).
        const QPoint at = parentWidget() ? parentWidget()->mapToGlobal(QPoint(x() - 2, y() + height() - 15))
                                         : mapToGlobal(QPoint(-2, height() - 15));
        QToolTip::showText(at, m_text, this, QRect(), 3000);
    }
}

void KXTab::leaveEvent(QEvent *)
{
    changeStatus(m_selected ? Selected : Normal);
    if (m_closable)
        m_closeBtn->hide();
}

void KXTab::resizeEvent(QResizeEvent *event)
{
    const QSize button = m_closeBtn->frameSize().isValid() ? m_closeBtn->frameSize() : m_closeBtn->size();
    // Top right corner, one pixel free: width 120 and a 16 pixel button give x = 103.
    m_closeBtn->setGeometry(width() - button.width() - 1, 0, button.width(), button.height());
    QWidget::resizeEvent(event);
}

void KXTab::moveEvent(QMoveEvent *event)
{
    // Any move outside a drag sets a new resting place; a drag must not, or the way back would be
    // lost.
    if (!m_mousePressed)
        m_target = geometry();
    QWidget::moveEvent(event);
}

void KXTab::animationMove()
{
    if (m_mousePressed)
        return;
    m_animation->stop();
    m_animation->setDuration(kSlideMs);
    m_animation->setStartValue(geometry());
    // The end value is copied here: the slide's own steps pass through moveEvent and overwrite
    // m_target until the last one restores it.
    m_animation->setEndValue(m_target);
    m_animation->start();
}

void KXTab::closeBtnClicked()
{
    if (m_text == LoadStringFromID(1151))
        return;
    emit removeTab(this);
}
