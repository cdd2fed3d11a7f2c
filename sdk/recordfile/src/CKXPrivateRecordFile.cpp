#include "CKXPrivateRecordFile.h"
#include "LittleEndian.h"

#include <cstring>

namespace kxplay {

namespace {
const char kMagic[] = "ALKXFile";
const char kCustomerMagic[] = "DURNFile";
const char kStateData[] = "Data";
const char kStateFull[] = "Full";
const char kIndexTag[8] = {'L', 'i', 's', 't', 'I', 'd', 'x', '\0'};
constexpr size_t kIndexHeadLength = 16;
constexpr uint16_t kIndexEntryLength = 16;
constexpr uint64_t kTailOffsetPos = 16;
constexpr uint64_t kStatePos = 12;

// The frame number a 'V' frame refers to.
uint32_t referencedFrameNo(const __KX_FRAME_S__ &head)
{
    return head.FrameNo - head.Video.RefDistance;
}

void markNoDisplay(uint8_t *head)
{
    head[7] |= 0x01;
}
} // namespace

CKXPrivateRecordFile::CKXPrivateRecordFile()
{
    Tidy();
}

CKXPrivateRecordFile::~CKXPrivateRecordFile()
{
    Close();
}

void CKXPrivateRecordFile::Tidy()
{
    std::memset(m_fileHead, 0, sizeof m_fileHead);
    m_u64BeginTime = 0;
    m_u64EndTime = 0;
    m_keyFrameIndex.clear();
    m_bWaitKeyFrame = true;
    m_u64DataEnd = kFirstFramePos;
    m_u64PendingPos = 0;
    m_u64LastIFramePos = 0;
    m_nLastIFrameNo = 0;
    m_bLastIFrameKnown = false;
    m_bFirstFrameMarked = true;
    m_bPlainStart = true;
}

int CKXPrivateRecordFile::Open(const char *path, bool readMode, const char *password, bool checkPassword,
                               const backupspecialinfo_t *backupInfo)
{
    Close();
    Tidy();
    int rc = CBaseRecordFile::Open(path, readMode, password, checkPassword, backupInfo);
    if (rc != kRecordOk)
        return rc;
    if (readMode)
        return OpenForReading(checkPassword);

    uint8_t start[kFirstFramePos] = {};
    std::memcpy(start, kMagic, 8);
    put32(start + 8, kInfoLength);
    std::memcpy(start + kStatePos, kStateData, 4);
    if (Write(start, sizeof start) != kRecordOk) {
        CBaseRecordFile::Close();
        return kRecordFailed;
    }
    Tidy();
    return kRecordOk;
}

int CKXPrivateRecordFile::OpenForReading(bool checkPassword)
{
    int rc = ReadFileHeadInfo(checkPassword);
    if (rc == kRecordOk)
        rc = ReadFileTailInfo();
    if (rc == kRecordOk)
        return Seek(long(FirstFramePos()), SEEK_SET);

    // No file head: a raw frame stream is read from offset 0.
    uint8_t head[KX_FRAME_HEAD_SIZE] = {};
    if (Seek(0, SEEK_SET) == kRecordOk && Read(head, sizeof head) == kRecordOk && HasFrameTag(head)) {
        Tidy();
        m_u64DataEnd = FileSize();
        if (Seek(0, SEEK_SET) == kRecordOk && GenerateTailInfo() == kRecordOk &&
            Seek(0, SEEK_SET) == kRecordOk)
            return kRecordOk;
    }
    CBaseRecordFile::Close();
    Tidy();
    return rc;
}

int CKXPrivateRecordFile::ReadFileHeadInfo(bool checkPassword)
{
    if (Read(m_fileHead, sizeof m_fileHead) != kRecordOk)
        return kRecordFailed;
    if (std::memcmp(m_fileHead, kCustomerMagic, 8) == 0) {
        if (checkPassword)
            return kRecordNeedPassword;
    } else if (std::memcmp(m_fileHead, kMagic, 8) != 0) {
        return kRecordFailed;
    }
    const uint32_t infoLength = get32(m_fileHead + 8);
    if (infoLength < kInfoLength || infoLength > BytesLeft())
        return kRecordFailed;
    uint8_t info[kInfoLength] = {};
    if (Read(info, sizeof info) != kRecordOk)
        return kRecordFailed;
    m_u64BeginTime = get64(info);
    m_u64EndTime = get64(info + 8);
    return Seek(long(KX_FRAME_HEAD_SIZE + infoLength), SEEK_SET);
}

uint64_t CKXPrivateRecordFile::FirstFramePos() const
{
    return KX_FRAME_HEAD_SIZE + uint64_t(get32(m_fileHead + 8));
}

int CKXPrivateRecordFile::ReadFileTailInfo()
{
    m_u64DataEnd = FileSize();
    if (std::memcmp(m_fileHead + kStatePos, kStateFull, 4) != 0)
        return GenerateTailInfo();
    const int rc = DirectlyReadTailInfo();
    if (rc != kRecordOk)
        return rc;
    m_u64DataEnd = get64(m_fileHead + kTailOffsetPos);
    if (ReadRefFrameInfo() == kRecordOk)
        return kRecordOk;
    // An index that does not agree with the frames it points at (a damaged frame head, a wrong offset)
    // is dropped; the scan finds every frame that is still whole.
    m_keyFrameIndex.clear();
    m_u64LastIFramePos = 0;
    m_nLastIFrameNo = 0;
    m_bLastIFrameKnown = false;
    m_bFirstFrameMarked = true;
    m_bPlainStart = true;
    if (Seek(long(FirstFramePos()), SEEK_SET) != kRecordOk)
        return kRecordFailed;
    return GenerateTailInfo();
}

int CKXPrivateRecordFile::DirectlyReadTailInfo()
{
    const uint64_t tail = get64(m_fileHead + kTailOffsetPos);
    const uint64_t fileSize = FileSize();
    if (tail == 0 || fileSize < kIndexHeadLength || tail > fileSize - kIndexHeadLength)
        return kRecordFailed;
    if (Seek(long(tail), SEEK_SET) != kRecordOk)
        return kRecordFailed;

    uint8_t block[kIndexHeadLength];
    uint32_t skip = 0, entryLength = 0, bodyLength = 0;
    for (;;) {
        if (BytesLeft() < kIndexHeadLength || Read(block, sizeof block) != kRecordOk)
            return kRecordFailed;
        skip = get16(block + 8);
        entryLength = get16(block + 10);
        bodyLength = get32(block + 12);
        if (bodyLength < skip)
            return kRecordFailed;
        if (std::memcmp(block, kIndexTag, sizeof kIndexTag) == 0)
            break;
        if (bodyLength > BytesLeft() || Seek(long(bodyLength), SEEK_CUR) != kRecordOk)
            return kRecordFailed;
    }
    if (skip > BytesLeft() || Seek(long(skip), SEEK_CUR) != kRecordOk)
        return kRecordFailed;
    bodyLength -= skip;
    if (entryLength < kIndexEntryLength || entryLength > bodyLength || entryLength == 32)
        return kRecordFailed;
    if (bodyLength > BytesLeft())
        return kRecordFailed;

    std::vector<uint8_t> body(bodyLength);
    if (std::fread(body.data(), 1, body.size(), m_pFile) != body.size())
        return kRecordFailed;
    const size_t count = bodyLength / entryLength;
    m_keyFrameIndex.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *entry = body.data() + i * entryLength;
        const uint64_t pos = get64(entry + 8);
        m_keyFrameIndex.push_back({get64(entry), pos, pos, false});
    }
    if (m_keyFrameIndex.size() >= 2 && (m_u64BeginTime == 0 || m_u64EndTime == 0)) {
        m_u64BeginTime = m_keyFrameIndex.front().Time;
        m_u64EndTime = m_keyFrameIndex.back().Time;
    }

