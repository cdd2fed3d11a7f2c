/*
 * Lays out a fixed-height title bar and turns clicks and drags on it into signals; it never moves
 * or resizes its window itself, which is left to the receiver (Dialog_Base connects to them). The
 * title label stands outside the layout and is centred by hand whenever its text or the bar's size
 * changes. The size menu and the maximise button share one state: picking a size ends the
 * maximised state, and restoring puts the earlier size mark back.
 */
#include "Dialog_TitleBar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

#include "settings/KXAppSettings.h"
#include "KXKitServices.h"
#include "KXStyleSheet.h"
#include "ResFun.h"
#include "SSToolButton.h"

// Members initialise in the order the class declares them, so m_sizeMenu must stay declared ahead
// of m_cif1 and m_cif4, which are created through it.
Dialog_TitleBar::Dialog_TitleBar(int styleIndex, QWidget *parent)
    : QFrame(parent), m_styleIndex(styleIndex), m_title(new QLabel(this)), m_icon(new QLabel(this)),
      m_more(new QToolButton(this)), m_max(new SSToolButton(this)), m_close(new QToolButton(this)),
      m_sizeMenu(new QMenu(this)), m_cif1(m_sizeMenu->addAction(QStringLiteral("1CIF"))),
      m_cif4(m_sizeMenu->addAction(QStringLiteral("4CIF")))
{
    setObjectName(QStringLiteral("dialog_titlebar"));
    // Dialog_Base adds this height to its content's in its constructor, before any layout has run,
    // so height() must be right from here on.
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_title->setMinimumWidth(200);
    m_title->setAlignment(Qt::AlignCenter);

    // Styles other than 0 and 1 get no picture, and their icon label stays empty.
    const char *iconName = styleIndex == 0   ? "common/CustomDialog/info"
                           : styleIndex == 1 ? "common/CustomDialog/urgentAlarm"
                                             : nullptr;
    if (iconName)
        m_icon->setPixmap(QPixmap(ResFun::GetPngResUrlByName(QLatin1String(iconName), true)));
    KXAppSettings *settings = KXAppSettings::instance();
    if (settings && settings->flag(KXAppSettings::customerGreenStyle))
        m_icon->hide();

    m_more->setIcon(QIcon(ResFun::GetPngResUrlByName(QStringLiteral("login/DownInput"), true)));
    m_close->setIcon(QIcon(ResFun::GetPngResUrlByName(QStringLiteral("common/CustomDialog/dialog-closebutton"), true)));
    m_close->setObjectName(QStringLiteral("toolbutton"));
    m_cif1->setCheckable(true);
    m_cif4->setCheckable(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 5, 0);
    layout->addWidget(m_icon);
    layout->addStretch();
    layout->addWidget(m_more);
    layout->addWidget(m_max);
    layout->addSpacing(1);
    layout->addWidget(m_close);
    m_more->hide();
    m_max->hide();
    setMaxImage("home/Header/max");

    connect(m_close, &QToolButton::clicked, this, &Dialog_TitleBar::closeRequest);
    connect(m_more, &QToolButton::clicked, this, &Dialog_TitleBar::onMoreClicked);
    connect(m_cif1, &QAction::triggered, this, &Dialog_TitleBar::onCIFBtnClicked);
    connect(m_cif4, &QAction::triggered, this, &Dialog_TitleBar::onCIFBtnClicked);

    if (KXStyleSheet *styleSheet = KXKitServices::getWidgetStyleSheet())
        styleSheet->DialogTitleBar(QStringLiteral("SetStyle"), this);
}

void Dialog_TitleBar::setTitle(const QString &title)
{
    // The label is in no layout, so nothing else resizes it: it must take its new size before
    // placeTitle() computes the centre from it.
    m_title->setText(title);
    m_title->adjustSize();
    placeTitle();
}

void Dialog_TitleBar::hideInfo()
{
    m_icon->hide();
}

void Dialog_TitleBar::setCloseBtnEnabled(bool shown)
{
    m_close->setVisible(shown);
}

