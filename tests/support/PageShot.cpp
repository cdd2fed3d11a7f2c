/*
 * Grabs a window from the screen together with a list of its widgets and web elements, and judges
 * whether their texts and pictures can be read. take makes the grab, MarkCollector notes where
 * each visible widget draws, and webElements asks the page frames the same through a script.
 * legibilityFaults and illegibleTexts then cut those places out of the grab with region and weigh
 * them with textContrast. Places are kept in global coordinates, so that widgets, web elements and
 * the grab share one system, and region turns them into pixels of the image.
 */
#include "support/PageShot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kxtest {

namespace {


// Undoes the sRGB curve for one 8-bit channel: 0 gives 0 and 255 gives 1. The straight part
// reaches up to value 10 (10 / 255 = 0.0392); from 11 on the power applies.
double channelLuminance(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The relative luminance that contrastRatio works with. The weights add up to 1, so white gives 1
// and black 0, and green counts for most of it.
double luminance(const QColor &c)
{
    return 0.2126 * channelLuminance(c.red()) + 0.7152 * channelLuminance(c.green()) +
           0.0722 * channelLuminance(c.blue());
}

// The square is enough because two distances are only compared with each other. The largest, black
// to white, is 3 * 255 * 255 = 195075 and fits an int.
int distance2(QRgb a, QRgb b)
{
    const int r = qRed(a) - qRed(b);
    const int g = qGreen(a) - qGreen(b);
    const int bl = qBlue(a) - qBlue(b);
    return r * r + g * g + bl * bl;
}

QJsonObject rectJson(const QRect &r)
{
    return {{QStringLiteral("x"), r.x()},
            {QStringLiteral("y"), r.y()},
            {QStringLiteral("width"), r.width()},
            {QStringLiteral("height"), r.height()}};
}

// A view shows a few dozen rows; a page that shows more is weighed on its first ones.
constexpr int kMaxCellsPerView = 400;
// Below this a button's middle is one colour: its style sheet draws a bare shape and no picture.
constexpr double kMinPictureDetail = 1.25;

// What a widget's picture lacks without looking at the grab: nothing loaded, or nothing but transparency.
QString pictureFault(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return QStringLiteral("picture failed to load");
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // One pixel that is not fully transparent is enough here. Whether the picture can be
            // made out is for the grab to show, in legibilityFaults.
            if (qAlpha(row[x]) > 0)
                return QString();
        }
    }
    return QStringLiteral("empty picture (transparent)");
}

QString iconFault(const QIcon &icon, const QSize &size)
{
    // An icon may list no sizes and still draw a pixmap, so both signs must fail before it counts
    // as not loaded.
    if (icon.availableSizes().isEmpty() && icon.pixmap(size).isNull())
        return QStringLiteral("picture failed to load");
    return pictureFault(icon.pixmap(size));
}

// "cut: needs N px, has M" when a one-line text is wider than the room its widget gives it.
QString cutFault(const QFontMetrics &metrics, const QString &text, int room)
{
    // The huge rectangle leaves the text unbounded while it is measured. One pixel too many is let
    // pass: a text of 80 px is fine in 79 and gives a fault in 78.
    const int needed = metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, text).width();
    return needed > room + 1 ? QStringLiteral("cut: needs %1 px, has %2").arg(needed).arg(room) : QString();
}

QString plainText(const QString &text, Qt::TextFormat format)
{
    // The tags of a rich text are not drawn. Left in, they would count towards the width that
    // cutFault measures and appear in the mark's text.
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText();
    }
    return text;
}

// Collects a widget's marks in its own coordinates; take() clips and places them.
class MarkCollector
{
public:
    // The widget's state is read once and goes into each mark; addActions swaps it for the time of
    // one menu entry.
    explicit MarkCollector(QWidget *widget) : m_widget(widget), m_enabled(widget->isEnabled()) {}

    // The first matching kind decides, and a widget of no listed kind gives no marks. The order
    // matters: a QHeaderView is itself a QAbstractItemView, so it must be asked for before the
    // general view, or its sections would be read as cells.
    QList<ShotMark> collect()
    {
        QWidget *w = m_widget;
        if (auto *label = qobject_cast<QLabel *>(w))
            addLabel(label);
        else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            // Qt's own clear button of a line edit fades its icon in and out on purpose.
            if (!w->inherits("QLineEditIconButton"))
                addButton(button);
        }
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            addCombo(combo);
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            addLineEdit(edit);
        else if (auto *tabs = qobject_cast<QTabBar *>(w))
            addTabs(tabs);
        else if (auto *header = qobject_cast<QHeaderView *>(w))
            addHeader(header);
        else if (auto *view = qobject_cast<QAbstractItemView *>(w))
            addCells(view);
        else if (auto *menu = qobject_cast<QMenu *>(w))
            addActions(menu);
        return m_marks;
    }

