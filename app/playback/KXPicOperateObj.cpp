/*
 * Runs one request and answer cycle per picture page. The search parameters have to be stored
 * first, because pageRequest builds every request from them. getPlayBackPicForPage sends that JSON
 * and returns without waiting; the answer arrives later through customEvent, and ParseJsonData
 * turns it into m_page and m_nTotal. Answers are not matched to the page asked for, so the page
 * list shows whichever was read last.
 */
#include "KXPicOperateObj.h"

#include <QJsonDocument>
#include <QJsonValue>

#include "devices/DeviceIteminfo.h"
#include "settings/KXDebugLog.h"
#include "settings/KXEventTypes.h"
#include "face/KXFace.h"
#include "settings/QDevDataEvent.h"

KXPicOperateObj::KXPicOperateObj(QObject *parent) : QObject(parent)
{
    KXFace::setPictureService(this);
}

KXPicOperateObj::~KXPicOperateObj()
{
    // A service registered after this one stays registered; only this object's own entry is taken
    // back.
    if (KXFace::pictureService() == this)
        KXFace::setPictureService(nullptr);
}

void KXPicOperateObj::SetPicPlayBackParam(QString start, QString end, QJsonArray channels, quint64 typeBits,
                                          DeviceIteminfo *device)
{
    m_strStart = std::move(start);
    m_strEnd = std::move(end);
    m_channels = std::move(channels);
    m_nTypeBits = typeBits;
    m_pDevice = device;
}

QByteArray KXPicOperateObj::pageRequest(int page) const
{
    // The end index of a page equals the start index of the next: page 0 asks for 0 to 30, page 2
    // for 60 to 90.
    const QJsonObject data{
        {QStringLiteral("MsgId"), QStringLiteral("PicPlayBack")},
        {QStringLiteral("StartTime"), m_strStart},
        {QStringLiteral("EndTime"), m_strEnd},
        {QStringLiteral("Channel"), m_channels},
        // JSON numbers are doubles: type bits above 2^53 would not survive, and no record type uses them.
        {QStringLiteral("TypeBits"), double(m_nTypeBits)},
        {QStringLiteral("PicStartIndex"), page * kPageSize},
        {QStringLiteral("PicEndIndex"), page * kPageSize + kPageSize},
    };
    const QJsonObject request{{QStringLiteral("msgType"), QStringLiteral("PIC_getPicture")},
                              {QStringLiteral("data"), data}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

void KXPicOperateObj::getPlayBackPicForPage(int page)
{
    DeviceIteminfo *device = m_pDevice.data();
    if (!device || !device->m_pFaceParamSession || !device->m_pDev) {
        KXDebugLog::write("picture page not asked: no device session");
        return;
    }
    const QByteArray request = pageRequest(page);
    if (!device->sendFaceParam(request.constData(), request.size()))
        KXDebugLog::write("picture page request not sent");
}

void KXPicOperateObj::customEvent(QEvent *event)
{
    if (int(event->type()) != KXEvFaceOperation)
        return;
    auto *answer = static_cast<QDevDataEvent *>(event);
    // An answer without data is passed on with length 0; empty text fails to parse, so the current
    // page stays as it is.
    ParseJsonData(answer->m_pData, answer->m_pData ? answer->m_nLen : 0, nullptr);
}

void KXPicOperateObj::ParseJsonData(const char *text, int length, DeviceIteminfo *)
{
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(text, text && length > 0 ? length : 0), &error);
    if (error.error != QJsonParseError::NoError)
        return;
    const QJsonObject root = document.object();
    const bool hasType = root.contains(QStringLiteral("msgType"));
    const QString msgType = hasType ? root.value(QStringLiteral("msgType")).toString() : QString();
    const QJsonObject data = hasType ? root.value(QStringLiteral("data")).toObject() : QJsonObject();
    // Cleared before the result is checked: a refused answer, or one of another type, leaves an
    // empty page and the old total, without a signal.
    m_page.clear();
    // A missing Result reads as undefined, which is not a number and so counts as a failure.
    const QJsonValue result = data.value(QStringLiteral("Result"));
    if (msgType != QLatin1String("PIC_getPicture") || !result.isDouble() || result.toDouble() != 0)
        return;
    m_nTotal = data.value(QStringLiteral("Count")).toInt(0);
    // Sent while m_page is still empty; a slot that needs the pictures has to wait for the second
    // signal.
    emit updatePicPageCountReq(m_nTotal);
    for (const QJsonValue picture : data.value(QStringLiteral("Picture")).toArray())
        m_page.append(picture.toObject());
    emit updatePlayBackPicForPageReq();
}
