/*
 * Keeps one record file open with a reusable frame buffer and steps through a list of files. Open
 * is the path by which OpenList, OpenNext and OpenAt bring in an entry, and m_current records
 * which one, so OpenNext continues from there. Pointers from Frame() do not outlast the next Read
 * or Open, which may reallocate the buffer.
 */
#include "stream/CLocalFileSource.h"

#include "RecordFileFactory.h"

#include <cstdio>
#include <new>
#include "PlayLog.h"

namespace kxplay {

int ReadGrowingFrame(CBaseRecordFile &file, std::vector<uint8_t> &buffer, int &size)
{
    for (;;) {
        // size passes the capacity in and comes back as the frame's length, so it is set anew on
        // each round.
        size = int(buffer.size());
        const int rc = file.ReadFrame(buffer.data(), size);
        if (rc == kRecordSkipped) // a damaged frame never ends the rest of the file
            continue;
        if (rc != kRecordFrameTooLarge)
            return rc == kRecordOk ? 0 : -1;
        // A 3000000-byte frame does not fit the first 2097192 bytes, so the buffer grows to
        // 3000000 and the read is repeated. A reported size that is no larger than the buffer is
        // skipped instead, as growing could not help and the loop would never end. Failed
        // allocation also falls through to the skip.
        if (size_t(size) <= kLocalMaxFrameBytes && size_t(size) > buffer.size()) {
            try {
                buffer.resize(size_t(size));
                continue;
            } catch (const std::bad_alloc &) {
            }
        }
        PlayLog("===tarvo local file frame of %d bytes skipped\n", size);
        if (file.SkipFrame() != kRecordOk)
            return -1;
    }
}

// The old file is closed first, so after a failure nothing is open. m_file is set last, once the
// buffer is back at its first size.
int CLocalFileSource::Open(const char *path, const char *password)
{
    Close();
    int rc = kRecordFailed;
    std::unique_ptr<CBaseRecordFile> file = OpenRecordFile(path, password, true, rc);
    if (!file) {
        PlayLog("===tarvo local file \"%s\" refused: %s\n", path ? path : "", RecordResultText(rc));
        return rc;
    }
    try {
        m_frameBuf.assign(kLocalFrameBufferBytes, 0);
    } catch (const std::bad_alloc &) {
        return kRecordFailed;
    }
    m_file = std::move(file);
    return kRecordOk;
}

int CLocalFileSource::OpenList(const KXPlayNewOpenPlayFileListExParam *param)
{
    Close();
    m_list.clear();
    m_current = 0;
    if (!param || param->Count <= 0 || !param->Files)
        return kRecordFailed;
    m_list.assign(param->Files, param->Files + param->Count);
    // The paths and passwords are used as C strings, so each copied array is forced to end in a
    // terminator.
    for (KXPlayFileListEntry &entry : m_list) {
        entry.Path[sizeof entry.Path - 1] = '\0';
        entry.Password[sizeof entry.Password - 1] = '\0';
    }
    int rc = kRecordFailed;
    for (m_current = 0; m_current < m_list.size(); ++m_current) {
        rc = Open(m_list[m_current].Path, m_list[m_current].Password);
        if (rc == kRecordOk)
            return kRecordOk;
    }
    m_current = 0;
    return rc;
}

void CLocalFileSource::Close()
{
    m_file.reset();
}

bool CLocalFileSource::OpenNext()
{
    // Adding 1 to m_current instead of subtracting from the size keeps an empty list from wrapping
    // around.
    while (m_current + 1 < m_list.size()) {
        ++m_current;
        if (Open(m_list[m_current].Path, m_list[m_current].Password) == kRecordOk)
            return true;
        PlayLog("===tarvo local file list entry does not open: %s\n", m_list[m_current].Path);
    }
    return false;
}

bool CLocalFileSource::OpenAt(uint64_t time)
{
    Close();
    for (size_t i = 0; i < m_list.size(); ++i) {
        const KXPlayFileListEntry &entry = m_list[i];
        // With entries 0 to 100 and 200 to 300, time 150 passes over the first and starts the
        // second at 200; time 250 starts it at 250. An entry ending exactly at time is passed over
        // too.
        if (entry.EndTime <= time)
            continue;
        m_current = i;
        if (Open(entry.Path, entry.Password) == kRecordOk) {
            m_file->SeekByTime(time < entry.BeginTime ? entry.BeginTime : time);
            return true;
        }
    }
    return false;
}

int CLocalFileSource::Read(int &size)
{
    return m_file ? ReadGrowingFrame(*m_file, m_frameBuf, size) : -1;
}

} // namespace kxplay