    std::memset(&m_backupInfo, 0, sizeof m_backupInfo);
    m_bHasBackupInfo = false;
    uint8_t backupHead[16] = {};
    if (BytesLeft() >= sizeof backupHead && Read(backupHead, sizeof backupHead) == kRecordOk &&
        std::memcmp(backupHead, "BackInfo", 8) == 0) {
        const uint32_t size = get32(backupHead + 8);
        if (size >= sizeof backupHead && size <= sizeof m_backupInfo &&
            size - sizeof backupHead <= BytesLeft()) {
            uint8_t *raw = reinterpret_cast<uint8_t *>(&m_backupInfo);
            std::memcpy(raw, backupHead, sizeof backupHead);
            const size_t rest = size - sizeof backupHead;
            if (rest == 0 || std::fread(raw + sizeof backupHead, 1, rest, m_pFile) == rest)
                m_bHasBackupInfo = true;
            else
                std::memset(&m_backupInfo, 0, sizeof m_backupInfo);
        }
    }
    return kRecordOk;
}

bool CKXPrivateRecordFile::ReadHeadAt(uint64_t pos, uint8_t (&head)[KX_FRAME_HEAD_SIZE])
{
    const uint64_t fileSize = FileSize();
    if (fileSize < KX_FRAME_HEAD_SIZE || pos > fileSize - KX_FRAME_HEAD_SIZE)
        return false;
    return Seek(long(pos), SEEK_SET) == kRecordOk && std::fread(head, sizeof head, 1, m_pFile) == 1 &&
           HasFrameTag(head);
}

