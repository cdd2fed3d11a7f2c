#pragma once

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QWidget>

class KXEmap;
class QToolButton;
class Widget_emap_Object;

/** The thumbnail navigator in the map editor's bottom-right corner: the whole map picture scaled into a
 *  210 x 180 panel with a translucent rectangle over the part the editor shows. Dragging the rectangle
 *  scrolls the editor. The rectangle's panel pixels are the map's coordinate frame: the saved view and
 *  every object position are measured in them. It also keeps the editor's object widgets and selection.
 *  Thread: GUI thread. */
class widget_emap_thumbnails_preview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 210;
    static constexpr int kPanelHeight = 180;

    explicit widget_emap_thumbnails_preview(QWidget *parent = nullptr);
    widget_emap_thumbnails_preview(KXEmap *map, QWidget *parent);
    ~widget_emap_thumbnails_preview() override;

    /** Shows map (not owned): clears the selection, the rectangle becomes the navigator's own size, the
     *  picture is loaded. No repaint. */
    void init(KXEmap *map);
    void modifyPiclable(KXEmap *map) { init(map); }
    void setPicLable(KXEmap *map);
    /** Sets the rectangle's size (four zeros: the whole panel) and shifts it, never out of the panel; then
     *  updateEditEmapRequest. */
    void setInputParam(double w, double h, double dx, double dy);
    void restorLastStatus();
    /** Stores the widget's object at (x, y) from the rectangle's corner and writes its row at once; nothing
     *  for (0, 0), a negative coordinate or a null widget. */
    void saveEmapobjectPos(double x, double y, Widget_emap_Object *widget);
    QWidget *getFullWidgetWidget() const { return m_panel; }
    QToolButton *hideShowButton() const { return m_button; }
    void setStyle();
    void setRect(const QRectF &) {}
    void updateEmapObjectsShow() {}

    QRectF viewRect() const { return m_view; }
    void setViewRect(const QRectF &rect) { m_view = rect; }
    QList<Widget_emap_Object *> &objectWidgets() { return m_objects; }
    Widget_emap_Object *selectedWidget() const { return m_selected; }
    void setSelectedWidget(Widget_emap_Object *widget) { m_selected = widget; }

public slots:
    void showPanel(bool);

signals:
    void updateEditEmapRequest();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void paintPanel();
    bool handleMouse(QEvent *event);

    KXEmap *m_map = nullptr;
    QPixmap m_picture;
    QRectF m_view;
    QPoint m_press;
    QList<Widget_emap_Object *> m_objects;
    Widget_emap_Object *m_selected = nullptr;
    QToolButton *m_button = nullptr;
    QWidget *m_panel = nullptr;
};

/** A small widget that may keep a map; the navigator draws its rectangle itself and makes none. */
class KX_emap_Curwindow : public QWidget
{
    Q_OBJECT
public:
    explicit KX_emap_Curwindow(QWidget *parent = nullptr);
    KX_emap_Curwindow(KXEmap *map, QWidget *parent);
    void setStyle();

private:
    KXEmap *m_map = nullptr;
};
