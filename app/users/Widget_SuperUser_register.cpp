/*
 * Registers the super user's password and two security answers on two stacked pages. Next checks
 * the password, keeps its hash and length in members and opens the questions page; Finish hashes
 * both answers, stores them and ends the dialog through doneRequest. The password itself is not
 * written to any table here, only held in the members, while the answers are written before the
 * dialog reports success. The heading builder is also used by the password reset dialog.
 */
#include "Widget_SuperUser_register.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "settings/KXPasswordHash.h"
#include "KXUserPwdTable.h"
#include "widgets/KXXPComboBox.h"
#include "widgets/ResFun.h"
#include "Widget_CipherStrength.h"
#include "Widget_Register_Wizard.h"

namespace {

// Applies to passwords and answers alike, and matches the limit in the reset dialog, where the
// same answers must be typed again.
constexpr int kSecretMaxLength = 32;
constexpr int kSaveFailedText = 17;

QLabel *label(QWidget *parent, const char *name, const QString &text, int minWidth = 138)
{
    auto *made = new QLabel(text, parent);
    made->setObjectName(QString::fromLatin1(name));
    made->setMinimumWidth(minWidth);
    return made;
}

QLineEdit *field(QWidget *parent, const char *name, bool masked)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumSize(272, 38);
    edit->setMaxLength(kSecretMaxLength);
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Makes the button and appends it to the given layout in a row of its own, pushed to the right by
// the stretch. The row is created without a parent because addLayout() takes ownership of it; the
// button belongs to the parent widget.
QPushButton *button(QWidget *parent, const char *name, int textId, QBoxLayout *into)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->setContentsMargins(0, 0, 24, 24);
    row->addStretch();
    auto *made = new QPushButton(LoadStringFromID(textId), parent);
    made->setObjectName(QString::fromLatin1(name));
    made->setMinimumSize(96, 24);
    row->addWidget(made);
    into->addLayout(row);
    return made;
}

QLabel *tip(QWidget *parent, const char *name)
{
    auto *made = new QLabel(parent);
    made->setObjectName(QString::fromLatin1(name));
    made->setAlignment(Qt::AlignCenter);
    return made;
}

} // namespace

// Returns a row holding a picture and a text, centred by the stretches on either side. The row is
// a child of the given parent, but the caller still has to add it to a layout.
QWidget *kxSecurityHeading(QWidget *parent, const char *pictureName, const char *textName, int textId,
                           int topMargin, int bottomMargin)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, topMargin, 0, bottomMargin);
    layout->addStretch();
    auto *picture = new QLabel(row);
    picture->setObjectName(QString::fromLatin1(pictureName));
    picture->setPixmap(
        QPixmap(ResFun::GetPngResUrlByName(QStringLiteral("home/controlPanel/MenuInfo"), true)));
    layout->addWidget(picture);
    auto *text = new QLabel(LoadStringFromID(textId), row);
    text->setObjectName(QString::fromLatin1(textName));
    layout->addWidget(text);
    layout->addStretch();
    return row;
}

