/*
 * Shows one map picture with its hot spots and hot regions, and lets the user zoom, pan, place,
 * edit and delete. Buttons and wheel move the panel's slider, whose value reaches valueChangedRes;
 * that sets the zoom and passes a view frame to the navigator. On the navigator's request
 * updateEditEmapRes picks the part of the picture to paint and moves the object widgets. The
 * navigator holds the widget list, the selection and the view rectangle, and object coordinates
 * are in its units. init comes first, and the destructor writes the view and the objects back to
 * the database.
 */
#include "KXEditEmapWidget.h"

#include <QDataStream>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QSlider>
#include <QTableWidget>

#include <cmath>

#include "KXEMapsModel.h"
#include "KXEmap.h"
#include "KXEmapColors.h"
#include "KXEmapObject.h"
#include "KXEmapObjectTable.h"
#include "KXEmapTable.h"
#include "KXEmapTreeView.h"
#include "KXPreviewVideoForEmap.h"
#include "Widget_emap_Object.h"
#include "Widget_emap_addHotRegion.h"
#include "Widget_emap_modify_object.h"
#include "Widget_emap_movePanel.h"
#include "alarms/alarm_modelitem.h"
#include "alarms/alarm_tablemodel.h"
#include "devices/KXChannelRights.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "settings/KXEventTypes.h"
#include "settings/QDataBaseEvent.h"
#include "shell/Model_ServiceLocator.h"
#include "widget_emap_thumbnails_preview.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/Dialog_TitleBar.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/Widget_ConfirmBox.h"

namespace {

// These are text ids for LoadStringFromID, used for messages, dialog titles and questions.
constexpr int kTextDragRefused = 1182;
constexpr int kTextObjectNotStored = 1183;
constexpr int kTextNothingSelected = 1184;
constexpr int kTextNoRecord = 1185;
constexpr int kTitleHotSpot = 1186;
constexpr int kTitleHotRegion = 1187;
constexpr int kAskDeleteHotSpot = 1188;
constexpr int kAskDeleteHotRegion = 1189;
constexpr int kTextNoMapToLink = 1190;
constexpr int kTitleHotRegionDialog = 1191;
constexpr int kTextRegionNotStored = 1192;
constexpr int kTextNoLiveRight = 183;
constexpr int kTitleDelete = 45;

} // namespace

// Counts the open preview dialogs of all editors together. ProcessEmapObjectDBPress raises it and
// the destruction of a dialog lowers it, so kMaxDialogs is a limit for the whole program and not
// for one map.
int KXEditEmapWidget::s_nDialogNums = 0;

// Panel and navigator are children of the editor and stay hidden until init shows them through
// createWidget. They must exist before CreatConnection, which connects to both.
KXEditEmapWidget::KXEditEmapWidget(QWidget *parent) : QWidget(parent)
{
    // Queued signals can carry a QList<quint64> only once the type is registered under this name.
    qRegisterMetaType<QList<quint64>>("QList<quint64>");
    m_panel = new Widget_emap_movePanel(this);
    m_panel->hide();
    m_navigator = new widget_emap_thumbnails_preview(this);
    m_navigator->hide();
    CreatConnection();
    setAcceptDrops(true);
}

KXEditEmapWidget::~KXEditEmapWidget()
{
    // Saving has to come first: it reads the view from the navigator and the records through the
    // object widgets, all of which are taken apart below.
    saveStateToDB();
    // The widgets show the records: they go first.
    qDeleteAll(m_navigator->objectWidgets());
    // The navigator is a child and outlives this destructor body, so its list and its selection
    // must not keep pointers to the widgets just deleted.
    m_navigator->objectWidgets().clear();
    m_navigator->setSelectedWidget(nullptr);
    qDeleteAll(m_records);
    // A pending linked-maps answer still writes into m_linkedMaps: wait for it before the list goes.
    if (m_linkedPending)
        KXEmapTable().modifyEmap(KXEmap());
    // The linked maps belong to the editor: addHotRegion has them filled in and frees the previous
    // batch itself, so just the last batch is left here.
    qDeleteAll(m_linkedMaps);
}

void KXEditEmapWidget::CreatConnection()
{
    // The panel's signals end in two kinds of slot: the arrows shift the navigator's view, while
    // the zoom buttons set the slider, which comes back as valueChangedReq. Changing m_zoom
    // elsewhere without the slider would leave the two apart.
    connect(m_panel, &Widget_emap_movePanel::forwordToDown, this, &KXEditEmapWidget::forwordToDown);
    connect(m_panel, &Widget_emap_movePanel::fullScreen, this, &KXEditEmapWidget::fullScreen);
    connect(m_panel, &Widget_emap_movePanel::forwordToRight, this, &KXEditEmapWidget::forwordToRight);
    connect(m_panel, &Widget_emap_movePanel::forwordToUp, this, &KXEditEmapWidget::forwordToUp);
    connect(m_panel, &Widget_emap_movePanel::forwordToLeft, this, &KXEditEmapWidget::forwordToLeft);
    connect(m_panel, &Widget_emap_movePanel::larger, this, &KXEditEmapWidget::largerres);
    connect(m_panel, &Widget_emap_movePanel::smaller, this, &KXEditEmapWidget::smaller);
    connect(m_panel, &Widget_emap_movePanel::valueChangedReq, this, &KXEditEmapWidget::valueChangedRes);
    connect(m_navigator, &widget_emap_thumbnails_preview::updateEditEmapRequest, this,
            &KXEditEmapWidget::updateEditEmapRes);
    // Both models may be absent, and the editor then works without alarm lights or without
    // following deletions in the group tree.
    if (alarm_tablemodel *alarms = alarm_tablemodel::getATModel()) {
        connect(alarms, &alarm_tablemodel::sendAlarmInfoForEmap, this,
                &KXEditEmapWidget::processArrivedAlarm);
        connect(alarms, &alarm_tablemodel::clearAllAlarmForEmap, this,
                &KXEditEmapWidget::processClearAllAlarmReq);
    }
    // The overload has to be named, because deleteEmapObject also exists without arguments, for
    // the user's own delete command.
    if (kxTreeModel *groups = Model_ServiceLocator::getGroupModel())
        connect(groups, &kxTreeModel::deleteItemForhotSpotDeleted, this,
                qOverload<QList<quint64>>(&KXEditEmapWidget::deleteEmapObject));
}

