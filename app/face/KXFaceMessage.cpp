/*
 * Turns requests into JSON objects and reply texts back into plain values, keeping no state
 * between calls. Each request builder fills a data object, puts a routing tag in MsgId and wraps
 * the whole through envelope; toText then makes the bytes to send. In the other direction
 * readReply separates the type from the data, and intOf and objectsOf read single fields with
 * defaults, so a missing or mistyped field reads as 0 or as an empty list instead of failing.
 */
#include "KXFaceMessage.h"

#include <QColor>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// QStringLiteral accepts only a literal, so the constexpr tag pointers are converted here at run
// time.
QString tag(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

QJsonObject KXFaceMessage::envelope(const QString &type, const QJsonObject &data)
{
    return QJsonObject{{QStringLiteral("msgType"), type}, {QStringLiteral("data"), data}};
}

// QJsonObject keeps its keys sorted, so "data" comes before "msgType" in the text whatever the
// order of insertion.
QByteArray KXFaceMessage::toText(const QJsonObject &message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

KXFaceMessage::Reply KXFaceMessage::readReply(const QByteArray &text)
{
    Reply reply;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return reply;
    const QJsonObject root = document.object();
    // toString gives an empty text for a value that is no string, so {"msgType": 5, "data": {}}
    // parses without error and still yields an invalid reply.
    reply.type = root.value(QStringLiteral("msgType")).toString();
    reply.data = root.value(QStringLiteral("data")).toObject();
    return reply;
}

qint64 KXFaceMessage::intOf(const QJsonObject &data, const char *key)
{
    const QJsonValue value = data.value(QLatin1String(key));
    return value.isDouble() ? qint64(value.toDouble()) : 0;
}

// For an array of 3 elements a count of 100 gives all 3, a count of 2 the first 2, and -5 none.
// The bound is taken before reserve, so a huge claimed count allocates nothing extra.
QList<QJsonObject> KXFaceMessage::objectsOf(const QJsonObject &data, const char *key, qint64 count)
{
    const QJsonArray array = data.value(QLatin1String(key)).toArray();
    // A count from the device is only a claim: the array holds what there is.
    const qint64 n = qBound<qint64>(0, count, array.size());
    QList<QJsonObject> out;
    out.reserve(int(n));
    for (int i = 0; i < n; ++i)
        out << array.at(i).toObject();
    return out;
}

// Passes the array's own size as the count, so nothing is cut off. A missing key reads as an empty
// array and gives an empty list.
QList<QJsonObject> KXFaceMessage::objectsOf(const QJsonObject &data, const char *key)
{
    return objectsOf(data, key, data.value(QLatin1String(key)).toArray().size());
}

QJsonArray KXFaceMessage::idArray(const QList<qint64> &ids)
{
    QJsonArray out;
    for (qint64 id : ids)
        out.append(double(id));
    return out;
}

QJsonObject KXFaceMessage::getGroupConfig(int simpleInfo)
{
    return envelope(QStringLiteral("AI_getGroupConfig"), {{QStringLiteral("MsgId"), tag(kTagService)},
                                                          {QStringLiteral("TypeFlags"), 1},
                                                          {QStringLiteral("DefaultVal"), 0},
                                                          {QStringLiteral("WithInternal"), 0},
                                                          {QStringLiteral("SimpleInfo"), simpleInfo}});
}

// The background picture is asked for with engine 0 only. Key names are part of the message,
// WithBackgroud included, so respelling one here changes the request.
QJsonObject KXFaceMessage::getSnapedFaces(int engine, int matched, int count)
{
    return envelope(QStringLiteral("AI_getSnapedFaces"),
                    {{QStringLiteral("MsgId"), tag(kTagService)},
                     {QStringLiteral("Engine"), engine},
                     {QStringLiteral("MatchedFaces"), matched},
                     {QStringLiteral("StartIndex"), 0},
                     {QStringLiteral("Count"), count},
                     {QStringLiteral("SimpleInfo"), 1},
                     {QStringLiteral("WithFaceImage"), 1},
                     {QStringLiteral("WithBodyImage"), 0},
                     {QStringLiteral("WithBackgroud"), engine == 0 ? 1 : 0},
                     {QStringLiteral("WithFeature"), 1}});
}

// Sends the ids as one list; kPageSize is not applied here, so keeping to it is up to the caller.
QJsonObject KXFaceMessage::getSnapedFacesById(int engine, const QList<qint64> &ids)
{
    return envelope(QStringLiteral("AI_getSnapedFacesById"),
                    {{QStringLiteral("MsgId"), tag(kTagService)},
                     {QStringLiteral("Engine"), engine},
                     {QStringLiteral("UUIds"), idArray(ids)},
                     {QStringLiteral("WithFaceImage"), 1},
                     {QStringLiteral("WithBodyImage"), 0},
                     {QStringLiteral("WithBackgroud"), engine == 0 ? 1 : 0},
                     {QStringLiteral("WithFeature"), 1}});
}

QJsonObject KXFaceMessage::getSnapedObjects(int count)
{
    return envelope(QStringLiteral("AI_getSnapedObjects"), {{QStringLiteral("MsgId"), tag(kTagService)},
                                                            {QStringLiteral("Engine"), 0},
                                                            {QStringLiteral("StartIndex"), 0},
                                                            {QStringLiteral("Count"), count},
                                                            {QStringLiteral("SimpleInfo"), 1},
                                                            {QStringLiteral("WithFaceImage"), 1},
                                                            {QStringLiteral("WithBackgroud"), 1}});
}

// The picture flag is WithObjectImage here but WithFaceImage in getSnapedObjects.
QJsonObject KXFaceMessage::getSnapedObjectsById(const QList<qint64> &ids)
{
    return envelope(QStringLiteral("AI_getSnapedObjectsById"), {{QStringLiteral("MsgId"), tag(kTagService)},
                                                                {QStringLiteral("UUIds"), idArray(ids)},
                                                                {QStringLiteral("Engine"), 0},
                                                                {QStringLiteral("WithObjectImage"), 1},
                                                                {QStringLiteral("WithBackgroud"), 1}});
}

QJsonObject KXFaceMessage::getAddedFaces(int count)
{
    return envelope(QStringLiteral("AI_getAddedFaces"), {{QStringLiteral("MsgId"), tag(kTagService)},
                                                         {QStringLiteral("StartIndex"), 0},
                                                         {QStringLiteral("Count"), count},
                                                         {QStringLiteral("SimpleInfo"), 1}});
}

// MsgId comes from the caller, unlike in the other builders, which use kTagService. The feature is
// requested even when withImage is false.
QJsonObject KXFaceMessage::getAddedFacesById(const QString &msgId, const QList<qint64> &ids, bool withImage)
{
    return envelope(QStringLiteral("AI_getAddedFacesById"), {{QStringLiteral("MsgId"), msgId},
                                                             {QStringLiteral("FacesId"), idArray(ids)},
                                                             {QStringLiteral("SimpleInfo"), 0},
                                                             {QStringLiteral("WithImage"), withImage ? 1 : 0},
                                                             {QStringLiteral("WithFeature"), 1}});
}

// Engine goes out as an array holding one number, [1] for the chooser, where the search requests
// send a plain number.
QJsonObject KXFaceMessage::stopSearchSnapedFaces(int engine)
{
    return envelope(
        QStringLiteral("AI_stopSearchSnapedFaces"),
        {{QStringLiteral("MsgId"), tag(kTagService)}, {QStringLiteral("Engine"), QJsonArray{engine}}});
}

QJsonObject KXFaceMessage::addExtraFaces(const QList<QJsonObject> &extraFaces)
{
    QJsonArray list;
    for (const QJsonObject &extra : extraFaces)
        list.append(extra);
    QJsonObject message =
        envelope(QStringLiteral("AI_addExtraFaces"),
                 {{QStringLiteral("MsgId"), tag(kTagService)}, {QStringLiteral("ExtFaceInfo"), list}});
    // Inserted after wrapping, because envelope puts whatever it is given under "data". Two
    // pictures give "Count": 2 at the top level and an ExtFaceInfo array of two inside "data".
    message.insert(QStringLiteral("Count"), list.size());
    return message;
}

// A missing Id reads as undefined, which is no double, and so counts as unmatched, as does an Id
// sent as text. An Id of 0 counts as a match.
bool KXFaceMessage::isMatched(const QJsonObject &record)
{
    const QJsonValue id = record.value(QStringLiteral("Id"));
    return id.isDouble() && qint64(id.toDouble()) != -1;
}

// fromBase64 skips invalid characters rather than failing, so damaged text only shows when
// loadFromData cannot read the bytes and the image stays null. The one null test thus covers
// empty, damaged and unreadable pictures.
QImage KXFaceMessage::pictureOf(const QString &base64, const QSize &placeholder)
{
    QImage picture;
    if (!base64.isEmpty())
        picture.loadFromData(QByteArray::fromBase64(base64.toLatin1()));
    if (picture.isNull()) {
        picture = QImage(placeholder, QImage::Format_RGB32);
        picture.fill(QColor(0x50, 0x50, 0x50));
    }
    return picture;
}
