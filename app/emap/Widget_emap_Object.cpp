/*
 * Draws a map object on a child picture area and shows up to five alarm icons to its right. The
 * child has no paint code of its own: this widget filters its paint events and draws the marks,
 * icon and name from the current fields, so the setters store a value and ask for a repaint. Alarm
 * types are folded to a kind, matched to a label and shown by widening the widget; narrowing it
 * again cuts the label area off. Mouse presses leave as signals, and selection changes through
 * mousePress and clearMousePress.
 */
#include "Widget_emap_Object.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "KXEmapObject.h"
#include "KXEmapObjectHost.h"
#include "KXLabelForAlarm.h"
#include "widgets/ResFun.h"

namespace {

// Both rectangles are in picture area coordinates. The icon ends at y 48 and the name starts at y
// 55, which leaves room for the lower selection marks.
constexpr QRect kIconRect(8, 5, 44, 44);
constexpr QRect kNameRect(0, 55, 60, 20);
constexpr int kMarkSize = 5;
constexpr int kNameWhole = 8;
constexpr int kNameKept = 5;

QString picture(const char *name)
{
    return ResFun::GetPngResUrlByName(QLatin1String(name), true);
}

} // namespace

Widget_emap_Object::Widget_emap_Object(KXEmapObject *object, QWidget *parent)
    : QWidget(parent), m_object(object)
{
    buildForm();
    m_nameText = object ? object->Name : QString();
    m_paintColor = object && !object->ColorName.isEmpty() ? QColor(object->ColorName) : QColor(Qt::black);
    for (KXLabelForAlarm *label : {m_motion, m_PIR, m_inputIO, m_intelligent, m_covered})
        label->hide();
    // Overrides the wide minimum width set by buildForm, so a new object starts without space for
    // alarm icons.
    setFixedWidth(kNarrowWidth);
    update();
    m_pictureArea->installEventFilter(this);
    if (object)
        m_pictureArea->setToolTip(object->Name);
    // These numbers must agree with the cases in alarmLabel, since setHotSpotWithLight finds a
    // label by number and then asks that label for the picture of its own type.
    m_motion->m_nAlarmType = 0;
    m_inputIO->m_nAlarmType = 1;
    m_covered->m_nAlarmType = 9;
    m_PIR->m_nAlarmType = 8;
    m_intelligent->m_nAlarmType = 4;
}

// With no record, paintPicture draws the selection marks and stops before the icon and name.
Widget_emap_Object::Widget_emap_Object(QWidget *parent) : QWidget(parent), m_selected(true)
{
    buildForm();
    m_pictureArea->installEventFilter(this);
}

Widget_emap_Object::~Widget_emap_Object() = default;

void Widget_emap_Object::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_emap_Object"));
    resize(kWideWidth, 74);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMinimumSize(kWideWidth, 74);
    setMaximumSize(110, 78);
    setWindowTitle(QCoreApplication::translate("Widget_emap_Object", "Form"));
    m_pictureArea = new QWidget(this);
    m_pictureArea->setObjectName(QStringLiteral("m_Emapobject"));
    m_pictureArea->setGeometry(0, 0, kNarrowWidth, 74);
    m_pictureArea->setMinimumSize(kNarrowWidth, 74);
    m_pictureArea->setMaximumSize(kNarrowWidth, 76);
    // The labels are 24 pixel squares in columns at x 60 and 84, so they fill exactly the strip
    // between kNarrowWidth (60) and kWideWidth (108). The picture area keeps its 60 pixels at
    // either width.
    const auto label = [this](const char *name, int x, int y) {
        auto *made = new KXLabelForAlarm(this);
        made->setObjectName(QLatin1String(name));
        made->setGeometry(x, y, 24, 24);
        made->setFixedSize(24, 24);
        return made;
    };
    m_motion = label("m_motion", 60, 0);
    m_PIR = label("m_PIR", 84, 0);
    m_inputIO = label("m_inputIO", 60, 24);
    m_intelligent = label("m_intelligent", 84, 24);
    m_covered = label("m_covered", 60, 48);
}

void Widget_emap_Object::mousePress()
{
    m_selected = true;
    update();
    m_pictureArea->update();
}

void Widget_emap_Object::clearMousePress()
{
    m_selected = false;
    update();
    m_pictureArea->update();
}

void Widget_emap_Object::setpaintColor(const QColor &colour)
{
    m_paintColor = colour;
    m_pictureArea->update();
}

void Widget_emap_Object::setEmapObjectName(const QString &name)
{
    m_nameText = name;
    m_pictureArea->update();
}

void Widget_emap_Object::updatehotSpotToolTips()
{
    if (m_object)
        m_pictureArea->setToolTip(m_object->Name);
}

void Widget_emap_Object::updateTooltips(const QString &text)
{
    m_pictureArea->setToolTip(text);
}

// Writes into the shared record, so other users of that record see the change. The cast keeps the
// low 8 bits: 257 is stored as 1, and 256 as 0, which selects the plain hot spot icon.
void Widget_emap_Object::setPicType(int type)
{
    if (m_object)
        m_object->picType = quint8(type);
    m_pictureArea->update();
}

void Widget_emap_Object::updateNow()
{
    update();
    m_pictureArea->update();
}

// Qt moves a filter that is already installed to the front and does not add it twice, so repeated
// calls do not make the picture paint twice.
void Widget_emap_Object::installFilterObject()
{
    m_pictureArea->installEventFilter(this);
}

