// First-run registration and the reset by security questions, driven through their widgets over a real
// database: what is refused, what is stored (hashes only) and what a failed statement leaves.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <memory>

#include "settings/KXPasswordHash.h"
#include "settings/KXUser.h"
#include "users/KXUserPwdTable.h"
#include "settings/KXUserTable.h"
#include "widgets/KXXPComboBox.h"
#include "UsersFixture.h"
#include "users/Widget_CipherStrength.h"
#include "users/Widget_ResetPwd.h"
#include "users/Widget_SuperUser_register.h"

namespace kxtest {
namespace {

// Reports a missing child by name but still returns the null. EXPECT is used because an ASSERT
// cannot stand in a function that returns a value.
template <typename T> T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
}

// The message label of the page that shows.
QString shownTip(QWidget *form)
{
    // The search starts at the current page, because more than one page can hold a label of this
    // name. Without a stack or a label the result is "(no tip)", which matches no expected text.
    auto *stack = form->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    QLabel *tip =
        stack ? stack->currentWidget()->findChild<QLabel *>(QStringLiteral("LabelRedTip")) : nullptr;
    return tip ? tip->text() : QStringLiteral("(no tip)");
}

// 0 is the page a form opens on; 1 is the page that T946 leads to.
int pageOf(QWidget *form)
{
    return form->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex();
}

// Empties the field, then sends the text as key events. With an empty text the field just ends up
// empty, which the refusal cases use.
void type(QWidget *form, const char *field, const QString &text)
{
    QLineEdit *edit = child<QLineEdit>(form, field);
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Gathers the current page's buttons with this caption and clicks the one at index. With one
// match, index 0 passes, since 1 > 0. A failed ASSERT ends this helper only, not the test that
// called it.
void click(QWidget *form, const char *button, int index = 0)
{
    QList<QPushButton *> buttons;
    auto *stack = form->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    for (QPushButton *b : stack->currentWidget()->findChildren<QPushButton *>())
        if (b->text() == QString::fromLatin1(button))
            buttons << b;
    ASSERT_GT(buttons.size(), index) << button;
    QTest::mouseClick(buttons.at(index), Qt::LeftButton);
}

class Registration : public UsersTest
{
protected:
    // Reads the stored answers as raw "id:answer" pairs, such as "0:earlier 5:answers", so tests
    // can compare the whole table before and after a step.
    QString answers() const
    {
        return sql(
            QStringLiteral("SELECT group_concat(QuestionID || ':' || Answer, ' ') FROM TUserPwdSecurity"));
    }
};

// Checks the level and the bars drawn for it with the same passwords. In these cases a password of
// eight characters has as many levels as it has character classes, while the seven-character one
// stays at 1 despite its four classes.
TEST_F(Registration, TheMeterCountsLengthAndCharacterClasses)
{
    struct Case
    {
        const char *why;
        QString password;
        int level;
    };
    // The last case has seven small letters and an accented one, eight characters in all. Level 2
    // shows that the accented letter forms a second class; taken for a small letter it would give
    // 1.
    const Case cases[] = {
        {"empty", QString(), 0},
        {"seven characters of all four classes", QStringLiteral("aB3$xY9"), 1},
        {"eight small letters", QStringLiteral("abcdefgh"), 1},
        {"small letters and digits", QStringLiteral("abcd1234"), 2},
        {"capitals, small letters and digits", QStringLiteral("Abcd1234"), 3},
        {"an accented letter is another character", QStringLiteral("abcdefg\u00e9"), 2},
    };
    Widget_CipherStrength meter;
    const QString grey = QStringLiteral("231,233,234"), red = QStringLiteral("228,51,51"),
                  yellow = QStringLiteral("255,210,55"), green = QStringLiteral("80,198,100");
    // The row is the level and the column is the bar: level 2 expects yellow, yellow, grey.
    const QString bars[4][3] = {
        {grey, grey, grey}, {red, grey, grey}, {yellow, yellow, grey}, {green, green, green}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Widget_CipherStrength::levelOf(c.password), c.level);
        meter.onPasswordEditTextChange(c.password);
        for (int bar = 0; bar < 3; ++bar)
            EXPECT_TRUE(meter.barStyle(bar).contains(bars[c.level][bar])) << bar;
    }
}

// Refused pairs must keep the first page and store no password; then a short but equal pair goes
// through.
TEST_F(Registration, NextNeedsTwoEqualPasswordsAndKeepsOnlyTheHash)
{
    Widget_SuperUser_register form;
    form.show();
    struct Case
    {
        const char *why;
        QString password, confirmation;
    };
    // The empty pair is equal, yet it is refused with the same text as a mismatch.
    const Case refused[] = {
        {"both empty", QString(), QString()},
        {"different", QStringLiteral("abc"), QStringLiteral("abd")},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.why);
        type(&form, "m_pEdtPwd", c.password);
        type(&form, "m_pEdtPwdConfirm", c.confirmation);
        click(&form, "T946");
        EXPECT_EQ(pageOf(&form), 0);
        EXPECT_EQ(shownTip(&form), QStringLiteral("T934"));
        EXPECT_TRUE(form.getPassword().isEmpty());
    }
    type(&form, "m_pEdtPwd", QStringLiteral("weak"));
    type(&form, "m_pEdtPwdConfirm", QStringLiteral("weak"));
    click(&form, "T946");
    EXPECT_EQ(pageOf(&form), 1) << "a weak password is accepted";
    // What the form hands out is a hash, so it is checked with verify() and not compared as text.
    // The length is kept beside it: 4 for "weak".
    EXPECT_TRUE(KXPasswordHash::verify(QStringLiteral("weak"), form.getPassword()));
    EXPECT_EQ(form.getPwdLehgth(), 4);
    EXPECT_EQ(child<QLineEdit>(&form, "m_pEdtPwd")->maxLength(), 32);
}