private:
    // The rectangle is in the coordinates of in, or of the collector's widget when in is null. A
    // mark is added even when nothing of it shows, because its fault is reported all the same.
    void add(ShotMark::Kind kind, const QString &text, const QRect &local, const QString &fault = QString(),
             QWidget *in = nullptr)
    {
        ShotMark mark;
        mark.kind = kind;
        mark.text = text;
        // Cells and sections lie in the view's viewport: placed from there, kept inside it.
        QWidget *owner = in ? in : m_widget;
        // Measured where it shows: not under a sibling or child, not scrolled out of its parent.
        const QRect clipped = local.intersected(owner->visibleRegion().boundingRect());
        // A place that is clipped away becomes a null rectangle, which legibilityFaults takes as
        // nothing to weigh in the grab.
        mark.globalRect = clipped.isEmpty() ? QRect() : QRect(owner->mapToGlobal(clipped.topLeft()), clipped.size());
        mark.fault = fault;
        mark.enabled = m_enabled;
        m_marks << mark;
    }

    // A label shows a pixmap, a movie or a text, and is treated in that order. A movie and a blank
    // text give no mark.
    void addLabel(QLabel *label)
    {
        const QRect contents = label->contentsRect();
        const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
        if (!pixmap.isNull()) {
            // The pixmap's size counts device pixels, the label's contents do not: a 64 x 64
            // pixmap with a ratio of 2 takes up 32 x 32 here. With scaled contents the picture
            // fills the label whatever its own size.
            const QSize size = label->hasScaledContents() ? contents.size() : pixmap.size() / pixmap.devicePixelRatio();
            add(ShotMark::Kind::Picture, QStringLiteral("picture"),
                QStyle::alignedRect(label->layoutDirection(), label->alignment(), size, contents),
                pictureFault(pixmap));
            return;
        }
        if (label->movie())
            return;
        const QString text = plainText(label->text(), label->textFormat());
        if (text.trimmed().isEmpty())
            return;
        // Only a single line is measured for being cut; a text that wraps or holds line breaks may
        // be wider than the label and still show in full. The margin lies inside the contents on
        // both sides: 100 px with a margin of 4 leave 92 for the text.
        const bool oneLine = !label->wordWrap() && !text.contains(QLatin1Char('\n'));
        add(ShotMark::Kind::Text, text, contents,
            oneLine ? cutFault(label->fontMetrics(), text, contents.width() - 2 * std::max(0, label->margin()))
                    : QString());
    }

    // Marks icon and text separately, since each is weighed by a rule of its own. The style gives
    // the contents of check boxes, radio buttons and push buttons; for other buttons, tool buttons
    // among them, it is the whole button less 2 px on each side.
    void addButton(QAbstractButton *button)
    {
        QStyle *style = button->style();
        QStyleOptionButton option;
        // initFrom fills in the general state alone. Text, icon and icon size are set by hand, as
        // the style may work out the contents from them.
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const bool indicator = qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button);
        QRect contents = button->rect().adjusted(2, 2, -2, -2);
        if (qobject_cast<QCheckBox *>(button))
            contents = style->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
        else if (qobject_cast<QRadioButton *>(button))
            contents = style->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
        else if (qobject_cast<QPushButton *>(button))
            contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);

        const QString text = button->text();
        const bool hasIcon = !button->icon().isNull();
        auto *tool = qobject_cast<QToolButton *>(button);
        // Only tool buttons have a style of this kind; the others count as showing the text beside
        // the icon.
        const Qt::ToolButtonStyle toolStyle = tool ? tool->toolButtonStyle() : Qt::ToolButtonTextBesideIcon;
        const bool iconShown = hasIcon && toolStyle != Qt::ToolButtonTextOnly;
        // A tool button set to show its icon alone keeps its text without drawing it, so that text
        // must not be looked for in the grab.
        const bool textShown = !text.trimmed().isEmpty() && !(tool && toolStyle == Qt::ToolButtonIconOnly);
        // At most one of these branches adds a picture mark. A check box with neither text nor
        // icon gets none: the second branch is for radio buttons, and indicator keeps it out of
        // the third.
        if (iconShown) {
            const QString fault = iconFault(button->icon(), button->iconSize());
            // Where the icon sits beside a text is the style's: only an icon alone is measured in the grab.
            const QRect at = textShown ? QRect()
                                       : QStyle::alignedRect(button->layoutDirection(), Qt::AlignCenter,
                                                             button->iconSize().boundedTo(contents.size()), contents);
            add(ShotMark::Kind::Picture, QStringLiteral("icon"), at, fault);
        } else if (!textShown && qobject_cast<QRadioButton *>(button)) {
            // A choice among others says what it chooses; a bare indicator does not.
            add(ShotMark::Kind::Picture, QStringLiteral("indicator"), QRect(),
                QStringLiteral("neither text nor picture (a bare indicator)"));
        } else if (!textShown && !indicator) {
            // A button without text or icon shows the picture its style sheet gives; its middle must show it.
            const QRect middle(button->width() / 4, button->height() / 4, std::max(1, button->width() / 2),
                               std::max(1, button->height() / 2));
            // For a button of 40 x 20 this is the 20 x 10 at (10, 5), away from the border, whose
            // colour would otherwise pass for a picture. The lower bound of 1 keeps the area from
            // being empty on a tiny button.
            add(ShotMark::Kind::Picture, QStringLiteral("style sheet picture"), middle);
        }
        if (!textShown)
            return;
        // An icon beside the text takes its width and a gap of 4 px: contents of 100 px with a 16
        // px icon leave 80. Check boxes and radio buttons keep the full width of their contents.
        int room = contents.width();
        if (iconShown && toolStyle == Qt::ToolButtonTextBesideIcon && !indicator)
            room -= button->iconSize().width() + 4;
        QRect at = contents;
        // Narrows the mark to the strip at the bottom that holds the text, so that the icon's
        // colours are not weighed as text. On a button lower than the strip it starts at the top
        // of the contents.
        if (iconShown && tool && toolStyle == Qt::ToolButtonTextUnderIcon)
            at.setTop(std::max(contents.top(), contents.bottom() - button->fontMetrics().height() - 2));
        add(ShotMark::Kind::Text, text, at, cutFault(button->fontMetrics(), text, room));
    }

    void addCombo(QComboBox *combo)
    {
        if (combo->isEditable() || combo->currentText().trimmed().isEmpty())
            return; // an editable box shows its text in its own line edit
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        add(ShotMark::Kind::Text, combo->currentText(), field);
    }

    void addLineEdit(QLineEdit *edit)
    {
        // This is the text as drawn: in password mode the mask characters, not what was typed. An
        // empty field gives no mark, so its placeholder is not weighed.
        const QString shown = edit->displayText();
        if (shown.trimmed().isEmpty())
            return;
        QStyleOptionFrame option;
        option.initFrom(edit);
        add(ShotMark::Kind::Text, shown,
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit));
    }

    void addTabs(QTabBar *tabs)
    {
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i) || tabs->tabText(i).trimmed().isEmpty())
                continue;
            QRect rect = tabs->tabRect(i);
            // Moves the left edge past the icon and a gap of 4 px, which keeps the icon's colours
            // out of the text's contrast.
            if (!tabs->tabIcon(i).isNull())
                rect.setLeft(rect.left() + tabs->iconSize().width() + 4);
            add(ShotMark::Kind::Text, tabs->tabText(i), rect.adjusted(2, 2, -2, -2));
        }
    }

    void addActions(QMenu *menu)
    {
        for (QAction *action : menu->actions()) {
            if (!action->isVisible() || action->isSeparator() || action->text().trimmed().isEmpty())
                continue;
            // add takes the state from m_enabled, so the entry's own state stands in for the
            // menu's until its mark is made. A disabled entry is then not judged by its contrast.
            const bool enabled = m_enabled;
            m_enabled = enabled && action->isEnabled();
            // A single ampersand marks the shortcut letter and is not drawn: &Open is listed as
            // Open.
            add(ShotMark::Kind::Text, action->text().remove(QLatin1Char('&')), menu->actionGeometry(action));
            m_enabled = enabled;
        }
    }

    void addHeader(QHeaderView *header)
    {
        QAbstractItemModel *model = header->model();
        if (!model)
            return;
        const int count = header->count();
        // Runs over logical indexes, which the model and the section sizes go by. The viewport
        // position below already accounts for sections that were moved or scrolled.
        for (int logical = 0; logical < count; ++logical) {
            if (header->isSectionHidden(logical))
                continue;
            const QString text = model->headerData(logical, header->orientation(), Qt::DisplayRole).toString();
            if (text.trimmed().isEmpty())
                continue;
            const int at = header->sectionViewportPosition(logical);
            const int size = header->sectionSize(logical);
            const QRect rect = header->orientation() == Qt::Horizontal ? QRect(at, 0, size, header->height())
                                                                     : QRect(0, at, header->width(), size);
            // The sort arrow takes room from the section's text.
            const int arrow = header->isSortIndicatorShown() && header->sortIndicatorSection() == logical ? 14 : 0;
            // Only horizontal sections are measured for being cut. A section of 100 px has room
            // for 92, or for 78 when it carries the sort arrow.
            const QString cut = header->orientation() == Qt::Horizontal
                                    ? cutFault(header->fontMetrics(), text, size - 8 - arrow)
                                    : QString();
            add(ShotMark::Kind::Text, text, rect.adjusted(3, 2, -3, -2), cut, header->viewport());
        }
    }

    void addCell(QAbstractItemView *view, const QModelIndex &index)
    {
        // The rectangle is in viewport coordinates. A cell that is scrolled out of sight, or has
        // no rectangle at all, fails the test below and gives no marks.
        QRect rect = view->visualRect(index);
        if (!rect.intersects(view->viewport()->rect()))
            return;
        const QVariant decoration = index.data(Qt::DecorationRole);
        QSize iconSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
        const bool hasIcon = decoration.canConvert<QIcon>() && !decoration.value<QIcon>().isNull();
        if (hasIcon) {
            // The empty rectangle keeps the icon out of the grab's weighing, as the place is up to
            // the view's delegate. What is judged is whether the icon itself loaded and holds
            // anything.
            add(ShotMark::Kind::Picture, QStringLiteral("cell icon"), QRect(),
                iconFault(decoration.value<QIcon>(), iconSize), view->viewport());
        } else if (decoration.canConvert<QPixmap>() && !decoration.value<QPixmap>().isNull()) {
            iconSize = decoration.value<QPixmap>().size();
            add(ShotMark::Kind::Picture, QStringLiteral("cell icon"), QRect(),
                pictureFault(decoration.value<QPixmap>()), view->viewport());
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty())
            return;
        // The text starts after the decoration and a gap of 4 px: a cell from x 10 with a 16 px
        // icon has its text from x 30.
        if (hasIcon || decoration.canConvert<QPixmap>())
            rect.setLeft(rect.left() + iconSize.width() + 4);
        // Cells carry no fault for a cut text; they are judged by their contrast alone.
        add(ShotMark::Kind::Text, text, rect.adjusted(1, 1, -1, -1), QString(), view->viewport());
    }

    // Marks the cells that show, by the walk that fits the kind of view. The limit is tested once
    // per row, so a row is finished even when it passes it: with 30 columns the walk ends after 14
    // rows and 420 cells. Hidden columns count as well.
    void addCells(QAbstractItemView *view)
    {
        QAbstractItemModel *model = view->model();
        if (!model)
            return;
        int cells = 0;
        const QRect port = view->viewport()->rect();
        if (auto *tree = qobject_cast<QTreeView *>(view)) {
            // indexBelow walks the shown rows only, expanded children included.
            for (QModelIndex row = tree->indexAt(QPoint(1, 1)); row.isValid() && cells < kMaxCellsPerView;
                 row = tree->indexBelow(row)) {
                // The rows come from top to bottom, so the first one below the viewport ends the
                // walk.
                if (tree->visualRect(row).top() > port.bottom())
                    break;
                for (int column = 0; column < model->columnCount(row.parent()); ++column, ++cells) {
                    if (!tree->isColumnHidden(column))
                        addCell(view, row.sibling(row.row(), column));
                }
            }
            return;
        }
        if (auto *table = qobject_cast<QTableView *>(view)) {
            // rowAt gives -1 where no row lies. At the top that falls back to row 0. At the bottom
            // it means that the rows end above the viewport's edge, so the model's last row is
            // taken. A model without rows gives a last row of -1, and the loop does not run.
            const int firstRow = std::max(0, table->rowAt(0));
            int lastRow = table->rowAt(port.bottom());
            lastRow = lastRow < 0 ? model->rowCount(table->rootIndex()) - 1 : lastRow;
            for (int row = firstRow; row <= lastRow && cells < kMaxCellsPerView; ++row) {
                if (table->isRowHidden(row))
                    continue;
                for (int column = 0; column < model->columnCount(table->rootIndex()); ++column, ++cells) {
                    if (!table->isColumnHidden(column))
                        addCell(view, model->index(row, column, table->rootIndex()));
                }
            }
            return;
        }
        // Other views are walked from the model's first row, column 0 alone. A row out of sight
        // gives no mark in addCell but still counts towards the limit.
        for (int row = 0; row < model->rowCount(view->rootIndex()) && cells < kMaxCellsPerView; ++row, ++cells)
            addCell(view, model->index(row, 0, view->rootIndex()));
    }

    QWidget *m_widget;
    bool m_enabled;
    QList<ShotMark> m_marks;
};

