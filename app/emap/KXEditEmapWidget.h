#pragma once

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QWidget>

#include "KXEmapObjectHost.h"

class Dialog_Base;
class KXEmap;
class KXEmapObject;
class Widget_emap_Object;
class Widget_emap_movePanel;
class alarm_modelitem;
class kxChannelData;
class widget_emap_thumbnails_preview;

/** The widget in which one map is shown and edited: the map picture drawn at a zoom rate, the pan and zoom
 *  panel in its top-left corner, the thumbnail navigator in its bottom-right one, and a hot spot widget for
 *  every object of the map. In edit mode channels dropped from the e-map channel tree become hot spots and
 *  objects are moved; the view and every object position are stored when the editor goes away.
 *  Positions of objects and the saved view are in navigator panel pixels (210 x 180 for the whole map).
 *  Thread: GUI thread. */
class KXEditEmapWidget : public QWidget, public KXEmapObjectHost
{
    Q_OBJECT
public:
    static constexpr int kObjectHalf = 20; ///< an object's point lies this far right of and below its corner

    explicit KXEditEmapWidget(QWidget *parent = nullptr);
    ~KXEditEmapWidget() override;

    /** Shows map (not owned, must outlive the editor); width x height is the size the editor is about to
     *  have. A map with a saved view gets its zoom, view and objects back. */
    void init(KXEmap *map, int width, int height);
    void caculateComparedRate(int width, int height);
    void createWidget(int width);
    bool caculateoutPutImageRect(int width, int height);
    bool caculateoutPutImageRectForRestore(int width, int height);
    bool restoreEmapInitStateFromDb(int width, int height);
    /** Writes the view into the map's row and every object's row. */
    void saveStateToDB();
    void updateEmapObjectsShow();
    void caculateEmapObjectsShowPos(Widget_emap_Object *widget);
    void setStyle();

    /** Places channel at point (editor pixels) as a drop from the e-map channel tree does; false when the
     *  point lies off the drawn picture, in preview mode, or the object could not be stored. */
    bool dropChannel(kxChannelData *channel, const QPoint &point);

    bool isEditMode() const override { return m_bEdit; }
    void setEditMode(bool edit) { m_bEdit = edit; }

    KXEmap *map() const { return m_map; }
    double zoomRate() const { return m_zoom; }
    double comparedRate() const { return m_compared; }
    QRectF outputRect() const { return m_output; }
    QRectF sourceRect() const { return m_source; }
    bool hasPicture() const { return !m_picture.isNull(); }
    Widget_emap_movePanel *movePanel() const { return m_panel; }
    widget_emap_thumbnails_preview *navigator() const { return m_navigator; }
    QList<Widget_emap_Object *> objectWidgets() const;
    Widget_emap_Object *selectedWidget() const;

    bool m_bEdit = true; ///< edit mode; the configuration page writes it directly

public slots:
    void updateEditEmapRes();
    void forwordToLeft();
    void forwordToUp();
    void forwordToDown();
    void forwordToRight();
    void fullScreen();
    void largerres();
    void smaller();
    void valueChangedRes(int value);
    void clearAllAlarm();
    void ProcessEmapObjectPress();
    void ProcessEmapObjectDBPress();
    void modifyEmapObject();
    void deleteEmapObject();
    void deleteEmapObject(QList<quint64> channelIDs);
    void delDialog();
    void processArrivedAlarm(alarm_modelitem *alarm, quint64 chID);
    void processClearAllAlarmReq();
    void updateEmapObjectName(const QString &name);
    void updateEmapObjectColor(const QString &name);
    void updateEmapObjectPic(int picType);
    void onTreeChannelResp(quint64 chId);
    /** Asks which maps a new hot region may lead to; the dialog follows the answer. A request while one is
     *  pending is ignored. */
    void addHotRegion();

signals:
    void onDbClickRegion(KXEmap *map);
    void showEditEmapObjectButton(bool edit, int type);
    void pressEmaoObjectReq(quint64 channelId);

public:
    /** Live video dialogs open in the process; each counts until it is destroyed. */
    static int dialogCount() { return s_nDialogNums; }
    QList<Dialog_Base *> liveDialogs() const { return m_dialogs; }
    static constexpr int kMaxDialogs = 6;

protected:
    void customEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void CreatConnection();
    void loadPicture();
    void computeOutput(double width, double height);
    Widget_emap_Object *addObjectWidget(KXEmapObject *object);
    Widget_emap_Object *objectWidgetAt(const QPoint &pos) const;
    QRect navigatorArea() const;
    static bool fromEmapTree(const QObject *source);

    Widget_emap_movePanel *m_panel = nullptr;
    widget_emap_thumbnails_preview *m_navigator = nullptr;
    QRectF m_output;
    QRectF m_source;
    QPixmap m_picture;
    double m_compared = 0;
    double m_zoom = 1.0;
    QPoint m_lastDrag;
    KXEmap *m_map = nullptr;
    QList<KXEmapObject *> m_records; ///< the records the editor made or read; freed with it
    QList<Dialog_Base *> m_dialogs;  ///< this editor's live dialogs not yet destroyed
    QList<KXEmap *> m_linkedMaps;    ///< filled on the database thread while m_linkedPending
    bool m_linkedPending = false;
    static int s_nDialogNums;
};