void KXEditEmapWidget::setStyle()
{
    setObjectName(QStringLiteral("Emap_edit"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Returns a copy of the list, so a caller can loop over it while widgets are added or removed, but
// the pointers in it may be deleted meanwhile.
QList<Widget_emap_Object *> KXEditEmapWidget::objectWidgets() const
{
    return m_navigator->objectWidgets();
}

Widget_emap_Object *KXEditEmapWidget::selectedWidget() const
{
    return m_navigator->selectedWidget();
}

void KXEditEmapWidget::loadPicture()
{
    // The old picture is dropped before loading, so a missing map or a file that fails to load
    // leaves a null pixmap. The zoom, paint and pan code tests for that before dividing by the
    // picture's size.
    m_picture = QPixmap();
    if (m_map)
        m_picture.load(m_map->Path);
}

// The order matters: the picture gives the fitting scale, the scale gives the zoom, and only then
// can the objects be placed. The map is kept by pointer and is written to again in saveStateToDB,
// so it must live as long as the editor uses it.
void KXEditEmapWidget::init(KXEmap *map, int width, int height)
{
    m_map = map;
    m_bEdit = true;
    m_navigator->init(map);
    loadPicture();
    caculateComparedRate(width, height);
    const double saved = map ? map->ZoomRate : 0;
    // A stored rate of zero, within a tiny tolerance for floating point, means that no view was
    // saved.
    if (saved > -1e-9 && saved < 1e-9) {
        // A map never saved opens at the editor's own zoom with the whole map in the navigator; its objects
        // are loaded all the same, so a map whose view was never stored still shows what lies on it.
        createWidget(width);
        caculateoutPutImageRect(width, height);
        restoreEmapInitStateFromDb(width, height);
    } else {
        // A negative stored rate stands for the fitting scale: 0.5 opens at 50 percent, while -1
        // opens at m_compared.
        m_zoom = saved > 1e-9 ? saved : m_compared;
        createWidget(width);
        restoreEmapInitStateFromDb(width, height);
    }
    m_navigator->raise();
    update();
}

// Finds the largest scale at which the whole picture still fits. For an area of 800 by 600 and a
// picture of 1600 by 900 the ratios are 0.5 and 0.667, and the smaller one, 0.5, is taken. A width
// or height of zero is replaced by the editor's own.
void KXEditEmapWidget::caculateComparedRate(int width, int height)
{
    const double w = width ? width : this->width();
    const double h = height ? height : this->height();
    // Without a picture there is no ratio to form, and zero marks that; mouseMoveEvent tests for
    // it before panning.
    if (m_picture.isNull()) {
        m_compared = 0;
        return;
    }
    m_compared = std::min(w / m_picture.width(), h / m_picture.height());
}

void KXEditEmapWidget::createWidget(int width)
{
    m_panel->show();
    m_panel->move(10, 10);
    // A picture that could not be loaded gives nothing to zoom: the panel keeps its value.
    if (!m_picture.isNull()) {
        // The slider holds whole percents, so a zoom of 0.375 shows as 37. A zoom of practically
        // zero has not been set yet and is replaced by the fitting scale.
        if (m_zoom > 1e-12) {
            m_panel->getSlider()->setValue(int(m_zoom * 100));
        } else {
            m_panel->getSlider()->setValue(int(m_compared * 100));
            // Assigned after the slider is moved, so that the exact fitting scale stands even if
            // the slider's change has just come back through valueChangedRes as a whole percent.
            m_zoom = m_compared;
        }
    }
    m_navigator->move(width - m_navigator->width(), this->height() - m_navigator->height());
    m_navigator->show();
    setStyle();
}

// Sets the part of the widget that the picture covers at the current zoom. A picture smaller than
// the area is centred: 500 by 250 in 800 by 600 gives a rectangle at 150, 175. One larger in both
// directions fills the area, and m_source then decides which part is seen.
void KXEditEmapWidget::computeOutput(double W, double H)
{
    const double sw = m_picture.width() * m_zoom;
    const double sh = m_picture.height() * m_zoom;
    if (W >= sw && H >= sh)
        m_output = QRectF((W - sw) * 0.5, (H - sh) * 0.5, sw, sh);
    else if (sw > W && sh > H)
        m_output = QRectF(0, 0, W, H);
    else if (W > sw)
        m_output = QRectF((W - sw) * 0.5, 0, sw, height());
    else if (H > sh)
        m_output = QRectF(0, (H - sh) * 0.5, width(), sh);
}

// Works out the drawn area for the current zoom and tells the navigator how large a frame that
// makes on its small map. Width and height both zero mean the editor's present size, which is how
// the zoom and resize handlers call it.
bool KXEditEmapWidget::caculateoutPutImageRect(int width, int height)
{
    if (!m_navigator)
        return false;
    // With no picture the drawn area is emptied, so drops and object drags, which test m_output,
    // are turned down.
    if (m_picture.isNull()) {
        m_output = QRectF();
        m_navigator->setInputParam(0, 0, 0, 0);
        return true;
    }
    double W = width;
    double H = height;
    if (width == 0 && height == 0) {
        W = this->width();
        H = this->height();
    }
    const double sw = m_picture.width() * m_zoom;
    const double sh = m_picture.height() * m_zoom;
    computeOutput(W, H);
    const double fw = m_navigator->getFullWidgetWidget()->width();
    const double fh = m_navigator->getFullWidgetWidget()->height();
    // The frame has the same share of the small map as the widget has of the scaled picture: 800
    // of 1600 pixels on a navigator 200 wide gives 100. In the second branch at least one scaled
    // side exceeds the widget, so the zoom is above zero and neither division is by zero.
    if (W >= sw && H >= sh)
        m_navigator->setInputParam(0, 0, 0, 0);
    else
        m_navigator->setInputParam(W * fw / sw, fh * H / sh, 0, 0);
    return true;
}

// Does the same for a stored view, but passes no new frame size, which would replace the stored
// one. The caller must therefore have given the navigator its view rectangle already.
bool KXEditEmapWidget::caculateoutPutImageRectForRestore(int width, int height)
{
    if (!m_navigator)
        return false;
    double W = width;
    double H = height;
    if (width == 0 && height == 0) {
        W = this->width();
        H = this->height();
    }
    if (m_picture.isNull())
        m_output = QRectF();
    else
        computeOutput(W, H);
    m_navigator->restorLastStatus();
    return true;
}

// Makes the widget for a record and connects it, but leaves adding it to the navigator's list,
// showing and placing it to the caller. The widget only refers to the record, which m_records
// frees, so the record has to outlive it.
Widget_emap_Object *KXEditEmapWidget::addObjectWidget(KXEmapObject *object)
{
    auto *widget = new Widget_emap_Object(object, this);
    connect(widget, &Widget_emap_Object::eMapObjectPress, this, &KXEditEmapWidget::ProcessEmapObjectPress);
    connect(widget, &Widget_emap_Object::eMapObjectDBPress, this,
            &KXEditEmapWidget::ProcessEmapObjectDBPress);
    // Rows written in another language may name their colour in that language.
    widget->setpaintColor(KXEmapColors::colourOf(object->ColorName));
    return widget;
}

// Loads the objects of the map and then places them by the stored view or, if there is none, by
// the view the navigator has now. init calls it after createWidget in both cases.
bool KXEditEmapWidget::restoreEmapInitStateFromDb(int width, int height)
{
    if (!m_map)
        return false;
    const bool savedView = m_map->ZoomRate > 1e-9 || m_map->ZoomRate < -1e-9;
    // This repeats the choice made in init, because moving the slider in createWidget can have
    // rounded m_zoom to a whole percent.
    if (savedView)
        m_zoom = m_map->ZoomRate > 0 ? m_map->ZoomRate : m_compared;
    m_navigator->objectWidgets().clear();
    QList<KXEmapObject *> records;
    KXEmapObjectTable().getEmapObjectsByEmapID(m_map->ID, records);
    for (KXEmapObject *record : records) {
        // From here on the editor owns the record. It stays in this list even after its widget is
        // deleted, and is freed in the destructor.
        m_records.append(record);
        Widget_emap_Object *widget = addObjectWidget(record);
        widget->show();
        m_navigator->objectWidgets().append(widget);
    }
    if (savedView) {
        // The view must be set before the restoring call, which relies on it instead of working
        // out a new frame.
        m_navigator->setViewRect(QRectF(m_map->CoordinateX, m_map->CoordinateY, m_map->Width, m_map->Height));
        caculateoutPutImageRectForRestore(width, height);
    } else {
        updateEmapObjectsShow();
    }
    return true;
}

// Copies zoom and view into the map before writing it, so that the next init finds them. The view
// is in navigator units, and restoreEmapInitStateFromDb hands it back unchanged.
void KXEditEmapWidget::saveStateToDB()
{
    if (!m_map)
        return;
    m_map->ZoomRate = m_zoom;
    const QRectF view = m_navigator->viewRect();
    m_map->CoordinateX = view.x();
    m_map->CoordinateY = view.y();
    m_map->Width = view.width();
    m_map->Height = view.height();
    KXEmapTable().modifyEmap(*m_map);
    KXEmapObjectTable table;
    // Dragging an object changes its record in memory; this loop writes the positions to the
    // table. A widget that has left the list is no longer written.
    for (Widget_emap_Object *widget : m_navigator->objectWidgets())
        if (widget->getEmapObject())
            table.modifyEmapObject(*widget->getEmapObject());
}

// Turns the navigator's view into picture pixels for paintEvent. With a navigator 200 wide and a
// picture 1000 wide, a view starting at 50 and 100 wide gives a source from 250 with a width of
// 500.
void KXEditEmapWidget::updateEditEmapRes()
{
    const double fw = m_navigator->getFullWidgetWidget()->width();
    const double fh = m_navigator->getFullWidgetWidget()->height();
    const QRectF v = m_navigator->viewRect();
    const double pw = m_picture.width();
    const double ph = m_picture.height();
    // A view that covers the whole navigator takes the picture's exact size, which keeps rounding
    // in the divisions from cutting its edge.
    if (qFuzzyIsNull(v.x()) && qFuzzyIsNull(v.y()) && qFuzzyCompare(v.width(), fw) &&
        qFuzzyCompare(v.height(), fh))
        m_source = QRectF(0, 0, pw, ph);
    else
        m_source = QRectF(v.x() * pw / fw, ph * v.y() / fh, pw * v.width() / fw, ph * v.height() / fh);
    update();
    updateEmapObjectsShow();
}

void KXEditEmapWidget::updateEmapObjectsShow()
{
    // The navigator goes first, since the loop below reads the hidden state of the widgets and
    // places just those that are not hidden.
    m_navigator->updateEmapObjectsShow();
    for (Widget_emap_Object *widget : m_navigator->objectWidgets()) {
        if (widget->isHidden())
            widget->hide();
        else
            caculateEmapObjectsShowPos(widget);
    }
}

// Maps an object's navigator coordinates to widget pixels and centres the icon there. With a view
// from 50, 100 wide, drawn over 800 pixels from 0, an object at 100 lands at (100 - 50) * 800 /
// 100 = 400, less kObjectHalf. mouseMoveEvent holds the inverse, so the two must change together.
void KXEditEmapWidget::caculateEmapObjectsShowPos(Widget_emap_Object *widget)
{
    if (!m_navigator->objectWidgets().contains(widget) || !widget->getEmapObject())
        return;
    const QRectF v = m_navigator->viewRect();
    // An empty view would mean dividing by zero below, so the widget stays where it is.
    if (v.width() <= 0 || v.height() <= 0)
        return;
    const KXEmapObject *object = widget->getEmapObject();
    const double x =
        (object->CoordinateX - v.x()) * m_output.width() / v.width() - kObjectHalf + m_output.x();
    const double y =
        (object->CoordinateY - v.y()) * m_output.height() / v.height() - kObjectHalf + m_output.y();
    widget->move(int(x), int(y));
}

void KXEditEmapWidget::forwordToLeft()
{
    const QRectF v = m_navigator->viewRect();
    // The last two arguments shift the view in navigator units while its size is kept. If a
    // navigator 200 wide stands for a scaled picture of 1600, a step of 3 moves the picture by 24
    // pixels. The other three arrows work alike.
    m_navigator->setInputParam(v.width(), v.height(), -3, 0);
}

void KXEditEmapWidget::forwordToUp()
{
    const QRectF v = m_navigator->viewRect();
    m_navigator->setInputParam(v.width(), v.height(), 0, -3);
}

void KXEditEmapWidget::forwordToDown()
{
    const QRectF v = m_navigator->viewRect();
    m_navigator->setInputParam(v.width(), v.height(), 0, 3);
}

void KXEditEmapWidget::forwordToRight()
{
    const QRectF v = m_navigator->viewRect();
    m_navigator->setInputParam(v.width(), v.height(), 3, 0);
}

void KXEditEmapWidget::fullScreen()
{
    if (m_picture.isNull())
        return;
    // Goes through the slider like the other zoom commands, so the fitting scale is cut to a whole
    // percent and the slider shows it.
    m_panel->getSlider()->setValue(int(m_compared * 100));
}

void KXEditEmapWidget::largerres()
{
    if (m_picture.isNull())
        return;
    const int a = int(1.07 * m_zoom * 100);
    const int b = int(m_zoom * 100);
    // At small zooms 7 percent is less than one slider step, and the cut to a whole number would
    // leave the value as it was. At 10 percent 10.7 becomes 10 again, so 14 is set; at 50 percent
    // the result is simply 53.
    m_panel->getSlider()->setValue(a == b ? a + 4 : a);
}

void KXEditEmapWidget::smaller()
{
    if (m_picture.isNull())
        return;
    // No extra step is needed downwards, as cutting off the fraction already lowers the value: 10
    // percent gives 9.34 and so 9.
    m_panel->getSlider()->setValue(int(m_zoom / 1.07 * 100));
}

// This is where slider changes become the zoom. The value is in percent, so 150 means 1.5, and the
// two zeros ask for the editor's present size.
void KXEditEmapWidget::valueChangedRes(int value)
{
    if (m_picture.isNull())
        return;
    m_zoom = value / 100.0;
    caculateoutPutImageRect(0, 0);
}

void KXEditEmapWidget::wheelEvent(QWheelEvent *event)
{
    if (m_picture.isNull())
        return;
    // The wheel moves in steps of a tenth: from 50 percent it goes up to 55 or down to 45, where
    // 45.45 is cut off.
    if (event->angleDelta().y() > 0)
        m_panel->getSlider()->setValue(int(m_zoom * 1.1 * 100));
    else
        m_panel->getSlider()->setValue(int(m_zoom / 1.1 * 100));
}

void KXEditEmapWidget::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.save();
    // The pixmap is not kept in a scaled copy: the zoom lies wholly in the relation between the
    // source and the output rectangle, and the painter scales while drawing.
    painter.drawPixmap(m_output, m_picture, m_source);
    painter.restore();
}

void KXEditEmapWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resizing renews the fitting scale but keeps the chosen zoom; the drawn area and the
    // navigator's frame are then worked out again for the new size.
    if (!m_picture.isNull())
        m_compared = std::min(double(width()) / m_picture.width(), double(height()) / m_picture.height());
    caculateoutPutImageRect(0, 0);
    if (m_navigator)
        m_navigator->move(width() - m_navigator->width(), height() - m_navigator->height());
}

// The rectangle of the small map in the lower right corner, where presses must not start a pan.
// QRect corners are inclusive, hence the -1: in an editor of 800 by 600 a panel of 200 by 150
// covers 600, 450 to 799, 599.
QRect KXEditEmapWidget::navigatorArea() const
{
    const QWidget *panel = m_navigator->getFullWidgetWidget();
    return QRect(QPoint(width() - panel->width(), height() - panel->height()),
                 QPoint(width() - 1, height() - 1));
}

// Any press that reaches the editor itself drops the selection and reports -1, which stands for no
// object. A press on the picture also notes where a pan begins.
void KXEditEmapWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->localPos().toPoint();
    if (Widget_emap_Object *selected = m_navigator->selectedWidget())
        selected->clearMousePress();
    m_navigator->setSelectedWidget(nullptr);
    emit showEditEmapObjectButton(m_bEdit, -1);
    if (navigatorArea().contains(pos)) {
        // The point -1, -1 means that no pan is under way; mouseMoveEvent checks for it.
        m_lastDrag = QPoint(-1, -1);
        event->ignore();
    } else if (rect().contains(pos)) {
        m_lastDrag = pos;
        event->accept();
    }
}