int CKXPrivateRecordFile::ReadRefFrameInfo()
{
    if (m_keyFrameIndex.empty())
        return kRecordFailed;
    uint8_t raw[KX_FRAME_HEAD_SIZE];
    for (KXFileFrameIndexItem &item : m_keyFrameIndex) {
        if (!ReadHeadAt(item.FramePos, raw))
            return kRecordFailed;
        const __KX_FRAME_S__ head = LoadFrameHead(raw);
        if (head.FrameType == KX_FRAME_I) {
            m_u64LastIFramePos = item.FramePos;
            m_nLastIFrameNo = head.FrameNo;
            m_bLastIFrameKnown = true;
        } else if (head.FrameType == KX_FRAME_V) {
            if (!m_bLastIFrameKnown || referencedFrameNo(head) != m_nLastIFrameNo)
                return kRecordFailed;
            item.DecodePos = m_u64LastIFramePos;
        } else {
            return kRecordFailed;
        }
    }

    // A file that starts with I, V keeps that I only as the V frame's reference.
    KXFileFrameIndexItem &first = m_keyFrameIndex.front();
    if (!ReadHeadAt(first.FramePos, raw))
        return kRecordFailed;
    const uint64_t next =
        first.FramePos + PaddedFrameLength(KX_FRAME_HEAD_SIZE + uint64_t(LoadFrameHead(raw).FrameSize));
    if (ReadHeadAt(next, raw)) {
        const __KX_FRAME_S__ head = LoadFrameHead(raw);
        if (head.FrameType == KX_FRAME_V) {
            m_bFirstFrameMarked = false;
            m_bPlainStart = false;
            m_u64BeginTime = head.Time;
            first.ReferenceOnly = true;
        }
    }
    return kRecordOk;
}