// Names a mark in a line of the fault lists. A text of more than 60 characters is cut to 57 and
// three dots, and line breaks become spaces, so that a fault stays on one line.
QString describe(const ShotWidget &w, const ShotMark &mark)
{
    QString text = mark.text;
    if (text.size() > 60)
        text = text.left(57) + QStringLiteral("...");
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("%1 (%2) %3 \"%4\"")
        .arg(w.objectName.isEmpty() ? QStringLiteral("-") : w.objectName, w.className,
             mark.kind == ShotMark::Kind::Text ? QStringLiteral("text") : QStringLiteral("picture"), text);
}

// A small antialiased pictogram has few pixels of any one colour: its shades are grouped first.
QImage coarse(const QImage &area)
{
    QImage image = area.convertToFormat(QImage::Format_RGB32);
    // Clears the low four bits of each channel, which leaves 16 levels: 0x12 and 0x1f both become
    // 0x10. White becomes 0xf0 in each channel, so black on white weighs a little less here than
    // in the exact colours.
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] &= 0xfff0f0f0u;
    }
    return image;
}

QString colours(const TextContrast &c)
{
    return QStringLiteral("%1:1 (%2 on %3)").arg(c.ratio, 0, 'f', 2).arg(c.text.name(), c.background.name());
}

// The text a widget shows by itself, as the operator reads it: none for a label showing a picture.
QString shownText(QWidget *widget)
{
    // The || binds tighter than the question mark: a label with a pixmap or a movie gives no text,
    // any other gives its own.
    if (auto *label = qobject_cast<QLabel *>(widget))
        return !label->pixmap(Qt::ReturnByValue).isNull() || label->movie() ? QString() : label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentText();
    return {};
}

