/*
 * Lets the operator edit one name and hands it back only after it passes the checks. ask wraps the
 * form in a Dialog_Base and runs it; the buttons end that run through doneRequest, whose result
 * ask compares with ResultAccepted.
 */
#include "KXModifyNameDialog.h"

#include "CXmlLanguage.h"
#include "Dialog_Base.h"
#include "Model_MsgHelper.h"
#include "ui_KXModifyNameDialog.h"

KXModifyNameDialog::KXModifyNameDialog(Widget_DialogBase *parent)
    : Widget_DialogBase(parent), m_ui(std::make_unique<Ui::KXModifyNameDialog>())
{
    m_ui->setupUi(this);
    m_ui->m_pLabName->setText(LoadStringFromID(761));
    m_ui->m_pBtnOK->setText(LoadStringFromID(754));
    m_ui->m_pBtnCancel->setText(LoadStringFromID(755));
    connect(m_ui->m_pBtnOK, &QToolButton::clicked, this, &KXModifyNameDialog::onOkClicked);
    connect(m_ui->m_pBtnCancel, &QToolButton::clicked, this,
            [this] { emit doneRequest(ResultClosed, nullptr); });
}

KXModifyNameDialog::~KXModifyNameDialog() = default;

void KXModifyNameDialog::setNameList(QStringList names, QString current)
{
    m_listNames = std::move(names);
    m_ui->m_pEditName->setText(current);
}

QString KXModifyNameDialog::getName() const
{
    return m_ui->m_pEditName->text();
}

void KXModifyNameDialog::onOkClicked()
{
    // Taken as typed: a name of spaces is a name, and only an exact repeat is one.
    const QString name = m_ui->m_pEditName->text();
    // Both refusals return without doneRequest, so the dialog stays open with the typed text in
    // place.
    if (name.isEmpty()) {
        Msg() << LoadStringFromID(287);
        return;
    }
    // With "Cam1" in the list, "Cam1" is refused while "cam1" and "Cam1 " pass. An unchanged
    // current name is refused too if the caller lists it.
    if (m_listNames.contains(name, Qt::CaseSensitive)) {
        Msg() << LoadStringFromID(286);
        return;
    }
    emit doneRequest(ResultAccepted, nullptr);
}

QString KXModifyNameDialog::ask(int titleId, const QStringList &refused, const QString &current)
{
    auto *content = new KXModifyNameDialog;
    content->setNameList(refused, current);
    Dialog_Base frame(content, LoadStringFromID(titleId));
    frame.activateWindow();
    frame.raise();
    if (frame.exec() != ResultAccepted)
        return QString();
    // Read before frame goes out of scope. onOkClicked lets no empty text through, so a caller can
    // tell an accepted name from a cancel.
    return content->getName();
}
