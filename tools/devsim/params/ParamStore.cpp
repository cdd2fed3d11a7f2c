/*
 * Keeps one JSON document in memory and mirrors it to a file. Public methods take the lock for
 * their whole run, and those that change the document rewrite the entire file before returning.
 * Structures are held as hex strings and converted on the way in and out, while pages stay plain
 * JSON. The store must be opened before anything is set, because that gives the path to write to.
 */
#include "params/ParamStore.h"

#include "core/Bytes.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace devsim {
namespace {

// Two lower-case digits per byte, high half first: 0x0A 0xFF becomes "0aff".
std::string toHex(const std::vector<uint8_t> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace

ParamStore &ParamStore::instance()
{
    static ParamStore store;
    return store;
}

// One object shared by all callers, with no lock of its own.
ParamConfig &paramConfig()
{
    static ParamConfig config;
    return config;
}

bool ParamStore::open(const std::string &path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_path = path;
    std::ifstream in(path);
    if (!in) {
        m_root = Json::Value(Json::objectValue);
        return save();
    }
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &m_root, &errors) || !m_root.isObject()) {
        std::fprintf(stderr, "devsim: parameter store %s: %s\n", path.c_str(), errors.c_str());
        return false;
    }
    return true;
}

bool ParamStore::isOpen()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_path.empty();
}

// Expects the caller to hold m_lock; taking it here would lock a non-recursive mutex twice. On
// failure the change stays in memory although false is returned.
bool ParamStore::save()
{
    const std::string tmp = m_path + ".tmp";
    {
        // The inner block closes the stream before the rename, so the finished file is what gets
        // moved into place.
        std::ofstream out(tmp, std::ios::trunc);
        Json::StreamWriterBuilder builder;
        out << Json::writeString(builder, m_root) << '\n';
        if (!out.flush()) {
            std::fprintf(stderr, "devsim: cannot write %s\n", tmp.c_str());
            return false;
        }
    }
    return std::rename(tmp.c_str(), m_path.c_str()) == 0;
}

bool ParamStore::get(uint32_t type, bool defaults, Entry &out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Read through a const reference: a look-up must not add a null entry that the next save writes out.
    const Json::Value &root = m_root;
    const Json::Value &e = root[defaults ? "defaults" : "params"][std::to_string(type)];
    // A number with no entry reads as null and ends here, so absent and malformed entries both
    // give false.
    if (!e.isObject() || !fromHex(e["struct"].asString(), out.structure))
        return false;
    out.elements.clear();
    for (const Json::Value &h : e["elements"]) {
        out.elements.emplace_back();
        if (!fromHex(h.asString(), out.elements.back()))
            return false;
    }
    return true;
}

bool ParamStore::set(uint32_t type, const Entry &entry)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Json::Value e(Json::objectValue);
    e["struct"] = toHex(entry.structure);
    // Set to an array even when there are no elements, so an empty list is stored as [] and not as
    // null.
    e["elements"] = Json::Value(Json::arrayValue);
    for (const auto &element : entry.elements)
        e["elements"].append(toHex(element));
    m_root["params"][std::to_string(type)] = e;
    return save();
}

bool ParamStore::setElement(uint32_t type, size_t index, const std::vector<uint8_t> &element)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const std::string key = std::to_string(type);
    // The const look-up checks that the element exists without creating entries; only then is the
    // writable path below used, so a refused index changes nothing.
    const Json::Value &stored = static_cast<const Json::Value &>(m_root)["params"][key]["elements"];
    if (!stored.isArray() || index >= stored.size())
        return false;
    m_root["params"][key]["elements"][Json::ArrayIndex(index)] = toHex(element);
    return save();
}

bool ParamStore::raw(uint16_t mainType, uint16_t subType, std::vector<uint8_t> &out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Keys join both numbers in decimal, such as "211/5".
    const Json::Value &v = m_root["raw"][std::to_string(mainType) + "/" + std::to_string(subType)];
    return v.isString() && fromHex(v.asString(), out);
}

bool ParamStore::page(const std::string &name, Json::Value &out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_root["pages"].isMember(name))
        return false;
    out = m_root["pages"][name];
    return true;
}

bool ParamStore::setPage(const std::string &name, const Json::Value &value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_root["pages"][name] = value;
    return save();
}

bool ParamStore::updatePage(const std::string &name, const std::function<void(Json::Value &)> &change)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The callback runs with the lock held, so it must not call the store again.
    change(m_root["pages"][name]);
    return save();
}

} // namespace devsim
