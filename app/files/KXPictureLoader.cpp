#include "KXPictureLoader.h"

#include <QImageReader>

KXPictureLoader::KXPictureLoader(std::shared_ptr<const std::atomic<int>> generation, QSize size)
    : m_generation(std::move(generation)), m_size(size)
{}

QImage KXPictureLoader::thumbnailOf(const QString &path, QSize size)
{
    QImageReader reader(path);
    // The format comes from the contents, so a picture saved under another suffix still shows.
    reader.setDecideFormatFromContent(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return QImage();
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void KXPictureLoader::load(int generation, int index, const QString &path)
{
    if (generation != m_generation->load())
        return;
    emit loaded(generation, index, thumbnailOf(path, m_size));
}
