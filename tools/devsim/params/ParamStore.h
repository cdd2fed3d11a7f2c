#pragma once
#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace devsim {

/** Faults put on purpose into the answers of one message type. */
enum class ParamFault
{
    None,
    BadTotal,   // the first word of an element-list answer is the payload size, not size - 4
    ZeroLength, // a list record (or, in a raw answer, a structure) whose length word is 0
    LongLength, // a length word reaching far past the payload
    NoList      // an element-list answer that ends with its structure: no list length word
};

/** What the device answers parameter requests with, kept in a JSON file of our own:
 *  {"params": {"<type>": {"struct": hex, "elements": [hex...]}}, "defaults": {same},
 *   "raw": {"<main>/<sub>": hex}, "pages": {"<name>": any JSON}}.
 *  A set is written to the file at once (temporary file, then rename). Thread-safe. */
class ParamStore
{
public:
    struct Entry
    {
        std::vector<uint8_t> structure;
        std::vector<std::vector<uint8_t>> elements;
    };

    static ParamStore &instance();

    /** Loads path, creating it (empty) when missing. False with a message on stderr when it cannot. */
    bool open(const std::string &path);
    bool isOpen();

    bool get(uint32_t type, bool defaults, Entry &out);
    bool set(uint32_t type, const Entry &entry);
    /** Replaces element index of type's current values, the rest kept; false when there is no such element.
     */
    bool setElement(uint32_t type, size_t index, const std::vector<uint8_t> &element);
    bool raw(uint16_t mainType, uint16_t subType, std::vector<uint8_t> &out);
    bool page(const std::string &name, Json::Value &out);
    bool setPage(const std::string &name, const Json::Value &value);
    /** Changes page name in place (null when the store lacks it) and writes the file; one step under the
     *  store's lock, so two connections' changes of one page never undo each other. */
    bool updatePage(const std::string &name, const std::function<void(Json::Value &)> &change);

private:
    bool save();

    std::mutex m_lock;
    std::string m_path;
    Json::Value m_root;
};

/** Parameter options of the command line. */
struct ParamConfig
{
    std::string storePath;
    std::map<uint32_t, uint16_t> results; // message type (main type for the raw family) -> result
    std::map<uint32_t, ParamFault> faults;
    uint32_t jsonAnswers = 1;  // answers sent to every JSON query
    uint32_t jsonLogChunk = 0; // entries per answer of "LOG_getlogInfo"; 0: all in one
    std::string jsonHoldPath;  // when set, JSON query answers wait until this file exists
    std::string queryHoldPath; // when set, parameter query (main 211) answers wait until this file exists
    std::string setHoldPath;   // when set, parameter set (main 216) answers wait until this file exists
    std::set<uint32_t> ipcParamFail; // channels whose camera parameter file the device refuses
};

ParamConfig &paramConfig();

enum class OptionResult;
/** Takes one parameter option of the command line; takesValue tells whether value was consumed. */
OptionResult parseParamOption(const char *opt, const char *value, bool &takesValue);
const char *paramUsage();

} // namespace devsim
