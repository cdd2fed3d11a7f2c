/*
 * Checks the style sheets that KXStyleSheet puts on dialog title bars and calendar day buttons
 * under the colour schemes. The scheme comes from flags in the shared KXAppSettings instance, so a
 * test sets its flags first, then calls the service on a widget and reads the result back from
 * that widget. The fixture clears the flags before and after every test, so no scheme leaks into
 * the next one. The last test lets Qt parse the sheets while checking mode records complaints.
 */
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "settings/KXAppSettings.h"
#include "widgets/KXCheckingMode.h"
#include "widgets/KXStyleSheet.h"

namespace {

// Stands for the dialog title bar: the service needs only its style index and its own style sheet.
class FakeTitleBar : public QWidget
{
public:
    explicit FakeTitleBar(int index) : m_index(index) {}
    int getStyleIndex() const { return m_index; }

private:
    int m_index;
};

// Black-and-red has two flags, so five flags stand for four schemes, with blue when none is set.
// setOnly clears just the flags listed here, and EverySheetParses walks them with a fixed limit of
// 5: a new flag has to be added in both places.
constexpr int kStyleFlags[] = {KXAppSettings::customerCrimsonStyle, KXAppSettings::customerBlackRedStyle1,
                               KXAppSettings::customerBlackRedStyle2, KXAppSettings::customerGreenStyle,
                               KXAppSettings::customerDarkStyle};

class StyleSheetTest : public ::testing::Test
{
protected:
    void SetUp() override { setOnly({}); }
    void TearDown() override { setOnly({}); }
    // Clears all listed flags before setting the given ones: after {crimson}, a call with {green}
    // leaves green alone, and a call with {} gives the blue default.
    static void setOnly(std::initializer_list<int> flags)
    {
        for (int f : kStyleFlags)
            KXAppSettings::instance()->setFlag(f, false);
        for (int f : flags)
            KXAppSettings::instance()->setFlag(f, true);
    }
    KXStyleSheet m_service;
};

} // namespace

