#include "KXStyleSheet.h"

#include "settings/KXAppSettings.h"

namespace {

struct Rgb
{
    int r, g, b;
};

QString rgb(Rgb c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.r).arg(c.g).arg(c.b);
}

// Index 0 and 2 backgrounds per scheme; indexes 1 and 3 are red except for crimson. The green and the red are
// the schemes' hues just dark enough for white titles to read at 4.5:1.
constexpr Rgb kTitleBase[] = {{151, 27, 47}, {23, 23, 23}, {0, 137, 61}, {27, 32, 38}, {15, 76, 178}};
constexpr Rgb kTitleAlert{227, 44, 44};

// A colour or a keyword of the style-sheet language ("black", "transparent").
struct Paint
{
    const char *keyword;
    Rgb colour;
    QString text() const { return keyword ? QLatin1String(keyword) : rgb(colour); }
};
constexpr Paint kw(const char *keyword) { return {keyword, {0, 0, 0}}; }
constexpr Paint col(int r, int g, int b) { return {nullptr, {r, g, b}}; }

struct DayLook
{
    Paint text;
    Paint background;
    const Paint *hoverText; // null: the hover rule leaves the text colour alone
    const Paint *hoverBackground;
    Paint disabledText;
};

QString dayRule(const DayLook &look, const char *border, const char *radius)
{
    QString sheet = QStringLiteral("QPushButton{border:1px solid %1;border-radius:%2;color:%3;background:%4;}")
                        .arg(QLatin1String(border), QLatin1String(radius), look.text.text(),
                             look.background.text());
    if (look.hoverBackground) {
        sheet += QStringLiteral("QPushButton:hover{");
        if (look.hoverText)
            sheet += QStringLiteral("color:%1;").arg(look.hoverText->text());
        sheet += QStringLiteral("background:%1;}").arg(look.hoverBackground->text());
    }
    sheet += QStringLiteral("QPushButton:disabled{color:%1;}").arg(look.disabledText.text());
    return sheet;
}

constexpr Paint kNone = kw("transparent");
// Day texts lie on the white calendar in every scheme; each is its hue darkened to read there at 4.5:1 even
// in the thin digits ("3", "6"), whose strokes are drawn only in antialiased shades lighter than the colour.
// Charcoal writes its days in its own dark ink, as its pop-ups do.
constexpr Paint kGrey = col(96, 90, 104);
constexpr Paint kWeekendRed = col(190, 0, 0);
constexpr Paint kCharcoalInk = col(27, 32, 38);
constexpr Paint kWhite = kw("white");

// What a day under the pointer shows, indexed by scheme. Dark hovers turn the ordinary day white; the weekend
// red keeps its hue on every hover, darker on the light ones and lighter on the dark ones, just enough to
// read there at 4.5:1. Crimson's weekends take the blue look, so its weekend entry only completes the row.
struct Hover
{
    Paint background;
    const Paint *dayText; // null: ordinary days keep their text colour
    Paint weekendText;
};
const Hover kHover[] = {{col(203, 163, 168), nullptr, col(137, 0, 0)},
                        {col(29, 98, 175), &kWhite, col(255, 210, 210)},
                        {col(211, 229, 218), nullptr, col(203, 0, 0)},
                        {col(65, 67, 69), &kWhite, col(255, 142, 142)},
                        {col(172, 203, 219), nullptr, col(171, 0, 0)}};
// Selected-day backgrounds under white numbers, indexed by scheme.
constexpr Paint kSelected[] = {col(152, 27, 47), col(29, 98, 175), col(0, 137, 61), col(27, 32, 38),
                               col(48, 125, 173)};

DayLook selectTrueLook(int status)
{
    using S = KXStyleSheet::Scheme;
    switch (status) {
    case KXStyleSheet::OrdinaryDay: {
        const S s = KXStyleSheet::scheme();
        const Hover &hover = kHover[int(s)];
        return {s == S::Charcoal ? kCharcoalInk : kw("black"), kNone, hover.dayText, &hover.background,
                kGrey};
    }
    case KXStyleSheet::WeekendDay: {
        const Hover &hover = kHover[int(KXStyleSheet::scheme(true))];
        return {kWeekendRed, kNone, &hover.weekendText, &hover.background, kGrey};
    }
    case KXStyleSheet::SelectedDay: {
        const S s = KXStyleSheet::scheme();
        return {col(255, 255, 255), kSelected[int(s)], nullptr, nullptr,
                s == S::Charcoal ? col(65, 67, 69) : col(0, 0, 0)};
    }
    default:
        return {kGrey, kNone, nullptr, nullptr, kGrey};
    }
}

// The second look keeps its teal and orange hues; each text and background pair has the one of its two
// colours changed in lightness that needed the least change to read at 4.5:1: the backgrounds under white
// darker, the greys on the full teal and orange darker.
DayLook selectFalseLook(int status)
{
    static constexpr Paint teal = col(0, 174, 151);
    static constexpr Paint orange = col(255, 128, 0);
    static constexpr Paint darkTeal = col(0, 134, 116);
    static constexpr Paint darkOrange = col(186, 93, 0);
    switch (status) {
    case KXStyleSheet::OrdinaryDay:
    case KXStyleSheet::WeekendDay:
        return {kWhite, darkTeal, nullptr, &darkOrange, kWhite};
    case KXStyleSheet::SelectedDay: {
        static constexpr Paint greyOnOrange = col(61, 56, 65);
        return {greyOnOrange, orange, nullptr, nullptr, greyOnOrange};
    }
    default: {
        static constexpr Paint greyOnTeal = col(53, 49, 57);
        return {greyOnTeal, teal, nullptr, nullptr, greyOnTeal};
    }
    }
}

} // namespace

KXStyleSheet::KXStyleSheet(QObject *parent) : QObject(parent) {}

KXStyleSheet::Scheme KXStyleSheet::scheme(bool skipCrimson)
{
    const KXAppSettings *settings = KXAppSettings::instance();
    if (!settings)
        return Scheme::Blue;
    if (!skipCrimson && settings->flag(KXAppSettings::customerCrimsonStyle))
        return Scheme::Crimson;
    if (settings->flag(KXAppSettings::customerBlackRedStyle1) || settings->flag(KXAppSettings::customerBlackRedStyle2))
        return Scheme::BlackRed;
    if (settings->flag(KXAppSettings::customerGreenStyle))
        return Scheme::Green;
    if (settings->flag(KXAppSettings::customerDarkStyle))
        return Scheme::Charcoal;
    return Scheme::Blue;
}

QString KXStyleSheet::titleBarStyleSheet(int styleIndex)
{
    const Scheme s = scheme();
    const bool alert = (styleIndex == 1 || styleIndex == 3) && s != Scheme::Crimson;
    const QString background = rgb(alert ? kTitleAlert : kTitleBase[int(s)]);
    if (styleIndex == 1)
        return QStringLiteral("background: %1;font-size:20px;color: white;").arg(background);
    return QStringLiteral("background: %1;color: white;").arg(background);
}

QString KXStyleSheet::calendarButtonStyleSheet(const QString &method, int status, bool *known)
{
    const bool selectTrue = method == QLatin1String("select_true");
    const bool selectFalse = method == QLatin1String("select_false");
    if (known)
        *known = selectTrue || selectFalse;
    if (!selectTrue && !selectFalse)
        return QString();
    if (status < OrdinaryDay || status > OtherMonthDay)
        return QLatin1String("");
    if (selectTrue)
        return dayRule(selectTrueLook(status), "rgb(135, 135, 135)", "4px");
    return dayRule(selectFalseLook(status), "rgb(255, 255, 255)", "1px");
}
