#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

/** The face engine's messages: the envelope {"msgType": type, "data": {...}} sent as compact UTF-8 JSON,
 *  the routing tags, the requests the face protocol service builds, and reading a reply with defaults.
 *  Identifiers are JSON numbers; request times are texts "yyyy-MM-dd hh:mm:ss". Thread: any (no state). */
class KXFaceMessage
{
public:
    /** Identifiers asked for in one request for full records. */
    static constexpr int kPageSize = 30;

    /** Routing tags of "data"."MsgId". */
    static constexpr const char *kTagService = "VMS";
    static constexpr const char *kTagLibraryPage = "selDev_VMS";
    static constexpr const char *kTagOneFace = "getOneFace_VMS";
    static constexpr const char *kTagAddCompare = "Add_ComparePic_VMS";
    static constexpr const char *kTagManualCompare = "Manual_Compare_VMS";

    /** {"msgType": type, "data": data}. */
    static QJsonObject envelope(const QString &type, const QJsonObject &data);
    /** The compact UTF-8 text that goes over the face parameter channel. */
    static QByteArray toText(const QJsonObject &message);

    /** A reply as read: empty type when the text is not a JSON object or has no text "msgType"; data empty
     *  when missing or not an object. */
    struct Reply
    {
        QString type;
        QJsonObject data;
        bool valid() const { return !type.isEmpty(); }
    };
    /** Reads a reply; text that does not parse (too deep nesting included) gives an invalid reply. */
    static Reply readReply(const QByteArray &text);
    /** The integer at key, 0 when missing or not a number. */
    static qint64 intOf(const QJsonObject &data, const char *key);
    /** At most count objects of data's array at key: never more than the array holds, none for count <= 0;
     *  an element that is no object reads as an empty object. */
    static QList<QJsonObject> objectsOf(const QJsonObject &data, const char *key, qint64 count);
    /** Every object of data's array at key (elements that are no objects read as empty objects). */
    static QList<QJsonObject> objectsOf(const QJsonObject &data, const char *key);

    /** Group configuration request; simpleInfo 0 from the service, 1 from the search page. */
    static QJsonObject getGroupConfig(int simpleInfo);
    /** Summaries of every snapped face found: engine the requester mode, matched the search type. */
    static QJsonObject getSnapedFaces(int engine, int matched, int count);
    /** Full snapped-face records of ids. */
    static QJsonObject getSnapedFacesById(int engine, const QList<qint64> &ids);
    static QJsonObject getSnapedObjects(int count);
    static QJsonObject getSnapedObjectsById(const QList<qint64> &ids);
    static QJsonObject getAddedFaces(int count);
    /** Library faces by id, with tag and pictures as asked. */
    static QJsonObject getAddedFacesById(const QString &tag, const QList<qint64> &ids, bool withImage);
    /** Stops the snapshot search of the search page (engine 0) or of the chooser (1). */
    static QJsonObject stopSearchSnapedFaces(int engine);
    /** New extra pictures of a library face: "Count" stands beside "msgType", not inside "data". */
    static QJsonObject addExtraFaces(const QList<QJsonObject> &extraFaces);

    /** A library record or a pushed face record that matched a library face: it carries "Id" and that is
     *  not -1. The report channel's records carry no "Id" (and a "Score" that is no similarity). */
    static bool isMatched(const QJsonObject &record);
    /** The picture of a Base64 text of an image file; a grey placeholder of size placeholder when the text
     *  is empty or does not decode. */
    static QImage pictureOf(const QString &base64, const QSize &placeholder = QSize(96, 96));

private:
    static QJsonArray idArray(const QList<qint64> &ids);
};