// One form goes through three tries to finish: an answer missing, an INSERT that fails, and
// success. The earlier rows must outlast the first two, and doneRequest may come only with the
// third.
TEST_F(Registration, FinishStoresTwoHashedAnswersOnlyWhenEveryFieldIsThere)
{
    // Puts recognisable rows into the table, so a delete by a refused or failed try would show.
    sql(QStringLiteral(
        "INSERT INTO TUserPwdSecurity(QuestionID, Answer) VALUES(0, 'earlier'), (5, 'answers')"));
    const QString earlier = answers();
    Widget_SuperUser_register form;
    form.show();
    QSignalSpy done(&form, &Widget_DialogBase::doneRequest);
    type(&form, "m_pEdtPwd", QStringLiteral("Adm1n!pw"));
    type(&form, "m_pEdtPwdConfirm", QStringLiteral("Adm1n!pw"));
    click(&form, "T946");
    ASSERT_EQ(pageOf(&form), 1);
    auto *first = child<KXXPComboBox>(&form, "m_pComQ1");
    auto *second = child<KXXPComboBox>(&form, "m_pComQ2");
    ASSERT_EQ(first->count(), 5);
    // The item data are question ids: 0 to 4 in the first list and 5 to 9 in the second, so the
    // same question cannot be picked twice.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(first->itemData(i).toInt(), i);
        EXPECT_EQ(second->itemData(i).toInt(), i + 5) << "the second list offers none of the first";
    }
    // Item 2 of the first list is id 2 and item 1 of the second is id 1 + 5 = 6, the two ids
    // looked for in the table at the end.
    first->setCurrentIndex(2);
    second->setCurrentIndex(1);

    type(&form, "m_pEdtAnswer1", QStringLiteral("Rex"));
    click(&form, "T947");
    EXPECT_EQ(shownTip(&form), QStringLiteral("T968"));
    EXPECT_EQ(answers(), earlier) << "a refused Finish leaves the stored answers";

    // A statement that fails keeps the dialog open, says so, and keeps the earlier answers.
    sql(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON TUserPwdSecurity BEGIN SELECT RAISE(ABORT, 'no'); END"));
    // Now both answers are there, so the try gets as far as the database, where the trigger aborts
    // the INSERT.
    type(&form, "m_pEdtAnswer2", QStringLiteral("Paris"));
    click(&form, "T947");
    EXPECT_EQ(shownTip(&form), QStringLiteral("T17"));
    // If old rows are deleted before the new ones go in, that delete has to be undone together
    // with the failed INSERT.
    EXPECT_EQ(answers(), earlier);
    EXPECT_EQ(done.count(), 0);

    sql(QStringLiteral("DROP TRIGGER refuse"));
    // Nothing is retyped: the fields and the chosen questions must have survived the failure.
    click(&form, "T947");
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.first().at(0).value<ResultType>(), ResultAccepted);
    const QList<SecurityAnswer> stored = KXUserPwdTable().getSecurityAnswer();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].QuestionID, 2);
    EXPECT_EQ(stored[1].QuestionID, 6);
    EXPECT_TRUE(stored[0].Answer.startsWith(QStringLiteral("pbkdf2-sha256$")));
    EXPECT_TRUE(KXPasswordHash::verify(QStringLiteral("Rex"), stored[0].Answer));
    EXPECT_TRUE(KXPasswordHash::verify(QStringLiteral("Paris"), stored[1].Answer));
    // Looks at the raw column, so an answer stored as typed would be found.
    EXPECT_FALSE(answers().contains(QStringLiteral("Paris")));
}

class Reset : public UsersTest
{
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        ASSERT_GT(addAccount(QStringLiteral("admin"), QStringLiteral("old-pw"), 0), 0);
        ASSERT_TRUE(KXUserPwdTable().setSecurityAnswer({{1, KXPasswordHash::make(QStringLiteral("Rex"))},
                                                        {7, KXPasswordHash::make(QStringLiteral("Paris"))}}));
    }

    // Asks the account table itself, without a widget. getUser() gives a null pointer when the
    // login fails; otherwise the unique_ptr frees the user it returned.
    bool logsIn(const QString &password) const
    {
        return std::unique_ptr<KXUser>(KXUserTable().getUser(QStringLiteral("admin"), password)) != nullptr;
    }
};

