/*
 * Lists the offered maps in a table and lets the user tick them, name their regions and pick
 * colours. The table items hold the result: clicking a name or colour cell lays an editor over it,
 * each edit is written to the item beneath, and the editor is removed when another cell becomes
 * current. The handlers write to the table's current item, which is the clicked cell while its
 * editor is open. Closing just emits doneRequest with a result, so the choices are read from the
 * table and colourKey.
 */
#include "Widget_emap_addHotRegion.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "KXEmap.h"
#include "KXEmapColors.h"
#include "widgets/CXmlLanguage.h"

namespace {

constexpr Qt::Alignment kCellAlign = Qt::AlignLeft | Qt::AlignVCenter;

// Sets text, icon and key together from one KXEmapColors index, so the three cannot disagree.
void setColour(QTableWidgetItem *item, int colour)
{
    item->setText(KXEmapColors::text(colour));
    item->setIcon(KXEmapColors::icon(colour));
    item->setData(Qt::UserRole, KXEmapColors::key(colour));
}

} // namespace

Widget_emap_addHotRegion::Widget_emap_addHotRegion(KXEmap *current, const QList<KXEmap *> &maps,
                                                   QWidget *parent)
    : Widget_DialogBase(parent), m_current(current), m_maps(maps)
{
    // The table must exist before it is filled, and its signals are connected after filling so
    // that building the rows does not run the handlers.
    buildForm();
    fillTable();
    connect(m_yes, &QPushButton::clicked, this, &Widget_emap_addHotRegion::yes);
    connect(m_cancel, &QPushButton::clicked, this, &Widget_emap_addHotRegion::cancel);
    connect(m_table, &QTableWidget::itemClicked, this, &Widget_emap_addHotRegion::clickItemResponse);
    connect(m_table, &QTableWidget::currentItemChanged, this,
            &Widget_emap_addHotRegion::currentItemChangedResponse);
}

Widget_emap_addHotRegion::Widget_emap_addHotRegion(QWidget *parent) : Widget_DialogBase(parent)
{
    buildForm();
}

Widget_emap_addHotRegion::~Widget_emap_addHotRegion() = default;

