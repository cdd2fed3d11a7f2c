// CStreamRecorder: local recording and picture capture of a stream player. Frames go into a record file
// (format by extension) as they arrive or as they are decoded; the file is replaced on request at the
// next key frame, split by size at an I frame with a dated name, and a snapshot picture is saved beside
// each new file. Captures save the picture on screen to a file or a callback.
#pragma once
#include "CBaseRecordFile.h"
#include "record/IStreamRecorderHost.h"
#include "render/CBaseRender.h"
#include "stream/IStreamRecorder.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kxplay {

/** Threads: the recording calls take the host's queue lock and must not be made with it held; the
 *  IStreamRecorder frame calls come with it held. Callbacks: messages 31 and 32 and the cross-day
 *  callback on the thread that writes the frame, with the queue lock held; capture callbacks on the
 *  calling thread (CapturePictureBuf) or the decode task (SetCapturePictureCallback). */
class CStreamRecorder final : public IStreamRecorder
{
public:
    /** How a recording starts. */
    struct StartParam
    {
        const char *path = nullptr;        // record file; the text after the last '.' picks the format
        const char *pictureName = nullptr; // snapshot beside each new file, or null
        bool extended = false;             // the Ex form: split size and special information taken
        int64_t splitBytes = 0;            // extended: split at the I frame that would pass this; 0 = never
        const backupspecialinfo_t *specialInfo = nullptr; // extended: copied, stored with private files
        // Plain form: frames are written as the decode task takes them. Either form does so anyway on a
        // stream that arrives ahead of its showing.
        bool recordAtOutput = false;
    };

    explicit CStreamRecorder(IStreamRecorderHost &host);
    /** Finishes and closes a file still open. No lock taken: the host holds its queue lock or is gone. */
    ~CStreamRecorder() override;
    CStreamRecorder(const CStreamRecorder &) = delete;
    CStreamRecorder &operator=(const CStreamRecorder &) = delete;

    bool RecordsAtInput() const override;
    bool RecordsAtOutput() const override;
    void WriteFrame(const __KX_FRAME_S__ *frame) override;
    bool TakeDecodedPicture(const __KX_FRAME_S__ &head, const __KX_DEC_FRAME_S__ &picture) override;
    void OnPlayerReset() override;
    bool FileTimeRange(uint64_t &begin, uint64_t &end) override;

    /** Starts recording: opens the file and, unless recording at output, writes the frames queued now.
     *  Returns 0 (also, doing nothing more, when recording is already on), -1 when the path is null or
     *  has no '.' in its file name, names no format of this build, or the file does not open. */
    int StartRecord(const StartParam &param);
    int StartlocalrecordFile(const KXFILE_INFO *info) override;
    /** MaxFileSizeMiB below 0 counts as 0 (no splitting). */
    int StartlocalrecordFileEx(const KXFILE_INFO_EX *info) override;
    /** Stops recording and gives the closed file's time range (untouched when none was open). Returns 0. */
    int StopLocalRecord(uint64_t &begin, uint64_t &end) override;
    /** Continues in a new file from the next I frame, or V frame whose I frame is held.
     *  Returns 0; -1 while a switch is pending, or for a null path or one without '.' in its file name. */
    int SwitchRecordFile(const char *path, int value) override;

    /** Saves the picture on screen to path (format by extension: bmp, png, else JPEG). Returns 0 or -1. */
    int CapturePicture(const char *path) override;
    /** Hands the picture on screen as PNG bytes to callback(data, length, value, user). Returns 0 or -1. */
    int CapturePictureBuf(KXPlayCaptureBufCallback callback, void *user, int value) override;
    /** While callback is set, every decoded picture goes to it as PNG (with its Time) and is not shown.
     *  Null removes it; once that call returns no callback runs. Returns 0. */
    int SetCapturePictureCallback(KXPlayCapturePictureCallback callback, void *user, int value) override;

    /** Name of the record file being written; empty when none. Takes the queue lock. */
    std::string CurrentFileName();

private:
    std::unique_ptr<CBaseRecordFile> openWriter(const std::string &path);
    bool holdsReferenceOf(const __KX_FRAME_S__ &frame) const;
    void holdIFrame(const __KX_FRAME_S__ &frame);
    bool writeToFile(const __KX_FRAME_S__ &frame);
    void switchFile();
    bool splitDue(const __KX_FRAME_S__ &frame) const;
    void splitFile(const __KX_FRAME_S__ &frame);
    /** Closes the file being written; a file that could not be finished is reported as a write failure. */
    void finishFile();
    void replaceFile(std::unique_ptr<CBaseRecordFile> file, const std::string &name);
    void takeSnapshot(const __KX_FRAME_S__ &frame, bool fromHeldIFrame);
    int captureShown(const _CAPTURE_CALLBACK_PARAM_ &request, const char *shortageText);
    void forgetNames();

    IStreamRecorderHost &m_host;

    // Guarded by the host's queue lock.
    std::unique_ptr<CBaseRecordFile> m_file;
    std::string m_fileName; // of m_file
    bool m_recording = false;
    bool m_recordAtOutput = false;
    bool m_fileHasKey = false; // an I frame reached the current file
    bool m_switchPending = false;
    std::string m_switchPath;
    bool m_snapshotPending = true;
    int64_t m_splitBytes = 0;
    int64_t m_writtenBytes = 0;
    std::string m_baseName;
    std::string m_pictureName;
    std::string m_pendingSnapshotName;
    std::unique_ptr<backupspecialinfo_t> m_specialInfo;
    // The last I frame written, with decoder padding: a V frame that opens a file needs it before it.
    std::vector<uint8_t> m_heldIFrame;

    // Guarded by m_captureLock, held while the callback runs so that clearing it is final.
    std::recursive_mutex m_captureLock;
    KXPlayCapturePictureCallback m_captureCallback = nullptr;
    void *m_captureUser = nullptr;
    int m_captureValue = 0;
};

} // namespace kxplay
