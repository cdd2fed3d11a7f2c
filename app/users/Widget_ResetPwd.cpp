/*
 * Lets the super user set a new password after answering two security questions. The constructor
 * loads the stored answers, decides once whether they are usable and builds two stacked pages. The
 * Next handler checks the typed answers and is the only code that opens the second page; the
 * Finish handler relies on that page index before it hashes and stores the password. Failures show
 * a message on the current page and leave the dialog open, while success and Cancel end it through
 * doneRequest.
 */
#include "Widget_ResetPwd.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "settings/KXDebugLine.h"
#include "settings/KXPasswordHash.h"
#include "settings/KXUser.h"
#include "settings/KXUserTable.h"
#include "Widget_CipherStrength.h"
#include "Widget_SuperUser_register.h"
#include "kxAccountTableModel.h"

namespace {

// The registration dialog uses the same limit for its answers. A smaller value here would stop a
// long registered answer from being typed in full.
constexpr int kSecretMaxLength = 32;
constexpr int kSaveFailedText = 17;
// Shown when the registration left no usable answers: the reset cannot be checked.
constexpr int kNoAnswersText = 968;

QLineEdit *field(QWidget *parent, const char *name, QLineEdit::EchoMode echo)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumSize(272, 38);
    edit->setMaxLength(kSecretMaxLength);
    edit->setEchoMode(echo);
    return edit;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *made = new QLabel(text, parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

// Question IDs 0 to 9 map to texts 954 to 963, so ID 3 shows text 957. ID 10 would give 964, the
// message for a wrong answer, which is why the constructor checks the range first.
QString questionText(const SecurityAnswer &answer)
{
    return LoadStringFromID(954 + answer.QuestionID);
}

} // namespace

Widget_ResetPwd::Widget_ResetPwd(QWidget *parent) : Widget_DialogBase(parent)
{
    resize(640, 450);
    setMinimumSize(640, 450);
    m_answers = KXUserPwdTable().getSecurityAnswer();
    // Only the first two entries count. The size test comes first so the loop cannot index past
    // the list, and the loop stops at the first entry with an unknown question ID or an answer
    // that is not in the stored hash form.
    m_canReset = m_answers.size() >= 2;
    for (int i = 0; m_canReset && i < 2; ++i)
        m_canReset = m_answers[i].QuestionID >= 0 && m_answers[i].QuestionID <= 9 &&
                     KXPasswordHash::isStoredForm(m_answers[i].Answer);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    outer->addWidget(m_stack);

    auto *page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("page"));
    auto *first = new QVBoxLayout(page);
    first->addWidget(kxSecurityHeading(page, "m_pLabPic1", "m_pLabSecurity", 948, 52, 28));
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(20);
    grid->setContentsMargins(120, 0, 120, 0);
    m_pEdtQ1 = field(page, "m_pEdtQ1", QLineEdit::Normal);
    m_pEdtQ2 = field(page, "m_pEdtQ2", QLineEdit::Normal);
    // The question fields only display the registered questions; the user cannot choose others
    // here.
    m_pEdtQ1->setEnabled(false);
    m_pEdtQ2->setEnabled(false);
    m_pEdtAnswer1 = field(page, "m_pEdtAnswer1", QLineEdit::Normal);
    m_pEdtAnswer2 = field(page, "m_pEdtAnswer2", QLineEdit::Normal);
    const QString question = LoadStringFromID(949);
    grid->addWidget(label(page, "m_pLabQuestion1", question + QStringLiteral(" 1")), 0, 0);
    grid->addWidget(m_pEdtQ1, 0, 1);
    grid->addWidget(label(page, "m_pLabAnswer1", LoadStringFromID(950)), 1, 0);
    grid->addWidget(m_pEdtAnswer1, 1, 1);
    // The empty label takes up a grid row of its own and so sets the two question and answer pairs
    // apart.
    grid->addWidget(label(page, "label_12", QString()), 2, 0);
    grid->addWidget(label(page, "m_pLabQuestion2", question + QStringLiteral(" 2")), 3, 0);
    grid->addWidget(m_pEdtQ2, 3, 1);
    grid->addWidget(label(page, "m_pLabAnswer2", LoadStringFromID(950)), 4, 0);
    grid->addWidget(m_pEdtAnswer2, 4, 1);
    first->addLayout(grid);
    m_Labsta1 = label(page, "LabelRedTip", QString());
    m_Labsta1->setAlignment(Qt::AlignCenter);
    first->addWidget(m_Labsta1);
    first->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(0, 0, 24, 24);
    buttons->addStretch();
    m_pBtnCancel = new QPushButton(LoadStringFromID(755), page);
    m_pBtnNext = new QPushButton(LoadStringFromID(946), page);
    for (QPushButton *made : {m_pBtnCancel, m_pBtnNext}) {
        made->setMinimumSize(100, 24);
        made->setObjectName(QStringLiteral("tablebtn"));
        buttons->addWidget(made);
    }
    first->addLayout(buttons);
    m_stack->addWidget(page);

