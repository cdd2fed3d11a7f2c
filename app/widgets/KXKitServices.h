#pragma once

#include <QString>

#include <functional>

class KXDeviceTree;
class KXGroupTree;
class KXStyleSheet;
class Model_MsgHelper;
class kxChannelData;

/** The service instances that kit widgets reach: the style-sheet service and the message helper. Whoever
 *  creates them (the service registry; tests and the kit gallery their own) hands them over here and takes
 *  them back (null) before destroying them. Unset, a getter returns null and the kit does without.
 *  Thread: GUI thread. */
class KXKitServices
{
public:
    static KXStyleSheet *getWidgetStyleSheet();
    static void setWidgetStyleSheet(KXStyleSheet *styleSheet);
    static Model_MsgHelper *getMsgHelper();
    static void setMsgHelper(Model_MsgHelper *helper);

    /** Where the kit finds the group tree, the device tree and a channel's default name (the service
     *  registry registers them). Unset, the trees are null and the name is empty. */
    struct TreeSources
    {
        std::function<KXGroupTree *()> groupTree;
        std::function<KXDeviceTree *()> deviceTree;
        std::function<QString(kxChannelData *)> channelName;
    };
    static const TreeSources &treeSources();
    static void setTreeSources(TreeSources sources);
};

/** Maps the font families that the kit's widgets and style sheets name to DejaVu Sans, so that they look
 *  alike on every machine. Call once after the application object exists. */
void installKitFontSubstitutions();