Widget_SuperUser_register::Widget_SuperUser_register(QWidget *parent) : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Mydialogwidget"));
    resize(640, 520);
    setMinimumSize(640, 520);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    outer->addWidget(m_stack);

    auto *page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("page"));
    auto *first = new QVBoxLayout(page);
    first->setContentsMargins(0, 0, 0, 0);
    auto *wizard = new Widget_Register_Wizard(page);
    wizard->setObjectName(QStringLiteral("m_pWidgetWizard"));
    wizard->setMinimumSize(640, 100);
    // Each page has its own progress line with a fixed step, set before it is first painted. That
    // matters because setStep() asks for no repaint.
    wizard->setStep(0);
    first->addWidget(wizard);
    first->addWidget(kxSecurityHeading(page, "m_pLabPic", "m_pLabInfo", 965, 28, 28));
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(32);
    grid->setContentsMargins(120, 0, 120, 0);
    m_pEdtPwd = field(page, "m_pEdtPwd", true);
    m_strength = new Widget_CipherStrength(page);
    m_strength->setObjectName(QStringLiteral("widget"));
    m_strength->setMinimumSize(272, 38);
    m_pEdtPwdConfirm = field(page, "m_pEdtPwdConfirm", true);
    m_pChkLoginLater = new QCheckBox(LoadStringFromID(966), page);
    m_pChkLoginLater->setObjectName(QStringLiteral("m_pChkLoginLater"));
    grid->addWidget(label(page, "m_pLabPwd", LoadStringFromID(952)), 0, 0);
    grid->addWidget(m_pEdtPwd, 0, 1);
    grid->addWidget(label(page, "m_pLabPwdStr", LoadStringFromID(953)), 1, 0);
    grid->addWidget(m_strength, 1, 1);
    grid->addWidget(label(page, "m_pLabPwdConfirm", LoadStringFromID(912)), 2, 0);
    grid->addWidget(m_pEdtPwdConfirm, 2, 1);
    grid->addWidget(m_pChkLoginLater, 3, 1);
    first->addLayout(grid);
    m_pLabSta1 = tip(page, "m_pLabSta1");
    first->addWidget(m_pLabSta1);
    first->addStretch();
    m_pBtnNext = button(page, "m_pBtnNext", 946, first);
    m_stack->addWidget(page);

    auto *page2 = new QWidget(m_stack);
    page2->setObjectName(QStringLiteral("page_2"));
    auto *second = new QVBoxLayout(page2);
    second->setContentsMargins(0, 0, 0, 0);
    auto *wizard2 = new Widget_Register_Wizard(page2);
    wizard2->setObjectName(QStringLiteral("m_pWidgetWizard2"));
    wizard2->setMinimumSize(640, 100);
    wizard2->setStep(1);
    second->addWidget(wizard2);
    second->addWidget(kxSecurityHeading(page2, "m_pLabPic2", "m_pLabInfo2", 967, 28, 8));
    auto *grid2 = new QGridLayout;
    grid2->setVerticalSpacing(20);
    grid2->setContentsMargins(120, 0, 120, 0);
    m_pComQ1 = new KXXPComboBox(page2);
    m_pComQ1->setObjectName(QStringLiteral("m_pComQ1"));
    m_pComQ2 = new KXXPComboBox(page2);
    m_pComQ2->setObjectName(QStringLiteral("m_pComQ2"));
    // The two lists share no question, so the two answers always belong to different questions.
    for (int id = 0; id < 10; ++id)
        (id < 5 ? m_pComQ1 : m_pComQ2)->addItem(LoadStringFromID(954 + id), id);
    // Preselecting the first entry means a question is chosen from the start, so Finish has only
    // the answers to test for being empty.
    for (KXXPComboBox *box : {m_pComQ1, m_pComQ2}) {
        box->setMinimumSize(272, 38);
        box->setCurrentIndex(0);
    }
    m_pEdtAnswer1 = field(page2, "m_pEdtAnswer1", false);
    m_pEdtAnswer2 = field(page2, "m_pEdtAnswer2", false);
    const QString question = LoadStringFromID(949);
    grid2->addWidget(label(page2, "m_pLabQ1", question + QStringLiteral(" 1")), 0, 0);
    grid2->addWidget(m_pComQ1, 0, 1);
    grid2->addWidget(label(page2, "m_pLabAsw1", LoadStringFromID(950)), 1, 0);
    grid2->addWidget(m_pEdtAnswer1, 1, 1);
    // An empty label fills this row to separate the two question and answer pairs.
    grid2->addWidget(label(page2, "label", QString()), 2, 0);
    grid2->addWidget(label(page2, "m_pLabQ2", question + QStringLiteral(" 2")), 3, 0);
    grid2->addWidget(m_pComQ2, 3, 1);
    grid2->addWidget(label(page2, "m_pLabAsw2", LoadStringFromID(950)), 4, 0);
    grid2->addWidget(m_pEdtAnswer2, 4, 1);
    second->addLayout(grid2);
    m_pLabSta2 = tip(page2, "m_pLabSta2");
    second->addWidget(m_pLabSta2);
    second->addStretch();
    m_pBtnFinish = button(page2, "m_pBtnFinish", 947, second);
    // The order of the addWidget() calls fixes the page numbers: the password page is 0 and this
    // one is 1, the index onBtnNextClicked() switches to.
    m_stack->addWidget(page2);
    m_stack->setCurrentIndex(0);

    // These names replace the ones passed to button() and tip() above, so the two buttons share
    // one object name and so do the two message labels. A lookup by "m_pBtnNext" or "m_pLabSta1"
    // will not find them.
    for (QPushButton *made : {m_pBtnNext, m_pBtnFinish})
        made->setObjectName(QStringLiteral("tablebtn"));
    for (QLabel *made : {m_pLabSta1, m_pLabSta2})
        made->setObjectName(QStringLiteral("LabelRedTip"));

    // The meter is display only. onBtnNextClicked() tests that the password is not empty and is
    // repeated correctly, not how strong it is.
    connect(m_pEdtPwd, &QLineEdit::textChanged, m_strength, &Widget_CipherStrength::onPasswordEditTextChange);
    connect(m_pBtnNext, &QPushButton::clicked, this, &Widget_SuperUser_register::onBtnNextClicked);
    connect(m_pBtnFinish, &QPushButton::clicked, this, &Widget_SuperUser_register::onBtnFinishClicked);
}

