#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

/** Decodes the thumbnails of the thumbnail view on a thread of its own: each wanted picture is read and
 *  scaled to exactly the cell size (aspect ratio ignored, fast transformation). Work of an older
 *  generation than the view's current one is skipped unread. Thread: lives on the view's loader thread. */
class KXPictureLoader : public QObject
{
    Q_OBJECT
public:
    /** generation: the view's current generation, read before each decode. */
    KXPictureLoader(std::shared_ptr<const std::atomic<int>> generation, QSize size);

    /** The picture at path scaled to the size; null when it does not load. Thread: any. */
    static QImage thumbnailOf(const QString &path, QSize size);

public slots:
    void load(int generation, int index, const QString &path);

signals:
    /** A null thumbnail: the file did not load. */
    void loaded(int generation, int index, const QImage &thumbnail);

private:
    std::shared_ptr<const std::atomic<int>> m_generation;
    QSize m_size;
};
