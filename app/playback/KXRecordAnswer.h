#pragma once

#include <QJsonObject>

class QDevDataEvent;
struct RecordDetailRsp;

/** A record search's answer as the device object posts it: its JSON object, empty for the end of the search
 *  (no text, or text that is no object). */
QJsonObject recordAnswerObject(const QDevDataEvent *event);

/** The record entry one day-search answer holds ("time" as begin " - " end, "type", "size"); false when its
 *  time is too short to hold both ends, and detail is then left as it was. */
bool recordDetailOfAnswer(const QJsonObject &answer, RecordDetailRsp *detail);
