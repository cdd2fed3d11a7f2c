/*
 * Builds a page that asks for a password twice and reports the outcome through a single signal.
 * The constructor creates the widgets and connects both buttons; OK compares the two fields and
 * either shows a message or emits changePwd, and Cancel emits it with an empty text. The page
 * neither closes itself nor checks anything beyond equality and emptiness, so the receiver decides
 * what follows.
 */
#include "widget_ChangePwd.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"

widget_ChangePwd::widget_ChangePwd(QWidget *parent) : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("page"));
    resize(470, 428);
    // The stretches before and after the column keep it centred when the page is wider than its
    // content.
    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    auto *column = new QVBoxLayout;
    column->setSpacing(40);
    column->setContentsMargins(0, 40, 0, 45);

    m_pLabModPwd = new QLabel(LoadStringFromID(992), this);
    m_pLabModPwd->setObjectName(QStringLiteral("LabLogin"));
    m_pLabModPwd->setAlignment(Qt::AlignCenter);
    column->addWidget(m_pLabModPwd);

    auto *block = new QVBoxLayout;
    block->setSpacing(25);
    m_pLabWizard = new QLabel(LoadStringFromID(993), this);
    m_pLabWizard->setObjectName(QStringLiteral("m_pLabWizard"));
    m_pLabWizard->setWordWrap(true);
    block->addWidget(m_pLabWizard);

    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(20);
    // Each entry holds the addresses of the two members it fills, so one loop creates both lines;
    // the first puts text 911 and m_pEdtNewPwd in grid row 0.
    const struct
    {
        QLabel **label;
        const char *labelName;
        int text;
        QLineEdit **edit;
        const char *editName;
    } rows[] = {{&m_pLabNewPwd, "m_pLabNewPwd", 911, &m_pEdtNewPwd, "m_pEdtNewPwd"},
                {&m_pLabConPwd, "m_pLabConPwd", 912, &m_pEdtConPwd, "m_pEdtConPwd"}};
    int line = 0;
    for (const auto &r : rows) {
        *r.label = new QLabel(LoadStringFromID(r.text), this);
        (*r.label)->setObjectName(QString::fromLatin1(r.labelName));
        *r.edit = new QLineEdit(this);
        (*r.edit)->setObjectName(QString::fromLatin1(r.editName));
        (*r.edit)->setMinimumSize(200, 42);
        // A password typed in the clear could be read over the operator's shoulder.
        (*r.edit)->setEchoMode(QLineEdit::Password);
        grid->addWidget(*r.label, line, 0);
        grid->addWidget(*r.edit, line, 1);
        ++line;
    }
    block->addLayout(grid);
    column->addLayout(block);

    // Empty until onBtnOKClicked rejects an entry.
    m_pLabTip = new QLabel(this);
    m_pLabTip->setObjectName(QStringLiteral("LabelRedTip"));
    column->addWidget(m_pLabTip);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    m_pBtnOK = new QPushButton(LoadStringFromID(754), this);
    m_pBtnCancel = new QPushButton(LoadStringFromID(28), this);
    for (QPushButton *button : {m_pBtnOK, m_pBtnCancel}) {
        button->setObjectName(QStringLiteral("tablebtn"));
        button->setMinimumWidth(96);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    row->addLayout(column);
    row->addStretch();

    connect(m_pBtnOK, &QPushButton::clicked, this, &widget_ChangePwd::onBtnOKClicked);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &widget_ChangePwd::onBtnCancelClicked);
}

void widget_ChangePwd::onBtnOKClicked()
{
    const QString password = m_pEdtNewPwd->text();
    const QString confirmation = m_pEdtConPwd->text();
    // Two empty fields would match each other, hence the separate test. The text is compared
    // untrimmed, so "abc" and "abc " differ.
    if (password.isEmpty() || password != confirmation) {
        m_pLabTip->setText(LoadStringFromID(943));
        return;
    }
    // Stored before the signal, so a directly connected slot already gets this password from
    // newPassword().
    m_strNewPwd = password;
    emit changePwd(m_strNewPwd);
}

void widget_ChangePwd::onBtnCancelClicked()
{
    // OK never emits an empty text, so receivers can take it as a cancel. m_strNewPwd keeps the
    // last accepted password.
    emit changePwd(QString());
}
