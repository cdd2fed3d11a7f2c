#pragma once

class DeviceIteminfo;
class QDevDataEvent;
class QObject;
class QWidget;

/** What the device model and the live view use of face recognition: the intake of the face engine's and
 *  the picture playback's messages, the face groups of a device, its face alarms and the grid's face-alarm
 *  panel. The face recognition subsystem implements it and registers it with setInstance; until then
 *  instance() is null: face messages and face alarms are dropped and the grid has no face panel.
 *  Thread: GUI thread. */
class KXFace
{
public:
    virtual ~KXFace() = default;

    /** The registered implementation, or null. */
    static KXFace *instance() { return slot(); }
    /** Registers face (not owned); null unregisters. */
    static void setInstance(KXFace *face) { slot() = face; }

    /** The picture playback service, which takes the picture playback messages as a direct send of the
     *  device's event, before the registered implementation; null when none exists. */
    static QObject *pictureService() { return pictureSlot(); }
    /** Registers service (not owned); null unregisters. */
    static void setPictureService(QObject *service) { pictureSlot() = service; }

    /** A face engine message of the device (event 1034 whose data "MsgId" holds "VMS"), handled at once.
     *  Ownership: the event is borrowed until the call returns. */
    virtual void faceOperateEvent(QDevDataEvent *event) = 0;
    /** A picture playback message (event 1034 whose data "MsgId" holds "PicPlayBack"), handled at once.
     *  Ownership: the event is borrowed until the call returns. */
    virtual void picOperateEvent(QDevDataEvent *event) = 0;
    /** Asks the device for its face groups; the answers fill the entry's m_mapFaceGroups,
     *  m_mapAddedFaces and m_bFaceGroupCfg. */
    virtual void getGroupInfo(DeviceIteminfo *device) = 0;
    /** Takes one face alarm report of the device.
     *  Ownership: json (len bytes) is borrowed until the call returns. */
    virtual void ParseFaceAlarmData(const char *json, int len, DeviceIteminfo *device) = 0;
    /** The live grid's face-alarm panel, made hidden as a child of grid; null when none is made. The grid
     *  knows it by name only: its int property "pinnedState" (1 pinned beside the cells, 0 floating), its
     *  signal Adjustlayout(int) when the operator pins (1) or unpins (0) it, and its signal HideFaceReport()
     *  when the floating panel wants to be hidden. */
    virtual QWidget *createFaceAlarmReport(QWidget *grid) = 0;

private:
    static KXFace *&slot()
    {
        static KXFace *registered = nullptr;
        return registered;
    }
    static QObject *&pictureSlot()
    {
        static QObject *registered = nullptr;
        return registered;
    }
};
