#pragma once

#include <QByteArray>
#include <QFrame>
#include <QString>

class KXFacePicWidget;
class QCheckBox;
class QLabel;

/** One tile of the face picture grids: a title row (text and selection box) over the picture and a bottom row
 *  (channel and similarity). The kind, fixed at construction, decides which rows show and whether a left
 *  press on the tile selects it:
 *  0 compare picture, 1 snapped face (page mode), 2 snapped face (chooser mode), 3 library face,
 *  4 human or vehicle, 5 compare picture of a face shown read-only.
 *  Thread: GUI thread. */
class KXFaceImageWidget : public QFrame
{
    Q_OBJECT
public:
    /** picture: an image file's bytes (already decoded from Base64); bytes that do not decode leave the
     *  picture area blank. */
    KXFaceImageWidget(const QByteArray &picture, int kind, QWidget *parent = nullptr);
    ~KXFaceImageWidget() override;

    void setTitleText(const QString &text);
    QString getTitleText() const;
    void setChNameText(const QString &text);
    void setSimilarityText(const QString &text);
    bool isSel() const;
    /** A change emits sendChkStatus. */
    void setChkState(bool checked);
    int kind() const { return m_type; }

    qint64 m_id = 0; ///< the record's id that picIsClick carries; 0 when the grid gives none

signals:
    void picIsClick(qint64 id);
    /** Qt check state: 0 unchecked, 2 checked. */
    void sendChkStatus(int state);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    const int m_type;
    QLabel *m_pLabTime = nullptr;
    QCheckBox *m_pChkSel = nullptr;
    KXFacePicWidget *m_pWidgetPic = nullptr;
    QFrame *m_pFrameTitle = nullptr;
    QFrame *m_pFrameBottom = nullptr;
    QLabel *m_pLabCh = nullptr;
    QLabel *m_pLabSimilarity = nullptr;
};
