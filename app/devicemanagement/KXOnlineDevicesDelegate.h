#pragma once

#include <QPoint>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>

#include <memory>

class SSPushButton;

/** Draws the LAN search rows' buttons (the QR button of rows with a P2P ID in column 7; add and edit, or
 *  edit alone for added rows, in column 8) and turns clicks on them and on the row check boxes (column 9)
 *  into model changes and the tab's requests. A click is a left-button release inside a button.
 *  GUI thread only. */
class KXOnlineDevicesDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KXOnlineDevicesDelegate(QObject *parent = nullptr);
    ~KXOnlineDevicesDelegate() override;

    static constexpr int kButtonSize = 25;
    static constexpr int kSpacing = 5;
    /** The QR button of a cell. */
    static QRect qrRect(const QRect &cell);
    /** The add button (null rectangle for an added row) and the edit button of a cell. */
    static QRect addRect(const QRect &cell, bool added);
    static QRect editRect(const QRect &cell, bool added);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void GetP2PIDInfoRequest(int row);
    void AddDeviceRequest(int row);
    void EidtedDevInfoRequest(int row);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    bool qrEvent(QEvent *event, const QStyleOptionViewItem &option, const QModelIndex &index);
    bool operationEvent(QEvent *event, const QStyleOptionViewItem &option, const QModelIndex &index);
    bool checkEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                    const QModelIndex &index);
    void drawButton(QPainter *painter, const QRect &rect, QStyle::State state, QWidget *widget) const;

    std::unique_ptr<QPushButton> m_p2pButton;
    std::unique_ptr<SSPushButton> m_addButton;
    std::unique_ptr<SSPushButton> m_editButton;
    QPoint m_mousePos{-1, -1};
    QStyle::State m_p2pState = QStyle::State_None;
    QStyle::State m_addState = QStyle::State_None;
    QStyle::State m_editState = QStyle::State_None;
};