TEST_F(StyleSheetTest, TitleBarColoursFollowTheFirstMatchingScheme)
{
    struct Case
    {
        const char *why;
        std::initializer_list<int> flags;
        // Background expected for the style indexes 0 and 2.
        const char *index0;
        // Background expected for the style indexes 1 and 3; of these, index 1 alone also gets the
        // larger font.
        const char *index1;
    };
    using S = KXAppSettings;
    // The rows with two flags fix the order of precedence: crimson before green, and both
    // black-and-red and green before charcoal. Crimson is the one scheme here that recolours the
    // odd indexes as well; the others leave them at rgb(227, 44, 44).
    const Case cases[] = {
        {"blue by default", {}, "rgb(15, 76, 178)", "rgb(227, 44, 44)"},
        {"crimson everywhere", {S::customerCrimsonStyle}, "rgb(151, 27, 47)", "rgb(151, 27, 47)"},
        {"crimson wins over green", {S::customerCrimsonStyle, S::customerGreenStyle}, "rgb(151, 27, 47)", "rgb(151, 27, 47)"},
        {"black-and-red by its first flag", {S::customerBlackRedStyle1}, "rgb(23, 23, 23)", "rgb(227, 44, 44)"},
        {"black-and-red by its second flag, over charcoal", {S::customerBlackRedStyle2, S::customerDarkStyle},
         "rgb(23, 23, 23)", "rgb(227, 44, 44)"},
        {"green over charcoal", {S::customerGreenStyle, S::customerDarkStyle}, "rgb(0, 137, 61)", "rgb(227, 44, 44)"},
        {"charcoal", {S::customerDarkStyle}, "rgb(27, 32, 38)", "rgb(227, 44, 44)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        setOnly(c.flags);
        FakeTitleBar bar0(0), bar1(1), bar2(2), bar3(3);
        for (FakeTitleBar *bar : {&bar0, &bar1, &bar2, &bar3})
            m_service.DialogTitleBar("SetStyle", bar);
        // The whole text is compared, so a changed space or a different order of properties fails
        // as well.
        EXPECT_EQ(bar0.styleSheet(), QStringLiteral("background: %1;color: white;").arg(c.index0));
        EXPECT_EQ(bar1.styleSheet(), QStringLiteral("background: %1;font-size:20px;color: white;").arg(c.index1));
        EXPECT_EQ(bar2.styleSheet(), bar0.styleSheet());
        EXPECT_EQ(bar3.styleSheet(), QStringLiteral("background: %1;color: white;").arg(c.index1));
    }
}

// The widgets get a green sheet beforehand, which tells the two outcomes apart: a method name that
// is not recognised leaves it in place, while a known name with a status out of range replaces it
// with an empty one.
TEST_F(StyleSheetTest, OnlyTheExactMethodNamesAct)
{
    FakeTitleBar bar(0);
    bar.setStyleSheet("color: green;");
    // Differences in case, a trailing space and an empty name must all fail to match "SetStyle".
    for (const char *method : {"setstyle", "SETSTYLE", "SetStyle ", ""})
        m_service.DialogTitleBar(method, &bar);
    EXPECT_EQ(bar.styleSheet(), QStringLiteral("color: green;"));

    QPushButton day;
    day.setStyleSheet("color: green;");
    // Status 2 is valid, so it is the name alone that keeps these two calls from acting.
    m_service.KxCalendarButton_("other", &day, 2);
    m_service.KxCalendarButton_("Select_true", &day, 2);
    EXPECT_EQ(day.styleSheet(), QStringLiteral("color: green;"));
    m_service.KxCalendarButton_("select_true", &day, 7);
    EXPECT_TRUE(day.styleSheet().isEmpty()) << "a status outside 0 to 3 clears the sheet";
    // The green sheet is set again because the call before has emptied it; without it the check
    // for -1 would pass even if nothing happened.
    day.setStyleSheet("color: green;");
    m_service.KxCalendarButton_("select_false", &day, -1);
    EXPECT_TRUE(day.styleSheet().isEmpty());
}

TEST_F(StyleSheetTest, CalendarDaysPickTheirSchemeByStatus)
{
    struct Case
    {
        const char *why;
        std::initializer_list<int> flags;
        // As the rows show: 0 is an ordinary day, 1 a weekend, 2 the selected day and 3 a day of
        // another month.
        int status;
        // Parts that must occur somewhere in the sheet; their order and the text between them are
        // left open.
        QStringList contains;
    };
    using S = KXAppSettings;
    const Case cases[] = {
        {"crimson ordinary day", {S::customerCrimsonStyle}, 0,
         {"color:black", "QPushButton:hover{background:rgb(203, 163, 168);}", "disabled{color:rgb(96, 90, 104);}"}},
        {"crimson weekend takes the blue look", {S::customerCrimsonStyle}, 1,
         {"color:rgb(190, 0, 0)", "hover{color:rgb(171, 0, 0);background:rgb(172, 203, 219);}"}},
        {"crimson selected day", {S::customerCrimsonStyle}, 2,
         {"color:rgb(255, 255, 255);background:rgb(152, 27, 47);", "disabled{color:rgb(0, 0, 0);}"}},
        {"black-and-red hover turns the text white", {S::customerBlackRedStyle1}, 0,
         {"hover{color:white;background:rgb(29, 98, 175);}"}},
        {"charcoal ordinary day in its dark ink, white under the pointer", {S::customerDarkStyle}, 0,
         {"color:rgb(27, 32, 38);", "hover{color:white;background:rgb(65, 67, 69);}",
          "disabled{color:rgb(96, 90, 104);}"}},
        {"charcoal weekend", {S::customerDarkStyle}, 1,
         {"color:rgb(190, 0, 0)", "hover{color:rgb(255, 142, 142);", "disabled{color:rgb(96, 90, 104);}"}},
        {"charcoal other month uses the common grey", {S::customerDarkStyle}, 3, {"color:rgb(96, 90, 104);"}},
        {"green other month uses the common grey", {S::customerGreenStyle}, 3,
         {"color:rgb(96, 90, 104);", "disabled{color:rgb(96, 90, 104);}"}},
        {"blue selected day", {}, 2, {"background:rgb(48, 125, 173);"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        setOnly(c.flags);
        QPushButton day;
        m_service.KxCalendarButton_("select_true", &day, c.status);
        const QString sheet = day.styleSheet();
        // Border and corner radius are the same for every scheme and status under "select_true";
        // only what follows varies.
        EXPECT_TRUE(sheet.startsWith("QPushButton{border:1px solid rgb(135, 135, 135);border-radius:4px;")) << sheet.toStdString();
        for (const QString &part : c.contains)
            EXPECT_TRUE(sheet.contains(part)) << part.toStdString() << " in " << sheet.toStdString();
        // Works in both directions: status 0 and 1 must have a hover rule, status 2 and 3 must
        // have none.
        EXPECT_EQ(sheet.contains("hover"), c.status < 2);
    }
    // "select_false" is checked by its full text, for one scheme and status: a white border, a
    // radius of 1px in place of 4px, and an orange background even under crimson.
    setOnly({S::customerCrimsonStyle});
    QPushButton day;
    m_service.KxCalendarButton_("select_false", &day, 2);
    EXPECT_EQ(day.styleSheet(), QStringLiteral("QPushButton{border:1px solid rgb(255, 255, 255);border-radius:1px;"
                                               "color:rgb(61, 56, 65);background:rgb(255, 128, 0);}"
                                               "QPushButton:disabled{color:rgb(61, 56, 65);}"));
}

// Covers 5 flags with 8 day buttons (2 methods by 4 statuses) and 4 title bars each, 60 sheets in
// all.
TEST_F(StyleSheetTest, EverySheetParses)
{
    KXCheckingMode::clear();
    KXCheckingMode::enable();
    for (int scheme = 0; scheme < 5; ++scheme) {
        setOnly({kStyleFlags[scheme]});
        for (const char *method : {"select_true", "select_false"}) {
            for (int status = 0; status < 4; ++status) {
                QPushButton day;
                m_service.KxCalendarButton_(method, &day, status);
                // The button is never shown, and Qt puts off applying a sheet until the widget is
                // polished; without this call a parse error would go unnoticed.
                day.ensurePolished();
            }
        }
        for (int index = 0; index < 4; ++index) {
            FakeTitleBar bar(index);
            m_service.DialogTitleBar("SetStyle", &bar);
            bar.ensurePolished();
        }
    }
    // The closing brace is left out on purpose. Exactly one entry must result: none would mean
    // that parse errors are not recorded at all, and more than one that a sheet from the loops
    // failed too. It has to be polished before recording stops.
    QPushButton broken;
    broken.setStyleSheet("QPushButton{color:red;");
    broken.ensurePolished();
    KXCheckingMode::disable();
    const QStringList report = KXCheckingMode::report();
    ASSERT_EQ(report.size(), 1) << report.join('\n').toStdString();
    EXPECT_TRUE(report[0].startsWith("style sheet: Could not parse stylesheet of object")) << "the detector works";
    KXCheckingMode::clear();
}
