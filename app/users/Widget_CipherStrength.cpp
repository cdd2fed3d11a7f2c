/*
 * Rates a password as it is typed and shows the result on three coloured bars. The text slot hands
 * each new text to levelOf(), which gives 0 to 3, and SetPasswordLevel() turns that number into
 * style sheets. The four sheets are built in InitPasswordStrength(), which the constructor runs
 * only after making the bars, because it dereferences them.
 */
#include "Widget_CipherStrength.h"

#include <QHBoxLayout>
#include <QRegularExpression>

Widget_CipherStrength::Widget_CipherStrength(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        layout->addSpacing(i == 0 ? 0 : 4);
        m_bars[i] = new QWidget(this);
        m_bars[i]->setMinimumWidth(40);
        m_bars[i]->setFixedHeight(10);
        m_bars[i]->setAttribute(Qt::WA_StyledBackground);
        layout->addWidget(m_bars[i]);
    }
    InitPasswordStrength();
}

void Widget_CipherStrength::InitPasswordStrength()
{
    const QString rule =
        QStringLiteral("QWidget#Widget_Password_Level{ background-color:rgb(%1);  border-radius: 10px;}");
    m_weak = rule.arg(QStringLiteral("228,51,51"));
    m_medium = rule.arg(QStringLiteral("255,210,55"));
    m_strong = rule.arg(QStringLiteral("80,198,100"));
    m_empty = rule.arg(QStringLiteral("231,233,234"));
    for (QWidget *bar : m_bars) {
        bar->setObjectName(tr("Widget_Password_Level"));
        bar->setStyleSheet(m_empty);
    }
}

void Widget_CipherStrength::SetPasswordLevel(unsigned char level)
{
    // Each bar starts out grey, so a fall from level 3 to 1 also clears the second and third bars.
    const QString *styles[3] = {&m_empty, &m_empty, &m_empty};
    if (level == 1)
        styles[0] = &m_weak;
    else if (level == 2)
        styles[0] = styles[1] = &m_medium;
    else if (level == 3)
        styles[0] = styles[1] = styles[2] = &m_strong;
    for (int i = 0; i < 3; ++i)
        m_bars[i]->setStyleSheet(*styles[i]);
}

int Widget_CipherStrength::levelOf(const QString &password)
{
    if (password.isEmpty())
        return 0;
    // Length is tested before the classes: "Ab1!" has all four kinds of character but stays weak.
    if (password.size() < 8)
        return 1;
    // Static, so the patterns are built on the first call and reused for later keystrokes. An
    // accented letter falls in the last class: "abcd123é" finds three classes and is strong.
    static const QRegularExpression classes[] = {QRegularExpression(QStringLiteral("[A-Z]+")),
                                                 QRegularExpression(QStringLiteral("([a-z]+)")),
                                                 QRegularExpression(QStringLiteral("((\\d+))")),
                                                 QRegularExpression(QStringLiteral("([^A-Za-z0-9]+)"))};
    int found = 0;
    for (const QRegularExpression &pattern : classes)
        if (pattern.match(password).hasMatch())
            ++found;
    return found >= 3 ? 3 : (found == 2 ? 2 : 1);
}

// An index outside 0 to 2 gives an empty string instead of reading past the array.
QString Widget_CipherStrength::barStyle(int bar) const
{
    return bar >= 0 && bar < 3 ? m_bars[bar]->styleSheet() : QString();
}

void Widget_CipherStrength::onPasswordEditTextChange(const QString &text)
{
    SetPasswordLevel(static_cast<unsigned char>(levelOf(text)));
}
