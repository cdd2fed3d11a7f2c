#pragma once
#include <json/value.h>

namespace devsim {

/** Answers a "PIC_getPicture" request of the face engine from the stored pictures (--picture CH=TIME):
 *  those of the asked channels within "StartTime".."EndTime" (texts "YYYY-MM-DD HH:MM:SS", the clock of
 *  the store), in time order; "Count" is their number and "Picture" the index window
 *  ["PicStartIndex", "PicEndIndex"), each a JPEG in Base64 with its "Channel" and "Time". Into answer's
 *  "data", beside the "MsgId" already there. With a dump folder each asked window is appended to
 *  "picplayback_requests.txt" as "START-END" and each JPEG sent is written as "picplayback_<index>.jpg". */
void pictureSearchAnswer(const Json::Value &request, Json::Value &answer);

} // namespace devsim
