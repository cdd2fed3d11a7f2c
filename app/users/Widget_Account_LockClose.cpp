/*
 * Asks for the unlocking password before a locked client may close. confirmClose() wraps the
 * widget in a modal Dialog_Base and waits in its event loop; OK or Return leads to onOkClicked(),
 * which checks the text with Widget_Account_Lock::unlocks() and ends the frame through
 * doneRequest. A pointer shared by all calls remembers the open frame, so that a second question
 * cannot start on top of the first.
 */
#include "Widget_Account_LockClose.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "Widget_Account_Lock.h"

namespace {

// Returns a reference so that confirmClose() can both read and set the one shared pointer. Being a
// QPointer, it also turns null by itself if the dialog is destroyed.
QPointer<Dialog_Base> &openQuestion()
{
    static QPointer<Dialog_Base> dialog;
    return dialog;
}

} // namespace

Widget_Account_LockClose::Widget_Account_LockClose(QWidget *parent) : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Account_LockClose"));
    setFixedWidth(360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 15);
    column->setSpacing(10);

    m_pLabMsg = new QLabel(LoadStringFromID(1391), this);
    m_pLabMsg->setObjectName(QStringLiteral("m_pLabMsg"));
    m_pLabMsg->setWordWrap(true);
    column->addWidget(m_pLabMsg);

    auto *field = new QHBoxLayout;
    auto *label = new QLabel(LoadStringFromID(177), this);
    label->setObjectName(QStringLiteral("m_pLabPassword"));
    field->addWidget(label);
    m_pEdtPassword = new QLineEdit(this);
    m_pEdtPassword->setObjectName(QStringLiteral("m_pEdtPassword"));
    m_pEdtPassword->setEchoMode(QLineEdit::Password);
    m_pEdtPassword->setFixedHeight(25);
    field->addWidget(m_pEdtPassword, 1);
    column->addLayout(field);

    m_pLabWrong = new QLabel(LoadStringFromID(936), this);
    m_pLabWrong->setObjectName(QStringLiteral("m_pLabWrong"));
    // Kept in the layout while hidden, so that the frame does not change its size.
    QSizePolicy keep = m_pLabWrong->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_pLabWrong->setSizePolicy(keep);
    m_pLabWrong->hide();
    column->addWidget(m_pLabWrong);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch();
    m_pBtnOk = new QPushButton(LoadStringFromID(315), this);
    m_pBtnCancel = new QPushButton(LoadStringFromID(151), this);
    for (QPushButton *button : {m_pBtnOk, m_pBtnCancel}) {
        button->setMinimumWidth(75);
        // Keeps Return from clicking whichever button a dialog would pick as its default;
        // keyPressEvent() handles that key instead.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    m_pBtnOk->setObjectName(QStringLiteral("m_pBtnOk"));
    m_pBtnCancel->setObjectName(QStringLiteral("m_pBtnCancel"));
    column->addLayout(buttons);

    connect(m_pBtnOk, &QPushButton::clicked, this, &Widget_Account_LockClose::onOkClicked);
    connect(m_pBtnCancel, &QPushButton::clicked, this, [this] { emit doneRequest(ResultClosed, nullptr); });
    // textEdited fires on the user's own typing, so the message disappears with the first
    // correction but not through a change made in code.
    connect(m_pEdtPassword, &QLineEdit::textEdited, m_pLabWrong, &QWidget::hide);
}

bool Widget_Account_LockClose::confirmClose(QWidget *window)
{
    // A repeated request can arrive while exec() below is still running its event loop. It gets
    // false at once, and the first call still delivers the real answer.
    if (Dialog_Base *open = openQuestion()) {
        open->raise();
        open->activateWindow();
        return false;
    }
    Dialog_Base dialog(new Widget_Account_LockClose, LoadStringFromID(1032), window, true, 0);
    // Has to be set before exec(), since further close requests come in while that call is
    // running.
    openQuestion() = &dialog;
    const bool given = dialog.exec() == ResultConfirmed;
    // The dialog is a local object about to go out of scope; clearing the pointer lets the next
    // request ask anew.
    openQuestion() = nullptr;
    return given;
}

void Widget_Account_LockClose::onOkClicked()
{
    if (!Widget_Account_Lock::unlocks(m_pEdtPassword->text())) {
        m_pLabWrong->show();
        // The wrong text stays but is selected, so the next keystroke replaces it.
        m_pEdtPassword->selectAll();
        m_pEdtPassword->setFocus();
        return;
    }
    emit doneRequest(ResultConfirmed, nullptr);
}

void Widget_Account_LockClose::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        onOkClicked();
        // Returns without calling the base class, so one key press leads to one check and is not
        // handled a second time there.
        return;
    }
    Widget_DialogBase::keyPressEvent(event);
}

void Widget_Account_LockClose::showEvent(QShowEvent *event)
{
    Widget_DialogBase::showEvent(event);
    // Set on showing rather than in the constructor, so that typing goes to the field as soon as
    // the question appears.
    m_pEdtPassword->setFocus();
}
