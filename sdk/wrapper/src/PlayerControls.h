// The JSON vocabulary of the player controls, read into the player's records.
#pragma once
#include "CJsonRequest.h"

#include <kxplay.h>

namespace kxwrap {

/** A fisheye mouse event; false for an unknown "mouse flag" (nothing filled). */
bool fisheyeMouseRequest(CJsonRequest &request, _FISH_CONTROL_REQ_S_ &out);
/** A fisheye virtual PTZ step; false for an unknown "operation" (nothing filled). */
bool fisheyePtzRequest(CJsonRequest &request, _FISH_CONTROL_REQ_S_ &out);
/** The fit of a "proportion" text; 0 (the full window) for an unknown one. */
int proportionNumber(const std::string &text);
/** The result JSON of a record file's time range (microseconds). */
std::string fileTimeJson(uint64_t begin, uint64_t end);
/** The JSON API's code of a record file's failed open. */
int fileOpenResult(int playerCode);

/** One entry of the player's file list; false when the path or password does not fit its field (a cut
 *  path names another file, a cut password is another password). */
bool fillFileEntry(KXPlayFileListEntry &entry, const std::string &path, const std::string &password,
                   uint64_t begin, uint64_t end);
/** The trace word of the player's code of a failed open. */
const char *fileOpenErrorWord(int playerCode);

} // namespace kxwrap
