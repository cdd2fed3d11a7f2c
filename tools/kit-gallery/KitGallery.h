#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class KXStyleSheet;
class Model_MsgHelper;

/** The kit's widgets in their states: each shot builds one widget (or frame, or pop-up), puts it in the
 *  state it shows, and hands it over to be shown in the window or written as a PNG. */
class KitGallery
{
public:
    KitGallery();
    ~KitGallery();

    struct Shot
    {
        QString name;                                  ///< file name without ".png"
        std::function<std::unique_ptr<QWidget>()> make; ///< a shown, top-level widget
    };
    const std::vector<Shot> &shots() const { return m_shots; }

    /** Writes every shot as DIR/<name>.png and the checking report as DIR/report.txt. Returns the
     *  problems: a shot that could not be written or has another size than its widget, then the report. */
    QStringList writeShots(const QString &dir);

    /** A window with every shot of a plain widget, and buttons that open the frames and pop-ups. */
    std::unique_ptr<QWidget> window();

private:
    std::unique_ptr<KXStyleSheet> m_styleSheet;
    std::unique_ptr<Model_MsgHelper> m_msg;
    std::vector<Shot> m_shots;
};
