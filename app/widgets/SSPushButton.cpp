/*
 * Gives a push button its look in two ways: style sheets with one rule per state, and icons
 * exchanged as events arrive. setBorderImage() works out the slices and leaves the sheet to
 * setSSText(); the icon paths and the pressed mark live in m_icons. The event filter acts only on
 * the button's own events, so it has to be installed on the button itself.
 */
#include "SSPushButton.h"

#include <QEvent>

using namespace KXSkinnedButton;

namespace {

// Indexed by State, so the order must follow that enum. %1 is the picture's path and %2 its
// slices; the last two states have no rule.
const QString kBorderRules[int(State::Count)] = {
    QStringLiteral("QPushButton{border-image:url(%1) %2;}"),
    QStringLiteral("QPushButton:hover{border-image:url(%1) %2;}"),
    QStringLiteral("QPushButton:pressed{border-image:url(%1) %2; padding: 1px; margin: 1px;}"),
    QStringLiteral("QPushButton:disabled{border-image:url(%1) %2;}"),
    QString(),
    QString(),
};

} // namespace

SSPushButton::SSPushButton(QWidget *parent) : QPushButton(parent) {}

void SSPushButton::setBorderImage(const QString &path, const int &direction, const int &step, const int &kind,
                                  const int &start)
{
    // Must come first, since setSSText() reads the path from here.
    m_icons.normal = path;
    setSSText(sliceList(path, direction, step), kind, start);
}

void SSPushButton::setSSText(QString slices, int kind, int start)
{
    const auto &kinds = commonKinds();
    // An unknown kind leaves the present style sheet in place.
    if (kind < 0 || kind >= int(kinds.size()))
        return;
    setStyleSheet(assemble(kBorderRules, kinds[size_t(kind)], m_icons.normal, slices, start));
}

void SSPushButton::setImage(const QString &normal, const QString &hover, const QString &pressed,
                            const QString &disabled, int noPressedRule)
{
    // The flag is turned round: 0 passes true, any other number false.
    setStyleSheet(imageSheet("QPushButton", normal, hover, pressed, disabled, noPressedRule == 0));
}

void SSPushButton::setStatusIcon(QString normal, QString hover, QString pressed, QString disabled)
{
    m_icons.set(this, normal, hover, pressed, disabled);
}

void SSPushButton::switchStatusIcon()
{
    // Swaps only the stored paths; the icon on screen stays until one is next applied.
    std::swap(m_icons.normal, m_icons.hover);
}

void SSPushButton::setListButtonHidden(bool hidden, QWidget *container)
{
    KXSkinnedButton::setListButtonHidden(this, hidden, container);
}

void SSPushButton::Init()
{
    m_icons.pressedShown = false;
}

bool SSPushButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && m_icons.applyHover(this, event) == StatusIcons::Hover::NotHandled) {
        const bool checked = isChecked();
        // A press applies the pressed icon at once. A button checked from code gets it at its next
        // event, and pressedShown keeps later events from setting it again. Without a pressed icon
        // the hover one stands in.
        if (((checked && !m_icons.pressedShown) || event->type() == QEvent::MouseButtonPress) && isEnabled()) {
            if (!m_icons.pressed.isEmpty())
                setIconPath(this, m_icons.pressed);
            else if (!m_icons.hover.isEmpty())
                setIconPath(this, m_icons.hover);
            m_icons.pressedShown = true;
        } else if (isCheckable() && !checked && m_icons.pressedShown) {
            // The first event after unchecking brings the normal icon back, once.
            setIconPath(this, m_icons.normal);
            m_icons.pressedShown = false;
        }
    }
    return QPushButton::eventFilter(watched, event);
}
