/*
 * Runs a combo box on a QListWidget whose rows are widgets holding both text and key. Picking a
 * row copies its text into the edit field, and removing one asks first, announces the key and then
 * deletes the row. Both start from signals of the row widget and find the row again by key, since
 * positions shift.
 */
#include "KXComboBox.h"

#include <QListWidget>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "KXComboBoxItem.h"
#include "widgets/Widget_ConfirmBox.h"

KXComboBox::KXComboBox(QWidget *parent) : QComboBox(parent), m_list(new QListWidget(this))
{
    // The combo box must use the list's own model before it takes the list as its view.
    setModel(m_list->model());
    setView(m_list);
}

void KXComboBox::insertItem(const QString &text, qint64 key)
{
    auto *item = new KXComboBoxItem(text, key, this);
    connect(item, &KXComboBoxItem::SignalRemoveItem, this, &KXComboBox::SlotRemoveItem);
    connect(item, &KXComboBoxItem::SignalShowItem, this, &KXComboBox::SlotShowItem);
    auto *row = new QListWidgetItem(m_list);
    m_list->setItemWidget(row, item);
}

KXComboBoxItem *KXComboBox::itemWidgetAt(int row) const
{
    QListWidgetItem *item = m_list->item(row);
    return item ? qobject_cast<KXComboBoxItem *>(m_list->itemWidget(item)) : nullptr;
}

// With duplicate keys the first row wins. The -1 for no match can go straight to itemWidgetAt,
// which answers null for it.
int KXComboBox::rowOf(qint64 key) const
{
    for (int row = 0; row < m_list->count(); ++row)
        if (KXComboBoxItem *item = itemWidgetAt(row); item && item->getItemData() == key)
            return row;
    return -1;
}

QString KXComboBox::itemTextAt(qint64 key) const
{
    KXComboBoxItem *item = itemWidgetAt(rowOf(key));
    return item ? item->getItemStr() : QString();
}

void KXComboBox::setCurrentIndex(int index)
{
    QComboBox::setCurrentIndex(index);
    if (index == -1)
        return;
    // Set after the base call, which would put the model's own empty text into the edit field.
    if (KXComboBoxItem *item = itemWidgetAt(index))
        setEditText(item->getItemStr());
    hidePopup();
}

int KXComboBox::getListWidgetCount() const
{
    return m_list->count();
}

void KXComboBox::showPopup()
{
    QComboBox::showPopup();
    m_list->scrollToTop();
    QComboBox::setCurrentIndex(m_list->currentRow());
}

void KXComboBox::hidePopup()
{
    m_list->scrollToTop();
    QComboBox::hidePopup();
}

void KXComboBox::SlotShowItem(qint64 data)
{
    const int found = rowOf(data);
    // An unknown key selects row 0 but leaves the edit text empty.
    const int row = found < 0 ? 0 : found;
    m_list->setCurrentRow(row);
    QComboBox::setCurrentIndex(row);
    KXComboBoxItem *item = found < 0 ? nullptr : itemWidgetAt(row);
    setEditText(item ? item->getItemStr() : QString());
    hidePopup();
}

void KXComboBox::SlotRemoveItem(qint64 data)
{
    hidePopup();
    Dialog_Base dialog(new Widget_ConfirmBox(LoadStringFromID(21)), LoadStringFromID(108), nullptr, true, 0);
    if (dialog.exec() != ResultConfirmed)
        return;
    // Looked up only after the dialog, whose event loop may have let the list change.
    const int row = rowOf(data);
    if (row < 0)
        return;
    emit removeItemReq(data);
    QListWidgetItem *item = m_list->item(row);
    m_list->removeItemWidget(item);
    delete m_list->takeItem(row);
}
