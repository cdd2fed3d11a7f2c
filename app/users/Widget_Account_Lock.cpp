/*
 * Builds the bar that stands in a locked window's header and decides whether a typed password
 * unlocks it. The button and the Return key both end in login(), which asks unlocks() and on
 * success emits UnlockApp; mouse drags leave as moveWindowRequest deltas. hasKey() and unlocks()
 * are static and read the current login state on every call, so they need no bar. lockBarMaker()
 * packs creation, clearing, the picture-only form, the key test and the close question into one
 * hook.
 */
#include "Widget_Account_Lock.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QToolTip>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "logs/KXLog.h"
#include "settings/KXPasswordHash.h"
#include "settings/KXUser.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "Widget_Account_LockClose.h"

Widget_Account_Lock::Widget_Account_Lock(QWidget *parent) : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Account_Lock"));
    resize(316, 43);
    setAutoFillBackground(true);
    // This stretch and the one added last share the spare width, which keeps the picture, field
    // and button centred when the bar grows past its initial size.
    auto *row = new QHBoxLayout(this);
    row->addStretch();

    m_pLabPic = new QLabel(this);
    m_pLabPic->setObjectName(QStringLiteral("m_pLabPic"));
    m_pLabPic->setPixmap(QPixmap(ResFun::GetPngResUrlByName(QStringLiteral("login/Password"), true)));
    row->addWidget(m_pLabPic);

    m_pLabPassword = new QLabel(LoadStringFromID(177), this);
    m_pLabPassword->setObjectName(QStringLiteral("label_2"));
    row->addWidget(m_pLabPassword);

    m_pEdtPassword = new QLineEdit(this);
    m_pEdtPassword->setObjectName(QStringLiteral("lineedit"));
    m_pEdtPassword->setEchoMode(QLineEdit::Password);
    m_pEdtPassword->setMinimumSize(120, 25);
    m_pEdtPassword->setFixedHeight(25);
    row->addWidget(m_pEdtPassword);

    m_pBtnLogin = new QPushButton(LoadStringFromID(935), this);
    m_pBtnLogin->setObjectName(QStringLiteral("tablebtn"));
    m_pBtnLogin->setFixedWidth(70);
    row->addWidget(m_pBtnLogin);
    row->addStretch();

    connect(m_pBtnLogin, &QPushButton::clicked, this, &Widget_Account_Lock::login);
}

void Widget_Account_Lock::ClearPwd()
{
    m_pEdtPassword->clear();
}

// One-way for this bar: no method here shows the three widgets again, so a window that needs the
// field back needs a new bar.
void Widget_Account_Lock::ShowPicOnly()
{
    m_pLabPassword->hide();
    m_pEdtPassword->hide();
    m_pBtnLogin->hide();
}

void Widget_Account_Lock::setDefaultFouce()
{
    m_pEdtPassword->setFocus();
}

// The login type chooses the source: 0 looks at the current account, any other value at the
// device-login device. An account counts only if its password is in the hash form that verify() in
// unlocks() works on; with no current user the answer is false.
bool Widget_Account_Lock::hasKey()
{
    if (Model_ServiceLocator::kx_nLoginType == 0) {
        const KXUser *user = Model_ServiceLocator::getCurUser();
        return user && KXPasswordHash::isStoredForm(user->m_strPassword);
    }
    return Model_ServiceLocator::getDevForDevLogin() != nullptr;
}

// Must follow the same login-type branches as hasKey(), or a lock could be offered that no input
// opens. A missing user or device gives false.
bool Widget_Account_Lock::unlocks(const QString &typed)
{
    if (Model_ServiceLocator::kx_nLoginType == 0) {
        const KXUser *user = Model_ServiceLocator::getCurUser();
        return user && KXPasswordHash::verify(typed, user->m_strPassword);
    }
    const DeviceIteminfo *device = Model_ServiceLocator::getDevForDevLogin();
    return device && typed == device->m_strPassword;
}

void Widget_Account_Lock::login()
{
    if (!unlocks(m_pEdtPassword->text())) {
        QToolTip::showText(m_pEdtPassword->mapToGlobal(QPoint(0, 0)), LoadStringFromID(936), m_pEdtPassword);
        return;
    }
    // The slots connected directly to the signal have finished before the log is unlocked.
    emit UnlockApp();
    if (KXLog *log = KXLog::instance())
        log->Unlock();
}

void Widget_Account_Lock::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        login();
    // Ignoring the event hands it on to the parent widget, also after Return or Enter has run
    // login().
    event->ignore();
}

void Widget_Account_Lock::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Global coordinates are needed because the bar moves along with its window, so a position
        // relative to the bar would shift under the cursor.
        m_lastPos = event->globalPos();
        m_dragging = true;
    }
    event->ignore();
}

void Widget_Account_Lock::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_curPos = event->globalPos();
        // Sends the step since the previous event, not the distance from the press. Pressed at
        // (100, 50), a move to (104, 52) sends (4, 2), and a further move to (110, 52) sends (6,
        // 0).
        emit moveWindowRequest(m_curPos - m_lastPos);
        m_lastPos = m_curPos;
    }
    event->ignore();
}

void Widget_Account_Lock::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    event->ignore();
}

KXLockBarMaker Widget_Account_Lock::lockBarMaker()
{
    // The entries are matched by position to the members of KXLockBarMaker, so their order must
    // stay in step with that type.
    return {[](QWidget *parent, std::function<void()> onUnlock,
               std::function<void(QPoint delta)> onMove) -> QWidget * {
                auto *bar = new Widget_Account_Lock(parent);
                // The bar is the context object, so both connections, and the callbacks they hold,
                // go away with it.
                QObject::connect(bar, &Widget_Account_Lock::UnlockApp, bar, std::move(onUnlock));
                QObject::connect(bar, &Widget_Account_Lock::moveWindowRequest, bar, std::move(onMove));
                return bar;
            },
            [](QWidget *bar) {
                // The hook passes a plain QWidget; the cast turns null or another kind of widget
                // into a no-op.
                if (auto *lock = qobject_cast<Widget_Account_Lock *>(bar))
                    lock->ClearPwd();
            },
            [](QWidget *bar) {
                if (auto *lock = qobject_cast<Widget_Account_Lock *>(bar))
                    lock->ShowPicOnly();
            },
            &Widget_Account_Lock::hasKey, &Widget_Account_LockClose::confirmClose};
}