void Widget_emap_addHotRegion::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_emap_addHotRegion"));
    setWindowTitle(QStringLiteral("Form"));
    resize(480, 300);
    setMinimumSize(480, 0);
    setMaximumWidth(480);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("m_pMapsList"));
    layout->addWidget(m_table);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(268, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_yes = new QPushButton(LoadStringFromID(315), this);
    m_yes->setObjectName(QStringLiteral("m_pYes"));
    m_cancel = new QPushButton(LoadStringFromID(28), this);
    m_cancel->setObjectName(QStringLiteral("m_pCancel"));
    buttons->addWidget(m_yes);
    buttons->addWidget(m_cancel);
    buttons->addItem(new QSpacerItem(18, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(buttons);
}

void Widget_emap_addHotRegion::fillTable()
{
    // A view does not own its delegate, so the table is made its parent to have it freed.
    m_table->setItemDelegate(new QStyledItemDelegate(m_table));
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->show();
    m_table->setShowGrid(false);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setColumnCount(3);
    // The widths add up to 459, which fits the dialog's fixed width of 480 with room left for the
    // margins.
    const int widths[] = {150, 150, 159};
    const int headers[] = {1213, 1214, 1215};
    for (int column = 0; column < 3; ++column) {
        m_table->setColumnWidth(column, widths[column]);
        auto *header = new QTableWidgetItem(LoadStringFromID(headers[column]));
        header->setTextAlignment(kCellAlign);
        header->setBackground(QColor(QStringLiteral("#DEDEDE")));
        if (column == 0)
            header->setCheckState(Qt::Unchecked);
        m_table->setHorizontalHeaderItem(column, header);
    }
    // The rows must exist first, since setItem outside the table's range stores nothing. Row i
    // belongs to m_maps.at(i), and that index is the link back to the map, as the items hold no
    // pointer.
    m_table->setRowCount(m_maps.size());
    for (int row = 0; row < m_maps.size(); ++row) {
        auto *map = new QTableWidgetItem(m_maps.at(row)->Name);
        map->setCheckState(Qt::Unchecked);
        // The region name starts as the map's name and can be edited, while column 0 keeps the
        // map's own name beside the tick.
        auto *name = new QTableWidgetItem(m_maps.at(row)->Name);
        auto *colour = new QTableWidgetItem;
        // Colour 0 is the starting choice, so a row the user never touches still has a key.
        setColour(colour, 0);
        for (QTableWidgetItem *item : {map, name, colour})
            item->setTextAlignment(kCellAlign);
        m_table->setItem(row, 0, map);
        m_table->setItem(row, 1, name);
        m_table->setItem(row, 2, colour);
    }
}

// The stored key wins over the shown text; the text is looked up just when the key is empty. A row
// without a colour item, such as one out of range, gives an empty string.
QString Widget_emap_addHotRegion::colourKey(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, 2);
    if (!item)
        return QString();
    const QString key = item->data(Qt::UserRole).toString();
    return key.isEmpty() ? KXEmapColors::keyOf(item->text()) : key;
}

void Widget_emap_addHotRegion::yes()
{
    // Nothing has to be committed first: typed names and picked colours reach their items as they
    // change, even while an editor is still open.
    emit doneRequest(ResultAccepted, nullptr);
}

void Widget_emap_addHotRegion::cancel()
{
    emit doneRequest(ResultClosed, nullptr);
}

void Widget_emap_addHotRegion::clickItemResponse(QTableWidgetItem *item)
{
    if (!item)
        return;
    // The table's own editing is switched off in fillTable, so this is where editors are made. A
    // click in column 0 opens none and leaves the tick to the table.
    if (item->column() == 1) {
        auto *edit = new QLineEdit(item->text());
        connect(edit, &QLineEdit::textEdited, this, &Widget_emap_addHotRegion::getHotRegionName);
        // The table takes ownership of the editor and drops one already set on this cell.
        m_table->setCellWidget(item->row(), 1, edit);
    } else if (item->column() == 2) {
        auto *box = new QComboBox;
        for (int i = 0; i < KXEmapColors::kCount; ++i)
            box->addItem(KXEmapColors::icon(i), KXEmapColors::text(i), KXEmapColors::key(i));
        // Connected after the entries are added, because adding the first one moves the index from
        // -1 to 0 and would run the handler. On a pick the key and text change at once; the icon
        // follows when currentItemChangedResponse closes the box.
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
            if (QTableWidgetItem *current = m_table->currentItem())
                current->setData(Qt::UserRole, KXEmapColors::key(index));
            getHotRegionColor(KXEmapColors::text(index));
        });
        m_table->setCellWidget(item->row(), 2, box);
        setColour(item, box->currentIndex());
    }
}

void Widget_emap_addHotRegion::currentItemChangedResponse(QTableWidgetItem *current,
                                                          QTableWidgetItem *previous)
{
    // There is no previous item on the first selection and no current one when the selection is
    // lost. An item that has left this table has no usable row or column.
    if (!current || !previous || previous->tableWidget() != m_table)
        return;
    // Moving from the name in row 0 to the one in row 2 finds the line edit over row 0, copies its
    // text and removes it. Column 0 has no editor, so leaving it ends here.
    QWidget *editor = m_table->cellWidget(previous->row(), previous->column());
    if (!editor || editor->isHidden())
        return;
    // The value is copied before removeCellWidget, which disposes of the editor along with its
    // contents.
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        previous->setText(edit->text());
    else if (auto *box = qobject_cast<QComboBox *>(editor))
        setColour(previous, box->currentIndex());
    m_table->removeCellWidget(previous->row(), previous->column());
}

// Runs on each keystroke through textEdited, which Qt emits for typing but not for text set by
// code.
void Widget_emap_addHotRegion::getHotRegionName(const QString &text)
{
    if (QTableWidgetItem *current = m_table->currentItem())
        current->setText(text);
}

// Changes the text alone. The box's handler stores the matching key first; a caller using this
// slot by itself leaves the old key, which colourKey would still return.
void Widget_emap_addHotRegion::getHotRegionColor(const QString &text)
{
    if (QTableWidgetItem *current = m_table->currentItem())
        current->setText(text);
}