// Does one of two things: with an object selected it drags that object, otherwise it pans the
// picture. A selected object that may not be moved ends the handler, so the picture does not pan
// instead.
void KXEditEmapWidget::mouseMoveEvent(QMouseEvent *event)
{
    event->ignore();
    const QPoint pos = event->localPos().toPoint();
    const QRectF v = m_navigator->viewRect();
    if (Widget_emap_Object *selected = m_navigator->selectedWidget()) {
        // An object stays within the drawn picture, and it moves only in edit mode.
        if (!selected->isSelected() || !m_bEdit || !m_output.contains(pos) || !selected->getEmapObject())
            return;
        selected->move(pos.x() - kObjectHalf, pos.y() - kObjectHalf);
        KXEmapObject *object = selected->getEmapObject();
        // Turns the pointer position back into navigator units: 400 pixels into an area 800 wide,
        // with a view from 50 and 100 wide, gives 400 * 100 / 800 + 50 = 100. Just the record in
        // memory changes here; the table follows in saveStateToDB.
        object->CoordinateX = int(pos.x() - m_output.x()) * v.width() / m_output.width() + v.x();
        object->CoordinateY = int(pos.y() - m_output.y()) * v.height() / m_output.height() + v.y();
        return;
    }
    if (navigatorArea().contains(pos) || m_lastDrag == QPoint(-1, -1) || std::fabs(m_compared) < 1e-10 ||
        m_picture.isNull())
        return;
    // A picture smaller than the editor in both directions is wholly visible, so there is nothing
    // to pan.
    if (width() > m_picture.width() * m_zoom && height() > m_picture.height() * m_zoom)
        return;
    if (!rect().contains(pos))
        return;
    // The shift is old position minus new, so the picture follows the pointer: 80 pixels to the
    // right in an editor 800 wide with a view of 100 moves the view by -10.
    m_navigator->setInputParam(v.width(), v.height(), (m_lastDrag.x() - pos.x()) * v.width() / width(),
                               (m_lastDrag.y() - pos.y()) * v.height() / height());
    // Each move sends just the distance since the previous one, so the start point has to be
    // carried along.
    m_lastDrag = pos;
}

