// The two per-channel tables a connection republishes: which channels are online and which alarms,
// recordings and disk states are active on each.
#include "CJsonRequest.h"
#include "StatusTables.h"

#include <algorithm>

namespace kxwrap {
namespace {

constexpr uint16_t kTypePir = 187;
constexpr uint16_t kTypeVideoLoss = 189;
constexpr uint16_t kTypeMotion = 191;
constexpr uint16_t kTypeInput = 192;
constexpr uint16_t kTypeRecordStatus = 212;
constexpr uint16_t kTypeIntelPea = 215;
constexpr uint16_t kTypeOsc = 216;
constexpr uint16_t kTypePeaArea = 218;
constexpr uint16_t kTypeIntManage = 251;
constexpr uint16_t kTypeWholeStatus = 610;
constexpr uint16_t kTypeRemoteChannels = 611;
// Without this page-control bit a whole-status report leaves the alarm rows alone and publishes no
// alarm table.
constexpr uint32_t kPageControlAlarmTable = 0x40000;

unsigned channelsOf(const DevInfoView &view, const CStatusTables &tables)
{
    // The device may report more channels than reset made rows for, and after release there are
    // none; the smaller count keeps every row index valid.
    return std::min<unsigned>(view.channelNum(), unsigned(tables.rows.size()));
}

bool bitOf(const uint8_t *words, unsigned channel)
{
    // Channel 37 is bit 5 of the second word, which starts at byte 4.
    return (le32(words + 4 * (channel / 32)) >> (channel % 32)) & 1;
}

// A channel's bit: channels 0-31 from the first word, channel 32 + n from word n / 32 of the Ext array
// (count words); past the array it counts as clear.
bool statusBit(const uint8_t *status, unsigned channel, const uint8_t *ext, unsigned extWords)
{
    if (channel < 32)
        return (le32(status) >> channel) & 1;
    const unsigned n = channel - 32;
    // The word count is tested before the read. With 6 words, channel 224 gives n = 192 and word
    // 6, so it counts as clear.
    return n / 32 < extWords && bitOf(ext, n);
}

bool onlineJson(uint16_t type, const uint8_t *data, uint32_t length, const DevInfoView &view,
                CStatusTables &tables, Json::Value &out)
{
    const unsigned channels = std::min<unsigned>(view.channelNum(), kMaxChannels);
    if (type == kTypeVideoLoss) {
        // Channels 0-31 have their mask word at byte 0 and their loss word at byte 4; from channel
        // 32 on the masks start at byte 28 and the loss words at byte 60. Channel 33 is bit 1 of
        // the words at 28 and 60.
        const std::vector<uint8_t> r = sizedRecord(data, length, 616);
        bool touched = false;
        for (unsigned ch = 0; ch < channels; ++ch) {
            const bool masked = ch < 32 ? bitOf(r.data(), ch) : bitOf(r.data() + 28, ch - 32);
            // A channel outside the mask keeps its last online value, which is still published
            // with the others.
            if (!masked)
                continue;
            const bool lost = ch < 32 ? bitOf(r.data() + 4, ch) : bitOf(r.data() + 60, ch - 32);
            tables.online[ch] = lost ? 0 : 1;
            touched = true;
        }
        if (!touched)
            return false;
    } else if (type == kTypeRemoteChannels) {
        if (!tables.hasChannelArray)
            return false;
        for (unsigned ch = 0; ch < channels && ch < tables.channelArray.size(); ++ch) {
            const uint8_t *info = tables.channelArray[ch].data() + 8;
            // The fields start 8 bytes into the entry, so these are its bytes 36 and 41. Online
            // needs a 2 in the first and anything but 1 in the second.
            tables.online[ch] = info[28] == 2 && info[33] != 1 ? 1 : 0;
        }
    } else {
        return false;
    }
    out = onlineArray(tables, channels);
    return out.size() > 0;
}

// Answers 0 as well when no channel below the limit is masked, so such a report lands on row 0.
// Callers must therefore have at least one row. Mask 0x6 gives channel 1.
unsigned firstMasked(uint32_t mask, unsigned channels)
{
    for (unsigned ch = 0; ch < channels && ch < 32; ++ch)
        if ((mask >> ch) & 1)
            return ch;
    return 0;
}

// Applies a record-status code to one row. Codes that set motion, input or PIR to 2 also raise a
// latch, which makes alarmRow ignore the plain alarm reports for that field until a code lowers it
// or reset runs.
void recordStatus(const uint8_t *r, CStatusTables &tables, unsigned channels)
{
    auto &row = tables.rows[firstMasked(le32(r + 12), channels)];
    const uint32_t code = le32(r);
    // Every code clears the record field first; only code 0, with the stored word at byte 12 equal
    // to 1, sets it again.
    row[kRecord] = 0;
    if (le32(tables.wholeStatus.data() + 12) == 1) {
        switch (code) {
        case 0:
            row[kRecord] = 2;
            break;
        case 2:
            row[kMotion] = 2;
            tables.motionLatch = true;
            break;
        case 3:
            row[kIo] = 2;
            tables.inputLatch = true;
            break;
        case 13:
            row[kSmart] = 2;
            break;
        case 15:
            row[kPir] = 2;
            tables.pirLatch = true;
            break;
        default:
            break;
        }
        return;
    }
    // The codes that clear a field, 5, 6, 14 and 16, act only in this branch; 13 and 15 do the
    // same in both.
    switch (code) {
    case 5:
        row[kMotion] = 0;
        tables.motionLatch = false;
        break;
    case 6:
        row[kIo] = 0;
        tables.inputLatch = false;
        break;
    case 13:
        row[kSmart] = 2;
        break;
    case 14:
        row[kSmart] = 0;
        break;
    case 15:
        row[kPir] = 2;
        tables.pirLatch = true;
        break;
    case 16:
        row[kPir] = 0;
        tables.pirLatch = false;
        break;
    default:
        break;
    }
}

bool codeIn(uint8_t code, std::initializer_list<uint8_t> set)
{
    return std::find(set.begin(), set.end(), code) != set.end();
}

// Rebuilds the rows from the stored whole-status block, not from the report's own bytes, so the
// block must be up to date before this runs.
void wholeStatus(CStatusTables &tables, unsigned channels)
{
    const uint8_t *w = tables.wholeStatus.data();
    // The disk state belongs to the device and is kept in row 0 only: 0 when byte 36 is 1,
    // otherwise 2.
    tables.rows[0][kHdd] = w[36] == 1 ? 0 : 2;
    const bool intelligent = le32(w + 372) != 0;
    for (unsigned i = 0; i < channels; ++i) {
        auto &row = tables.rows[i];
        // Channel 40 reads byte 456; past channel 287 the code counts as 0, which sets no field.
        const uint8_t c = i < 32 ? w[300 + i] : i - 32 < 256 ? w[448 + (i - 32)] : 0;
        // The disk, kLcd, kSod and kPid fields are not reset here, so they keep what earlier
        // reports left.
        for (AlarmField f : {kRecord, kIo, kMotion, kSmart, kPir})
            row[f] = 0;
        // One code can stand for several fields at once: 13 sets motion, input and smart to 2, and
        // 17 sets PIR as well.
        if (codeIn(c, {3, 5, 8, 10, 12, 13, 15, 17}))
            row[kMotion] = 2;
        if (codeIn(c, {4, 5, 9, 10, 11, 13, 16, 17}))
            row[kIo] = 2;
        if (c == 1)
            row[kRecord] = 2;
        // The order decides which value wins. For motion and input the status bit comes after the
        // code, so 1 replaces 2; for smart and PIR the code comes last, so 2 replaces 1. Code 3
        // with the motion bit set ends as 1, code 6 with the smart bit set as 2.
        if (statusBit(w + 20, i, w + 384, 8))
            row[kMotion] = 1;
        if (statusBit(w + 1412, i, w + 704, 8))
            row[kPir] = 1;
        if (statusBit(w + 28, i, w + 416, 8))
            row[kIo] = 1;
        if (statusBit(w + 344, i, w + 348, 6))
            row[kSmart] = 1;
        if (codeIn(c, {6, 11, 12, 13, 14, 15, 16, 17}))
            row[kSmart] = 2;
        else if (intelligent)
            row[kSmart] = 1;
        if (codeIn(c, {7, 8, 9, 10, 14, 15, 16, 17}))
            row[kPir] = 2;
    }
}

// Sets field of the first masked channel from an alarm report; false when the report's condition fails.
bool alarmRow(uint16_t type, const uint8_t *data, uint32_t length, const DevInfoView &view,
              CStatusTables &tables, unsigned channels)
{
    const bool ipc = view.kind() == kKindIpc;
    const std::vector<uint8_t> r = sizedRecord(data, length, view.getAlarmChns() ? 616 : 36);
    AlarmField field;
    switch (type) {
    case kTypePir:
        // While the latch is up the 2 set by recordStatus stays; a plain report would overwrite it
        // with 1 or 0.
        if (!ipc || tables.pirLatch)
            return false;
        field = kPir;
        break;
    case kTypeMotion:
        if (!ipc || tables.motionLatch)
            return false;
        field = kMotion;
        break;
    case kTypeInput:
        if (!ipc || tables.inputLatch)
            return false;
        field = kIo;
        break;
    case kTypeIntelPea:
        field = kLcd;
        break;
    case kTypeOsc:
        field = kSod;
        break;
    case kTypePeaArea:
        field = kPid;
        break;
    case kTypeIntManage:
        // getAlarmChns is tested first because without it the record was sized to 36 bytes, and
        // byte 96 lies beyond that.
        if (!ipc || (view.getAlarmChns() && r[96] == 1))
            return false;
        field = kSmart;
        break;
    default:
        return false;
    }
    auto &row = tables.rows[firstMasked(le32(r.data()), channels)];
    // The word at byte 4 is the state: 1 raises the field, and any other value clears it.
    row[field] = le32(r.data() + 4) == 1 ? 1 : 0;
    return true;
}

bool alarmStatusJson(uint16_t type, const uint8_t *data, uint32_t length, const DevInfoView &view,
                     CStatusTables &tables, Json::Value &out)
{
    const unsigned channels = channelsOf(view, tables);
    // Both row 0 and the fallback of firstMasked need an existing row, so nothing below may run
    // without one.
    if (channels == 0)
        return false;
    bool changed;
    if (type == kTypeRecordStatus) {
        changed = view.kind() == kKindIpc;
        if (changed)
            recordStatus(sizedRecord(data, length, 32).data(), tables, channels);
    } else if (type == kTypeWholeStatus) {
        changed = (view.pageControl() & kPageControlAlarmTable) != 0;
        if (changed)
            wholeStatus(tables, channels);
    } else {
        changed = alarmRow(type, data, length, view, tables, channels);
    }
    if (!changed)
        return false;
    out = Json::Value(Json::arrayValue);
    // The whole table goes out with every accepted report, also when no value in it changed.
    for (unsigned ch = 0; ch < channels; ++ch) {
        Json::Value item(Json::objectValue);
        for (int f = 0; f < kAlarmFieldCount; ++f)
            item[kAlarmRowKeys[f]] = Json::Int(tables.rows[ch][size_t(f)]);
        out.append(item);
    }
    return true;
}

bool sendable(const Json::Value &value)
{
    // Null, plain values and empty containers are not worth a report.
    return (value.isObject() || value.isArray()) && value.size() > 0;
}

} // namespace

// Sizes the rows, without which no alarm table is published. The channel array and its flag are
// left as they are.
void CStatusTables::reset(unsigned channels)
{
    wholeStatus.fill(0);
    online.fill(0);
    rows.assign(std::min<unsigned>(channels, kMaxChannels), {});
    motionLatch = inputLatch = pirLatch = false;
}

// Without rows and channel array, later reports publish no alarm table and no online list from the
// array; the online values and latches stay until reset.
void CStatusTables::release()
{
    hasChannelArray = false;
    channelArray.clear();
    rows.clear();
}

Json::Value onlineArray(const CStatusTables &tables, unsigned channels)
{
    Json::Value out(Json::arrayValue);
    for (unsigned ch = 0; ch < channels && ch < kMaxChannels; ++ch) {
        Json::Value item(Json::objectValue);
        item["online"] = tables.online[ch] != 0;
        out.append(item);
    }
    return out;
}

// Turns one device report into up to three messages, in this order: the report's own JSON, the
// online list and the alarm table.
ReportOutcome convertReport(uint16_t type, const uint8_t *data, uint32_t length, const DevInfoBlock &info,
                            CStatusTables &tables)
{
    ReportOutcome outcome;
    const DevInfoView view(info);
    std::string key;
    // Comes before the two table steps, which read the stored whole status and channel array from
    // tables but do not fill them.
    const Json::Value report = reportJson(type, data, length, info, tables, key, outcome.askWholeStatus);
    if (!key.empty() && sendable(report))
        outcome.alarms.push_back({key, writeJson(report)});
    Json::Value online;
    if (onlineJson(type, data, length, view, tables, online))
        outcome.alarms.push_back({"KXSDKChannelStatus", writeJson(online)});
    Json::Value status;
    if (alarmStatusJson(type, data, length, view, tables, status))
        outcome.alarms.push_back({"KXSDKAlarmStatus", writeJson(status)});
    return outcome;
}

} // namespace kxwrap
