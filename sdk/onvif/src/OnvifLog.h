// The library log: off until a file is opened. Lines never carry passwords or the user part of a URL.
#pragma once
#include <string>

namespace kxonvif {

enum class LogCategory
{
    PreviewStatus,
    MsgStatus
};

/** Opens the log file (append); false when it cannot be opened or one is open. */
bool openOnvifLog(const std::string &path);
void closeOnvifLog();
/** Writes one line "KXNetLog.<category> <message>"; nothing while no file is open. */
void onvifLog(LogCategory category, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // namespace kxonvif
