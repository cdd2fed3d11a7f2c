#include "Dialog_Base.h"

#include <QApplication>
#include <QFileDialog>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "Dialog_TitleBar.h"

int Dialog_Base::m_wincount = 0;

Dialog_Base::Dialog_Base(QWidget *content, const QString &title, QWidget *parent, bool countAsWindow,
                         int titleStyle)
    : QDialog(parent), m_content(content), m_titleBar(new Dialog_TitleBar(titleStyle, this)),
      m_countAsWindow(countAsWindow)
{
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->addWidget(m_titleBar);
    auto *inner = new QVBoxLayout;
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(inner);
    if (content) {
        content->setParent(this);
        inner->addWidget(content);
    }
    fitToContent();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connectTitleBar();
    setObjectName(QStringLiteral("dialog_base"));
    m_titleBar->setTitle(title);
    setWindowTitle(title);

    if (auto *dialogContent = qobject_cast<Widget_DialogBase *>(content)) {
        connect(dialogContent, &Widget_DialogBase::doneRequest, this, &Dialog_Base::doneResponse);
        connect(dialogContent, &Widget_DialogBase::moveMainWindowRequest, this, &Dialog_Base::MoveWindow);
        connect(dialogContent, &Widget_DialogBase::doneClose, m_titleBar, &Dialog_TitleBar::setCloseStatus);
        connect(dialogContent, &Widget_DialogBase::setCloseBtnEnable, m_titleBar,
                &Dialog_TitleBar::setCloseStatus);
    }
    if (auto *fileDialog = qobject_cast<QFileDialog *>(content)) {
        fileDialog->setFixedSize(590, 365);
        fileDialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        fitToContent();
        connect(fileDialog, &QFileDialog::finished, this, qOverload<int>(&Dialog_Base::closeDialog));
    }
    setWindowFlags(baseFlags() | Qt::WindowStaysOnTopHint);
    if (m_countAsWindow)
        ++m_wincount;
}

Dialog_Base::Dialog_Base(QWidget *parent)
    : QDialog(parent), m_titleBar(new Dialog_TitleBar(0, this)), m_countAsWindow(true)
{
    connectTitleBar();
    setObjectName(QStringLiteral("dialog_base"));
    setWindowFlags(baseFlags() | Qt::WindowStaysOnTopHint);
    ++m_wincount;
}

Dialog_Base::~Dialog_Base()
{
    if (m_countAsWindow)
        --m_wincount;
}

// The window manager must manage the frame: a window that bypasses it never gets the keyboard on X11.
Qt::WindowFlags Dialog_Base::baseFlags()
{
    return Qt::Tool | Qt::FramelessWindowHint;
}

// Without an owner, X11 makes the frame a dialog of the whole application's window group. A window
// manager that gives a click to the group's modal dialogs (openbox does) then passes the focus between two
// such modal frames, one over the other, until neither has it: a click into the upper one's field drops
// the keyboard. The active window (the modal frame below, when there is one) becomes the owner.
void Dialog_Base::setVisible(bool visible)
{
    if (!visible || isVisible()) {
        QDialog::setVisible(visible);
        return;
    }
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner) {
        const auto usable = [this](QWidget *w) { return w && w != this && w->isVisible(); };
        owner = QApplication::activeModalWidget();
        if (!usable(owner))
            owner = QApplication::activeWindow();
        owner = usable(owner) && owner->window()->windowHandle() ? owner->window() : nullptr;
    }
    // Placed before the native window exists, so it is created where it shows: a move of an unmapped window
    // reaches Qt back as a configure event only after the window manager has framed the window, when
    // Qt reads the frame's place at that moment (often still 0,0) as the window's own.
    if (!testAttribute(Qt::WA_Moved))
        placeOver(owner);
    if (owner && !parentWidget()) {
        winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    QDialog::setVisible(visible);
}

// Where the frame first shows: centred over its owner (or its screen), kept on that screen.
void Dialog_Base::placeOver(const QWidget *owner)
{
    adjustSize();
    QScreen *on = owner ? owner->screen() : screen();
    if (!on)
        on = QGuiApplication::primaryScreen();
    if (!on)
        return;
    const QRect area = on->availableGeometry();
    const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : area;
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(over.center());
    // Kept on the owner's screen, its top left corner first, so the title bar stays in reach.
    frame.moveRight(qMin(frame.right(), area.right()));
    frame.moveBottom(qMin(frame.bottom(), area.bottom()));
    frame.moveLeft(qMax(frame.left(), area.left()));
    frame.moveTop(qMax(frame.top(), area.top()));
    move(frame.topLeft());
}

void Dialog_Base::connectTitleBar()
{
    connect(m_titleBar, &Dialog_TitleBar::closeRequest, this, qOverload<>(&Dialog_Base::closeDialog));
    connect(m_titleBar, &Dialog_TitleBar::moveWindowRequest, this, &Dialog_Base::MoveWindow);
    connect(m_titleBar, &Dialog_TitleBar::onChangedDialogSize, this, &Dialog_Base::OnChangeDialogSize);
}

void Dialog_Base::fitToContent()
{
    if (m_content)
        setFixedSize(m_content->width(), m_content->height() + m_titleBar->height());
}

void Dialog_Base::setDialogTitle(const QString &title)
{
    m_titleBar->setTitle(title);
}

void Dialog_Base::hideBtnInfo()
{
    m_titleBar->hideInfo();
}

void Dialog_Base::setMaxOrMinEnable(bool enabled)
{
    if (enabled && !m_maxConnected) {
        connect(m_titleBar, &Dialog_TitleBar::maxOrRestoredRequest, this, &Dialog_Base::maxOrRestoredRespone);
        m_maxConnected = true;
    }
    m_titleBar->setMaxOrMinxBtnEnable(enabled);
}

void Dialog_Base::setWindowStaysOnTopHint(bool on)
{
    setWindowFlags(on ? baseFlags() | Qt::WindowStaysOnTopHint : baseFlags());
}

void Dialog_Base::setCloseEnabled(bool shown)
{
    m_titleBar->setCloseBtnEnabled(shown);
}

void Dialog_Base::closeDialog()
{
    closeDialog(ResultClosed);
}

void Dialog_Base::closeDialog(int r)
{
    emit sendCloseReq();
    done(r);
}

void Dialog_Base::doneResponse(ResultType r, QObject *out)
{
    if (r == ResultAccepted)
        resultObject = out;
    emit sendCloseReq();
    done(r);
}

void Dialog_Base::reject()
{
    closeDialog();
}

void Dialog_Base::MoveWindow(QPoint offset)
{
    move(pos() + offset);
}

void Dialog_Base::maxOrRestoredRespone(bool maximise)
{
    if (!m_content)
        return;
    const int barHeight = m_titleBar->height();
    if (maximise) {
        m_savedGeometry = geometry();
        const QRect available = screen()->availableGeometry();
        m_content->setFixedSize(available.width(), available.height() - barHeight);
        fitToContent();
        move(available.topLeft());
    } else {
        m_content->setFixedSize(m_savedGeometry.width(), m_savedGeometry.height() - barHeight);
        fitToContent();
        move(m_savedGeometry.topLeft());
    }
}

void Dialog_Base::OnChangeDialogSize(int mode)
{
    if (!m_content || (mode != 0 && mode != 1))
        return;
    const QSize target = mode == 0 ? QSize(352, 288) : QSize(704, 576);
    if (m_content->width() == target.width())
        return;
    m_content->setFixedSize(target);
    fitToContent();
}
