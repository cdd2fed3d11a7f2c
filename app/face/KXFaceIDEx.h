#pragma once

#include <QFrame>
#include <QMap>
#include <QPointer>

class DeviceIteminfo;
class KXFaceID;
class KXFlowlayout;
class QLabel;
class QParallelAnimationGroup;
class QPropertyAnimation;
class QStackedWidget;

/** One device tile of the face recognition page: the face device picture over the device's name.
 *  Thread: GUI thread. */
class KXFaceDevItem : public QFrame
{
    Q_OBJECT
public:
    explicit KXFaceDevItem(QWidget *parent = nullptr);
    ~KXFaceDevItem() override;

    void setDevName(const QString &name);

private:
    QLabel *m_pLabPic = nullptr;
    QLabel *m_pLabName = nullptr;
};

/** The tiles of the devices with face operations, in a flow; a tile is disabled while its device is not
 *  connected or its face channel is not open (the page's requests would be lost). A double click on an
 *  enabled tile asks for that device's face page.
 *  Thread: GUI thread. */
class KXFaceDevWidget : public QFrame
{
    Q_OBJECT
public:
    explicit KXFaceDevWidget(QWidget *parent = nullptr);
    ~KXFaceDevWidget() override;

    /** One tile per face-capable device of the devices model, in its order. */
    void OnAddDevsForFaceID();
    /** Removes the device's tile; nothing without one. */
    void delWidgetForDevDel(quint64 id);
    /** Follows a device's login or loss: adds, enables, disables or removes its tile. */
    void OnDevConnectStatusChange(quint64 id);

    /** The device's tile, or null. */
    KXFaceDevItem *tileOf(quint64 id) const;
    int tileCount() const { return m_items.size(); }

signals:
    void openFaceIDOPReq(quint64 id);

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;

private:
    void addTile(DeviceIteminfo *device);

    KXFlowlayout *m_pFlowLayout = nullptr;
    QMap<KXFaceDevItem *, quint64> m_items;
};

/** The face recognition page: the list of face-capable devices and, once one is chosen by a double click,
 *  that device's face search page, the two sliding in and out of one stack. A deleted device loses its tile
 *  and, when it was the chosen one, its face search page.
 *  Thread: GUI thread. */
class KXFaceIDEx : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kSlideMs = 800;

    explicit KXFaceIDEx(QWidget *parent = nullptr);
    ~KXFaceIDEx() override;

    KXFaceDevWidget *devWidget() const { return m_pFaceDevWidget; }
    KXFaceID *facePage() const { return m_pFaceID; }
    QWidget *devPage() const { return m_pDevPage; }
    QStackedWidget *stack() const { return m_pStackedWidget; }

public slots:
    void goBackMainRsp();
    void delDevForFaceIDRsp(quint64 id);
    void OnDevConnectStatusChange(quint64 id);
    void OnSwitchPage(QWidget *from, QWidget *to, int direction);

private:
    void openFaceIDOP(quint64 id);
    void dropFacePage();

    QStackedWidget *m_pStackedWidget = nullptr;
    QWidget *m_pDevPage = nullptr;
    QLabel *m_pLabFaceDevTitle = nullptr;
    KXFaceDevWidget *m_pFaceDevWidget = nullptr;
    QPointer<DeviceIteminfo> m_pDev;
    quint64 m_nDevId = 0; ///< the chosen device's id, 0 while none is chosen
    KXFaceID *m_pFaceID = nullptr;
    QPropertyAnimation *m_pAnimOut = nullptr;
    QPropertyAnimation *m_pAnimIn = nullptr;
    QParallelAnimationGroup *m_pAnimGroup = nullptr;
};
