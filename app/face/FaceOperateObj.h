#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "KXFace.h"

class DeviceIteminfo;
class kxChannelData;

/** The face protocol service: sends the face engine's messages (KXFaceMessage) to a device's face
 *  parameter channel, takes the replies the device entry forwards, runs the paging (a search's count,
 *  then every summary, then full records 30 at a time), keeps the results in the public lists below and
 *  announces them by signals. It also takes in the devices' pushed face alarms: each record is stamped and
 *  written as one ".face" file into the face-picture cache folder, and every 300 ms up to five of those
 *  files are read back and handed, without their large pictures, to previewFaceAlarm.
 *  One object per process (service "kx_faceOperateObj"); it registers itself as the KXFace implementation
 *  while it exists. Devices are held as guarded pointers: a device deleted meanwhile reads as none and a
 *  late reply of it is dropped. Thread: GUI thread. */
class FaceOperateObj : public QObject, public KXFace
{
    Q_OBJECT
public:
    /** Requester mode: 0 the search page asks (page mode), 1 the device face picture chooser (chooser mode).
     *  Written by the pages before they search. */
    static int s_EngineType;
    /** 0 a plain snapshot search, 1 a compare search. */
    static int s_SearchType;

    /** Prepares the face-picture cache folder of the settings (made when missing, readable by the user
     *  alone, face files left by an earlier run removed), starts the 300 ms face-picture timer and
     *  registers as the KXFace implementation. */
    explicit FaceOperateObj(QObject *parent = nullptr);
    ~FaceOperateObj() override;

    QList<qint64> m_HVPicUUIDs;         ///< "UUId" of every snapped object of the last object search
    QList<qint64> m_addedFaceIds;       ///< "Id" of every library face of the last library search
    QList<qint64> m_picUUIDsEx;         ///< "UUId" of every snapped face of the last chooser-mode search
    QList<QJsonObject> m_snapFaceInfos; ///< summaries of the last page-mode search, then its pages
    QList<QJsonObject> m_pagePics;      ///< full records of the current snapped-face page (page mode)
    QList<QJsonObject> m_pagePicsEx;    ///< full records of the current snapped-face page (chooser mode)
    QList<QJsonObject> m_comparePics;   ///< the compare pictures
    QList<QJsonObject> m_grpFacePics;   ///< library faces last fetched by id
    QList<QJsonObject> m_HVPagePics;    ///< full records of the current snapped-object page
    QMap<QString, int> m_facePicFiles;  ///< face files written and not yet shown (value always 1)
    QList<QJsonObject> m_extraFaces;    ///< extra pictures of a library face
    QTimer m_facePicTimer;              ///< face-picture timer, 300 ms
    /** The "MsgId" of the reply being dispatched, read by receivers of its signals to take only the
     *  answers to their own requests (a face record dialog tags each request "...VMS#n"). */
    QString m_strReplyTag;

    /** The device of the most recent request, or null (none yet, or deleted since). */
    DeviceIteminfo *currentDevice() const;
    /** The face-picture cache folder (absolute, no trailing separator). */
    QString cacheFolder() const { return m_strCache; }
    /** The file of a face alarm record written in this run, by its "UniquelyId"; empty when unknown. The
     *  file name is built from the device's id, not its name, so it never leaves the cache folder. */
    QString faceFilePath(const QString &uniquelyId) const { return m_faceFiles.value(uniquelyId); }

    /** Makes dev the current device, then sends message (a whole envelope) as compact JSON over its face
     *  parameter channel; nothing is sent when dev is null or has no open channel or device object. */
    void OnOperateRsp(QJsonObject message, DeviceIteminfo *dev);
    /** Dispatches one reply of dev; text is read up to its zero byte (len is not used). */
    void ParseJsonData(const char *text, int len, DeviceIteminfo *dev);

    /** Paging requests to the current device: every summary of the last search of count results, and the
     *  full records of the 30 results from start (cut to what the kept list holds). */
    void getAllPicUUID(int count);
    void getPicForPage(int start);
    void getAllHVPicUUID(int count);
    void getHVPicForPage(int start);
    void getAllAddedFace(int count);
    void getGrpFacePicForPage(int start);