int CKXPrivateRecordFile::GenerateTailInfo()
{
    const uint64_t limit = m_u64DataEnd;
    int videoFrames = 0;
    const long start = Tell();
    uint64_t pos = start < 0 ? limit : uint64_t(start);
    while (pos < limit && limit - pos >= KX_FRAME_HEAD_SIZE) {
        uint8_t raw[KX_FRAME_HEAD_SIZE];
        if (Seek(long(pos), SEEK_SET) != kRecordOk || std::fread(raw, sizeof raw, 1, m_pFile) != 1)
            break;
        const __KX_FRAME_S__ head = LoadFrameHead(raw);
        // A damaged or cut-short frame is passed over: every whole frame after it is found.
        if (!HasFrameTag(raw) || head.FrameSize > limit - pos - KX_FRAME_HEAD_SIZE) {
            pos = FindFrameHead(pos + kFrameAlign, limit);
            continue;
        }
        switch (head.FrameType) {
        case KX_FRAME_I:
            ++videoFrames;
            m_u64LastIFramePos = pos;
            m_nLastIFrameNo = head.FrameNo;
            m_bLastIFrameKnown = true;
            m_keyFrameIndex.push_back({head.Time, pos, pos, false});
            break;
        case KX_FRAME_V:
            ++videoFrames;
            if (videoFrames == 2 && !m_keyFrameIndex.empty()) {
                m_keyFrameIndex.front().ReferenceOnly = true;
                m_bFirstFrameMarked = false;
                m_bPlainStart = false;
            }
            // A V frame with no I frame before it cannot be decoded from anywhere.
            if (m_bLastIFrameKnown)
                m_keyFrameIndex.push_back({head.Time, pos, m_u64LastIFramePos, false});
            break;
        case KX_FRAME_P:
            ++videoFrames;
            break;
        default:
            break;
        }
        pos += PaddedFrameLength(KX_FRAME_HEAD_SIZE + uint64_t(head.FrameSize));
    }
    if (m_keyFrameIndex.size() < 2)
        return kRecordFailed;
    // Times already in the info block (a Close that died before "Full") are replaced by the scan's.
    m_u64BeginTime = m_bPlainStart ? m_keyFrameIndex[0].Time : m_keyFrameIndex[1].Time;
    m_u64EndTime = m_keyFrameIndex.back().Time;
    return kRecordOk;
}

int CKXPrivateRecordFile::Close()
{
    const int finished = m_pFile && !m_bRead ? WriteFileInfo() : kRecordOk;
    const int closed = CBaseRecordFile::Close();
    return finished == kRecordOk ? closed : finished;
}

int CKXPrivateRecordFile::WriteFileInfo()
{
    if (m_u64DataEnd == kFirstFramePos)
        return std::fflush(m_pFile) == 0 ? kRecordOk : kRecordFailed;
    uint8_t value[16];
    put64(value, m_u64DataEnd);
    if (Seek(long(kTailOffsetPos), SEEK_SET) != kRecordOk || Write(value, 8) != kRecordOk)
        return kRecordFailed;
    put64(value, m_u64BeginTime);
    put64(value + 8, m_u64EndTime);
    if (Seek(KX_FRAME_HEAD_SIZE, SEEK_SET) != kRecordOk || Write(value, 16) != kRecordOk)
        return kRecordFailed;

    std::vector<uint8_t> tail(kIndexHeadLength + m_keyFrameIndex.size() * kIndexEntryLength);
    std::memcpy(tail.data(), kIndexTag, sizeof kIndexTag);
    put16(tail.data() + 8, 0);
    put16(tail.data() + 10, kIndexEntryLength);
    put32(tail.data() + 12, uint32_t(m_keyFrameIndex.size() * kIndexEntryLength));
    uint8_t *entry = tail.data() + kIndexHeadLength;
    for (const KXFileFrameIndexItem &item : m_keyFrameIndex) {
        put64(entry, item.Time);
        put64(entry + 8, item.FramePos);
        entry += kIndexEntryLength;
    }
    if (Seek(long(m_u64DataEnd), SEEK_SET) != kRecordOk || Write(tail.data(), int(tail.size())) != kRecordOk)
        return kRecordFailed;
    if (m_bHasBackupInfo) {
        m_backupInfo.BeginTime = m_u64BeginTime;
        m_backupInfo.EndTime = m_u64EndTime;
        if (Write(&m_backupInfo, sizeof m_backupInfo) != kRecordOk)
            return kRecordFailed;
    }
    if (Seek(long(kStatePos), SEEK_SET) != kRecordOk || Write(kStateFull, 4) != kRecordOk)
        return kRecordFailed;
    return std::fflush(m_pFile) == 0 ? kRecordOk : kRecordFailed;
}