// Takes one form from wrong answers to the right ones, then through a mismatch and a failed UPDATE
// to a changed password. After each failure the same form has to stay usable.
TEST_F(Reset, WrongAnswersAreRefusedAndTheRightOnesLeadToANewPassword)
{
    Widget_ResetPwd form;
    form.show();
    QSignalSpy done(&form, &Widget_DialogBase::doneRequest);
    auto *q1 = child<QLineEdit>(&form, "m_pEdtQ1");
    // The stored ids are 1 and 7, and the captions T955 and T961 are likewise six apart.
    EXPECT_EQ(q1->text(), QStringLiteral("T955"));
    EXPECT_EQ(child<QLineEdit>(&form, "m_pEdtQ2")->text(), QStringLiteral("T961"));
    EXPECT_FALSE(q1->isEnabled());
    struct Case
    {
        const char *why;
        QString first, second;
    };
    // Letter case counts, and each answer must stand under its own question: the swapped pair
    // holds two right answers and is still refused.
    const Case wrong[] = {
        {"other letter case", QStringLiteral("rex"), QStringLiteral("Paris")},
        {"swapped", QStringLiteral("Paris"), QStringLiteral("Rex")},
        {"empty", QString(), QString()},
    };
    for (const Case &c : wrong) {
        SCOPED_TRACE(c.why);
        type(&form, "m_pEdtAnswer1", c.first);
        type(&form, "m_pEdtAnswer2", c.second);
        click(&form, "T946");
        EXPECT_EQ(pageOf(&form), 0);
        EXPECT_EQ(shownTip(&form), QStringLiteral("T964"));
    }
    type(&form, "m_pEdtAnswer1", QStringLiteral("Rex"));
    type(&form, "m_pEdtAnswer2", QStringLiteral("Paris"));
    click(&form, "T946");
    ASSERT_EQ(pageOf(&form), 1);

    // The two differ in their last letter only.
    type(&form, "m_pEdtPwd", QStringLiteral("new-pw"));
    type(&form, "m_pEdtPwdConfirm", QStringLiteral("new-px"));
    click(&form, "T947");
    EXPECT_EQ(shownTip(&form), QStringLiteral("T934"));

    // A failed UPDATE stays on the page with a message; the old password still holds.
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TUser BEGIN SELECT RAISE(ABORT, 'no'); END"));
    // Only the confirmation is retyped; the first field still holds "new-pw".
    type(&form, "m_pEdtPwdConfirm", QStringLiteral("new-pw"));
    click(&form, "T947");
    EXPECT_EQ(shownTip(&form), QStringLiteral("T17"));
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(logsIn(QStringLiteral("old-pw")));

    sql(QStringLiteral("DROP TRIGGER refuse"));
    click(&form, "T947");
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.first().at(0).value<ResultType>(), ResultAccepted);
    EXPECT_FALSE(logsIn(QStringLiteral("old-pw")));
    EXPECT_TRUE(logsIn(QStringLiteral("new-pw")));
    // "new-pw" has six characters, and the account keeps the type 0 it was created with.
    EXPECT_EQ(userRow(QStringLiteral("admin"), QStringLiteral("PwdLength, Type")), QStringLiteral("6|0"));
}

// Three states must block the reset: no answers, one answer, and two rows of which one has id 12,
// outside the ids 0 to 9 that registration offers.
TEST_F(Reset, FewerThanTwoStoredAnswersRefuseTheReset)
{
    for (const char *removal :
         {"DELETE FROM TUserPwdSecurity", "DELETE FROM TUserPwdSecurity WHERE QuestionID = 7",
          "UPDATE TUserPwdSecurity SET QuestionID = 12 WHERE QuestionID = 7"}) {
        SCOPED_TRACE(removal);
        sql(QString::fromLatin1(removal));
        // A new form for each pass, built after the table was changed.
        Widget_ResetPwd form;
        form.show();
        EXPECT_FALSE(form.canReset());
        EXPECT_EQ(shownTip(&form), QStringLiteral("T968"));
        // Even the right answer to the first question must not lead on to the password page.
        type(&form, "m_pEdtAnswer1", QStringLiteral("Rex"));
        click(&form, "T946");
        EXPECT_EQ(pageOf(&form), 0);
        EXPECT_TRUE(logsIn(QStringLiteral("old-pw")));
        // Puts the full pair back, so the next removal starts from ids 1 and 7 again.
        ASSERT_TRUE(KXUserPwdTable().setSecurityAnswer({{1, KXPasswordHash::make(QStringLiteral("Rex"))},
                                                        {7, KXPasswordHash::make(QStringLiteral("Paris"))}}));
    }
}

} // namespace
} // namespace kxtest