Widget_emap_Object *KXEditEmapWidget::objectWidgetAt(const QPoint &pos) const
{
    // childAt gives the innermost child, which may lie inside an object widget, so the search
    // climbs until it meets one or reaches the editor. An object widget not in the navigator's
    // list counts as none.
    for (QWidget *w = childAt(pos); w && w != this; w = w->parentWidget())
        if (auto *object = qobject_cast<Widget_emap_Object *>(w))
            return m_navigator->objectWidgets().contains(object) ? object : nullptr;
    return nullptr;
}

void KXEditEmapWidget::mouseReleaseEvent(QMouseEvent *event)
{
    Widget_emap_Object *widget = objectWidgetAt(event->localPos().toPoint());
    if (!widget || !widget->getEmapObject())
        return;
    const QRectF v = m_navigator->viewRect();
    // The navigator is given the position measured from the corner of the view, not from the
    // corner of the map, hence the subtraction.
    m_navigator->saveEmapobjectPos(widget->getEmapObject()->CoordinateX - v.x(),
                                   widget->getEmapObject()->CoordinateY - v.y(), widget);
    event->accept();
}

void KXEditEmapWidget::mouseDoubleClickEvent(QMouseEvent *) {}

// Relies on sender(), so it works only as a slot of an object widget and does nothing when called
// directly.
void KXEditEmapWidget::ProcessEmapObjectPress()
{
    auto *widget = qobject_cast<Widget_emap_Object *>(sender());
    if (!widget || !m_navigator->objectWidgets().contains(widget))
        return;
    if (Widget_emap_Object *selected = m_navigator->selectedWidget())
        selected->clearMousePress();
    m_navigator->setSelectedWidget(widget);
    widget->setEmapObjectOnly();
    widget->raise();
    // The navigator is raised after the object, so that an icon brought to the front does not
    // cover the small map.
    m_navigator->raise();
    widget->mousePress();
    const KXEmapObject *object = widget->getEmapObject();
    emit showEditEmapObjectButton(m_bEdit, object ? object->Type : -1);
    // A channel id of 0 stands for no channel; hot regions are created with that value too.
    emit pressEmaoObjectReq(object ? object->ChannelID : 0);
}

