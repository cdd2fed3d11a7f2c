/*
 * Holds the MP4 boxes as a tree of nodes that can be built and written, or read back from a file.
 * For writing, write() prepares each node's own bytes, update_size() adds up the sizes from the
 * leaves, and write_to_file() then puts parents out before children, so the sizes must be final by
 * then. For reading, parse_atoms() walks the boxes of one level, and a container's read() calls it
 * again for the level below. Nodes own their children and delete them.
 */
#include "atom_basic.h"

#include <cstring>

#include "atom_trak.h"
#include "mp4_atoms.h"

namespace kxplay {

void box_bytes::u16(uint32_t v)
{
    u8(v >> 8);
    u8(v);
}

void box_bytes::u24(uint32_t v)
{
    u8(v >> 16);
    u16(v);
}

// High byte first, as MP4 stores its numbers: 0x01020304 goes out as 01 02 03 04.
void box_bytes::u32(uint32_t v)
{
    u16(v >> 16);
    u16(v);
}

void box_bytes::u64(uint64_t v)
{
    u32(uint32_t(v >> 32));
    u32(uint32_t(v));
}

void box_bytes::bytes(const void *data, size_t length)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    m_out.insert(m_out.end(), p, p + length);
}

uint16_t get_be16(const uint8_t *p)
{
    return uint16_t(p[0] << 8 | p[1]);
}
uint32_t get_be32(const uint8_t *p)
{
    // The casts come before the shifts because a plain byte is promoted to int, where 0x80 or more
    // shifted by 24 would reach the sign bit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint64_t get_be64(const uint8_t *p)
{
    return uint64_t(get_be32(p)) << 32 | get_be32(p + 4);
}
void put_be32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void put_be64(uint8_t *p, uint64_t v)
{
    put_be32(p, uint32_t(v >> 32));
    put_be32(p + 4, uint32_t(v));
}

atom_basic::atom_basic(mp4file *file, const char *type) : m_file(file)
{
    set_type(type);
}

atom_basic::~atom_basic()
{
    delete_child_atom();
}

void atom_basic::set_type(const char *name)
{
    std::memset(m_type, 0, sizeof m_type);
    // A shorter name stays padded with zeros, and null leaves the type empty, which write() takes
    // as a node without a header.
    if (name)
        std::memcpy(m_type, name, strnlen(name, 4));
}

void atom_basic::set_type_bytes(const char type[4])
{
    std::memcpy(m_type, type, 4);
    m_type[4] = 0;
}

bool atom_basic::is_type(const char *name) const
{
    return std::strncmp(m_type, name, 4) == 0;
}

// The bytes must start with the box's 4-byte size field, since update_size() overwrites the first
// four.
void atom_basic::set_own(std::vector<uint8_t> bytes)
{
    m_own = std::move(bytes);
    m_ownLength = int32_t(m_own.size());
}

void atom_basic::write()
{
    m_own.clear();
    m_ownLength = m_type[0] ? 8 : 0;
    for (atom_basic *child : m_children)
        child->write();
}

int atom_basic::read(int64_t, atom_trak *)
{
    // Reading nothing is fine here, as parse_atoms() seeks past the payload itself.
    return 0;
}

// Takes ownership, so a node must be added only once or it would be deleted twice.
void atom_basic::add_child(atom_basic *child)
{
    child->m_parent = this;
    m_children.push_back(child);
}

uint32_t atom_basic::update_size()
{
    // A container with 8 bytes of its own and children of 16 and 24 bytes comes to 48.
    uint64_t total = uint64_t(m_ownLength);
    for (atom_basic *child : m_children)
        total += child->update_size();
    m_totalSize = uint32_t(total);
    if (m_own.size() >= 4)
        put_be32(m_own.data(), m_totalSize);
    return m_totalSize;
}

int atom_basic::write_to_file()
{
    // A node with bytes of its own goes out once; a later call stops here and does not visit its
    // children.
    if (m_written)
        return 0;
    m_filePosition = m_file->ftell();
    if (!m_own.empty()) {
        if (m_file->write(m_own.data(), int64_t(m_own.size())) != int64_t(m_own.size()))
            return -1;
    } else if (m_ownLength != 0) {
        uint8_t header[8];
        put_be32(header, m_totalSize);
        std::memcpy(header + 4, m_type, 4);
        if (m_file->write(header, sizeof header) != int64_t(sizeof header))
            return -1;
    }
    // A node without own bytes is never marked, so each call goes through its children again and
    // writes those still outstanding.
    if (m_ownLength != 0)
        m_written = true;
    for (atom_basic *child : m_children) {
        if (child->write_to_file() != 0)
            return -1;
    }
    return 0;
}

atom_basic *atom_basic::find_child_atom(const char *type)
{
    // Depth first: a match deep below the first child wins over a second child that matches
    // directly.
    for (atom_basic *child : m_children) {
        if (child->is_type(type))
            return child;
        if (atom_basic *found = child->find_child_atom(type))
            return found;
    }
    return nullptr;
}

void atom_basic::find_all_child_atom(const char *type, std::vector<atom_basic *> &list)
{
    for (atom_basic *child : m_children) {
        if (child->is_type(type))
            list.push_back(child);
        child->find_all_child_atom(type, list);
    }
}

void atom_basic::delete_child_atom()
{
    for (atom_basic *child : m_children) {
        // The destructor makes this call again and then finds an empty list.
        child->delete_child_atom();
        delete child;
    }
    m_children.clear();
}

int atom_container::read(int64_t payload_size, atom_trak *track)
{
    return parse_atoms(m_file, payload_size, this, track);
}

namespace {
// Deeper nesting than any file of ours has is refused, so a crafted file cannot exhaust the stack.
constexpr int kMaxDepth = 16;

// Counts the node itself, so a root has depth 1.
int depth_of(const atom_basic *atom)
{
    int depth = 0;
    for (; atom; atom = atom->parent())
        ++depth;
    return depth;
}

// type is four bytes straight from the file without a terminator, hence memcmp and the terminated
// copies. Null means the caller skips the box.
atom_basic *create_atom(mp4file *file, const char *type)
{
    auto is = [type](const char *name) { return std::memcmp(type, name, 4) == 0; };
    if (is("moov"))
        return new atom_moov(file);
    if (is("mdia"))
        return new atom_mdia(file);
    if (is("minf"))
        return new atom_minf(file);
    if (is("dinf"))
        return new atom_dinf(file);
    if (is("stbl"))
        return new atom_stbl(file);
    if (is("trak"))
        return new atom_trak(file);
    if (is("tkhd"))
        return new atom_tkhd(file, nullptr);
    if (is("hdlr"))
        return new atom_hdlr(file, nullptr);
    if (is("stts"))
        return new atom_stts(file, nullptr);
    if (is("stss"))
        return new atom_stss(file, nullptr);
    if (is("stsc"))
        return new atom_stsc(file, nullptr);
    if (is("stsz"))
        return new atom_stsz(file, nullptr);
    if (is("stco") || is("co64")) {
        char name[5] = {type[0], type[1], type[2], type[3], 0};
        return new atom_stco(file, nullptr, name);
    }
    if (is("free"))
        return new atom_free(file);
    // Parsed for their position in the tree; nothing in them is decoded.
    for (const char *name : {"ftyp", "mvhd", "mdhd", "vmhd", "smhd", "stsd", "mdat"}) {
        if (is(name)) {
            char copy[5] = {type[0], type[1], type[2], type[3], 0};
            return new atom_basic(file, copy);
        }
    }
    return nullptr;
}
} // namespace

int parse_atoms(mp4file *file, int64_t length, atom_basic *parent, atom_trak *track)
{
    if (depth_of(parent) > kMaxDepth)
        return -1;
    int64_t consumed = 0;
    while (consumed + 8 <= length) {
        const int64_t start = file->ftell();
        uint8_t header[8];
        // read() signals success with 1, unlike write(), which returns a byte count. A missing
        // header ends the walk without an error, keeping the nodes found so far.
        if (start < 0 || file->read(header, sizeof header) != 1)
            return 0;
        consumed += 8;
        uint64_t size = get_be32(header);
        int64_t headerLength = 8;
        // Size 1 means that the real size follows the type as 64 bits.
        if (size == 1) {
            consumed += 8;
            if (consumed > length)
                return -1;
            uint8_t large[8];
            if (file->read(large, sizeof large) != 1)
                return -1;
            size = get_be64(large);
            headerLength = 16;
        }
        // The size counts its own header; a smaller value, 0 included, would make the subtraction
        // below wrap around.
        if (size < uint64_t(headerLength))
            return -1;
        const uint64_t payload = size - uint64_t(headerLength);
        // Comparing with the remainder avoids overflow on huge sizes. With length 100 and 8
        // consumed, size 100 leaves a payload of 92 and fits; 101 is refused.
        if (payload > uint64_t(length - consumed))
            return -1;
        if (payload > 0 || headerLength == 16) {
            if (atom_basic *atom = create_atom(file, reinterpret_cast<const char *>(header + 4))) {
                // Added before reading, so depth_of() sees the whole parent chain and the tree
                // owns the node even if read() fails.
                parent->add_child(atom);
                atom->set_file_position(start + headerLength);
                if (atom->read(int64_t(payload), track) != 0)
                    return -1;
            }
        }
        // Goes to the box's end however much read() took, which also steps over unknown types.
        if (file->fseek(start + headerLength + int64_t(payload), SEEK_SET) != 0)
            return -1;
        consumed += int64_t(payload);
    }
    return 0;
}

} // namespace kxplay
