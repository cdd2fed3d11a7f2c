/*
 * Remembers one path per kind and a short list of picked files, so that a path can later be
 * compared with what was kept; the match is exact text, and an empty path never matches.
 */
#include "KXWebPaths.h"

void KXWebPaths::keep(Kind kind, const QString &path)
{
    m_paths[int(kind)] = path;
}

QString KXWebPaths::kept(Kind kind) const
{
    return m_paths[int(kind)];
}

bool KXWebPaths::matches(Kind kind, const QString &path) const
{
    const QString &picked = m_paths[int(kind)];
    return !picked.isEmpty() && picked == path;
}

void KXWebPaths::keepFilePick(const QString &path)
{
    if (path.isEmpty())
        return;
    // Removing the path first keeps it unique and moves a repeated pick to the front, so the trim
    // below drops the oldest.
    m_filePicks.removeAll(path);
    m_filePicks.prepend(path);
    while (m_filePicks.size() > kFilePicks)
        m_filePicks.removeLast();
}

bool KXWebPaths::filePicked(const QString &path) const
{
    return !path.isEmpty() && m_filePicks.contains(path);
}

bool KXWebPaths::safeFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) &&
           !name.contains(QChar(0));
}