    /** The record of the current snapped-face page with that "UUId"; an empty record when none has it. */
    QJsonObject getJsonObjForID(qint64 uuid) const;
    /** The record of the current snapped-object page with that "UUId"; an empty record when none has it. */
    QJsonObject getHVJsonObjForID(qint64 uuid) const;
    /** The channel item of the current device on which a result was taken (kind 0 face, 1 object), or null.
     */
    kxChannelData *getChByPicID(qint64 uuid, int kind) const;
    /** Adds the pictures not already held to the compare list; emits addComparePicFinish(0). */
    void AddComparePicInfo(const QList<QJsonObject> &pics);
    /** Removes, for each of pics, the first compare picture equal to it. */
    void delSelComparePic(const QList<QJsonObject> &pics);

    /** Stops the face-picture timer; written files gather until it runs again. */
    void PauseFaceTimer();
    /** Starts the face-picture timer when it is stopped. */
    void RestartFaceTimer();
    /** A face file was written (ok) or not: a written one waits for its tick. */
    void DiskWriteFinish(QString path, bool ok);
    /** Timer tick: has up to five waiting face files (in path order) read back. */
    void onFacePicShow();
    /** Face files read back: each record, without "Image3", "Image4", "Feature" and "Background", goes to
     *  previewFaceAlarm. */
    void DiskReadFinish(QList<QJsonObject> records);

    // KXFace
    void faceOperateEvent(QDevDataEvent *event) override;
    void picOperateEvent(QDevDataEvent *event) override;
    /** Sends "AI_getGroupConfig" to device, which becomes the current device. */
    void getGroupInfo(DeviceIteminfo *device) override;
    /** Takes one pushed alarm report of device, once the device's groups have arrived: each record of its
     *  "FaceInfo" (or "SnapedObjInfo") is stamped with "UniquelyId", "alarmType", "DeviceName" and
     *  "DevId" (the device's id) and written as one face file. */
    void ParseFaceAlarmData(const char *json, int len, DeviceIteminfo *device) override;
    /** The grid's face-alarm panel from the maker the face pages registered; null without one. */
    QWidget *createFaceAlarmReport(QWidget *grid) override;
    /** Registers how the face-alarm panel is made (the panel lives with the face pages); empty
     *  unregisters. */
    static void setAlarmReportMaker(std::function<QWidget *(QWidget *grid)> maker);

signals:
    void updatePageCountReq(int total);
    void updatePageCountReqEx(int total);
    void updatePicForPageReq();
    void updatePicForPageReqEx();
    /** One face alarm record for the live face list; record is valid only during the emission. */
    void previewFaceAlarm(QJsonObject *record);
    void addComparePicFinish(int failedCount);
    void updateAlarmGrpReq(quint64 id);
    void sendCompareByNameReq();
    void updateHVPicForPageReq();
    void addComparePicFinishEx();
    void FillExtraFace();
    void addFaceResult(int result);
    void AddExtraFaceFinish(QJsonObject data);
    void DelExtraFaceFinish(QJsonObject data);
    void modFaceResult(int result);
    void sendGetFaceByIdReq();
    /** Emitted on the face disk worker's thread; delivered queued to DiskReadFinish. */
    void sendDiskReadPic(QList<QJsonObject> records);

protected:
    /** Event 1034 posted to the service: ParseJsonData with the device entry of its user pointer, when that
     *  is a device the service knows and still exists. */
    void customEvent(QEvent *event) override;

private:
    struct ReadGuard;

    void remember(DeviceIteminfo *dev);
    DeviceIteminfo *knownDevice(const void *user) const;
    void send(DeviceIteminfo *dev, const QJsonObject &message);
    void askSnapSummaries(DeviceIteminfo *dev, int count);
    void askSnapPage(DeviceIteminfo *dev, int start);
    void askObjectSummaries(DeviceIteminfo *dev, int count);
    void askObjectPage(DeviceIteminfo *dev, int start);
    void askAddedFaces(DeviceIteminfo *dev, int count);
    void askAddedFacePage(DeviceIteminfo *dev, int start);
    void prepareCacheFolder();

    QPointer<DeviceIteminfo> m_pCurDev;
    QList<QPointer<DeviceIteminfo>> m_devices; ///< entries the service talked to, to check user pointers
    QString m_strCache;
    QHash<QString, QString> m_faceFiles; ///< "UniquelyId" -> face file of this run
    std::shared_ptr<ReadGuard> m_readGuard;
};
