// The MP4 box tree. Each box serialises its own header and fields into a buffer of its own; the tree
// computes all sizes in one pass and writes itself depth-first. The same classes decode the boxes the
// reader needs. All integers in the file are big-endian.
#pragma once
#include <cstdint>
#include <vector>

#include "mp4file.h"

namespace kxplay {

class atom_trak;

/** Serialises big-endian fields into a box's own bytes. */
class box_bytes
{
public:
    explicit box_bytes(std::vector<uint8_t> &out) : m_out(out) {}
    void u8(uint32_t v) { m_out.push_back(uint8_t(v)); }
    void u16(uint32_t v);
    void u24(uint32_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void zeros(size_t count) { m_out.insert(m_out.end(), count, 0); }
    void bytes(const void *data, size_t length);
    void fourcc(const char *type) { bytes(type, 4); }
    /** A box header with a size to be patched by update_size. */
    void header(const char *type)
    {
        u32(0);
        fourcc(type);
    }
    /** A full-box header: size, type, version, flags. */
    void full_header(const char *type, uint32_t version, uint32_t flags)
    {
        header(type);
        u8(version);
        u24(flags);
    }

private:
    std::vector<uint8_t> &m_out;
};

uint16_t get_be16(const uint8_t *p);
uint32_t get_be32(const uint8_t *p);
uint64_t get_be64(const uint8_t *p);
void put_be32(uint8_t *p, uint32_t v);
void put_be64(uint8_t *p, uint64_t v);

class atom_basic
{
public:
    atom_basic(mp4file *file, const char *type);
    virtual ~atom_basic();
    atom_basic(const atom_basic &) = delete;
    atom_basic &operator=(const atom_basic &) = delete;

    /** Rebuilds the own bytes (the base: a bare 8-byte header, none for the root), then the children's. */
    virtual void write();
    /** Decodes the payload that follows the header; the file stands at its start. Returns 0 or -1. */
    virtual int read(int64_t payload_size, atom_trak *track);

    void set_type(const char *name);
    const char *type() const { return m_type; }
    bool is_type(const char *name) const;
    /** Appends child (owned) after the existing children. */
    void add_child(atom_basic *child);
    /** Total size, post-order; stored in the first four own bytes when there are any. */
    uint32_t update_size();
    /** Writes this box and its subtree, skipping boxes written before. Returns 0 or -1. */
    int write_to_file();
    /** First descendant of that type in pre-order; never this box. */
    atom_basic *find_child_atom(const char *type);
    void find_all_child_atom(const char *type, std::vector<atom_basic *> &list);
    /** Deletes all descendants, deepest first. */
    void delete_child_atom();

    const std::vector<atom_basic *> &children() const { return m_children; }
    atom_basic *parent() const { return m_parent; }
    int64_t file_position() const { return m_filePosition; }
    void set_file_position(int64_t position) { m_filePosition = position; }
    uint32_t total_size() const { return m_totalSize; }
    const std::vector<uint8_t> &own_bytes() const { return m_own; }
    bool written() const { return m_written; }

protected:
    /** Sets a type that may hold zero bytes ("ms" 0x00 0x01). */
    void set_type_bytes(const char type[4]);
    /** Replaces the own bytes; the length follows them. */
    void set_own(std::vector<uint8_t> bytes);

    mp4file *m_file;
    char m_type[5];
    std::vector<uint8_t> m_own;
    int32_t m_ownLength = 0;
    int64_t m_filePosition = 0;
    bool m_written = false;
    uint32_t m_totalSize = 0;
    atom_basic *m_parent = nullptr;
    std::vector<atom_basic *> m_children;
};

/** A box whose payload is a sequence of boxes. */
class atom_container : public atom_basic
{
public:
    using atom_basic::atom_basic;
    int read(int64_t payload_size, atom_trak *track) override;
};

class atom_moov : public atom_container
{
public:
    explicit atom_moov(mp4file *file) : atom_container(file, "moov") {}
};
class atom_mdia : public atom_container
{
public:
    explicit atom_mdia(mp4file *file) : atom_container(file, "mdia") {}
};
class atom_minf : public atom_container
{
public:
    explicit atom_minf(mp4file *file) : atom_container(file, "minf") {}
};
class atom_dinf : public atom_container
{
public:
    explicit atom_dinf(mp4file *file) : atom_container(file, "dinf") {}
};
class atom_stbl : public atom_container
{
public:
    explicit atom_stbl(mp4file *file) : atom_container(file, "stbl") {}
};

/** Parses the boxes from the current position, within length bytes, under parent, with track as
 *  context. A box of size 8 is skipped, a box below 8 bytes (0 included) or reaching past length fails.
 *  Returns 0 or -1; boxes appended before a failure stay in the tree. */
int parse_atoms(mp4file *file, int64_t length, atom_basic *parent, atom_trak *track);

} // namespace kxplay
