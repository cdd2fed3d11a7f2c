/*
 * Enters the files page and the file player in the extension table as factory functions, so that
 * the table's users create and drive them as plain QWidget pointers without knowing their classes.
 */
#include "KXFilesRegistration.h"

#include "Widget_FileManagement.h"
#include "Widget_Menu_OpenVideo.h"
#include "shell/KXExtensionTable.h"

namespace {

// Gives null for a widget of another class, and the player callbacks below then do nothing.
Widget_Menu_OpenVideo *player(QWidget *content)
{
    return qobject_cast<Widget_Menu_OpenVideo *>(content);
}

} // namespace

void registerFiles(KXExtensionTable &table)
{
    table.registerPageMaker(KXPage::FileManagement,
                            [](QWidget *parent) -> QWidget * { return new Widget_FileManagement(parent); });
    KXLocalPlayerMaker maker;
    maker.make = []() -> QWidget * { return new Widget_Menu_OpenVideo(nullptr, nullptr); };
    maker.setFileName = [](QWidget *content, const QString &path) {
        if (Widget_Menu_OpenVideo *page = player(content))
            page->setFileName(path);
    };
    maker.closeRsp = [](QWidget *content) {
        if (Widget_Menu_OpenVideo *page = player(content))
            page->closeRsp();
    };
    table.registerLocalPlayer(std::move(maker));
}
