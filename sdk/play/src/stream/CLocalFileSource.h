// CLocalFileSource: the record file (or list of files) a local-file instance reads from, with its read
// buffer. Not locked: the owning instance guards it.
#pragma once
#include "CBaseRecordFile.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kxplay {

/** Frames grow the read buffer from its first size up to the largest frame the network client takes; a
 *  larger frame is stepped over. */
constexpr size_t kLocalFrameBufferBytes = 2097192;
constexpr size_t kLocalMaxFrameBytes = 16 * 1024 * 1024 + KX_FRAME_HEAD_SIZE;

/** Reads the next frame of file into buffer, growing it for a frame up to kLocalMaxFrameBytes and
 *  stepping over a larger one. Returns 0 with the frame's length in size, or -1 (end, damage). */
int ReadGrowingFrame(CBaseRecordFile &file, std::vector<uint8_t> &buffer, int &size);

class CLocalFileSource
{
public:
    /** Closes the open file, chooses the format by the name and opens path for reading (password
     *  checked). Returns 0, -1 (no '.', does not open) or the record file's negative code. */
    int Open(const char *path, const char *password);
    /** Takes a copy of the list and opens its first entry that opens. Returns 0; -1 for an empty list,
     *  else the last entry's code. */
    int OpenList(const KXPlayNewOpenPlayFileListExParam *param);
    void Close();
    /** Opens the entries after the current one until one opens. False when none is left (the last file
     *  then stays open at its end, so its time range and seeks still answer). */
    bool OpenNext();
    /** Opens the first entry ending after time and seeks it to time, or to the entry's begin when that
     *  is later. False when no entry qualifies or opens (nothing is open then). */
    bool OpenAt(uint64_t time);
    /** Reads the next frame into Frame(). Returns 0 with its length in size, or -1. */
    int Read(int &size);

    CBaseRecordFile *File() { return m_file.get(); }
    uint8_t *Frame() { return m_frameBuf.data(); }
    size_t ListSize() const { return m_list.size(); }

private:
    std::unique_ptr<CBaseRecordFile> m_file;
    std::vector<uint8_t> m_frameBuf;
    std::vector<KXPlayFileListEntry> m_list;
    size_t m_current = 0;
};

} // namespace kxplay
