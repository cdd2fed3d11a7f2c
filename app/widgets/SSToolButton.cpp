/*
 * Dresses a tool button in two ways: by a style sheet built from a strip or single pictures, and
 * by icons swapped as events arrive. setStatusIcon hands the paths to m_icons; from then on
 * eventFilter picks the icon, and pressedShown remembers that the pressed one was chosen. Both
 * ways share m_icons.normal, so the later of setBorderImage and setStatusIcon decides what it
 * holds.
 */
#include "SSToolButton.h"

#include <QEvent>

using namespace KXSkinnedButton;

namespace {

// A press also changes padding and margin by a pixel, so it shows even where two states share a
// tile.
const QString kBorderRules[int(State::Count)] = {
    QStringLiteral("QToolButton{border-image:url(%1) %2;}"),
    QStringLiteral("QToolButton:hover{border-image:url(%1) %2;}"),
    QStringLiteral("QToolButton:pressed{border-image:url(%1) %2; padding: 1px; margin: 1px;}"),
    QStringLiteral("QToolButton:disabled{border-image:url(%1) %2;}"),
    QStringLiteral("QToolButton:checked{border-image:url(%1) %2;}"),
    QStringLiteral("QToolButton:unchecked{border-image:url(%1) %2;}"),
};

} // namespace

SSToolButton::SSToolButton(QWidget *parent, bool hoverSignals) : QToolButton(parent), m_hoverSignals(hoverSignals)
{
}

void SSToolButton::setBorderImage(const QString &path, const int &direction, const int &step, const int &kind,
                                  const int &start)
{
    m_icons.normal = path;
    setSSText(sliceList(path, direction, step), kind, start);
}

void SSToolButton::setSSText(QString slices, int kind, int start)
{
    const auto &kinds = commonKinds();
    const Kind *rules = nullptr;
    if (kind >= 0 && kind < int(kinds.size()))
        rules = &kinds[size_t(kind)];
    else if (kind == 7)
        rules = &checkableKind();
    else if (kind == 8)
        rules = &normalDisabledKind();
    // Called by itself, setSSText uses the path m_icons.normal holds now, which switchStatusIcon
    // may have exchanged for the hover path.
    if (rules)
        setStyleSheet(assemble(kBorderRules, *rules, m_icons.normal, slices, start));
}

void SSToolButton::setImage(const QString &normal, const QString &hover, const QString &pressed,
                            const QString &disabled)
{
    setStyleSheet(imageSheet("QToolButton", normal, hover, pressed, disabled, true));
}

void SSToolButton::setStatusIcon(QString normal, QString hover, QString pressed, QString disabled)
{
    m_icons.set(this, normal, hover, pressed, disabled);
}

void SSToolButton::switchStatusIcon()
{
    // Only the paths change places, so a second call undoes the first.
    std::swap(m_icons.normal, m_icons.hover);
}

void SSToolButton::setListButtonHidden(bool hidden, QWidget *container)
{
    // The namespace is needed: the member of the same name hides the free function.
    KXSkinnedButton::setListButtonHidden(this, hidden, container);
}

void SSToolButton::Init()
{
    // A checked, enabled button then takes its pressed icon again at the next event that
    // applyHover leaves unhandled.
    m_icons.pressedShown = false;
}

bool SSToolButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this)
        return QToolButton::eventFilter(watched, event);
    switch (m_icons.applyHover(this, event)) {
    case StatusIcons::Hover::Entered:
        if (m_hoverSignals)
            emit MouseEnter();
        break;
    case StatusIcons::Hover::Left:
        if (m_hoverSignals)
            emit MouseLeave();
        break;
    case StatusIcons::Hover::Unchanged:
        break;
    case StatusIcons::Hover::NotHandled: {
        const bool checked = isChecked();
        // The check state is polled at events that are not about hovering. Checked with
        // pressedShown false means the button was checked since the last look; once the flag is
        // set, further events skip this unless they are presses.
        if (((checked && !m_icons.pressedShown) || event->type() == QEvent::MouseButtonPress) && isEnabled()) {
            if (!m_icons.pressed.isEmpty())
                setIconPath(this, m_icons.pressed);
            // Set even when the pressed path is empty, or a checked button would enter this branch
            // at every such event.
            m_icons.pressedShown = true;
        } else if (event->type() == QEvent::EnabledChange) {
            if (isEnabled())
                setIconPath(this, m_icons.normal);
            else if (!m_icons.disabled.isEmpty())
                setIconPath(this, m_icons.disabled);
        } else if (isCheckable() && !checked && m_icons.pressedShown) {
            // Reached after a check is removed: checked is false while pressedShown is still true.
            // Clearing the flag makes this run once per change.
            setIconPath(this, m_icons.normal);
            m_icons.pressedShown = false;
        }
        break;
    }
    }
    // The event is watched, not consumed. The filter runs before the button handles it, so a check
    // changed by a click is seen only at a later event.
    return QToolButton::eventFilter(watched, event);
}