int CKXPrivateRecordFile::WriteFrame(void *frame, int &size)
{
    if (!m_pFile || m_bRead || !frame || size < KX_FRAME_HEAD_SIZE || !HasFrameTag(frame))
        return kRecordFailed;
    const __KX_FRAME_S__ head = LoadFrameHead(frame);
    if (m_bWaitKeyFrame) {
        if (head.FrameType != KX_FRAME_I)
            return kRecordOk;
        m_bWaitKeyFrame = false;
        // After a broken V reference the file keeps the frames before it, so it keeps its begin too.
        if (m_u64DataEnd == kFirstFramePos) {
            m_u64BeginTime = head.Time;
            m_backupInfo.Channel = head.Channel;
        }
    } else if (head.FrameType == KX_FRAME_V && referencedFrameNo(head) != m_nLastIFrameNo) {
        m_bWaitKeyFrame = true;
        return kRecordOk;
    }

    uint64_t padded = 0;
    if (WritePadded(static_cast<const uint8_t *>(frame), size, padded) != kRecordOk) {
        // Whatever reached the file is not a frame; resume at the next key frame.
        m_bWaitKeyFrame = true;
        const long pos = Tell();
        if (pos > 0)
            m_u64DataEnd = uint64_t(pos);
        return kRecordFailed;
    }

    int result = kRecordOk;
    if (head.FrameType == KX_FRAME_I || head.FrameType == KX_FRAME_V) {
        const bool isI = head.FrameType == KX_FRAME_I;
        m_keyFrameIndex.push_back({head.Time, m_u64DataEnd, isI ? m_u64DataEnd : m_u64LastIFramePos, false});
        if (isI) {
            m_u64LastIFramePos = m_u64DataEnd;
            m_nLastIFrameNo = head.FrameNo;
            m_bLastIFrameKnown = true;
        }
        m_u64EndTime = head.Time;
        if (CrossDay(head.Time))
            result = kRecordNewDay;
    }
    m_u64DataEnd += padded;
    size = int(padded);
    return result;
}

int CKXPrivateRecordFile::ReadFrame(void *buffer, int &size)
{
    const int rc = m_bRead ? ReadFrameBefore(buffer, size, m_u64DataEnd) : kRecordFailed;
    if (rc != kRecordOk)
        return rc;
    if (m_u64PendingPos != 0) {
        Seek(long(m_u64PendingPos), SEEK_SET);
        m_u64PendingPos = 0;
    }
    if (!m_bFirstFrameMarked) {
        markNoDisplay(static_cast<uint8_t *>(buffer));
        m_bFirstFrameMarked = true;
    }
    return kRecordOk;
}

size_t CKXPrivateRecordFile::GetFrameIndex(uint64_t time) const
{
    size_t found = 0;
    for (size_t i = 0; i < m_keyFrameIndex.size(); ++i) {
        if (m_keyFrameIndex[i].Time <= time)
            found = i;
    }
    return found;
}

int CKXPrivateRecordFile::SeekByTime(uint64_t time)
{
    if (!m_pFile || !m_bRead || m_keyFrameIndex.empty())
        return kRecordFailed;
    const KXFileFrameIndexItem &item = m_keyFrameIndex[GetFrameIndex(time)];
    const int rc = Seek(long(item.DecodePos), SEEK_SET);
    if (rc != kRecordOk)
        return rc;
    if (item.DecodePos == item.FramePos) {
        m_u64PendingPos = 0;
    } else {
        m_u64PendingPos = item.FramePos;
        m_bFirstFrameMarked = false;
    }
    return kRecordOk;
}

int CKXPrivateRecordFile::GetTimeRange(uint64_t &begin, uint64_t &end)
{
    begin = m_u64BeginTime;
    end = m_u64EndTime;
    return kRecordOk;
}

int CKXPrivateRecordFile::GetKeyFrameCount()
{
    return int(m_keyFrameIndex.size());
}

int CKXPrivateRecordFile::SeekByKeyFrameIndex(int index)
{
    if (index < 0 || size_t(index) + 1 >= m_keyFrameIndex.size())
        return kRecordFailed;
    return SeekByTime(m_keyFrameIndex[size_t(index)].Time);
}

} // namespace kxplay