// Where a widget draws its text, in its own coordinates: buttons and combo boxes keep their indicator,
// frame and arrow out of it, so that only the text is weighed against its background.
QRect textRect(QWidget *widget)
{
    QStyle *style = widget->style();
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        if (qobject_cast<QCheckBox *>(widget))
            return style->subElementRect(QStyle::SE_CheckBoxContents, &option, widget);
        if (qobject_cast<QRadioButton *>(widget))
            return style->subElementRect(QStyle::SE_RadioButtonContents, &option, widget);
        // Tool buttons come here too and are given the rectangle of a push button's contents.
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, widget);
    }
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        option.editable = combo->isEditable();
        return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, widget);
    }
    // Labels draw their text somewhere in the whole widget, so all of it is weighed.
    return widget->rect();
}

// What an element draws of its own, where (in its frame's viewport) and in which state: a form field shows
// its value, a list box its chosen entry, anything else its own text nodes (its children's texts are theirs);
// its box and text clipped to what shows; its background is the first one of it or its ancestors that is not
// transparent ("" when none has one).
const QString kElementScript = QStringLiteral(R"((function (e) {
  // Rectangles as [left, top, right, bottom] in the frame's viewport.
  function cut(a, b) {
    return [Math.max(a[0], b[0]), Math.max(a[1], b[1]), Math.min(a[2], b[2]), Math.min(a[3], b[3])];
  }
  function empty(a) { return a[2] <= a[0] || a[3] <= a[1]; }
  var r = e.getBoundingClientRect();
  var box = [r.left, r.top, r.right, r.bottom];
  var tag = e.tagName.toLowerCase();
  var type = tag === 'input' ? (e.getAttribute('type') || 'text').toLowerCase() : '';
  var field = tag === 'input' || tag === 'textarea' || tag === 'select';
  var style = getComputedStyle(e);
  var out = {type: type, value: field ? String(e.value) : '', checked: !!e.checked, disabled: !!e.disabled,
             hidden: style.visibility !== 'visible', color: style.color, text: ''};
  var text = null;
  var valueShown = ['text', 'number', 'button', 'submit', 'reset', 'email', 'search', 'tel', 'url'];
  if (tag === 'select') {
    out.text = e.selectedIndex >= 0 ? e.options[e.selectedIndex].text : '';
    text = box;
  } else if (tag === 'textarea' || (tag === 'input' && valueShown.indexOf(type) >= 0)) {
    out.text = e.value;
    text = box;
  } else {
    for (var n = e.firstChild; n; n = n.nextSibling) {
      if (n.nodeType !== 3 || !n.nodeValue.trim())
        continue;
      out.text += ' ' + n.nodeValue;
      var range = document.createRange();
      range.selectNodeContents(n);
      var q = range.getBoundingClientRect();
      if (q.width <= 0 || q.height <= 0)
        continue;
      text = text ? [Math.min(text[0], q.left), Math.min(text[1], q.top), Math.max(text[2], q.right),
                     Math.max(text[3], q.bottom)]
                  : [q.left, q.top, q.right, q.bottom];
    }
  }
  out.text = out.text.replace(/\s+/g, ' ').trim();
  // What of it shows: inside the frame's viewport and every ancestor that clips its overflow, and not
  // under another element (a mask, a pop-up) where its visible part's middle is.
  var clip = [0, 0, window.innerWidth, window.innerHeight];
  for (var a = e.parentElement; a && a !== document.body && a !== document.documentElement; a = a.parentElement) {
    var s = getComputedStyle(a);
    if (s.overflowX !== 'visible' || s.overflowY !== 'visible') {
      var c = a.getBoundingClientRect();
      clip = cut(clip, [c.left, c.top, c.right, c.bottom]);
    }
  }
  box = cut(box, clip);
  if (!empty(box)) {
    // Hit testing passes through what takes no pointer (a message box that lets clicks through): such an
    // element is made to take it for the test.
    var passes = style.pointerEvents === 'none';
    var inline = e.style.pointerEvents;
    if (passes)
      e.style.pointerEvents = 'auto';
    var hit = document.elementFromPoint((box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
    if (passes)
      e.style.pointerEvents = inline;
    out.hidden = out.hidden || !hit || !(hit === e || e.contains(hit));
  }
  out.box = empty(box) ? [] : [box[0], box[1], box[2] - box[0], box[3] - box[1]];
  out.rect = [];
  if (text) {
    text = cut(text, clip);
    if (!empty(text))
      out.rect = [text[0], text[1], text[2] - text[0], text[3] - text[1]];
  }
  out.background = '';
  for (var b = e; b && !out.background; b = b.parentElement) {
    var colour = getComputedStyle(b).backgroundColor;
    if (colour && colour !== 'transparent' && !/^rgba\(.*,\s*0\)$/.test(colour))
      out.background = colour;
  }
  return out;
})(this))");

