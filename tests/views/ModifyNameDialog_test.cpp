/*
 * Drives the rename dialog through its own widgets, found by object name, inside the modal frame
 * that hosts it. run() queues the typing and clicking, then blocks in exec() until a button ends
 * the loop; the queued lambda and run() fill one shared Run. The table test compares that record
 * with expected pop-ups, result and name, while the last test builds its own frame because it sets
 * the name list twice.
 */
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include "widgets/Dialog_Base.h"
#include "views/KXModifyNameDialog.h"
#include "support/KitWidgetsFixture.h"
#include "widgets/Widget_Popup.h"

namespace {

class ModifyNameDialogTest : public kxtest::KitWidgetsTest
{
protected:
    struct Run
    {
        int result = 0;
        QStringList popups; ///< text of the pop-up after each OK, empty when none came
        QString name;       ///< getName() after the run
        QString shownAtStart;
    };

    /** Runs the dialog modally in a frame, as the callers do: types each text in turn and presses OK after
     *  it; then presses Cancel when the dialog is still open. */
    Run run(const QStringList &names, const QString &current, const QStringList &typed)
    {
        Run out;
        auto *dialog = new KXModifyNameDialog;
        dialog->setNameList(names, current);
        Dialog_Base frame(dialog, QStringLiteral("T876"));
        // The zero timer fires only once exec() runs the event loop, so the frame is already up.
        // Capturing by reference holds because exec() does not return to this function before the
        // loop ends.
        QTimer::singleShot(0, dialog, [&] {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("m_pEditName"));
            auto *ok = dialog->findChild<QToolButton *>(QStringLiteral("m_pBtnOK"));
            out.shownAtStart = edit->text();
            for (const QString &text : typed) {
                // An accepted OK closes the frame, so later texts are skipped and popups gets no
                // entry for them.
                if (!frame.isVisible())
                    break;
                edit->setText(text);
                // Comparing with the pop-up from before the click keeps an older message from
                // being counted for this text.
                Widget_Popup *before = m_msg->lastPopup();
                ok->click();
                Widget_Popup *after = m_msg->lastPopup();
                out.popups << (after && after != before ? after->text() : QString());
            }
            // A refused last text leaves the frame open, and exec() would then never return.
            if (frame.isVisible())
                dialog->findChild<QToolButton *>(QStringLiteral("m_pBtnCancel"))->click();
        });
        out.result = frame.exec();
        out.name = dialog->getName();
        return out;
    }
};

TEST_F(ModifyNameDialogTest, FormReadsItsTextsAndKeepsItsSize)
{
    KXModifyNameDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("KXModifyNameDialog"));
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("m_pLabName"))->text(), QStringLiteral("T761"));
    EXPECT_EQ(dialog.findChild<QToolButton *>(QStringLiteral("m_pBtnOK"))->text(), QStringLiteral("T754"));
    EXPECT_EQ(dialog.findChild<QToolButton *>(QStringLiteral("m_pBtnCancel"))->text(),
              QStringLiteral("T755"));
    // Equal minimum and maximum sizes mean the user cannot resize the form.
    EXPECT_EQ(dialog.minimumSize(), QSize(300, 100));
    EXPECT_EQ(dialog.maximumSize(), QSize(300, 100));
}

TEST_F(ModifyNameDialogTest, RefusesEmptyAndListedNamesAndAcceptsTheRestAsTyped)
{
    struct Case
    {
        const char *why;
        QStringList names;
        QString current;
        QStringList typed;
        QStringList popups;
        // 1 after an accepted OK, -1 after Cancel.
        int result;
        QString name;
    };
    const QString none;
    // In the first row the empty text brings T287 and leaves the frame open, then Hall is accepted
    // without a pop-up, so popups is T287 followed by an empty string and the result is 1.
    const Case cases[] = {
        {"empty, then a name: an empty list takes any non-empty name",
         {},
         "",
         {"", "Hall"},
         {"T287", none},
         1,
         "Hall"},
        {"a listed name is refused, the same in other letter case is not",
         {"Hall", "Gate"},
         "",
         {"Gate", "gate"},
         {"T286", none},
         1,
         "gate"},
        {"a caller that lists the current name gets 286 for an unchanged OK",
         {"Hall", "Gate"},
         "Gate",
         {"Gate"},
         {"T286"},
         -1,
         "Gate"},
        {"spaces only are a name, kept untrimmed", {"Hall"}, "", {"   "}, {none}, 1, "   "},
        {"a name with spaces around a listed one is another name",
         {"Hall"},
         "",
         {" Hall"},
         {none},
         1,
         " Hall"},
        {"cancel after refusals ends with -1 and keeps the text", {}, "", {""}, {"T287"}, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Run got = run(c.names, c.current, c.typed);
        EXPECT_EQ(got.shownAtStart, c.current);
        EXPECT_EQ(got.popups, c.popups);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.name, c.name);
    }
}

TEST_F(ModifyNameDialogTest, SettingTheListAgainReplacesIt)
{
    auto *dialog = new KXModifyNameDialog;
    dialog->setNameList({QStringLiteral("A")}, QStringLiteral("x"));
    // A is now only the current name. Were the two lists merged, A would still count as taken and
    // the OK below would be refused.
    dialog->setNameList({QStringLiteral("B")}, QStringLiteral("A"));
    Dialog_Base frame(dialog, QStringLiteral("T144"));
    QTimer::singleShot(0, dialog,
                       [dialog] { dialog->findChild<QToolButton *>(QStringLiteral("m_pBtnOK"))->click(); });
    // Ends the loop if OK is refused, so the test fails with -1 instead of hanging.
    QTimer::singleShot(5000, &frame, [&frame] { frame.closeDialog(-1); });
    EXPECT_EQ(frame.exec(), 1) << "A is no longer refused";
    EXPECT_EQ(dialog->getName(), QStringLiteral("A"));
}

} // namespace
