/*
 * Fills a question form and turns the answer, by button or key, into doneRequest. It neither hides
 * nor deletes itself, and the result object is null in each case because neither result carries
 * one.
 */
#include "Widget_ConfirmBox.h"

#include <QKeyEvent>

#include "CXmlLanguage.h"
#include "ui_Widget_ConfirmBox.h"

Widget_ConfirmBox::Widget_ConfirmBox(const QString &text, QWidget *parent, bool withCheckBox,
                                     const QString &checkText)
    : Widget_DialogBase(parent), m_ui(std::make_unique<Ui::Widget_ConfirmBox>())
{
    m_ui->setupUi(this);
    setFixedSize(330, 120);
    m_ui->m_pMsg->setText(text);
    m_ui->checkBox->setVisible(withCheckBox);
    if (withCheckBox)
        m_ui->checkBox->setText(checkText);
    // Both buttons get one object name after setupUi, so a single style selector can match them;
    // reach them through m_ui, not by name.
    m_ui->m_pBtnYes->setObjectName(QStringLiteral("tablebtn"));
    m_ui->m_pBtnCancel->setObjectName(QStringLiteral("tablebtn"));
    m_ui->m_pBtnYes->setText(LoadStringFromID(315));
    m_ui->m_pBtnCancel->setText(LoadStringFromID(151));
    connect(m_ui->m_pBtnYes, &QPushButton::clicked, this, &Widget_ConfirmBox::yesRequest);
    connect(m_ui->m_pBtnCancel, &QPushButton::clicked, this, &Widget_ConfirmBox::cancelRequest);
}

// Defined here because unique_ptr needs the complete Ui class to delete it.
Widget_ConfirmBox::~Widget_ConfirmBox() = default;

bool Widget_ConfirmBox::isChecked() const
{
    return m_ui->checkBox->isChecked();
}

void Widget_ConfirmBox::hideCancelBtn()
{
    m_ui->m_pBtnCancel->hide();
}

void Widget_ConfirmBox::yesRequest()
{
    emit doneRequest(ResultConfirmed, nullptr);
}

void Widget_ConfirmBox::cancelRequest()
{
    emit doneRequest(ResultClosed, nullptr);
}

void Widget_ConfirmBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit doneRequest(ResultConfirmed, nullptr);
    // This runs after doneRequest returns, so a directly connected slot must not delete the box or
    // the event.
    event->ignore();
}

void Widget_ConfirmBox::showEvent(QShowEvent *event)
{
    Widget_DialogBase::showEvent(event);
    m_ui->m_pBtnYes->setFocus();
}
