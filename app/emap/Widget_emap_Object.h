#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class KXEmapObject;
class KXLabelForAlarm;

/** One object on a shown map: its icon (box or dome camera for a hot spot, the hot region icon for a hot
 *  region), its name under it, four corner marks while it is selected, and beside the icon the alarm icons
 *  of its channel, each blinking while its alarm is active. 60 pixels wide while no alarm icon shows, 108
 *  while they do. The map editor places, selects and feeds it; the widget never touches the database.
 *  The object record is read and its picType written, never owned.
 *  Thread: GUI thread. */
class Widget_emap_Object : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 60;
    static constexpr int kWideWidth = 108;

    /** object: the record shown (not owned, must outlive the widget). parent: the map editor; when it is a
     *  KXEmapObjectHost not in edit mode, a press also clears the alarm icons. */
    Widget_emap_Object(KXEmapObject *object, QWidget *parent = nullptr);
    /** A widget without an object: no icon, no name, no tool tip; it starts selected. */
    explicit Widget_emap_Object(QWidget *parent = nullptr);
    ~Widget_emap_Object() override;

    KXEmapObject *getEmapObject() const { return m_object; }
    /** Draws the selection marks. */
    void mousePress();
    void clearMousePress();
    bool isSelected() const { return m_selected; }
    /** The colour of the marks and the name. */
    void setpaintColor(const QColor &colour);
    QColor paintColor() const { return m_paintColor; }
    /** The name drawn; the tool tip keeps the old one until updatehotSpotToolTips. */
    void setEmapObjectName(const QString &name);
    /** The tool tip becomes the object's current name. */
    void updatehotSpotToolTips();
    void updateTooltips(const QString &text);
    /** The record's icon kind (its low 8 bits are kept); repaints. Not stored here. */
    void setPicType(int type);
    void updateNow();
    /** Installs the widget as event filter of its picture area again. */
    void installFilterObject();
    double updatePos(double value) const { return value; }

    /** An alarm of the object's channel: rawType as the device reports it (the analysis kinds 5 to 7 and 10
     *  to 12 count as 4), active while the device reports it on. The icon of its kind shows, blinking
     *  while active, empty and still once ended; any alarm widens the widget. Callers pass an alarm row's
     *  type and (state == 1). */
    void setHotSpotWithLight(int rawType, bool active);
    /** Empties, hides and stops every alarm icon; the widget narrows. */
    void clearAlarmLight();
    /** Hides the alarm icons, keeping their pictures and blinking; the widget narrows. */
    void setEmapObjectOnly();
    /** The name as drawn: whole up to 8 characters, else its first 5 and "...". */
    QString getObjectNameDrawText() const;

    /** The picture area ("m_Emapobject") and the alarm icon of a folded alarm type (null for none). */
    QWidget *pictureArea() const { return m_pictureArea; }
    KXLabelForAlarm *alarmLabel(int alarmType) const;
    /** The kind an alarm type counts as: 5, 6, 7, 10, 11 and 12 give 4, the others themselves. */
    static int foldedAlarmType(int rawType);

public slots:
    /** One blink step of all five icons at once. */
    void AlarmLightFlicke();

signals:
    /** A left press. */
    void eMapObjectPress();
    /** A left double click. */
    void eMapObjectDBPress();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void buildForm();
    void paintPicture();

    KXEmapObject *m_object = nullptr;
    bool m_selected = false;
    QString m_nameText;
    QColor m_paintColor;
    QWidget *m_pictureArea = nullptr;
    KXLabelForAlarm *m_motion = nullptr;
    KXLabelForAlarm *m_PIR = nullptr;
    KXLabelForAlarm *m_inputIO = nullptr;
    KXLabelForAlarm *m_intelligent = nullptr;
    KXLabelForAlarm *m_covered = nullptr;
};
