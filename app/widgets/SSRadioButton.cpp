/*
 * Builds the style sheet that draws a radio button's indicator from pictures. setBorderImage
 * stores the size rule and strip path, then hands the cut list to setSSText, which picks the rules
 * of a kind and has the templates filled in. setImage writes its sheet directly from single
 * pictures and leaves the stored members alone. Both ways end in setStyleSheet, so a later sheet
 * replaces an earlier one.
 */
#include "SSRadioButton.h"

#include <QDebug>

#include "settings/KXDebugLine.h"
#include "KXSkinnedButton.h"

using namespace KXSkinnedButton;

namespace {

// The array is sized by State::Count, so a state added without a template here would get a null
// string.
const QString kIndicatorRules[int(State::Count)] = {
    QStringLiteral("QRadioButton::indicator:unchecked{image:url(%1) %2;}"),
    QStringLiteral("QRadioButton::indicator:hover{image:url(%1) %2;}"),
    QStringLiteral("QRadioButton::indicator:pressed{image:url(%1) %2;}"),
    QStringLiteral("QRadioButton::indicator:disabled{image:url(%1) %2;}"),
    QStringLiteral("QRadioButton::indicator:checked{image:url(%1) %2;}"),
    QStringLiteral("QRadioButton::indicator:unchecked{image:url(%1) %2;}"),
};

// Size 0 gives an empty string, meaning no rule; 16 gives a width and a height of 16px.
QString sizeRule(int size)
{
    return size ? QStringLiteral("QRadioButton::indicator { width: %1px;height: %2px; }").arg(size).arg(size)
                : QString();
}

} // namespace

SSRadioButton::SSRadioButton(QWidget *parent) : QRadioButton(parent) {}

void SSRadioButton::setBorderImage(const QString &path, const int &direction, const int &step, const int &kind,
                                   const int &indicatorSize, const int &start)
{
    m_sizeRule = sizeRule(indicatorSize);
    // The size rule alone replaces the former sheet here, before kind is looked at; for a known
    // kind setSSText then sets the full sheet, with this rule at its head.
    if (!m_sizeRule.isEmpty())
        setStyleSheet(m_sizeRule);
    m_imagePath = path;
    setSSText(sliceList(path, direction, step), kind, start);
}

void SSRadioButton::setSSText(QString slices, int kind, int start)
{
    const auto &kinds = commonKinds();
    const Kind *rules = nullptr;
    // The table is tried first, so 7 and 8 reach their own rules only while it has at most seven
    // entries.
    if (kind >= 0 && kind < int(kinds.size()))
        rules = &kinds[size_t(kind)];
    else if (kind == 7)
        rules = &checkableKind();
    else if (kind == 8)
        rules = &normalDisabledKind();
    if (!rules)
        return;
    // Kind 7's normal rule is its unchecked rule; written once, as the indicator knows no plain state.
    Kind indicatorRules;
    for (const Rule &rule : *rules) {
        if (kind == 7 && rule.state == State::Normal)
            continue;
        indicatorRules.push_back(rule);
    }
    const QString sheet = m_sizeRule + assemble(kIndicatorRules, indicatorRules, m_imagePath, slices, start);
    if (kind == 7)
        KXDebugLine().noquote() << sheet;
    setStyleSheet(sheet);
}

void SSRadioButton::setImage(const QString &unchecked, const QString &hover, const QString &pressed,
                             const QString &disabled, int indicatorSize)
{
    // This size is local: a later setSSText still uses the size given to the last setBorderImage.
    QString sheet = sizeRule(indicatorSize);
    if (!unchecked.isEmpty())
        sheet += QStringLiteral("QRadioButton::indicator:unchecked{image: url(%1);}").arg(unchecked);
    if (!hover.isEmpty())
        sheet += QStringLiteral("QRadioButton::indicator:hover{image: url(%1);}").arg(hover);
    if (pressed.isEmpty()) {
        sheet += QStringLiteral("QRadioButton::indicator:pressed{padding: 1px; margin: 1px;}");
    } else {
        sheet += QStringLiteral("QRadioButton::indicator:pressed{image: url(%1);padding: 1px; margin: 1px;}")
                     .arg(pressed);
        // It stands after the hover rule, which weighs the same, so a checked button under the
        // mouse keeps this picture. The disabled rule comes last for the same reason.
        sheet += QStringLiteral("QRadioButton::indicator:checked{image: url(%1);}").arg(pressed);
    }
    if (!disabled.isEmpty())
        sheet += QStringLiteral("QRadioButton::indicator:disabled{image: url(%1);}").arg(disabled);
    setStyleSheet(sheet);
}
