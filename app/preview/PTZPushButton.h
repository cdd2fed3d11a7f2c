#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

/** The direction disc of the PTZ panel: a picture cut into slices (slice 0 at rest, slice k with direction
 *  code k pressed) and zones that turn a press and a release into a command code with a start or stop flag.
 *  Codes 1 to 9 run clockwise from up, with 5 the centre (auto scan, a toggle shared by every disc).
 *  Thread: GUI thread. */
class PTZPushButton : public QWidget
{
    Q_OBJECT
public:
    /** No zone under the point (the dead ring, or outside the disc). */
    static constexpr int kNoZone = 0;
    static constexpr int kAutoScan = 5;

    explicit PTZPushButton(QWidget *parent = nullptr);

    /** Cuts the picture at path into square slices of size pixels, row by row, and shows slice 0. */
    void setBorderImage(const QString &path, const int &size);
    /** The border-image offsets of each slice, "top right bottom left". */
    const QStringList &slices() const { return m_slices; }
    /** The slice shown now. */
    int shownSlice() const { return m_shown; }

    /** The command code of a point (widget coordinates) on a disc of w x h pixels, or kNoZone. */
    static int zoneAt(double w, double h, double x, double y);

signals:
    /** pressed: start (for code 5, the auto-scan toggle's value), else stop. */
    void posPtzCurise(int code, bool pressed);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showSlice(int index);
    void emitCode(int code, bool pressed);

    QString m_imagePath;
    QStringList m_slices;
    const QString m_styleTemplate;
    int m_shown = 0;
    /** The direction whose start the last press sent and whose stop is still due, else kNoZone. */
    int m_pressedCode = kNoZone;
};
