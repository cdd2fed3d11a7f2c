// The file player shown on an X server of the test's own with a render surface of a fixed size, playing
// record files that kxplay-tool records from ffmpeg's still pictures (every frame the same picture, so a
// grab of the surface can be compared whenever it is taken), worked with the X pointer.
#pragma once

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "files/Widget_Menu_OpenVideo.h"
#include "support/XPointer.h"

namespace kxfiles_player_test {

/** The render surface: the form's smallest width, a picture's 4:3. */
constexpr int kSurfaceWidth = 704;
constexpr int kSurfaceHeight = 528;
/** Long waits: a loaded machine runs ffmpeg, kxplay-tool and the player slowly. */
constexpr int kWaitMs = 60000;
/** Two drawings of the same picture by a player and by ffmpeg or kxplay-tool. */
constexpr double kSamePicture = 30.0;

/** Counts the button releases that reach the widget it filters. */
class ReleaseCount : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            ++count;
        return false;
    }
};

class PlayerPicture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Widget_Menu_OpenVideo *page() const { return m_page.get(); }
    QWidget *surface() const;
    static QSize surfaceSize() { return QSize(kSurfaceWidth, kSurfaceHeight); }

    /** A record file of `seconds` of one still picture, made by ffmpeg's lavfi `source` (a filter chain
     *  that ends in that picture), recorded by kxplay-tool into `name` (its extension picks the format),
     *  the frames marked as a fisheye lens's when fisheye. The H.264 stream it was recorded from goes to
     *  *stream. Empty, with the failure added, when a tool fails. */
    QString recording(const QString &name, const QString &source, int seconds, bool fisheye,
                      QString *stream = nullptr);
    /** Opens path in the player and waits until its session plays. */
    bool plays(const QString &path);
    /** Waits until the surface shows picture (PSNR kSamePicture or more); the best PSNR goes to *best. */
    bool shows(const QImage &picture, double *best);
    /** Waits until the surface shows something else than picture (PSNR under 20 dB). */
    bool leaves(const QImage &picture);
    QImage grab() const;

    /** The X pointer: a click on a widget, a click on a surface point, and a drag over the surface. The last
     *  two return once the surface has had the release. */
    bool click(const QWidget *widget) { return m_pointer.click(widget); }
    bool clickOn(QPoint surfacePoint);
    bool drag(QPoint from, QPoint to);
    kxtest::XPointer &pointer() { return m_pointer; }

    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<Widget_Menu_OpenVideo> m_page;
    kxtest::XPointer m_pointer;
    ReleaseCount m_releases;
};

} // namespace kxfiles_player_test