// Reads the check box at the moment of the call, so it must be asked while the dialog still
// exists.
bool Widget_SuperUser_register::getLoginStatus() const
{
    return m_pChkLoginLater->isChecked();
}

// Checks the first page and moves on. The members are set only after each test has passed, so a
// refused Next leaves them as they were.
void Widget_SuperUser_register::onBtnNextClicked()
{
    const QString password = m_pEdtPwd->text();
    // Two blank fields are equal, so emptiness needs its own test; both cases show the same
    // message.
    if (password.isEmpty() || password != m_pEdtPwdConfirm->text()) {
        m_pLabSta1->setText(LoadStringFromID(934));
        return;
    }
    // An empty result means that hashing failed. Going on would leave an empty string in place of
    // the password hash.
    const QString stored = KXPasswordHash::make(password);
    if (stored.isEmpty()) {
        m_pLabSta1->setText(LoadStringFromID(kSaveFailedText));
        return;
    }
    // The member keeps the hash, not the typed text. The length is taken from the typed text,
    // since it cannot be read back from the hash, and the two must be set together.
    m_password = stored;
    m_passwordLength = password.size();
    m_stack->setCurrentIndex(1);
}

void Widget_SuperUser_register::onBtnFinishClicked()
{
    // Everything is checked before the stored answers are touched: a refused Finish keeps what was there.
    const QString first = m_pEdtAnswer1->text(), second = m_pEdtAnswer2->text();
    // The test works on the typed text, before hashing. Blanks are not trimmed, so an answer made
    // of one space passes.
    if (first.isEmpty() || second.isEmpty()) {
        m_pLabSta2->setText(LoadStringFromID(968));
        return;
    }
    // currentData() gives the question ID, not the row: the first row of the second list is ID 5,
    // which the reset dialog shows as text 954 + 5 = 959. The order also matters, because that
    // dialog checks its first field against the first entry.
    const QList<SecurityAnswer> answers = {{m_pComQ1->currentData().toInt(), KXPasswordHash::make(first)},
                                           {m_pComQ2->currentData().toInt(), KXPasswordHash::make(second)}};
    // The conditions run left to right, so setSecurityAnswer() is called only when both hashes
    // were made. A failed hash and a failed write show the same message and leave the page open
    // for another try.
    if (answers[0].Answer.isEmpty() || answers[1].Answer.isEmpty() ||
        !KXUserPwdTable().setSecurityAnswer(answers)) {
        m_pLabSta2->setText(LoadStringFromID(kSaveFailedText));
        return;
    }
    // Sent only once the answers are stored; by then m_password and m_passwordLength have been
    // filled by the first page.
    emit doneRequest(ResultAccepted, nullptr);
}