// Several raw types share one icon, so fold before calling alarmLabel: 11 becomes 4 and finds
// m_intelligent, while a raw 11 would find nothing.
int Widget_emap_Object::foldedAlarmType(int rawType)
{
    switch (rawType) {
    case 5:
    case 6:
    case 7:
    case 10:
    case 11:
    case 12:
        return 4;
    default:
        return rawType;
    }
}

KXLabelForAlarm *Widget_emap_Object::alarmLabel(int alarmType) const
{
    switch (alarmType) {
    case 0:
        return m_motion;
    case 1:
        return m_inputIO;
    case 4:
        return m_intelligent;
    case 8:
        return m_PIR;
    case 9:
        return m_covered;
    default:
        return nullptr;
    }
}

// Type 6 going active folds to 4, gives m_intelligent its picture, shows it and starts its timer.
// When it ends, the label stays visible with an empty picture and the timer is told to stop. A
// type without a label, such as 2, changes no icon but still widens the widget.
void Widget_emap_Object::setHotSpotWithLight(int rawType, bool active)
{
    if (KXLabelForAlarm *label = alarmLabel(foldedAlarmType(rawType))) {
        label->setPicture(active ? QPixmap(label->getPngPathByType()) : QPixmap());
        label->repaint();
        label->show();
        label->timerStart(active);
    }
    setFixedWidth(kWideWidth);
    update();
}

// Also reached by a left press outside edit mode. A later call of setHotSpotWithLight sets the
// picture and shows the label again, so nothing is lost for the next alarm.
void Widget_emap_Object::clearAlarmLight()
{
    setFixedWidth(kNarrowWidth);
    const QList<KXLabelForAlarm *> labels{m_motion, m_inputIO, m_intelligent, m_PIR, m_covered};
    for (KXLabelForAlarm *label : labels) {
        label->setPicture(QPixmap());
        label->repaint();
        label->hide();
    }
    for (KXLabelForAlarm *label : labels)
        label->timerStart(false);
}

void Widget_emap_Object::setEmapObjectOnly()
{
    for (KXLabelForAlarm *label : {m_motion, m_inputIO, m_intelligent, m_PIR, m_covered})
        label->hide();
    setFixedWidth(kNarrowWidth);
}

void Widget_emap_Object::AlarmLightFlicke()
{
    for (KXLabelForAlarm *label : {m_motion, m_inputIO, m_covered, m_PIR, m_intelligent})
        label->blinkOnce();
}

// A name of 8 characters is drawn whole. "Warehouse" has 9 and becomes "Wareh...", so the drawn
// text is at most 8 characters long.
QString Widget_emap_Object::getObjectNameDrawText() const
{
    if (m_nameText.size() <= kNameWhole)
        return m_nameText;
    return m_nameText.left(kNameKept) + QStringLiteral("...");
}

bool Widget_emap_Object::eventFilter(QObject *watched, QEvent *event)
{
    // Qt lets a widget be painted only during its own paint event, so the drawing happens while
    // that event passes through. The event then goes on to the picture area, a plain QWidget whose
    // paint handler draws nothing over it.
    if (watched == m_pictureArea && event->type() == QEvent::Paint)
        paintPicture();
    return QWidget::eventFilter(watched, event);
}

void Widget_emap_Object::paintPicture()
{
    QPainter painter(m_pictureArea);
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.setPen(m_paintColor);
    if (m_selected) {
        // At 60 by 74, w is 59 and h is 73, so the marks start at (10, 0), (44, 0), (10, 49) and
        // (44, 49). The lower ones end at y 54, one pixel above the name.
        const int w = m_pictureArea->width() - 1;
        const int h = m_pictureArea->height() - 1;
        for (const QPoint &corner :
             {QPoint(10, 0), QPoint(w - 15, 0), QPoint(10, h - 24), QPoint(w - 15, h - 24)})
            painter.drawRect(QRect(corner, QSize(kMarkSize, kMarkSize)));
    }
    if (!m_object)
        return;
    // The region test comes first. A nonzero picType picks the ball icon for a hot spot, and an
    // object that is neither kind gets its name without an icon.
    const char *icon = nullptr;
    if (m_object->isHotRegion())
        icon = "emap/emap-hot-region";
    else if (m_object->isHotSpot())
        icon = m_object->picType ? "emap/emap-hotspot_ball" : "emap/emap-hotspot";
    if (icon)
        painter.drawPixmap(kIconRect, QPixmap(picture(icon)));
    painter.drawText(kNameRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     getObjectNameDrawText());
}

void Widget_emap_Object::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // An ignored mouse event goes on to the parent widget, so the map below can handle other
        // buttons.
        event->ignore();
        return;
    }
    // In edit mode, or under a parent that is not a host, the alarm icons stay. They are cleared
    // before the signal, so receivers already see the narrow widget.
    const auto *host = dynamic_cast<const KXEmapObjectHost *>(parentWidget());
    if (host && !host->isEditMode())
        clearAlarmLight();
    emit eMapObjectPress();
    event->accept();
}

// Qt delivers the first click as a press, so eMapObjectPress has already been emitted by the time
// eMapObjectDBPress follows.
void Widget_emap_Object::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    emit eMapObjectDBPress();
    event->accept();
}
