#pragma once

#include <QPixmap>
#include <QString>

#include "widgets/Widget_DialogBase.h"

class QLabel;
class QVBoxLayout;
class QHBoxLayout;
class KxFileComboBox;

/** Shows one local picture, scaled to 800 pixels wide (550 high when that is taller), under a chooser of
 *  the pictures chosen in this window, newest first. No zoom, no stepping through a folder. Hosted by a
 *  Dialog_Base. TIFF pictures need Qt's image formats plugins. GUI thread only. */
class Widget_Menu_OpenPicture : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** contextObject: kept by the base; parent: the parent widget. */
    Widget_Menu_OpenPicture(QObject *contextObject, QWidget *parent);

    /** Sets up the chooser: width, mode, title, the picture folder as start and the picture filter. */
    void InitWindows();
    /** Shows the picture at path and starts the chooser in its folder. */
    void openNewPicture(const QString &path);

    /** The picture last loaded, at its full size; null when it did not load. */
    const QPixmap &currentPicture() const { return m_picture; }

public slots:
    /** Shows the picture at path when its suffix is a picture's; otherwise drops the chooser's first entry
     *  and empties the picture area. */
    void OpenFile(QString path);

private:
    QVBoxLayout *m_verticalLayout = nullptr;
    QHBoxLayout *m_horizontalLayout = nullptr;
    KxFileComboBox *m_pSelectPicture = nullptr;
    QLabel *m_showPictureLabel = nullptr;
    QPixmap m_picture;
};
