/*
 * Builds a pop-up grid of tool buttons from a fixed table and turns a click into the index of a
 * layout. setupUi() creates the buttons, then Init() gives them icons, records their view counts
 * and connects each to its own slot. The table row, the button array, the slot list and the
 * emitted index share one numbering, so an entry must hold the same place in all of them. A pick
 * only emits currentIndexChanged(); nothing here closes the pop-up.
 */
#include "KXVideoScreenLayoutMenu.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QToolButton>

#include "ResFun.h"

namespace {

struct Entry
{
    const char *object;
    // Only marked for translation in the table; setupUi() looks it up under the same context.
    const char *text;
    const char *icon;
    // Compared with the limit in setLayoutNums(). It does not identify an entry: 10 and 13 occur
    // twice each.
    int views;
};

// Index = layout index of the layout manager; its layouts 18 and 19 have no entry.
constexpr Entry kEntries[KXVideoScreenLayoutMenu::kEntryCount] = {
    {"m_pBtn1", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "1"), "preview/fullscreen_2", 1},
    {"m_pBtn4", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "4"), "preview/layout4_2", 4},
    {"m_pBtn6", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "6"), "preview/layout6", 6},
    {"m_pBtn8", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "8"), "preview/layout8", 8},
    {"m_pBtn9", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "9"), "preview/layout9", 9},
    {"m_pBtn10", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "10"), "preview/layout10", 10},
    {"m_pBtn101", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "10"), "preview/layout10_1", 10},
    {"m_pBtn13", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "13"), "preview/layout13", 13},
    {"m_pBtn131", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "13"), "preview/layout13_1", 13},
    {"m_pBtn14", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "14"), "preview/layout14", 14},
    {"m_pBtn16", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "16"), "preview/layout16", 16},
    {"m_pBtn17", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "17"), "preview/layout17", 17},
    {"m_pBtn19", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "19"), "preview/layout19", 19},
    {"m_pBtn22", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "22"), "preview/layout22", 22},
    {"m_pBtn25", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "25"), "preview/layout25", 25},
    {"m_pBtn32", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "32"), "preview/layout32", 32},
    {"m_pBtn64", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "64"), "preview/layout64", 64},
    {"m_pBtn128", QT_TRANSLATE_NOOP("KXVideoScreenLayoutMenu", "128"), "preview/layout128", 128},
};

constexpr int kPerRow = 6;

} // namespace

KXVideoScreenLayoutMenu::KXVideoScreenLayoutMenu(QWidget *parent) : QFrame(parent)
{
    // Must run before Init(), which dereferences the buttons stored here.
    setupUi();
    Init();
    // Makes this a window of its own even when it has a parent.
    setWindowFlags(Qt::Popup);
    setAttribute(Qt::WA_TranslucentBackground);
    // Applies to the whole window, so the buttons and their texts are see-through too.
    setWindowOpacity(0.7);
}

KXVideoScreenLayoutMenu::~KXVideoScreenLayoutMenu() = default;

void KXVideoScreenLayoutMenu::setupUi()
{
    setObjectName(QStringLiteral("KXVideoScreenLayoutMenu"));
    setWindowTitle(QStringLiteral("Form"));
    resize(270, 127);
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(10, 10, 10, 10);
    for (int k = 0; k < kEntryCount; ++k) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(kEntries[k].object));
        button->setIconSize(QSize(36, 36));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setText(QCoreApplication::translate("KXVideoScreenLayoutMenu", kEntries[k].text));
        // Entry 7 goes to row 7 / 6 = 1, column 7 % 6 = 1; the 18 entries fill three rows.
        gridLayout->addWidget(button, k / kPerRow, k % kPerRow);
        m_buttons[k] = button;
    }
}

