#pragma once

#include <QObject>
#include <QString>

/** Colours set in code, per the customer variant's colour scheme: the dialog title bar and the calendar's
 *  day buttons get their own widget style sheets. No state; the scheme is read from the settings' customer
 *  flags at every call. Thread: GUI thread. */
class KXStyleSheet : public QObject
{
    Q_OBJECT
public:
    enum class Scheme { Crimson, BlackRed, Green, Charcoal, Blue };
    /** Day-button status numbers of the calendar. */
    enum CalendarStatus : int { OrdinaryDay = 0, WeekendDay = 1, SelectedDay = 2, OtherMonthDay = 3 };

    explicit KXStyleSheet(QObject *parent = nullptr);

    /** The scheme of the first customer flag that holds, in the order crimson, black-and-red, green,
     *  charcoal; blue when none does. skipCrimson leaves the crimson flag out. */
    static Scheme scheme(bool skipCrimson = false);

    /** The title bar's own style sheet for a style index (0 to 3). */
    static QString titleBarStyleSheet(int styleIndex);
    /** A day button's own style sheet for method "select_true" or "select_false"; empty for a status
     *  outside 0 to 3. *known is false (and the result null) for any other method. */
    static QString calendarButtonStyleSheet(const QString &method, int status, bool *known);

    /** With method exactly "SetStyle", sets the bar's own style sheet from bar->getStyleIndex(); any other
     *  method does nothing. */
    template <class Bar>
    void DialogTitleBar(const QString &method, Bar *bar) const
    {
        if (method == QLatin1String("SetStyle") && bar)
            bar->setStyleSheet(titleBarStyleSheet(bar->getStyleIndex()));
    }

    /** With method "select_true" or "select_false", sets the button's own style sheet for status (an
     *  empty one for a status outside 0 to 3); any other method does nothing. */
    template <class Button>
    void KxCalendarButton_(const QString &method, Button *button, int status) const
    {
        bool known = false;
        const QString sheet = calendarButtonStyleSheet(method, status, &known);
        if (known && button)
            button->setStyleSheet(sheet);
    }
};
