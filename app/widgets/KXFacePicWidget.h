#pragma once

#include <QByteArray>
#include <QWidget>

/** Shows one picture held as encoded bytes, stretched over the whole widget; bytes that do not decode leave
 *  it blank. With the play mark it draws a play button over a picture, or a dark fill while it has none.
 *  Owners write m_picData and call update(). Thread: GUI thread. */
class KXFacePicWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KXFacePicWidget(QWidget *parent = nullptr);
    ~KXFacePicWidget() override;

    QByteArray m_picData;
    bool m_bPlayMark = false;

protected:
    void paintEvent(QPaintEvent *event) override;
};
