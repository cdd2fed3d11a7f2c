// The PageShot legibility check on a small window of plain Qt widgets, each drawn either readable or in one
// of the ways that hid texts and pictures from operators: text in nearly the colour of its background, a
// text cut by its widget, an icon whose file is missing or fully transparent, a button whose style sheet
// draws a bare shape, a faint pictogram, and dim tree items, table headers and menu entries. Each fault is
// found and named by its object name; the readable twins and a disabled button's dim text are not.
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/PageShot.h"

namespace {

using kxtest::PageShot;

// Each test builds widgets with known object names, grabs them through PageShot and searches the
// returned fault lines for expected fragments. In the first, add() names and styles each widget
// and puts it in the fixture's window, then shoot() shows that window and grabs it once, so every
// widget must be added and configured before that call. The second leaves the fixture's window
// alone and grabs its own menu twice, under a readable and then a dim style sheet.
QIcon drawnIcon(const QColor &ink, const QColor &paper)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(paper);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(4, 4, 12, 12), ink);
    return QIcon(pixmap);
}

QIcon transparentIcon()
{
    // The icon is not null: it holds a real 20 by 20 picture, so it takes a different path from
    // the icon of a missing file.
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

// The faults whose line starts with the object name.
QStringList faultsOf(const QStringList &all, const QString &objectName)
{
    QStringList found;
    for (const QString &line : all) {
        // The space ends the name, so asking for "tree" would not also collect lines of a widget
        // called "tree2".
        if (line.startsWith(objectName + QLatin1Char(' ')))
            found << line;
    }
    return found;
}

class LegibilityCheck : public ::testing::Test
{
protected:
    template <class W> W *add(W *widget, const char *name, const QString &sheet = QString())
    {
        widget->setObjectName(QLatin1String(name));
        if (!sheet.isEmpty())
            widget->setStyleSheet(sheet);
        // The layout belongs to m_window, so adding the widget makes it a child of that window,
        // which deletes it. Callers keep only a borrowed pointer.
        m_layout->addWidget(widget);
        return widget;
    }
    PageShot shoot()
    {
        // The selector matches by object name, so the test must have named m_window "window"
        // before this; otherwise the white ground is not applied.
        m_window.setStyleSheet(QStringLiteral("QWidget#window { background: #ffffff; }"));
        m_window.show();
        // An ASSERT cannot be used in a function that returns a value, so a failed wait is
        // recorded and the grab still happens.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        return PageShot::take(&m_window);
    }

    QWidget m_window;
    // Declared after m_window because its initialiser installs the layout on that window.
    QVBoxLayout *m_layout = new QVBoxLayout(&m_window);
};

TEST_F(LegibilityCheck, NamesEachHiddenTextAndPictureAndPassesTheirReadableTwins)
{
    m_window.setObjectName(QStringLiteral("window"));
    const QString label = QStringLiteral("QLabel { color: %1; background: %2; }");
    add(new QLabel(QStringLiteral("Readable")), "dark_on_white", label.arg("#202020", "#ffffff"));
    add(new QLabel(QStringLiteral("1")), "thin_digit", label.arg("#202020", "#ffffff"));
    // By the WCAG formula this pair gives about 1.23:1, which is why the table below looks for
    // "contrast 1.".
    add(new QLabel(QStringLiteral("Playback 1")), "black_on_near_black", label.arg("#000000", "#1c1c1c"));
    add(new QLabel(QStringLiteral("Tips")), "grey_on_grey", label.arg("#9a9a9a", "#c8c8c8"));
    auto *cut = add(new QLabel(QStringLiteral("December 2026")), "cut_label", label.arg("#000000", "#ffffff"));
    cut->setFixedWidth(24);
    auto *dots = add(new QPushButton(QStringLiteral("...")), "dots_button");
    // Without padding or border the whole width of 4 pixels is left to the text, so the cut comes
    // from the width alone.
    dots->setStyleSheet(QStringLiteral("QPushButton { padding: 0; border: none; }"));
    dots->setFixedWidth(4);
    auto *dim = add(new QPushButton(QStringLiteral("Setting")), "disabled_button",
                    QStringLiteral("QPushButton { color: #b0b0b0; background: #ffffff; border: none; }"));
    // The grey on white is only about 2.2:1, so it is the disabled state that must keep this
    // button off the list.
    dim->setEnabled(false);

    const QString flat = QStringLiteral("QToolButton { border: none; background: #ffffff; }");
    auto *missing = add(new QToolButton, "missing_icon", flat);
    missing->setIcon(QIcon(QStringLiteral(":/no/such/picture.png")));
    auto *empty = add(new QToolButton, "transparent_icon", flat);
    empty->setIcon(transparentIcon());
    auto *good = add(new QToolButton, "drawn_icon");
    good->setIcon(drawnIcon(Qt::black, Qt::white));
    auto *faint = add(new QToolButton, "faint_icon", flat);
    faint->setIcon(drawnIcon(QColor(0xd0, 0xd0, 0xd0), Qt::white));
    auto *bare = add(new QPushButton, "bare_circle",
                     QStringLiteral("QPushButton { background: #3070c0; border-radius: 16px; border: none; }"));
    // The radius of 16 is half of 32, which rounds the square into a full circle.
    bare->setFixedSize(32, 32);

    add(new QRadioButton, "bare_radio");
    add(new QRadioButton(QStringLiteral("Tree")), "named_radio", QStringLiteral("QRadioButton { color: #000000; }"));

    auto *tree = add(new QTreeWidget, "tree");
    tree->setHeaderLabels({QStringLiteral("Name")});
    tree->header()->setStyleSheet(QStringLiteral("QHeaderView::section { color: #d0d0d0; background: #ffffff; }"));
    auto *online = new QTreeWidgetItem(tree, {QStringLiteral("online channel")});
    // This item's own brush must win over the black that the tree's style sheet sets; it gives
    // about 2.4:1 on white. The next item has no brush and stays black.
    online->setForeground(0, QColor(0xff, 0x80, 0x80));
    new QTreeWidgetItem(tree, {QStringLiteral("readable channel")});
    tree->setStyleSheet(QStringLiteral("QTreeWidget { background: #ffffff; color: #000000; }"));

    const PageShot shot = shoot();
    const QStringList faults = shot.legibilityFaults();
    SCOPED_TRACE(faults.join(QLatin1Char('\n')).toStdString());

    struct Case
    {
        const char *why;
        // Usually a bare name, but it may go on into the fault line to single out one item of a
        // widget.
        const char *objectName;
        const char *fault; // a part of its fault line, or nullptr for none
    };
    const Case cases[] = {
        {"dark text on white reads", "dark_on_white", nullptr},
        {"a thin digit has few pixels of any one shade, and reads", "thin_digit", nullptr},
        {"black on near black", "black_on_near_black", "contrast 1."},
        {"grey on grey", "grey_on_grey", "contrast"},
        {"a month name cut by its label", "cut_label", "cut: needs"},
        {"three dots on a button too narrow for them", "dots_button", "cut: needs"},
        {"a disabled button's dim text says it is inactive", "disabled_button", nullptr},
        // Qt gives a missing file a null icon: the button then shows no picture at all.
        {"an icon whose file is missing", "missing_icon", "picture"},
        {"an icon of transparent pixels only", "transparent_icon", "empty picture"},
        {"a black square on white", "drawn_icon", nullptr},
        {"a pictogram barely darker than its button", "faint_icon", "faint picture"},
        {"a style sheet's bare circle", "bare_circle", "shows no picture"},
        {"a switch that is only a circle", "bare_radio", "bare indicator"},
        {"a switch that says what it switches", "named_radio", nullptr},
        {"a pale red item on white", "tree (QTreeWidget) text \"online channel\"", "contrast"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Only the part before the first space is the name: the tree case yields "tree", and the
        // filters below then narrow its lines to "online channel".
        const QStringList found = faultsOf(faults, QString::fromLatin1(c.objectName).section(QLatin1Char(' '), 0, 0));
        if (!c.fault) {
            EXPECT_TRUE(found.filter(QLatin1String(c.objectName)).isEmpty());
            continue;
        }
        // The filters are chained, so one and the same line must hold both the name and the fault.
        EXPECT_FALSE(found.filter(QLatin1String(c.objectName)).filter(QLatin1String(c.fault)).isEmpty());
    }
    EXPECT_TRUE(faults.filter(QStringLiteral("readable channel")).isEmpty());
    // Searched among all faults by its text, since the test gives the header no object name of its
    // own.
    EXPECT_FALSE(faults.filter(QStringLiteral("text \"Name\": contrast")).isEmpty()) << "the header section";
    // check() adds the legibility faults only when asked: existing callers keep their verdicts.
    const QString dir = QDir::temp().filePath(QStringLiteral("kx-legibility-shot"));
    EXPECT_TRUE(shot.check(dir, QStringLiteral("plain"), {}).isEmpty());
    // The same shot is checked again, so the lists must agree line for line and in order. With no
    // names required, nothing but legibility faults can appear.
    EXPECT_EQ(shot.check(dir, QStringLiteral("strict"), {}, PageShot::Checks::ShownAndLegible), faults);
}

TEST_F(LegibilityCheck, WeighsTheEntriesOfAnOpenMenu)
{
    QMenu menu;
    menu.setObjectName(QStringLiteral("menu"));
    menu.setStyleSheet(QStringLiteral("QMenu { background: #202020; color: #ffffff; }"
                                      "QMenu::item:disabled { color: #303030; }"));
    menu.addAction(QStringLiteral("About"));
    // Its disabled colour is only about 1.2:1 on the menu's ground, so the empty fault list below
    // depends on disabled entries being passed over.
    menu.addAction(QStringLiteral("Lock"))->setEnabled(false);
    // popup() returns at once, whereas exec() would block the test in the menu's own event loop.
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QStringList faults = PageShot::take(&menu).legibilityFaults();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

    // Replaces the whole former sheet while the menu stays open. The enabled "About" drops to
    // about 1.6:1 and must now be named.
    menu.setStyleSheet(QStringLiteral("QMenu { background: #202020; color: #404040; }"));
    const QStringList dim = PageShot::take(&menu).legibilityFaults();
    EXPECT_FALSE(dim.filter(QStringLiteral("\"About\": contrast")).isEmpty()) << dim.join(QLatin1Char('\n')).toStdString();
    menu.close();
}

} // namespace