// The background of a frame's owner element, as kElementScript finds it.
const QString kBackgroundScript = QStringLiteral("(%1).background").arg(kElementScript);

// "rgb(r, g, b)" or "rgba(r, g, b, a)" as the computed style gives it; invalid for anything else.
QColor cssColour(const QString &css)
{
    // A text without brackets, the empty one included, gives an invalid colour, which the callers
    // take as no colour found. A fourth part is not read: rgba(255, 0, 0, 0.5) gives plain red.
    const int open = css.indexOf(QLatin1Char('('));
    const int close = css.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return QColor();
    const QStringList parts = css.mid(open + 1, close - open - 1).split(QLatin1Char(','));
    if (parts.size() < 3)
        return QColor();
    return QColor(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt());
}

QRect rectOf(const QVariant &list)
{
    const QVariantList v = list.toList();
    // The script gives an empty list for what is clipped away; it becomes a null rectangle here.
    if (v.size() != 4 || v[2].toDouble() <= 0 || v[3].toDouble() <= 0)
        return QRect();
    // Outward to whole pixels: a glyph's antialiased edge lies on the fraction.
    const double left = v[0].toDouble();
    const double top = v[1].toDouble();
    // For the list 10.4, 5, 20.2, 8 the corners are (10, 5) and (31, 13). QRect counts its bottom
    // right corner as inside, hence the step back by one: the result is 21 x 8 pixels.
    const QPoint from(int(std::floor(left)), int(std::floor(top)));
    const QPoint to(int(std::ceil(left + v[2].toDouble())), int(std::ceil(top + v[3].toDouble())));
    return QRect(from, to - QPoint(1, 1));
}

// A frame without a background of its own shows what lies behind it in the page that holds it.
QColor frameBackground(QWebFrame *frame, const QColor &base)
{
    // Climbs from frame to frame. At each step the script searches the owner element and its
    // ancestors in the parent's document, and the first colour found wins. The main frame has no
    // owner, so the climb ends there with base.
    for (; frame && frame->parentFrame(); frame = frame->parentFrame()) {
        const QColor found = cssColour(frame->ownerElement().evaluateJavaScript(kBackgroundScript).toString());
        if (found.isValid())
            return found;
    }
    return base;
}

// origin: where the frame's viewport lies in the view; clip: the part of the view it shows.
void frameElements(QWebView *view, QWebFrame *frame, const QPoint &origin, const QRect &clip,
                   QList<ShotElement> &out)
{
    // The colour used when neither the page nor the frames around it set a background.
    const QColor base = view->palette().color(QPalette::Base);
    // An element without an id is not listed, in child frames either.
    const QWebElementCollection found = frame->documentElement().findAll(QStringLiteral("[id]"));
    for (QWebElement element : found) {
        // The script runs with the element as this and returns one object, read here as a map. A
        // value that is missing from it reads as empty or false.
        const QVariantMap js = element.evaluateJavaScript(kElementScript).toMap();
        ShotElement e;
        e.id = element.attribute(QStringLiteral("id"));
        e.tag = element.tagName().toLower();
        e.type = js.value(QStringLiteral("type")).toString();
        // Holds the texts of the element's children too; shownText below is the element's own
        // text.
        e.text = element.toPlainText();
        e.value = js.value(QStringLiteral("value")).toString();
        e.checked = js.value(QStringLiteral("checked")).toBool();
        e.enabled = !js.value(QStringLiteral("disabled")).toBool();
        e.color = cssColour(js.value(QStringLiteral("color")).toString());
        e.background = cssColour(js.value(QStringLiteral("background")).toString());
        if (!e.background.isValid())
            e.background = frameBackground(frame, base);
        e.view = view->objectName();
        // The script measures in the frame's viewport. origin moves the box into the view, and
        // clip cuts it to the part of the view that the frame really shows.
        const QRect box = rectOf(js.value(QStringLiteral("box"))).translated(origin).intersected(clip);
        e.shown = !js.value(QStringLiteral("hidden")).toBool() && !box.isEmpty();
        // An element that does not show keeps its default places and shown text, so callers must
        // ask shown before they use them.
        if (e.shown) {
            e.globalRect = QRect(view->mapToGlobal(box.topLeft()), box.size());
            e.shownText = js.value(QStringLiteral("text")).toString();
            const QRect text = rectOf(js.value(QStringLiteral("rect"))).translated(origin).intersected(clip);
            if (!text.isEmpty())
                e.textRect = QRect(view->mapToGlobal(text.topLeft()), text.size());
        }
        out << e;
    }
    for (QWebFrame *child : frame->childFrames()) {
        // A child frame's geometry lies in its parent's document; the parent's scrolling moves it.
        const QRect place = child->geometry().translated(origin - frame->scrollPosition());
        // Scroll bars lie over the frame's edge and show nothing of the page: a child 300 px wide
        // with a bar of 15 px shows 285.
        QRect port = place;
        port.setWidth(port.width() - child->scrollBarGeometry(Qt::Vertical).width());
        port.setHeight(port.height() - child->scrollBarGeometry(Qt::Horizontal).height());
        // The child's origin may lie outside the view when its parent is scrolled. The clip can
        // only shrink on the way down, so nothing counts as shown beyond a frame that encloses it.
        frameElements(view, child, place.topLeft(), port.intersected(clip), out);
    }
}

