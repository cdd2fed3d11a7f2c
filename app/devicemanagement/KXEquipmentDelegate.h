#pragma once

#include <QIcon>
#include <QPoint>
#include <QPushButton>
#include <QStringList>
#include <QStyledItemDelegate>

#include <memory>

class SSPushButton;

/** Row delegate of the device table: the check box of column 0, the online icon of column 6, the QR
 *  button of column 9 (devices with a P2P ID) and the Edit, Setting, Delete and (with upgrade news)
 *  Upgrade buttons of column 10, drawn in the cells with hover and pressed looks. A left-button release
 *  on a button emits its signal with the view row. Setting and Upgrade are Off for offline devices and
 *  for other vendors than the own devices; Setting also while no settings page is available.
 *  Reads the roles of KXEquipmentModel. GUI thread only. */
class KXEquipmentDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    /** Customer flag (KXAppSettings::flag) that takes the Edit button away. */
    static constexpr int kNoEditFlag = 57;
    static constexpr int kButtonSize = 25;
    static constexpr int kButtonSpacing = 5;
    static constexpr int kTooltipMs = 5000;

    explicit KXEquipmentDelegate(QWidget *parent = nullptr);
    ~KXEquipmentDelegate() override;

    /** Whether the device settings page exists; without it Setting is drawn Off and ignores clicks. */
    void setSettingAvailable(bool available) { m_settingAvailable = available; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    /** The tool-tip text id of a login status code. */
    static int statusTipTextId(int code);

signals:
    void ModifyInfo(int row);
    void deleteInfo(int row);
    void RemoteInfo(int row);
    void getP2PID(int row);
    void upgradeDev(int row);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    enum Button : int
    {
        kEdit = 0,
        kSetting = 1,
        kDelete = 2,
        kUpgrade = 3,
    };
    enum MouseState : int
    {
        kMouseNone = -1,
        kMouseOver = 0,
        kMousePressed = 1,
    };
    /** Operation buttons of a row: 4 with upgrade news, else 3. */
    int buttonCount(const QModelIndex &index) const;
    /** Setting and Upgrade of an offline device or of another vendor are Off. */
    bool buttonEnabled(int button, const QModelIndex &index) const;
    bool noEdit() const;
    /** The state of a drawn button at rect: Enabled plus the hover or pressed look under the mouse. */
    QStyle::State buttonState(const QRect &rect) const;
    void drawButton(QPainter *painter, const QRect &rect, QStyle::State state, QWidget *widget,
                    const QIcon &icon = QIcon()) const;
    bool checkEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                    const QModelIndex &index);
    bool statusEvent(QEvent *event, const QStyleOptionViewItem &option, const QModelIndex &index);
    bool p2pEvent(QEvent *event, const QStyleOptionViewItem &option, const QModelIndex &index);
    bool operationEvent(QEvent *event, const QStyleOptionViewItem &option, const QModelIndex &index);
    /** Takes one mouse event at rect: a left press there shows the pressed look, a move there the hover look
     *  and the pointing hand; answers whether it was a left release there. */
    bool trackButton(QEvent *event, const QRect &rect);

    std::unique_ptr<QPushButton> m_p2pButton;
    QPoint m_mousePoint;
    std::unique_ptr<SSPushButton> m_editButton;
    std::unique_ptr<SSPushButton> m_settingButton;
    std::unique_ptr<SSPushButton> m_deleteButton;
    std::unique_ptr<QPushButton> m_statusButton;
    std::unique_ptr<SSPushButton> m_upgradeButton;
    mutable QString m_upgradeImage;
    QIcon m_offlineIcon;
    QIcon m_onlineIcon;
    QStringList m_operationNames;
    int m_mouseState = kMouseNone;
    bool m_handled = false;
    bool m_settingAvailable = true;
};