    auto *page2 = new QWidget(m_stack);
    page2->setObjectName(QStringLiteral("page_2"));
    auto *second = new QVBoxLayout(page2);
    second->addWidget(kxSecurityHeading(page2, "m_pLabPic2", "m_pLabResetPwd", 951, 52, 28));
    auto *grid2 = new QGridLayout;
    grid2->setVerticalSpacing(16);
    grid2->setContentsMargins(120, 0, 120, 0);
    m_pEdtPwd = field(page2, "m_pEdtPwd", QLineEdit::Password);
    m_strength = new Widget_CipherStrength(page2);
    m_strength->setObjectName(QStringLiteral("m_pStrengthwidget"));
    m_strength->setMinimumSize(272, 38);
    m_pEdtPwdConfirm = field(page2, "m_pEdtPwdConfirm", QLineEdit::Password);
    grid2->addWidget(label(page2, "m_pLabPwd", LoadStringFromID(952)), 0, 0);
    grid2->addWidget(m_pEdtPwd, 0, 1);
    grid2->addWidget(label(page2, "m_pLabPwdStrength", LoadStringFromID(953)), 1, 0);
    grid2->addWidget(m_strength, 1, 1);
    grid2->addWidget(label(page2, "label_13", QString()), 2, 0);
    grid2->addWidget(label(page2, "m_pLabConfirm", LoadStringFromID(912)), 3, 0);
    grid2->addWidget(m_pEdtPwdConfirm, 3, 1);
    second->addLayout(grid2);
    m_Labsta2 = label(page2, "LabelRedTip", QString());
    m_Labsta2->setAlignment(Qt::AlignCenter);
    second->addWidget(m_Labsta2);
    second->addStretch();
    auto *finishRow = new QHBoxLayout;
    finishRow->setContentsMargins(0, 0, 24, 24);
    finishRow->addStretch();
    m_pBtnFinish = new QPushButton(LoadStringFromID(947), page2);
    m_pBtnFinish->setObjectName(QStringLiteral("tablebtn"));
    m_pBtnFinish->setMinimumWidth(100);
    finishRow->addWidget(m_pBtnFinish);
    second->addLayout(finishRow);
    // Pages are numbered in the order they are added: the questions are index 0 and the new
    // password is index 1. Both button handlers depend on these numbers.
    m_stack->addWidget(page2);
    m_stack->setCurrentIndex(0);

    // The answers may be indexed only when m_canReset is true, as the list can be shorter than
    // two. Otherwise Next and the answer fields are disabled and Cancel is the button left to use.
    if (m_canReset) {
        m_pEdtQ1->setText(questionText(m_answers[0]));
        m_pEdtQ2->setText(questionText(m_answers[1]));
    } else {
        m_Labsta1->setText(LoadStringFromID(kNoAnswersText));
        m_pBtnNext->setEnabled(false);
        m_pEdtAnswer1->setEnabled(false);
        m_pEdtAnswer2->setEnabled(false);
    }

    // The meter only informs: onBtnFinishClicked() does not look at the level, so a weak password
    // is accepted.
    connect(m_pEdtPwd, &QLineEdit::textChanged, m_strength, &Widget_CipherStrength::onPasswordEditTextChange);
    connect(m_pBtnNext, &QPushButton::clicked, this, &Widget_ResetPwd::onBtnNextClicked);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &Widget_ResetPwd::onBtnCancelClicked);
    connect(m_pBtnFinish, &QPushButton::clicked, this, &Widget_ResetPwd::onBtnFinishClicked);
}

void Widget_ResetPwd::onBtnNextClicked()
{
    // This is a public slot and can be called even though the button is disabled, so the test is
    // repeated before m_answers is indexed.
    if (!m_canReset) {
        m_Labsta1->setText(LoadStringFromID(kNoAnswersText));
        return;
    }
    // Answers are matched by position, the first field against the first stored entry, so the
    // stored order must be the order shown. Either mismatch leads to the same message, which does
    // not tell which answer was wrong.
    if (KXPasswordHash::verify(m_pEdtAnswer1->text(), m_answers[0].Answer) &&
        KXPasswordHash::verify(m_pEdtAnswer2->text(), m_answers[1].Answer)) {
        m_stack->setCurrentIndex(1);
        return;
    }
    m_Labsta1->setText(LoadStringFromID(964));
}

void Widget_ResetPwd::onBtnCancelClicked()
{
    emit doneRequest(ResultClosed, nullptr);
}

void Widget_ResetPwd::onBtnFinishClicked()
{
    // Index 1 is reached only after both answers matched. A call made earlier therefore does
    // nothing.
    if (m_stack->currentIndex() != 1)
        return;
    const QString password = m_pEdtPwd->text();
    // An empty password and a mismatch share one message. Without the empty test, two blank fields
    // would count as equal.
    if (password.isEmpty() || password != m_pEdtPwdConfirm->text()) {
        m_Labsta2->setText(LoadStringFromID(934));
        return;
    }
    // The unique_ptr owns the record and deletes it on each way out, early returns included.
    std::unique_ptr<KXUser> super(kxAccountTableModel::getSuperUser());
    const QString stored = KXPasswordHash::make(password);
    // A missing super user or a failed hash, reported as an empty string, stops here before any
    // field of the record is changed.
    if (!super || stored.isEmpty()) {
        m_Labsta2->setText(LoadStringFromID(kSaveFailedText));
        return;
    }
    super->m_strPassword = stored;
    // The length is that of the typed password, not of the hash: nine typed characters store 9. It
    // has to change together with m_strPassword.
    super->m_nPwdLength = password.size();
    // The remembered password belonged to the old one; LastLoginPwd stays, so automatic login stops.
    super->m_strRememberedPwd.clear();
    super->m_bRememberPwd = false;
    // Success is reported only after the write returned true; on failure the typed text stays in
    // the fields and Finish can be pressed again.
    if (!KXUserTable().modifyUser(*super)) {
        KXDebugLine() << "the new super user password was not stored";
        m_Labsta2->setText(LoadStringFromID(kSaveFailedText));
        return;
    }
    emit doneRequest(ResultAccepted, nullptr);
}