// Judges the colours that the page computed, without looking at the grab, so a poor pair of
// colours is reported whatever the pixels say.
QString declaredFault(const ShotElement &e)
{
    const double ratio = contrastRatio(e.color, e.background);
    if (ratio >= kMinTextContrast)
        return QString();
    return QStringLiteral("computed colours %1:1 (%2 on %3)")
        .arg(ratio, 0, 'f', 2)
        .arg(e.color.name(), e.background.name());
}

} // namespace

// Settles the window first, then grabs it, then lists widgets and web elements. Picture and list
// describe the same state only as long as nothing changes the window between these steps. The shot
// is empty when the window is deleted on the way.
PageShot PageShot::take(QWidget *window)
{
    // The events run here may delete the window (a waiting dialog its request's answer closes): then there
    // is nothing to take.
    const QPointer<QWidget> alive(window);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (!alive)
        return PageShot();
    // repaint() paints into the backing store and flushes it; sync() returns once the X server has it.
    window->repaint();
    QGuiApplication::sync();
    // sync runs events as well, so the window may be gone by now.
    if (!alive)
        return PageShot();

    PageShot shot;
    shot.globalRect = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    shot.windowClass = QString::fromLatin1(window->metaObject()->className());
    QScreen *screen = window->screen();
    // The grab counts from the screen's own corner: a window at x 2000 on a screen that begins at
    // 1920 is taken from x 80.
    const QRect r = shot.globalRect.translated(-screen->geometry().topLeft());
    shot.image = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height())
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32);

    QList<QWidget *> all = {window};
    all += window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        // findChildren also returns dialogs and pop-ups, which are windows of their own and not
        // part of this grab.
        if (w->window() != window)
            continue;
        ShotWidget entry{w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                         QRect(w->mapToGlobal(QPoint(0, 0)), w->size()), {}};
        // Marks are made for visible widgets alone. The others go into the hidden list, which lets
        // faults tell a hidden widget from a missing one.
        if (w->isVisible())
            entry.marks = MarkCollector(w).collect();
        (w->isVisible() ? shot.widgets : shot.hidden) << entry;
    }
    shot.elements = webElements(window);
    // Web elements join the widgets' lists under their id, so that named, faults and
    // legibilityFaults treat both alike.
    for (const ShotElement &e : qAsConst(shot.elements)) {
        ShotWidget entry{e.id, QStringLiteral("WebElement"), e.globalRect, {}};
        if (e.shown && !e.shownText.isEmpty()) {
            ShotMark mark;
            mark.text = e.shownText;
            mark.globalRect = e.textRect;
            mark.enabled = e.enabled;
            // What cannot be used need not be read: its dimness is how it says so.
            mark.fault = e.enabled ? declaredFault(e) : QString();
            entry.marks << mark;
        }
        (e.shown ? shot.widgets : shot.hidden) << entry;
    }
    return shot;
}

// Names need not be unique, hence a list. The hidden widgets are not searched.
QList<ShotWidget> PageShot::named(const QString &objectName) const
{
    QList<ShotWidget> found;
    for (const ShotWidget &w : widgets) {
        if (w.objectName == objectName)
            found << w;
    }
    return found;
}

// Texts and places are read from the live widgets and pages, but the pixels come from the grab
// made earlier, so the window must not move or change between take and this call. Among the
// widgets only the descendants of root are weighed, not root itself.
QStringList PageShot::illegibleTexts(QWidget *root, int *checked) const
{
    QStringList faults;
    int weighed = 0;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        const QString text = shownText(widget);
        if (!widget->isVisible() || text.trimmed().isEmpty())
            continue;
        const QString what = QStringLiteral("%1 \"%2\" (%3)")
                                 .arg(QString::fromLatin1(widget->metaObject()->className()), text,
                                      widget->objectName());
        // The shot's entry of this widget: its object name and place.
        const QRect global = globalRectOf(widget);
        // Name and place together pick the entry, as several widgets may share a name or have
        // none.
        QRect listed;
        for (const ShotWidget &w : named(widget->objectName())) {
            if (w.globalRect == global) {
                listed = w.globalRect;
                break;
            }
        }
        if (listed.isEmpty())
            faults << what + QStringLiteral(" is not in the shot's list");
        // textRect answers in the widget's own coordinates; the corner of the listed entry moves
        // it into the global ones that region expects.
        const TextContrast c = textContrast(region(textRect(widget).translated(listed.topLeft())));
        // The two checks are independent, so one text can add more than one line.
        if (c.inkPixels <= 0)
            faults << what + QStringLiteral(" shows no text");
        if (c.ratio < kMinTextContrast)
            faults << what + QStringLiteral(": ") + describe(c);
        ++weighed;
    }
    // Web texts are judged twice, by their computed colours and by their pixels, because either
    // can fail where the other passes.
    for (const ShotElement &e : webElements(root)) {
        if (!e.shown || e.shownText.isEmpty())
            continue;
        const QString what = QStringLiteral("%1 \"%2\" (%3)").arg(e.tag, e.shownText, e.id);
        const QString declared = declaredFault(e);
        if (!declared.isEmpty())
            faults << what + QStringLiteral(": ") + declared;
        if (e.textRect.isEmpty()) {
            faults << what + QStringLiteral(" shows no text in the visible part of its page");
        } else {
            const TextContrast c = weighText(region(e.textRect));
            if (c.inkPixels <= 0)
                faults << what + QStringLiteral(" shows no text");
            if (c.ratio < kMinTextContrast)
                faults << what + QStringLiteral(": ") + describe(c);
        }
        ++weighed;
    }
    // The number of texts weighed lets a caller tell no faults among many texts from nothing to
    // weigh at all.
    if (checked)
        *checked = weighed;
    return faults;
}