// Follows a choice in the channel tree by selecting the first object of this map with that
// channel. If there is none, the old selection is still dropped.
void KXEditEmapWidget::onTreeChannelResp(quint64 chId)
{
    if (Widget_emap_Object *selected = m_navigator->selectedWidget())
        selected->clearMousePress();
    m_navigator->setSelectedWidget(nullptr);
    if (!m_map)
        return;
    for (Widget_emap_Object *widget : m_navigator->objectWidgets()) {
        const KXEmapObject *object = widget->getEmapObject();
        if (object && object->ChannelID == chId && object->EmapID == m_map->ID) {
            m_navigator->setSelectedWidget(widget);
            widget->mousePress();
            return;
        }
    }
}

bool KXEditEmapWidget::fromEmapTree(const QObject *source)
{
    // A drag from another application has a null source, and the cast then gives null, so it is
    // refused. This matters because dropEvent reads a memory address from the payload, which means
    // something only inside this process.
    return qobject_cast<const KXEmapTreeView *>(source) != nullptr;
}

void KXEditEmapWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (fromEmapTree(event->source()) && m_bEdit) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    Msg() << LoadStringFromID(kTextDragRefused);
    event->ignore();
}

void KXEditEmapWidget::dragMoveEvent(QDragMoveEvent *event)
{
    // The pointer must also be over the drawn picture, so the empty margin around a small map does
    // not accept a drop. No message is given here, since moves come in great numbers.
    if (fromEmapTree(event->source()) && m_bEdit && m_output.contains(event->posF().toPoint())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KXEditEmapWidget::dropEvent(QDropEvent *event)
{
    const QPoint pos = event->posF().toPoint();
    if (!fromEmapTree(event->source()) || !m_output.contains(pos)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    QByteArray bytes = event->mimeData()->data(QLatin1String(KXEmapTreeView::kDragFormat));
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    // A payload too short to hold the number leaves the address at zero, which matches no channel,
    // and the drop then adds nothing.
    qint64 address = 0;
    stream >> address;
    // The payload is an item of this process's group tree: only an id the tree still knows is trusted.
    auto *dragged = reinterpret_cast<kxChannelData *>(quintptr(address));
    // The address is compared with the pointers in the tree's present list and is not dereferenced
    // before one matches. An item removed from the tree during the drag is thus passed over.
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    kxChannelData *channel = nullptr;
    if (groups && dragged) {
        for (kxChannelData *known : groups->getmChannel())
            if (known == dragged)
                channel = known;
    }
    if (channel)
        dropChannel(channel, pos);
}

// Stores a new hot spot for the channel and, if that works, marks the channel as placed, adds its
// widget and selects it. Returns whether the row was stored.
bool KXEditEmapWidget::dropChannel(kxChannelData *channel, const QPoint &point)
{
    if (!channel || !m_map || !m_bEdit || !m_output.contains(point))
        return false;
    auto *record = new KXEmapObject;
    record->Type = KXEmapObject::HotSpot;
    record->EmapID = m_map->ID;
    record->ChannelID = channel->getID();
    record->LinkMapID = 0;
    record->Name = channel->itemName();
    record->CoordinateX = point.x();
    record->CoordinateY = point.y();
    bool stored = KXEmapObjectTable().addEmapObject(record);
    if (stored) {
        // The mark and the index follow the stored row only: a refused insert leaves the channel free to
        // be dragged again.
        channel->setOnMap(true);
        if (kxTreeModel *groups = Model_ServiceLocator::getGroupModel())
            groups->updateChannelhotSpot(channel);
        if (auto *maps = Model_ServiceLocator::service<KXEMapsModel>())
            maps->addChannelInEmapPair(int(channel->getID()), int(m_map->ID));
        // Ownership passes to the editor here; up to this point the record belongs to this method,
        // which is why the other branch deletes it.
        m_records.append(record);
        Widget_emap_Object *widget = addObjectWidget(record);
        m_navigator->objectWidgets().append(widget);
        widget->mousePress();
        widget->show();
        // The earlier selection is cleared before the new widget takes its place, so that two
        // objects do not look selected at once.
        if (Widget_emap_Object *selected = m_navigator->selectedWidget())
            selected->clearMousePress();
        m_navigator->setSelectedWidget(widget);
        widget->move(point.x() - kObjectHalf, point.y() - kObjectHalf);
        widget->show();
        widget->raise();
        m_navigator->raise();
        const QRectF v = m_navigator->viewRect();
        // The drop point is in widget pixels and is converted to navigator units from the corner
        // of the view: 400 pixels into an area 800 wide, with a view of 100, becomes 50.
        m_navigator->saveEmapobjectPos((point.x() - m_output.x()) * v.width() / m_output.width(),
                                       (point.y() - m_output.y()) * v.height() / m_output.height(), widget);
    } else {
        delete record;
        Msg() << LoadStringFromID(kTextObjectNotStored);
    }
    emit showEditEmapObjectButton(true, 0);
    return stored;
}

// Answers the removal of channels from the group tree, without asking the user. The records stay
// in m_records until the editor goes, since just the widgets are deleted here.
void KXEditEmapWidget::deleteEmapObject(QList<quint64> channelIDs)
{
    QList<Widget_emap_Object *> &widgets = m_navigator->objectWidgets();
    if (widgets.isEmpty())
        return;
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    auto *maps = Model_ServiceLocator::service<KXEMapsModel>();
    for (quint64 id : channelIDs) {
        if (maps)
            maps->removeChannelInEmapPair(int(id), -1);
        for (int i = widgets.size() - 1; i >= 0; --i) {
            Widget_emap_Object *selected = m_navigator->selectedWidget();
            // The selection has to be dropped before its widget is deleted, or the navigator would
            // be left with a pointer to it.
            if (selected && selected->getEmapObject() && selected->getEmapObject()->ChannelID == id) {
                selected->clearMousePress();
                m_navigator->setSelectedWidget(nullptr);
            }
            Widget_emap_Object *widget = widgets.at(i);
            if (!widget->getEmapObject() || widget->getEmapObject()->ChannelID != id)
                continue;
            if (kxChannelData *channel = groups ? groups->getChForID(id) : nullptr) {
                channel->setOnMap(false);
                groups->updateChannelhotSpot(channel);
            }
            widgets.removeAt(i);
            delete widget;
            break;
        }
    }
}

void KXEditEmapWidget::processArrivedAlarm(alarm_modelitem *alarm, quint64 chID)
{
    if (!m_map || !alarm)
        return;
    // An m_nStart of 1 switches the light on and any other value switches it off, for each object
    // showing that channel.
    for (Widget_emap_Object *widget : m_navigator->objectWidgets())
        if (widget->getEmapObject() && widget->getEmapObject()->ChannelID == chID)
            widget->setHotSpotWithLight(alarm->m_type, alarm->m_nStart == 1);
}

void KXEditEmapWidget::processClearAllAlarmReq()
{
    if (!m_map)
        return;
    for (Widget_emap_Object *widget : m_navigator->objectWidgets())
        widget->setEmapObjectOnly();
}

void KXEditEmapWidget::clearAllAlarm()
{
    for (Widget_emap_Object *widget : m_navigator->objectWidgets())
        widget->clearAlarmLight();
}

// In edit mode a double click opens the properties dialog. Otherwise a hot spot opens a live
// preview of its channel, and a hot region asks for the map it links to.
void KXEditEmapWidget::ProcessEmapObjectDBPress()
{
    auto *widget = qobject_cast<Widget_emap_Object *>(sender());
    if (!widget || !m_navigator->objectWidgets().contains(widget))
        return;
    if (Widget_emap_Object *selected = m_navigator->selectedWidget())
        selected->clearMousePress();
    m_navigator->setSelectedWidget(widget);
    if (m_bEdit) {
        modifyEmapObject();
        return;
    }
    const KXEmapObject *object = widget->getEmapObject();
    if (!object)
        return;
    if (object->isHotSpot()) {
        kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
        kxChannelData *channel = groups ? groups->getChForID(object->ChannelID) : nullptr;
        if (!channel)
            return;
        if (!KXChannelRights::allows(KXChannelRight::Liveview, channel)) {
            Msg() << LoadStringFromID(kTextNoLiveRight);
            return;
        }
        // If this editor already shows the channel, its dialog is brought to the front, so
        // repeated double clicks do not use up the limited places.
        for (Dialog_Base *dialog : m_dialogs) {
            auto *tile = qobject_cast<KXPreviewVideoForEmap *>(dialog->getMainWidget());
            if (tile && tile->channel() && tile->channel()->getID() == channel->getID()) {
                dialog->raise();
                return;
            }
        }
        if (s_nDialogNums >= kMaxDialogs)
            return;
        // The preview starts once the tile lies in its shown dialog: a video window made while the tile
        // was a window of its own would be replaced when the dialog takes it, and stay black.
        auto *tile = new KXPreviewVideoForEmap(nullptr, nullptr, true, false);
        auto *dialog = new Dialog_Base(tile, channel->itemName(), parentWidget(), false, 0);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->getDialogTitle()->setMoreBtnVisble(true);
        connect(dialog, &Dialog_Base::sendCloseReq, this, &KXEditEmapWidget::delDialog);
        // Counted until destroyed: a dialog that goes with its parent page instead of being closed must
        // give its place back as well.
        connect(dialog, &QObject::destroyed, [] { --s_nDialogNums; });
        // This handler has the editor as its context and ends with it, because it touches
        // m_dialogs. The counting handler above has no context, so the count is still lowered for
        // a dialog that outlives the editor. The pointer is just compared here, as the dialog is
        // already being destroyed.
        connect(dialog, &QObject::destroyed, this, [this, dialog] { m_dialogs.removeAll(dialog); });
        m_dialogs.append(dialog);
        // The number is taken before counting up, so the first dialog gets no offset and the third
        // is moved by 100 pixels both ways, which keeps them from hiding one another.
        const int n = s_nDialogNums;
        ++s_nDialogNums;
        const QPoint at = mapToGlobal(pos()) + QPoint(n * 50, n * 50);
        dialog->activateWindow();
        dialog->move(at);
        dialog->show();
        tile->setChannel(channel);
    } else if (object->isHotRegion()) {
        auto *maps = Model_ServiceLocator::service<KXEMapsModel>();
        // The casts keep the low 32 bits of the id, read them as signed and widen them again: 5
        // stays 5, while 4294967295 becomes -1 and then the largest quint64. The result may be
        // null, so receivers of onDbClickRegion have to expect that.
        KXEmap *linked = maps ? maps->getEmapForID(quint64(qint32(quint32(object->LinkMapID)))) : nullptr;
        emit onDbClickRegion(linked);
    }
}

void KXEditEmapWidget::delDialog()
{
    // The count follows the dialog's destruction; the close only takes it off this editor's list.
    m_dialogs.removeAll(qobject_cast<Dialog_Base *>(sender()));
}

// While the dialog is open its signals change the selected widget at once as a preview. Name and
// colour go into the record only after the dialog is confirmed; closing it puts the old look back.
void KXEditEmapWidget::modifyEmapObject()
{
    Widget_emap_Object *widget = m_navigator->selectedWidget();
    if (!widget) {
        Msg() << LoadStringFromID(kTextNothingSelected);
        return;
    }
    KXEmapObject *object = widget->getEmapObject();
    if (!object) {
        Msg() << LoadStringFromID(kTextNoRecord);
        return;
    }
    auto *content = new Widget_emap_modify_object(object, this);
    connect(content, &Widget_emap_modify_object::textColorChange, this,
            &KXEditEmapWidget::updateEmapObjectColor);
    connect(content, &Widget_emap_modify_object::objectNameChange, this,
            &KXEditEmapWidget::updateEmapObjectName);
    connect(content, &Widget_emap_modify_object::picTypeChange, this, &KXEditEmapWidget::updateEmapObjectPic);
    const QString title = object->isHotSpot()     ? LoadStringFromID(kTitleHotSpot)
                          : object->isHotRegion() ? LoadStringFromID(kTitleHotRegion)
                                                  : QString();
    // On closing, name and colour are read back from the record, but the picture type is put back
    // from this copy taken before the preview could change it.
    const quint8 storedPicture = object->picType;
    Dialog_Base dialog(content, title, nullptr, true, 0);
    dialog.activateWindow();
    const int result = dialog.exec();
    // exec runs its own event loop, in which deleteEmapObject for a removed channel can delete
    // this widget. The test compares pointers only, so it must come before widget is used again.
    if (!m_navigator->objectWidgets().contains(widget))
        return;
    if (result == ResultClosed) {
        widget->setpaintColor(KXEmapColors::colourOf(object->ColorName));
        widget->setEmapObjectName(object->Name);
        widget->setPicType(storedPicture);
        return;
    }
    // The table receives a copy that carries over all fields and replaces name and colour; the
    // live record is brought up to date after that.
    KXEmapObject copy;
    copy = *object;
    copy.Name = content->getObjectName();
    copy.ColorName = content->getColorName();
    KXEmapObjectTable().modifyEmapObject(copy);
    object->Name = content->getObjectName();
    widget->setpaintColor(KXEmapColors::colourOf(content->getColorName()));
    object->ColorName = content->getColorName();
    widget->updatehotSpotToolTips();
}

// This and the next two slots serve the open properties dialog. They change the look of the
// selected widget and ignore the call if nothing is selected.
void KXEditEmapWidget::updateEmapObjectName(const QString &name)
{
    if (Widget_emap_Object *widget = m_navigator->selectedWidget())
        widget->setEmapObjectName(name);
}

void KXEditEmapWidget::updateEmapObjectColor(const QString &name)
{
    if (Widget_emap_Object *widget = m_navigator->selectedWidget())
        widget->setpaintColor(KXEmapColors::colourOf(name));
}

void KXEditEmapWidget::updateEmapObjectPic(int picType)
{
    if (Widget_emap_Object *widget = m_navigator->selectedWidget())
        widget->setPicType(picType);
}

// Deletes the selected object after a confirmation: first its row, then its place in the list and
// the channel index, and last the widget.
void KXEditEmapWidget::deleteEmapObject()
{
    Widget_emap_Object *widget = m_navigator->selectedWidget();
    if (!widget) {
        Msg() << LoadStringFromID(kTextNothingSelected);
        return;
    }
    const KXEmapObject *object = widget->getEmapObject();
    const QString question = !object                 ? QString()
                             : object->isHotSpot()   ? LoadStringFromID(kAskDeleteHotSpot)
                             : object->isHotRegion() ? LoadStringFromID(kAskDeleteHotRegion)
                                                     : QString();
    Dialog_Base dialog(new Widget_ConfirmBox(question, nullptr, false), LoadStringFromID(kTitleDelete),
                       nullptr, true, 0);
    dialog.activateWindow();
    // The tree may remove the same object while the question is open. That clears the selection,
    // so a changed selection ends the deletion before the old pointer is used.
    if (dialog.exec() != ResultConfirmed || m_navigator->selectedWidget() != widget)
        return;
    widget->setParent(nullptr);
    if (!m_navigator->objectWidgets().contains(widget) || !object)
        return;
    KXEmapObjectTable().deleteEmapObject(*object);
    m_navigator->objectWidgets().removeAll(widget);
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    auto *maps = Model_ServiceLocator::service<KXEMapsModel>();
    if (kxChannelData *channel =
            groups && object->isHotSpot() ? groups->getChForID(object->ChannelID) : nullptr) {
        // The channel loses its mark in the tree only if the index reports that the pair of
        // channel and map was removed. Hot regions have no channel and skip this step.
        if (maps && maps->removeChannelInEmapPair(int(channel->getID()), int(object->EmapID))) {
            channel->setOnMap(false);
            groups->updateChannelhotSpot(channel);
        }
    }
    delete widget;
    m_navigator->setSelectedWidget(nullptr);
    emit showEditEmapObjectButton(true, -1);
}

// Starts the query for the maps that can be linked; the answer arrives later in customEvent. While
// it is pending a second request is ignored, because clearing the list now would pull it away from
// the running query.
void KXEditEmapWidget::addHotRegion()
{
    if (!m_map || m_linkedPending)
        return;
    qDeleteAll(m_linkedMaps);
    m_linkedMaps.clear();
    m_linkedPending = true;
    KXEmapTable().getLinkedEmaps(int(m_map->ID), m_linkedMaps, this);
}

void KXEditEmapWidget::customEvent(QEvent *event)
{
    auto *answer = dynamic_cast<QDataBaseEvent *>(event);
    // Other events and the answers to other operations on the map table are ignored and leave the
    // request pending.
    if (!answer || int(event->type()) != KXEvDbEmap || answer->m_nOperation != KXDbOpQuery)
        return;
    // Cleared before any early return, or an empty answer would block addHotRegion for good.
    m_linkedPending = false;
    if (m_linkedMaps.isEmpty()) {
        Msg() << LoadStringFromID(kTextNoMapToLink);
        return;
    }
    auto *content = new Widget_emap_addHotRegion(m_map, m_linkedMaps, this);
    Dialog_Base dialog(content, LoadStringFromID(kTitleHotRegionDialog), nullptr, true, 0);
    dialog.activateWindow();
    if (dialog.exec() != ResultAccepted || !m_map)
        return;
    const QList<KXEmap *> offered = content->getEmapList();
    if (offered.isEmpty())
        return;
    // New regions all start in the middle of the drawn picture, one upon another, and the user
    // drags them to their places.
    const QPoint centre(int(m_output.width() * 0.5 + m_output.x()),
                        int(0.5 * m_output.height() + m_output.y()));
    QTableWidget *table = content->getTableWidget();
    // Row i of the table belongs to entry i of the offered maps, so the loop stops at the shorter
    // of the two. Rows without a tick in the first column are passed over.
    for (int i = 0; i < offered.size() && i < table->rowCount(); ++i) {
        QTableWidgetItem *tick = table->item(i, 0);
        if (!tick || tick->data(Qt::CheckStateRole).toInt() != Qt::Checked)
            continue;
        auto *record = new KXEmapObject;
        record->Type = KXEmapObject::HotRegion;
        record->EmapID = m_map->ID;
        record->ChannelID = 0;
        record->LinkMapID = offered.at(i)->ID;
        record->Name = table->item(i, 1) ? table->item(i, 1)->text() : QString();
        record->ColorName = content->colourKey(i);
        record->CoordinateX = centre.x();
        record->CoordinateY = centre.y();
        // A refused row costs just this region: its record is freed, as nothing else holds it yet,
        // and the remaining ticked rows are still tried.
        if (!KXEmapObjectTable().addEmapObject(record)) {
            delete record;
            Msg() << LoadStringFromID(kTextRegionNotStored);
            continue;
        }
        m_records.append(record);
        Widget_emap_Object *widget = addObjectWidget(record);
        m_navigator->objectWidgets().append(widget);
        widget->move(centre.x() - kObjectHalf, centre.y() - kObjectHalf);
        widget->show();
        widget->raise();
        m_navigator->raise();
        const QRectF v = m_navigator->viewRect();
        // Converts the middle point to navigator units from the corner of the view, as dropChannel
        // does; for a view 100 wide that is about 50.
        m_navigator->saveEmapobjectPos((centre.x() - m_output.x()) * v.width() / m_output.width(),
                                       (centre.y() - m_output.y()) * v.height() / m_output.height(), widget);
        emit showEditEmapObjectButton(true, 1);
    }
}