void KXVideoScreenLayoutMenu::Init()
{
    using Slot = void (KXVideoScreenLayoutMenu::*)();
    // In table order: the slot at position k must emit k, or a button would select a layout other
    // than the one it pictures.
    static constexpr Slot kSlots[kEntryCount] = {
        &KXVideoScreenLayoutMenu::layout1Response,   &KXVideoScreenLayoutMenu::layout4Response,
        &KXVideoScreenLayoutMenu::layout6Response,   &KXVideoScreenLayoutMenu::layout8Response,
        &KXVideoScreenLayoutMenu::layout9Response,   &KXVideoScreenLayoutMenu::layout10Response,
        &KXVideoScreenLayoutMenu::layout101Response, &KXVideoScreenLayoutMenu::layout13Response,
        &KXVideoScreenLayoutMenu::layout131Response, &KXVideoScreenLayoutMenu::layout14Response,
        &KXVideoScreenLayoutMenu::layout16Response,  &KXVideoScreenLayoutMenu::layout17Response,
        &KXVideoScreenLayoutMenu::layout19Response,  &KXVideoScreenLayoutMenu::layout22Response,
        &KXVideoScreenLayoutMenu::layout25Response,  &KXVideoScreenLayoutMenu::layout32Response,
        &KXVideoScreenLayoutMenu::layout64Response,  &KXVideoScreenLayoutMenu::layout128Response,
    };
    for (int k = 0; k < kEntryCount; ++k) {
        QToolButton *button = m_buttons[k];
        button->setIcon(QIcon(ResFun::GetPngResUrlByName(QLatin1String(kEntries[k].icon), true)));
        // Replaces the table's name from setupUi() with one shared by all the buttons, so a single
        // style rule can address them by name. Afterwards a button can be told apart by entry(),
        // not by its object name.
        button->setObjectName(QStringLiteral("toolbutton"));
        // The map is ordered by button address, not by layout index; setLayoutNums() only hides
        // and counts, so the order does not matter there.
        m_views.insert(button, kEntries[k].views);
        connect(button, &QToolButton::clicked, this, kSlots[k]);
    }
}

QToolButton *KXVideoScreenLayoutMenu::entry(int index) const
{
    return index >= 0 && index < kEntryCount ? m_buttons[index] : nullptr;
}

int KXVideoScreenLayoutMenu::entryViews(int index)
{
    return index >= 0 && index < kEntryCount ? kEntries[index].views : 0;
}

void KXVideoScreenLayoutMenu::setLayoutNums(int n)
{
    // Counted from the view numbers, not from the buttons' visibility, which is false for all of
    // them while the pop-up itself is not shown.
    int shown = 0;
    for (auto it = m_views.cbegin(); it != m_views.cend(); ++it) {
        // The table's view counts never fall from one entry to the next, so the hidden entries are
        // the last ones and leave no gap among the rest.
        if (it.value() > n)
            it.key()->hide();
        else
            ++shown;
    }
    // One row is 84 high and the division adds 64 for each full six entries. With n = 16, 11
    // entries remain and 11 / 6 = 1, so the height is 64 + 84 = 148. With n = 9, 5 remain and the
    // width is 5 * 45 + 20 = 245.
    if (shown > kPerRow)
        setFixedSize(290, shown / kPerRow * 64 + 84);
    else if (shown == kPerRow)
        setFixedSize(290, 84);
    else
        setFixedSize(shown * 45 + 20, 84);
}

// In these slots the name carries the view count, while the signal carries the layout index.
void KXVideoScreenLayoutMenu::layout1Response()
{
    emit currentIndexChanged(0);
}
void KXVideoScreenLayoutMenu::layout4Response()
{
    emit currentIndexChanged(1);
}
void KXVideoScreenLayoutMenu::layout6Response()
{
    emit currentIndexChanged(2);
}
void KXVideoScreenLayoutMenu::layout8Response()
{
    emit currentIndexChanged(3);
}
void KXVideoScreenLayoutMenu::layout9Response()
{
    emit currentIndexChanged(4);
}
void KXVideoScreenLayoutMenu::layout10Response()
{
    emit currentIndexChanged(5);
}
// The second layout with 10 views: 5 x 5 with a 4 x 4 merge, 25 - 16 + 1 = 10.
void KXVideoScreenLayoutMenu::layout101Response()
{
    emit currentIndexChanged(6);
}
void KXVideoScreenLayoutMenu::layout13Response()
{
    emit currentIndexChanged(7);
}
// The second layout with 13 views: 5 x 5 with four 2 x 2 merges, 25 - 16 + 4 = 13.
void KXVideoScreenLayoutMenu::layout131Response()
{
    emit currentIndexChanged(8);
}
void KXVideoScreenLayoutMenu::layout14Response()
{
    emit currentIndexChanged(9);
}
void KXVideoScreenLayoutMenu::layout16Response()
{
    emit currentIndexChanged(10);
}
void KXVideoScreenLayoutMenu::layout17Response()
{
    emit currentIndexChanged(11);
}
void KXVideoScreenLayoutMenu::layout19Response()
{
    emit currentIndexChanged(12);
}
void KXVideoScreenLayoutMenu::layout22Response()
{
    emit currentIndexChanged(13);
}
void KXVideoScreenLayoutMenu::layout25Response()
{
    emit currentIndexChanged(14);
}
void KXVideoScreenLayoutMenu::layout32Response()
{
    emit currentIndexChanged(15);
}
void KXVideoScreenLayoutMenu::layout64Response()
{
    emit currentIndexChanged(16);
}
// The 12 x 12 grid with two 3 x 3 merges: 144 - 18 + 2 = 128 views.
void KXVideoScreenLayoutMenu::layout128Response()
{
    emit currentIndexChanged(17);
}