// Only widgets that lie wholly within area count; one that sticks out by a single pixel is left
// out.
QList<ShotWidget> PageShot::inside(const QRect &area) const
{
    QList<ShotWidget> found;
    for (const ShotWidget &w : widgets) {
        if (area.contains(w.globalRect))
            found << w;
    }
    return found;
}

QImage PageShot::region(const QRect &global) const
{
    // With the window at (100, 50), the global point (110, 60) is pixel (10, 10) of the image.
    // What lies outside the image is cut off. The empty case must be caught below, because copy
    // with a null rectangle would return the whole picture.
    const QRect local = global.translated(-globalRect.topLeft()).intersected(image.rect());
    return local.isEmpty() ? QImage() : image.copy(local);
}

QJsonDocument PageShot::toJson() const
{
    QJsonArray list;
    for (const ShotWidget &w : widgets) {
        QJsonObject entry = rectJson(w.globalRect);
        entry.insert(QStringLiteral("objectName"), w.objectName);
        entry.insert(QStringLiteral("className"), w.className);
        // The key is left out when there are no marks, and so is the fault of a mark without one;
        // a reader must allow for both.
        if (!w.marks.isEmpty()) {
            QJsonArray marks;
            for (const ShotMark &m : w.marks) {
                QJsonObject mark = rectJson(m.globalRect);
                mark.insert(QStringLiteral("kind"), m.kind == ShotMark::Kind::Text ? QStringLiteral("text")
                                                                                  : QStringLiteral("picture"));
                mark.insert(QStringLiteral("text"), m.text);
                mark.insert(QStringLiteral("enabled"), m.enabled);
                if (!m.fault.isEmpty())
                    mark.insert(QStringLiteral("fault"), m.fault);
                marks.append(mark);
            }
            entry.insert(QStringLiteral("marks"), marks);
        }
        list.append(entry);
    }
    QJsonObject window = rectJson(globalRect);
    window.insert(QStringLiteral("className"), windowClass);
    QJsonObject all{{QStringLiteral("window"), window}, {QStringLiteral("widgets"), list}};
    // Pages are written a second time in full, since the widgets' list holds only their id, place
    // and mark.
    if (!elements.isEmpty()) {
        QJsonArray page;
        for (const ShotElement &e : elements)
            page.append(elementJson(e));
        all.insert(QStringLiteral("elements"), page);
    }
    return QJsonDocument(all);
}

bool PageShot::save(const QString &dir, const QString &name) const
{
    if (!QDir().mkpath(dir))
        return false;
    // Picture and list share their base name. The picture is written first and the chain stops at
    // the first failure, so no list is written beside a picture that could not be saved; a null
    // image fails there too.
    QFile json(QDir(dir).filePath(name + QStringLiteral(".json")));
    return image.save(QDir(dir).filePath(name + QStringLiteral(".png"))) && json.open(QIODevice::WriteOnly) &&
           json.write(toJson().toJson()) > 0;
}

QStringList PageShot::faults(const QStringList &expected) const
{
    QStringList found;
    if (image.isNull()) {
        found << QStringLiteral("no picture");
    } else {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        // The top byte of an RGB32 pixel carries no colour and is forced to ff on both sides of
        // the comparison. The loops end at the first pixel that differs.
        const QRgb first = rgb.pixel(0, 0) | 0xff000000u;
        bool blank = true;
        for (int y = 0; blank && y < rgb.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = 0; blank && x < rgb.width(); ++x)
                blank = (row[x] | 0xff000000u) == first;
        }
        if (blank)
            found << QStringLiteral("blank picture (%1 only)").arg(QColor(first).name());
    }
    for (const QString &name : expected) {
        const QList<ShotWidget> shown = named(name);
        // One entry with an area is enough for a name, even when others of that name are empty.
        const bool withArea = std::any_of(shown.cbegin(), shown.cend(),
                                          [](const ShotWidget &w) { return !w.globalRect.isEmpty(); });
        if (withArea)
            continue;
        // From here on the name has failed, and the reason is the first that fits: shown without
        // an area, known but hidden, or not there at all.
        if (!shown.isEmpty())
            found << QStringLiteral("%1: zero-sized").arg(name);
        else if (std::any_of(hidden.cbegin(), hidden.cend(),
                             [&](const ShotWidget &w) { return w.objectName == name; }))
            found << QStringLiteral("%1: hidden").arg(name);
        else
            found << QStringLiteral("%1: missing").arg(name);
    }
    return found;
}

// Turns the marks of the shown widgets into fault lines, with at most one line for a mark. Texts
// and pictures have limits of their own.
QStringList PageShot::legibilityFaults() const
{
    QStringList found;
    for (const ShotWidget &w : widgets) {
        for (const ShotMark &mark : w.marks) {
            // A fault found when the mark was made settles it: the pixels are not weighed on top.
            if (!mark.fault.isEmpty()) {
                found << QStringLiteral("%1: %2").arg(describe(w, mark), mark.fault);
                continue;
            }
            // Nothing of the mark shows, or its exact place is unknown, so there are no pixels to
            // judge.
            if (mark.globalRect.isEmpty())
                continue;
            const QImage area = region(mark.globalRect);
            // A thin glyph ("1", "3") may have no three pixels of one exact shade: weighText groups its shades.
            const TextContrast c = mark.kind == ShotMark::Kind::Text ? weighText(area) : textContrast(coarse(area));
            // A picture of a single colour is reported even on a disabled widget, whereas a faint
            // one is reported only when the widget is enabled.
            if (mark.kind == ShotMark::Kind::Text) {
                // What cannot be used need not be read; its dimness is how it says so.
                if (mark.enabled && c.ratio < kMinTextContrast)
                    found << QStringLiteral("%1: contrast %2").arg(describe(w, mark), colours(c));
            } else if (c.ratio < kMinPictureDetail) {
                found << QStringLiteral("%1: shows no picture (one colour, %2)").arg(describe(w, mark), c.background.name());
            } else if (mark.enabled && c.ratio < kMinPictureContrast) {
                found << QStringLiteral("%1: faint picture %2").arg(describe(w, mark), colours(c));
            }
        }
    }
    return found;
}

