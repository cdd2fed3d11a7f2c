#pragma once

#include <QComboBox>

class QListWidget;
class KXComboBoxItem;

/** An editable combo box whose pop-up rows carry a close button. The row texts live in the row widgets
 *  (the combo box's own item texts are empty), so selecting through this class sets the edit text.
 *  Removing a row asks the operator first, then tells the owner through removeItemReq, which forgets the
 *  entry in its own store. GUI thread. */
class KXComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit KXComboBox(QWidget *parent = nullptr);

    void insertItem(const QString &text, qint64 key);
    /** The text of the first row with the key; empty when none has it. */
    QString itemTextAt(qint64 key) const;
    /** Also sets the edit text to the row's text (not for -1) and closes the pop-up. */
    void setCurrentIndex(int index);
    int getListWidgetCount() const;
    /** The row widget at row, or null. */
    KXComboBoxItem *itemWidgetAt(int row) const;

    void showPopup() override;
    void hidePopup() override;

public slots:
    void SlotShowItem(qint64 data);
    void SlotRemoveItem(qint64 data);

signals:
    void removeItemReq(qint64 id);

private:
    int rowOf(qint64 key) const;

    QListWidget *m_list;
};
