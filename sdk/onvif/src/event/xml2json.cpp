#include "event/xml2json.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <rapidxml/rapidxml.hpp>

#include <cstring>
#include <vector>

namespace kxonvif {
namespace {

using Node = rapidxml::xml_node<char>;
using Allocator = rapidjson::Document::AllocatorType;

// The plain parser keeps "tt:Message" whole; the name without its prefix is what readers look up.
std::string localName(const Node &node)
{
    const std::string name(node.name(), node.name_size());
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

rapidjson::Value text(const char *data, size_t size, Allocator &allocator)
{
    return rapidjson::Value(data, rapidjson::SizeType(size), allocator);
}

bool isText(const Node &node)
{
    return node.type() == rapidxml::node_data || node.type() == rapidxml::node_cdata;
}

rapidjson::Value convert(const Node &node, Allocator &allocator);

void addAttributes(const Node &node, rapidjson::Value &value, Allocator &allocator)
{
    for (const rapidxml::xml_attribute<char> *a = node.first_attribute(); a; a = a->next_attribute()) {
        const std::string name = "@" + std::string(a->name(), a->name_size());
        value.AddMember(rapidjson::Value(name.c_str(), rapidjson::SizeType(name.size()), allocator),
                        text(a->value(), a->value_size(), allocator), allocator);
    }
}

void addChildren(const Node &node, rapidjson::Value &value, Allocator &allocator)
{
    for (const Node *child = node.first_node(); child; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element && !isText(*child))
            continue;
        const std::string name = isText(*child) ? "#text" : localName(*child);
        rapidjson::Value converted = convert(*child, allocator);
        auto existing = value.FindMember(name.c_str());
        if (existing == value.MemberEnd()) {
            value.AddMember(rapidjson::Value(name.c_str(), rapidjson::SizeType(name.size()), allocator),
                            converted, allocator);
        } else if (existing->value.IsArray()) {
            existing->value.PushBack(converted, allocator);
        } else {
            rapidjson::Value array(rapidjson::kArrayType);
            array.PushBack(existing->value, allocator);
            array.PushBack(converted, allocator);
            existing->value = array;
        }
    }
}

rapidjson::Value convert(const Node &node, Allocator &allocator)
{
    if (isText(node))
        return text(node.value(), node.value_size(), allocator);
    rapidjson::Value value(rapidjson::kObjectType);
    if (node.type() != rapidxml::node_element)
        return value;
    const Node *first = node.first_node();
    const bool onlyText = first && first->type() == rapidxml::node_data && !first->next_sibling();
    if (node.first_attribute()) {
        if (onlyText) {
            value.AddMember("#text", text(first->value(), first->value_size(), allocator), allocator);
            addAttributes(node, value, allocator);
        } else {
            addAttributes(node, value, allocator);
            addChildren(node, value, allocator);
        }
        return value;
    }
    if (!first)
        return rapidjson::Value(rapidjson::kNullType);
    if (onlyText)
        return text(first->value(), first->value_size(), allocator);
    addChildren(node, value, allocator);
    return value;
}

} // namespace

bool xml2json(const std::string &input, std::string &json)
{
    std::vector<char> buffer(input.begin(), input.end());
    buffer.push_back('\0');
    rapidxml::xml_document<char> xml;
    try {
        xml.parse<rapidxml::parse_validate_closing_tags>(buffer.data());
    } catch (const rapidxml::parse_error &) {
        return false;
    }
    if (!xml.first_node(nullptr))
        return false;
    rapidjson::Document document(rapidjson::kObjectType);
    Allocator &allocator = document.GetAllocator();
    for (const Node *node = xml.first_node(); node; node = node->next_sibling()) {
        if (node->type() != rapidxml::node_element)
            continue;
        const std::string name = localName(*node);
        document.AddMember(rapidjson::Value(name.c_str(), rapidjson::SizeType(name.size()), allocator),
                           convert(*node, allocator), allocator);
    }
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    document.Accept(writer);
    json.assign(out.GetString(), out.GetSize());
    return true;
}

} // namespace kxonvif
