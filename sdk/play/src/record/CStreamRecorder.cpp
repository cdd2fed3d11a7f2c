#include "record/CStreamRecorder.h"

#include "FrameHead.h"
#include "PlayLib.h"
#include "RecordFileFactory.h"
#include "decoder/VideoDecodeWrapper.h"
#include "render/PictureRecord.h"
#include "render/PictureSaver.h"
#include "stream/CFrameQueue.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <kxcommon/LogWriter.h>
#include <new>
#include <sys/stat.h>

namespace kxplay {
namespace {

// Index of the '.' that starts the extension of the file name (dots of folders do not count).
size_t extensionDot(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

// "_YYYY-MM-DD-hh-mm-ss." of the frame time rounded to the second, on the UTC calendar: frame times are
// the device's wall clock counted as UTC.
std::string dateInsertion(uint64_t timeUs)
{
    const time_t seconds = static_cast<time_t>((timeUs + 500000) / 1000000);
    struct tm utc;
    if (!gmtime_r(&seconds, &utc))
        return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "_%04d-%02d-%02d-%02d-%02d-%02d.", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// name with its extension dot replaced by the insertion: /r/a.mp4 -> /r/a_2024-05-06-07-08-10.mp4.
std::string withInsertion(const std::string &name, const std::string &insertion)
{
    const size_t dot = extensionDot(name);
    if (dot == std::string::npos || insertion.empty())
        return std::string();
    return name.substr(0, dot) + insertion + name.substr(dot + 1);
}

bool fileExists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void logLine(const char *format, const char *text)
{
    kxcommon::diagnosticWriter().write(format, text);
}

__KX_FRAME_S__ *asFrame(std::vector<uint8_t> &bytes)
{
    return reinterpret_cast<__KX_FRAME_S__ *>(bytes.data());
}

} // namespace

CStreamRecorder::CStreamRecorder(IStreamRecorderHost &host) : m_host(host) {}

CStreamRecorder::~CStreamRecorder() = default;

// ---- frames from the player (queue lock held) -------------------------------------------------------

bool CStreamRecorder::RecordsAtInput() const
{
    return m_recording && !m_recordAtOutput;
}

bool CStreamRecorder::RecordsAtOutput() const
{
    return m_recording && m_recordAtOutput;
}

void CStreamRecorder::WriteFrame(const __KX_FRAME_S__ *frame)
{
    if (!m_recording || !frame || !m_file)
        return;
    const bool isI = frame->FrameType == KX_FRAME_I;
    // A V frame serves as a key frame only while the I frame it refers to is held.
    const bool isKeyV = frame->FrameType == KX_FRAME_V && holdsReferenceOf(*frame);

    if (m_switchPending && (isI || isKeyV))
        switchFile();
    // The split comes before the I frame is written, so the new file opens with it and nothing between
    // this I frame and the next one is lost to the writer's wait for a key frame.
    if (isI && splitDue(*frame))
        splitFile(*frame);

    // A file takes nothing before its first I frame: a V frame that opens a file brings its I frame
    // first, marked to be decoded and not shown.
    if (isKeyV && !m_fileHasKey) {
        __KX_FRAME_S__ head;
        std::memcpy(&head, m_heldIFrame.data(), sizeof head);
        __KX_FRAME_S__ marked = head;
        marked.NoDisplay = 1;
        std::memcpy(m_heldIFrame.data(), &marked, sizeof marked);
        writeToFile(*asFrame(m_heldIFrame));
        std::memcpy(m_heldIFrame.data(), &head, sizeof head);
    }
    writeToFile(*frame);
    if (isI)
        holdIFrame(*frame);

    if (m_snapshotPending && (isI || isKeyV))
        takeSnapshot(*frame, isKeyV);
}

bool CStreamRecorder::holdsReferenceOf(const __KX_FRAME_S__ &frame) const
{
    if (m_heldIFrame.size() < sizeof(__KX_FRAME_S__))
        return false;
    __KX_FRAME_S__ held;
    std::memcpy(&held, m_heldIFrame.data(), sizeof held);
    return referencedIFrameNo(frame) == held.FrameNo;
}

void CStreamRecorder::holdIFrame(const __KX_FRAME_S__ &frame)
{
    const size_t length = KX_FRAME_HEAD_SIZE + size_t(frame.FrameSize);
    try {
        m_heldIFrame.assign(length + kFramePaddingBytes, 0);
    } catch (const std::bad_alloc &) {
        m_heldIFrame.clear();
        return;
    }
    std::memcpy(m_heldIFrame.data(), &frame, length);
}

bool CStreamRecorder::writeToFile(const __KX_FRAME_S__ &frame)
{
    if (frame.FrameSize > static_cast<uint32_t>(INT_MAX - KX_FRAME_HEAD_SIZE)) {
        m_host.RecorderMessage(KXPLAY_MSG_RECORD_WRITE_FAILED);
        return false;
    }
    int size = KX_FRAME_HEAD_SIZE + static_cast<int>(frame.FrameSize);
    const int result = m_file->WriteFrame(const_cast<__KX_FRAME_S__ *>(&frame), size);
    if (result == kRecordFailed) {
        m_host.RecorderMessage(KXPLAY_MSG_RECORD_WRITE_FAILED);
        return false;
    }
    if (result == kRecordNewDay)
        m_host.RecorderCrossedDay();
    if (frame.FrameType == KX_FRAME_I)
        m_fileHasKey = true;
    m_writtenBytes += size;
    return true;
}

std::unique_ptr<CBaseRecordFile> CStreamRecorder::openWriter(const std::string &path)
{
    std::unique_ptr<CBaseRecordFile> file = CreateRecordFile(path.c_str());
    if (!file) {
        logLine("===tarvo record file \"%s\": no writer for its format\n", path.c_str());
        return nullptr;
    }
    if (file->Open(path.c_str(), false, nullptr, false, m_specialInfo.get()) != kRecordOk) {
        logLine("===tarvo record file \"%s\" did not open\n", path.c_str());
        return nullptr;
    }
    return file;
}

void CStreamRecorder::finishFile()
{
    if (!m_file)
        return;
    // A full disk often shows only here, when the buffered frames and the index are written.
    if (m_file->Close() != kRecordOk) {
        logLine("===tarvo record file \"%s\" could not be finished\n", m_fileName.c_str());
        m_host.RecorderMessage(KXPLAY_MSG_RECORD_WRITE_FAILED);
    }
    m_file.reset();
}

void CStreamRecorder::replaceFile(std::unique_ptr<CBaseRecordFile> file, const std::string &name)
{
    finishFile();
    m_file = std::move(file);
    m_fileName = name;
    m_fileHasKey = false;
    m_writtenBytes = 0;
    m_snapshotPending = true;
}

void CStreamRecorder::switchFile()
{
    if (m_switchPath == m_fileName) {
        // Opening the file being written would empty it under its writer.
        m_switchPending = false;
        return;
    }
    std::unique_ptr<CBaseRecordFile> next = openWriter(m_switchPath);
    if (!next) {
        m_host.RecorderMessage(KXPLAY_MSG_RECORD_OPEN_FAILED);
        return;
    }
    replaceFile(std::move(next), m_switchPath);
    m_baseName = m_switchPath;
    m_switchPending = false;
}

bool CStreamRecorder::splitDue(const __KX_FRAME_S__ &frame) const
{
    return m_splitBytes > 0 && m_writtenBytes > 0 && !m_baseName.empty() &&
           m_writtenBytes + KX_FRAME_HEAD_SIZE + int64_t(frame.FrameSize) > m_splitBytes;
}

void CStreamRecorder::splitFile(const __KX_FRAME_S__ &frame)
{
    const std::string insertion = dateInsertion(frame.Time);
    const std::string name = withInsertion(m_baseName, insertion);
    if (name.empty())
        return;
    // Two splits within one second, or a clock set back, give a name already taken: the file grows on
    // until an I frame gives a free name, rather than overwriting a recording.
    if (name == m_fileName || fileExists(name))
        return;
    std::unique_ptr<CBaseRecordFile> next = openWriter(name);
    if (!next) {
        m_host.RecorderMessage(KXPLAY_MSG_RECORD_OPEN_FAILED);
        return;
    }
    replaceFile(std::move(next), name);
    m_pendingSnapshotName = withInsertion(m_pictureName, insertion);
}

void CStreamRecorder::takeSnapshot(const __KX_FRAME_S__ &frame, bool fromHeldIFrame)
{
    if (!m_pendingSnapshotName.empty()) {
        VideoDecodeWrapper decoder;
        __KX_DEC_FRAME_S__ picture{};
        if (fromHeldIFrame)
            decoder.DecodeVideoFrame(asFrame(m_heldIFrame), &picture, false);
        // The frame may be the feeder's own block, without the padding decoders read past the payload.
        __KX_FRAME_S__ *copy = CopyFrame(&frame, KX_FRAME_HEAD_SIZE + size_t(frame.FrameSize));
        if (copy && decoder.DecodeVideoFrame(copy, &picture, false) == kDecodeOk) {
            _CAPTURE_CALLBACK_PARAM_ request{};
            request.Kind = kCaptureToFile;
            request.Target = const_cast<char *>(m_pendingSnapshotName.c_str());
            request.Value = CaptureFormatFromPath(m_pendingSnapshotName);
            request.Value64 = frame.Time;
            if (!SaveDecodedPicture(picture, request))
                logLine("===tarvo snapshot \"%s\" was not saved\n", m_pendingSnapshotName.c_str());
        }
        FreeFrame(copy);
    }
    m_pendingSnapshotName.clear();
    m_snapshotPending = false;
}

void CStreamRecorder::OnPlayerReset()
{
    m_splitBytes = 0;
    m_writtenBytes = 0;
    forgetNames();
    m_specialInfo.reset();
    // Frame numbers start again with the stream: an I frame held from before could be taken for a
    // new V frame's reference.
    m_heldIFrame.clear();
}

bool CStreamRecorder::FileTimeRange(uint64_t &begin, uint64_t &end)
{
    if (!m_file)
        return false;
    m_file->GetTimeRange(begin, end);
    return true;
}

void CStreamRecorder::forgetNames()
{
    m_baseName.clear();
    m_pictureName.clear();
    m_pendingSnapshotName.clear();
}

// ---- recording calls --------------------------------------------------------------------------------

int CStreamRecorder::StartRecord(const StartParam &param)
{
    std::lock_guard<std::mutex> lock(m_host.RecorderLock());
    m_splitBytes = 0;
    m_writtenBytes = 0;
    forgetNames();
    if (param.extended) {
        m_splitBytes = param.splitBytes > 0 ? param.splitBytes : 0;
        m_specialInfo.reset();
        if (param.specialInfo)
            m_specialInfo.reset(new (std::nothrow) backupspecialinfo_t(*param.specialInfo));
    }
    if (m_recording)
        return 0;

    m_file.reset();
    m_fileName.clear();
    if (!param.path || extensionDot(param.path) == std::string::npos)
        return -1;
    const std::string path = param.path;
    std::unique_ptr<CBaseRecordFile> file = CreateRecordFile(path.c_str());
    if (!file) {
        logLine("===tarvo record file \"%s\": no writer for its format\n", path.c_str());
        return -1;
    }
    const int opened = param.extended ? file->Open(path.c_str(), false, nullptr, false, m_specialInfo.get())
                                      : file->Open(path.c_str(), false, nullptr, true, nullptr);
    if (opened != kRecordOk) {
        logLine("===tarvo record file \"%s\" did not open\n", path.c_str());
        return -1;
    }
    m_file = std::move(file);
    m_fileName = path;
    m_fileHasKey = false;
    m_baseName = path;
    m_pictureName = param.pictureName ? param.pictureName : "";
    m_recordAtOutput = m_host.ArrivesAheadOfShowing() || (!param.extended && param.recordAtOutput);
    m_recording = true;
    m_snapshotPending = true;
    m_pendingSnapshotName = m_pictureName;
    m_heldIFrame.clear();
    if (const __KX_FRAME_S__ *last = m_host.LastIFrame())
        holdIFrame(*last);
    if (!m_recordAtOutput)
        m_host.VisitQueuedFrames([this](const __KX_FRAME_S__ &frame) { WriteFrame(&frame); });
    return 0;
}

int CStreamRecorder::StartlocalrecordFile(const KXFILE_INFO *info)
{
    if (!info)
        return -1;
    StartParam param;
    param.path = info->Path;
    param.pictureName = info->PictureName;
    param.recordAtOutput = info->RecordAtOutput != 0;
    return StartRecord(param);
}

int CStreamRecorder::StartlocalrecordFileEx(const KXFILE_INFO_EX *info)
{
    if (!info)
        return -1;
    StartParam param;
    param.path = info->Path;
    param.pictureName = info->PictureName;
    param.extended = true;
    param.splitBytes = int64_t(info->MaxFileSizeMiB) * 1048576;
    param.specialInfo = info->Info;
    return StartRecord(param);
}

int CStreamRecorder::StopLocalRecord(uint64_t &begin, uint64_t &end)
{
    std::lock_guard<std::mutex> lock(m_host.RecorderLock());
    if (m_recording) {
        m_host.DropQueuedFramesUnlessStarted();
        if (m_file) {
            m_file->GetTimeRange(begin, end);
            finishFile();
            m_fileName.clear();
        }
        m_recording = false;
    }
    m_snapshotPending = true;
    m_splitBytes = 0;
    m_writtenBytes = 0;
    forgetNames();
    // A switch asked for during this recording must not carry the next one into an old file name.
    m_switchPending = false;
    m_heldIFrame = std::vector<uint8_t>();
    return 0;
}

int CStreamRecorder::SwitchRecordFile(const char *path, int)
{
    std::lock_guard<std::mutex> lock(m_host.RecorderLock());
    if (m_switchPending)
        return -1;
    // A name without extension could never be opened and would hold back every key frame.
    if (!path || extensionDot(path) == std::string::npos)
        return -1;
    m_switchPath = path;
    m_switchPending = true;
    return 0;
}

std::string CStreamRecorder::CurrentFileName()
{
    std::lock_guard<std::mutex> lock(m_host.RecorderLock());
    return m_fileName;
}

// ---- capture ----------------------------------------------------------------------------------------

int CStreamRecorder::captureShown(const _CAPTURE_CALLBACK_PARAM_ &request, const char *shortageText)
{
    __KX_PICTURE_S__ *copy = nullptr;
    const int shown = m_host.VisitShownPicture([&](const __KX_PICTURE_S__ &picture) {
        copy = CopyPictureRecord(picture.Head, picture.Dec);
        if (!copy) {
            PlayLib::addShortage();
            const uint64_t wanted = sizeof(__KX_DEC_FRAME_S__) +
                                    uint64_t(picture.Dec.Height) * picture.Dec.YStride +
                                    uint64_t(picture.Dec.Height) * picture.Dec.UVStride;
            kxcommon::diagnosticWriter().write(shortageText, static_cast<int>(wanted));
        }
    });
    if (shown != 0 || !copy)
        return -1;
    _CAPTURE_CALLBACK_PARAM_ filled = request;
    filled.Value64 = copy->Head.Time;
    // Encoded outside every lock of the player.
    const bool saved = SaveDecodedPicture(copy->Dec, filled);
    FreePictureRecord(copy);
    return saved ? 0 : -1;
}

int CStreamRecorder::CapturePicture(const char *path)
{
    if (!path || !*path)
        return -1;
    _CAPTURE_CALLBACK_PARAM_ request{};
    request.Kind = kCaptureToFile;
    request.Target = const_cast<char *>(path);
    request.Value = CaptureFormatFromPath(path);
    return captureShown(request, "===tarvo [resources shortage] capture new fail, size:%d\n");
}

int CStreamRecorder::CapturePictureBuf(KXPlayCaptureBufCallback callback, void *user, int value)
{
    if (!callback)
        return -1;
    _CAPTURE_CALLBACK_PARAM_ request{};
    request.Kind = kCaptureToBufferCallback;
    request.Target = reinterpret_cast<void *>(callback);
    request.User = user;
    request.Value = value;
    return captureShown(request, "===tarvo [resources shortage] capture to buffer new fail, size:%d\n");
}

int CStreamRecorder::SetCapturePictureCallback(KXPlayCapturePictureCallback callback, void *user, int value)
{
    std::lock_guard<std::recursive_mutex> lock(m_captureLock);
    m_captureCallback = callback;
    m_captureUser = user;
    m_captureValue = value;
    return 0;
}

bool CStreamRecorder::TakeDecodedPicture(const __KX_FRAME_S__ &head, const __KX_DEC_FRAME_S__ &picture)
{
    std::lock_guard<std::recursive_mutex> lock(m_captureLock);
    if (!m_captureCallback)
        return false;
    _CAPTURE_CALLBACK_PARAM_ request{};
    request.Kind = kCaptureToPictureCallback;
    request.Target = reinterpret_cast<void *>(m_captureCallback);
    request.User = m_captureUser;
    request.Value = m_captureValue;
    request.Value64 = head.Time;
    SaveDecodedPicture(picture, request);
    return true;
}

} // namespace kxplay
