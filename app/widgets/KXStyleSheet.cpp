#include "KXStyleSheet.h"

#include "KXAppSettings.h"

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
    const char *hoverText; // null: the hover rule leaves the text colour alone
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
            sheet += QStringLiteral("color:%1;").arg(QLatin1String(look.hoverText));
        sheet += QStringLiteral("background:%1;}").arg(look.hoverBackground->text());
    }
    sheet += QStringLiteral("QPushButton:disabled{color:%1;}").arg(look.disabledText.text());
    return sheet;
}

constexpr Paint kNone = kw("transparent");
// Day texts lie on the white calendar; each is its hue darkened just enough to read there at 4.5:1.
constexpr Paint kGrey = col(124, 115, 132);
constexpr Paint kWeekendRed = col(238, 0, 0);

// Hover backgrounds, indexed by scheme.
constexpr Paint kHover[] = {col(203, 163, 168), col(29, 98, 175), col(211, 229, 218), col(65, 67, 69),
                            col(172, 203, 219)};
// Selected-day backgrounds under white numbers, indexed by scheme.
constexpr Paint kSelected[] = {col(152, 27, 47), col(29, 98, 175), col(0, 137, 61), col(27, 32, 38),
                               col(48, 125, 173)};

DayLook selectTrueLook(int status)
{
    using S = KXStyleSheet::Scheme;
    switch (status) {
    case KXStyleSheet::OrdinaryDay: {
        const S s = KXStyleSheet::scheme();
        const bool dark = s == S::Charcoal;
        return {dark ? kw("white") : kw("black"), kNone, s == S::BlackRed ? "white" : nullptr,
                &kHover[int(s)], dark ? col(195, 195, 195) : kGrey};
    }
    case KXStyleSheet::WeekendDay: {
        const S s = KXStyleSheet::scheme(true);
        return {kWeekendRed, kNone, nullptr, &kHover[int(s)], s == S::Charcoal ? col(27, 32, 38) : kGrey};
    }
    case KXStyleSheet::SelectedDay: {
        const S s = KXStyleSheet::scheme();
        return {col(255, 255, 255), kSelected[int(s)], nullptr, nullptr,
                s == S::Charcoal ? col(65, 67, 69) : col(0, 0, 0)};
    }
    default: {
        const Paint grey = KXStyleSheet::scheme() == S::Charcoal ? col(195, 195, 195) : kGrey;
        return {grey, kNone, nullptr, nullptr, grey};
    }
    }
}

DayLook selectFalseLook(int status)
{
    static constexpr Paint orange = col(255, 128, 0);
    switch (status) {
    case KXStyleSheet::OrdinaryDay:
    case KXStyleSheet::WeekendDay:
        return {kw("white"), col(0, 174, 151), nullptr, &orange, kw("white")};
    case KXStyleSheet::SelectedDay:
        return {kGrey, orange, nullptr, nullptr, kGrey};
    default:
        return {kGrey, col(0, 174, 151), nullptr, nullptr, kGrey};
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
