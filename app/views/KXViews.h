#pragma once

#include <functional>

class QWidget;
class devBase;

/** What the live view uses of the views subsystem: the maker of the image-settings dialog's content
 *  (PreviewVideoSetting) for one channel. The views subsystem registers its maker with
 *  setPreviewVideoSettingMaker; until then there is none and the live view offers no image settings.
 *  Thread: GUI thread. */
class KXViews
{
public:
    /** Makes the content bound to channel of device (setChannel done), without parent; the caller runs it
     *  in a dialog frame and deletes it. */
    using PreviewVideoSettingMaker = std::function<QWidget *(devBase *device, int channel)>;

    /** Registers maker; an empty function unregisters. */
    static void setPreviewVideoSettingMaker(PreviewVideoSettingMaker maker) { slot() = std::move(maker); }
    /** The registered maker, or an empty function. */
    static const PreviewVideoSettingMaker &previewVideoSettingMaker() { return slot(); }
    static bool hasPreviewVideoSetting() { return bool(slot()); }

private:
    static PreviewVideoSettingMaker &slot()
    {
        static PreviewVideoSettingMaker registered;
        return registered;
    }
};