QStringList PageShot::check(const QString &dir, const QString &name, const QStringList &expected,
                            Checks checks) const
{
    QStringList found;
    // A failed save becomes one more fault and does not stop the checks, so that a caller gets
    // them all in one run.
    if (!save(dir, name))
        found << QStringLiteral("not saved into %1").arg(dir);
    found += faults(expected);
    if (checks == Checks::ShownAndLegible)
        found += legibilityFaults();
    return found;
}

// The order of the two colours does not matter. Black and white give (1 + 0.05) / (0 + 0.05) = 21,
// equal colours give 1, and the added 0.05 keeps the divisor above zero.
double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The grouped shades are tried only when the exact ones fall short, and kept only when they give
// more, so grouping can never turn a readable text into a fault.
TextContrast weighText(const QImage &area)
{
    TextContrast c = textContrast(area);
    if (c.ratio < kMinTextContrast) {
        const TextContrast grouped = textContrast(coarse(area));
        if (grouped.ratio > c.ratio)
            c = grouped;
    }
    return c;
}

QString describe(const TextContrast &c)
{
    return QStringLiteral("text %1 on %2: %3:1, %4 ink pixels, %5 glyphs")
        .arg(c.text.name(), c.background.name())
        .arg(c.ratio, 0, 'f', 2)
        .arg(c.inkPixels)
        .arg(c.inkRuns);
}

QList<ShotElement> webElements(QWidget *root)
{
    QList<ShotElement> found;
    QList<QWebView *> views = root->findChildren<QWebView *>();
    // findChildren leaves out root itself, so a root that is a web view is added by hand.
    if (auto *self = qobject_cast<QWebView *>(root))
        views.prepend(self);
    for (QWebView *view : qAsConst(views)) {
        // Skips views in another window, which lie outside the grab of this one, and views that do
        // not show.
        if (!view->isVisible() || view->window() != root->window())
            continue;
        QWebFrame *main = view->page()->mainFrame();
        // The page shows in the view less its scroll bars. Cutting this with the visible region
        // below also leaves out what a parent or a sibling covers.
        QRect port = view->rect();
        port.setWidth(port.width() - main->scrollBarGeometry(Qt::Vertical).width());
        port.setHeight(port.height() - main->scrollBarGeometry(Qt::Horizontal).height());
        frameElements(view, main, QPoint(0, 0), port.intersected(view->visibleRegion().boundingRect()), found);
    }
    return found;
}

QJsonObject elementJson(const ShotElement &e, const QPoint &shift)
{
    // shift moves the place into the caller's coordinates. An empty place is not moved, so an
    // element that does not show is written with zeros and not as a point at shift.
    QJsonObject json = rectJson(e.globalRect.isEmpty() ? QRect() : e.globalRect.translated(shift));
    json.insert(QStringLiteral("id"), e.id);
    json.insert(QStringLiteral("tag"), e.tag);
    json.insert(QStringLiteral("type"), e.type);
    json.insert(QStringLiteral("text"), e.text);
    json.insert(QStringLiteral("value"), e.value);
    json.insert(QStringLiteral("checked"), e.checked);
    json.insert(QStringLiteral("enabled"), e.enabled);
    json.insert(QStringLiteral("shown"), e.shown);
    json.insert(QStringLiteral("color"), e.color.name());
    json.insert(QStringLiteral("background"), e.background.name());
    json.insert(QStringLiteral("view"), e.view);
    return json;
}

// take builds its entries by the same rule, which is what lets illegibleTexts find a widget by
// comparing rectangles for equality.
QRect globalRectOf(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Takes the commonest colour as the background and, among the colours with at least minTextPixels
// pixels, the one with the highest contrast to it as the text, so that a few stray pixels do not
// pass for a text. When no colour stands out, both are the same, the ratio is 1 and no ink is
// counted. A null area returns the default result.
TextContrast textContrast(const QImage &area, int minTextPixels)
{
    TextContrast result;
    if (area.isNull())
        return result;
    const QImage image = area.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[row[x] | 0xff000000u];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    // Starts from the background, whose ratio to itself is 1, so a colour must differ in luminance
    // to take its place.
    QRgb text = background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() >= minTextPixels && contrastRatio(QColor(it.key()), QColor(background)) >
                                                contrastRatio(QColor(text), QColor(background)))
            text = it.key();
    }
    result.background = QColor(background);
    result.text = QColor(text);
    result.ratio = contrastRatio(result.text, result.background);
    if (text == background)
        return result;

    // Ink rows that touch form a band (a line of text, a logo); glyphs are counted per band.
    std::vector<bool> inkColumn(size_t(image.width()), false);
    // Counts the runs of neighbouring ink columns in the band that just ended: columns 1 1 0 1 0 0
    // 1 make 3 runs. The result keeps the largest count of a single band, not the sum, and the
    // columns are cleared for the next one.
    const auto closeBand = [&] {
        int runs = 0;
        for (size_t x = 0; x < inkColumn.size(); ++x) {
            if (inkColumn[x] && (x == 0 || !inkColumn[x - 1]))
                ++runs;
        }
        result.inkRuns = std::max(result.inkRuns, runs);
        std::fill(inkColumn.begin(), inkColumn.end(), false);
    };
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        bool rowInk = false;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x] | 0xff000000u;
            // A pixel is ink when it is nearer to the text colour than to the background, which
            // sorts the antialiased edges: for black on white a grey of 100 is ink and one of 200
            // is not.
            if (distance2(p, text) < distance2(p, background)) {
                ++result.inkPixels;
                inkColumn[size_t(x)] = true;
                rowInk = true;
            }
        }
        // A row without ink ends the band. Further empty rows find no column set, count 0 runs and
        // change nothing.
        if (!rowInk)
            closeBand();
    }
    // The last band may reach the bottom edge with no empty row after it, so it is closed here.
    closeBand();
    return result;
}

} // namespace kxtest
