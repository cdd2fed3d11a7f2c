#pragma once

#include <QFrame>
#include <QSize>
#include <QString>

class QLabel;
class SSToolButton;

/** A tile of the cruise plan page: a picture over a bottom bar with a name, a modify and a delete button;
 *  built without the bar it is the bare add tile. GUI thread only. */
class KXCruiseTaskWidget : public QFrame
{
    Q_OBJECT
public:
    /** Loads picturePath unscaled; showBottom false hides the bar with its name and buttons. */
    KXCruiseTaskWidget(const QString &picturePath, bool showBottom, QWidget *parent = nullptr);
    ~KXCruiseTaskWidget() override;

    /** Shows the picture scaled to the picture area's current size, aspect ignored. */
    void setLabDrawPic(const QString &picturePath);
    /** Sets the name and the tool tip. */
    void setNameText(const QString &name);
    /** whole false: fixes the picture area's size; true: fixes the tile's size and fits the picture. */
    void setWidgetSize(QSize size, bool whole);
    QString nameText() const;

signals:
    /** The modify button (true) or the delete button (false) was clicked. */
    void ModifyOrDelReq(bool modify);

private:
    QLabel *m_pLabPic = nullptr;
    QFrame *m_pFrameBottom = nullptr;
    QLabel *m_pLabName = nullptr;
    SSToolButton *m_pBtnModify = nullptr;
    SSToolButton *m_pBtnDel = nullptr;
};
