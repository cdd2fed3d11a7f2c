#pragma once

#include <QString>
#include <QStringList>

/** The local paths the operator picked for the device web pages through the client's own file dialogs.
 *  Page script may only name a path that is kept here: a request naming any other text is refused, so a page
 *  (or device text shown in it) can never make the client read or write a file the operator did not choose.
 *  Thread: GUI thread; safeFileName any. */
class KXWebPaths
{
public:
    /** What a kept path was picked for; each kind holds the operator's last choice. */
    enum class Kind
    {
        FirmwareFile,
        KeyFile,
        ExportFolder,
        ImportFile,
    };

    /** Keeps path as the operator's choice for kind, replacing the one before. */
    void keep(Kind kind, const QString &path);
    /** The kept path of kind; empty when none was picked. */
    QString kept(Kind kind) const;
    /** Whether path is exactly the text kept for kind; never true when nothing was picked. */
    bool matches(Kind kind, const QString &path) const;

    /** Keeps path among the files picked through the firmware file pick, which the certificate pages use
     *  too: a certificate and its key are two picks, so the last few are kept, not only the latest. */
    void keepFilePick(const QString &path);
    /** Whether path is exactly one of the files kept by keepFilePick. */
    bool filePicked(const QString &path) const;

    /** Whether name may be joined to a picked folder: not empty, no "/" or "\", no ".." anywhere, not "."
     *  and no NUL. */
    static bool safeFileName(const QString &name);

private:
    static constexpr int kFilePicks = 4;

    QString m_paths[4];
    QStringList m_filePicks; // newest first
};
