#pragma once

#include <QStringList>

/** The local file kinds by suffix (lower case, no dot). */
class FileSearch
{
public:
    /** Captured pictures. */
    static QStringList captureSuffixs()
    {
        return {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("tiff")};
    }
    /** Local records. */
    static QStringList recordSuffixs()
    {
        return {QStringLiteral("rf"), QStringLiteral("mp4"), QStringLiteral("avi"), QStringLiteral("qz")};
    }
    /** Other saved files: exports and log backups. */
    static QStringList fileSuffixs()
    {
        return {QStringLiteral("txt"), QStringLiteral("xml"), QStringLiteral("xlsx")};
    }
};