void Dialog_TitleBar::setCloseStatus(bool status)
{
    // The button keeps its place while disabled; setCloseBtnEnabled() takes it out of sight
    // instead.
    m_close->setEnabled(status);
}

void Dialog_TitleBar::setMaxOrMinxBtnEnable(bool enabled)
{
    // Connected once only: the slot toggles, so with a second connection one click would maximise
    // and at once restore.
    if (enabled && !m_maxConnected) {
        connect(m_max, &QToolButton::clicked, this, &Dialog_TitleBar::onBtnMaxMinClicked);
        m_maxConnected = true;
    }
    m_max->setVisible(enabled);
}

void Dialog_TitleBar::setMoreBtnVisble(bool visible)
{
    m_more->setVisible(visible);
    // setChecked() emits toggled(), not triggered(), so this mark sends no size request.
    m_cif1->setChecked(true);
    m_cif1->setEnabled(false);
}

QSize Dialog_TitleBar::minimumSizeHint() const
{
    // Width 0 lets the bar shrink with its frame; the default hint would come from the layout of
    // the icon and buttons.
    return QSize(0, 30);
}

void Dialog_TitleBar::onMoreClicked()
{
    const QPoint at(m_more->geometry().left(), m_more->geometry().top() + m_more->height());
    m_sizeMenu->popup(mapToGlobal(at));
}

void Dialog_TitleBar::onCIFBtnClicked()
{
    m_maximised = false;
    setMaxImage("home/Header/max");
    // sender() is null when the slot is called directly rather than by a signal; the call then
    // only resets the maximise state.
    QAction *chosen = qobject_cast<QAction *>(sender());
    if (chosen != m_cif1 && chosen != m_cif4)
        return;
    QAction *other = chosen == m_cif1 ? m_cif4 : m_cif1;
    // Triggering a checkable action flips its mark, so the mark is set again here. The chosen
    // entry is then disabled, which keeps a second click from unchecking it or asking for the same
    // size.
    chosen->setChecked(true);
    chosen->setEnabled(false);
    other->setChecked(false);
    other->setEnabled(true);
    emit onChangedDialogSize(chosen == m_cif1 ? 0 : 1);
}

void Dialog_TitleBar::onBtnMaxMinClicked()
{
    if (!m_maximised) {
        m_maximised = true;
        setMaxImage("home/Header/restore");
        // The mark is kept for the restore. While maximised neither entry is marked and both are
        // enabled, so either size can be picked directly.
        m_sizeBeforeMax = m_cif1->isChecked() ? m_cif1 : m_cif4;
        for (QAction *action : {m_cif1, m_cif4}) {
            action->setChecked(false);
            action->setEnabled(true);
        }
        emit maxOrRestoredRequest(true);
    } else {
        m_maximised = false;
        setMaxImage("home/Header/max");
        if (m_sizeBeforeMax) {
            m_sizeBeforeMax->setChecked(true);
            m_sizeBeforeMax->setEnabled(false);
        }
        emit maxOrRestoredRequest(false);
    }
}

void Dialog_TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Screen coordinates, because the bar moves along with the frame and positions relative to
        // it would shift during the drag.
        m_lastPos = event->screenPos().toPoint();
        m_dragging = true;
    }
    event->ignore();
}

void Dialog_TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        const QPoint now = event->screenPos().toPoint();
        emit moveWindowRequest(now - m_lastPos);
        // Each step is measured from the one before: a press at (100, 100) followed by moves to
        // (110, 105) and (112, 105) emits (10, 5) and then (2, 0).
        m_lastPos = now;
    }
    event->ignore();
}

void Dialog_TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    event->ignore();
}

void Dialog_TitleBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeTitle();
}

void Dialog_TitleBar::placeTitle()
{
    // A 200-pixel title in a 600-pixel bar starts at x = 200; a 700-pixel one starts at -50 and is
    // cut evenly at both ends.
    m_title->move((width() - m_title->width()) / 2, (height() - m_title->height()) / 2);
}

void Dialog_TitleBar::setMaxImage(const char *name)
{
    m_max->setBorderImage(ResFun::GetPngResUrlByName(QLatin1String(name), true), 3, 16, 6, 0);
}
