/*
 * Routes a JSON request to the page object that handles it and turns the page's answer into a KX_
 * result code. The request's message number picks the page, made on first use for each device, and
 * its type picks the operation called on it. Two levels of locking are at work: the table's lock
 * covers finding or making a page, and the slot's lock covers the call into it. The table's lock
 * is released before the slot's is taken, so a slow page call does not hold up lookups of other
 * pages.
 */
#include "ParamPageTable.h"

#include "CJsonRequest.h"
#include "CKXDevice.h"
#include "ShutdownSteps.h"

#include <kxwrapper.h>

#include <cstring>
#include <map>
#include <mutex>

namespace kxwrap {

// Generated from the files of pages/: calls each file's registration.
void registerAllParamPages();

namespace {

// One page object of one device; its lock keeps a query and the save after it from interleaving with
// another call into the same page.
struct PageSlot
{
    std::mutex lock;
    std::unique_ptr<CParamBase> page;
};

struct DevicePages
{
    std::weak_ptr<CKXDevice> owner;
    std::map<int, std::shared_ptr<PageSlot>> slots;
};

struct Table
{
    std::mutex lock;
    std::map<int, ParamPageFactory> factories;
    // By device address; an entry whose owner has gone is replaced, so a device made later at the same
    // address never sees the old one's pages.
    std::map<const CKXDevice *, DevicePages> devices;
};

Table &table()
{
    static Table t;
    return t;
}

void buildOnce()
{
    static std::once_flag once;
    // Registration takes the table's lock through registerParamPage, so this must run before a
    // caller locks the table. Threads arriving meanwhile wait until the factories are in.
    std::call_once(once, [] {
        registerAllParamPages();
        addShutdownStep(releaseParamPages);
    });
}

// The device's page of message, made on first use; null when no class has that number.
std::shared_ptr<PageSlot> pageOf(const std::shared_ptr<CKXDevice> &device, int message)
{
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto factory = t.factories.find(message);
    if (factory == t.factories.end())
        return nullptr;
    // The sweep has to precede the lookup, or a new device at a reused address would inherit the
    // old slots.
    for (auto it = t.devices.begin(); it != t.devices.end();)
        it = it->second.owner.expired() ? t.devices.erase(it) : std::next(it);
    DevicePages &pages = t.devices[device.get()];
    pages.owner = device;
    std::shared_ptr<PageSlot> &slot = pages.slots[message];
    if (!slot) {
        slot = std::make_shared<PageSlot>();
        // The factory runs under the table's lock, which is not recursive: a page constructor must
        // not call back into this table.
        slot->page = factory->second();
        slot->page->setDevice(device);
    }
    return slot;
}

bool isChannel(int32_t code)
{
    // In queryParam, types 255 to 299 match no branch and end as KX_FAILED.
    return code >= 0 && code <= 254;
}

} // namespace

void registerParamPage(int message, ParamPageFactory factory)
{
    std::lock_guard<std::mutex> guard(table().lock);
    table().factories.emplace(message, factory);
}

int queryParam(const std::shared_ptr<CKXDevice> &device, const char *request, char *answer, int answerSize)
{
    buildOnce();
    if (!device)
        return KX_NULL_DEVICE;
    CJsonRequest json;
    const bool parsed = json.parse(request);
    const int32_t message = json.integer("message");
    const int32_t type = json.integer("type");
    const std::string data = json.text("data");
    if (!parsed || !json.valid())
        return KX_PARSE_JSON_ERROR;
    std::shared_ptr<PageSlot> slot = pageOf(device, message);
    if (!slot)
        return KX_NO_PARAM_PAGE;
    std::string text = CParamBase::kErr;
    {
        // The lock covers only the page call; the answer is a local string, so copying it out
        // needs no lock.
        std::lock_guard<std::mutex> guard(slot->lock);
        CParamBase &page = *slot->page;
        if (type == 900)
            text = page.QueryAll(data);
        else if (type == 1000)
            text = page.QueryAll(false);
        else if (type == 1100)
            text = page.QueryAll2();
        else if (type == 1200)
            text = page.QueryAll(true);
        else if (type == 1300)
            text = page.GetAll();
        else if (isChannel(type))
            text = page.QueryOne(type);
        else if (type >= 300 && type <= 554)
            text = page.QueryOneEx(type);
    }
    // Failure is recognised by content, so a page must not return "err" or "no_right" as data.
    if (text == CParamBase::kErr)
        return KX_FAILED;
    if (text == CParamBase::kNoRight)
        return KX_NO_RIGHT;
    // The terminating zero needs room too: a text of 10 bytes takes an answerSize of 11. Comparing
    // as signed 64-bit also refuses a negative size, and the buffer stays untouched on every
    // error.
    if (!answer || text.empty() || int64_t(text.size()) >= int64_t(answerSize))
        return KX_BUFFER_TOO_SMALL;
    std::memcpy(answer, text.c_str(), text.size() + 1);
    return KX_OK;
}

int setParam(const std::shared_ptr<CKXDevice> &device, const char *request, const char *data)
{
    buildOnce();
    if (!device)
        return KX_NULL_DEVICE;
    CJsonRequest json;
    const bool parsed = json.parse(request);
    const int32_t message = json.integer("message");
    const int32_t type = json.integer("type");
    if (!parsed || !json.valid())
        return KX_PARSE_JSON_ERROR;
    std::shared_ptr<PageSlot> slot = pageOf(device, message);
    if (!slot)
        return KX_NO_PARAM_PAGE;
    // Constructing a std::string from a null pointer is undefined, so null data becomes an empty
    // text.
    const std::string text = data ? data : "";
    int result = CParamBase::kSaveFailed;
    {
        std::lock_guard<std::mutex> guard(slot->lock);
        CParamBase &page = *slot->page;
        if (type == 800)
            result = page.ModifyPassword(text);
        else if (type == 2000)
            result = page.SaveAll(text);
        else if (isChannel(type))
            result = page.SaveOne(type, text);
        else
            return KX_FAILED;
    }
    // Tested before the switch, which would reduce it to KX_FAILED and lose the channels. Channels
    // 0 and 3 refused give 5 + (9 << 16) = 589829; channel 15 makes the result negative, yet the
    // low half still reads 5.
    if ((result & 0xFFFF) == CParamBase::kSaveChannelsRefused)
        return result;
    switch (result) {
    case CParamBase::kSaveOk:
        return KX_OK;
    case CParamBase::kSaveNoRight:
        return KX_NO_RIGHT;
    case CParamBase::kSavePasswordInUse:
        return KX_PASSWORD_IN_USE;
    case CParamBase::kSaveWrongPassword:
        return KX_WRONG_PASSWORD;
    default:
        return KX_FAILED;
    }
}

void releaseParamPages()
{
    // Declared outside the inner block so that it outlives the guard. The factories stay in the
    // table, so a later call can make pages again.
    std::map<const CKXDevice *, DevicePages> gone;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        gone.swap(table().devices);
    }
    // Destroyed outside the table's lock: a page may stop a pending request of the network client.
}

size_t paramPageCount()
{
    std::lock_guard<std::mutex> guard(table().lock);
    size_t n = 0;
    // Pages of a device already gone still count until the next lookup sweeps them.
    for (const auto &device : table().devices)
        n += device.second.slots.size();
    return n;
}

} // namespace kxwrap
