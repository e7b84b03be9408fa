#pragma once

// The positions of a node's children by name, for nodes of many children.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class Node;

namespace tree_detail {

using Children = std::vector<std::shared_ptr<Node>>;

// Open addressing with linear probing over 4-byte slots, each holding a child's position + 1
// (0: free), beside a byte of the name's hash per slot; the names are read from the children
// themselves, and only where that byte matches, so an entry costs a few bytes instead of a map
// node per child, and a probe past other names touches no child. The table stays at most three quarters full. Each call gets
// the children as they are after the change it records, but erasing, which comes before it.
class NameIndex {
public:
    bool empty() const { return slots_.empty(); }
    // Indexes every child, in a table with room for one more, or for room entries if more.
    void rebuild(const Children& children, size_t room = 0);
    // Makes room for count entries (count > 0), refusing more than a node may hold: the table is
    // made anew when they would fill it past three quarters, or when there is none.
    void reserve(const Children& children, size_t count);
    // Frees the table.
    void clear();
    // The hash of a name, as find and inserted take it.
    static size_t hashOf(std::string_view name);
    // The position of the child named name, whose hash is given, or -1.
    long find(const Children& children, std::string_view name, size_t hash) const;
    long find(const Children& children, std::string_view name) const { return find(children, name, hashOf(name)); }
    // The child now at position, whose name has the hash given, was inserted there; those after
    // it moved up by one. The table has room for it (reserve).
    void inserted(const Children& children, size_t position, size_t hash);
    // The child at position is about to leave; those after it will move down by one.
    void erasing(const Children& children, size_t position);
    // The child at position, formerly named oldName, has a new name.
    void renamed(const Children& children, std::string_view oldName, size_t position);
    // The children at the two positions exchanged places (their names stay).
    void swapped(const Children& children, size_t a, size_t b);

private:
    static uint8_t tagOf(size_t hash) { return static_cast<uint8_t>(hash >> 56); }
    size_t home(size_t hash) const { return hash & (slots_.size() - 1); }
    // The slot holding position, on the probe sequence of name.
    size_t slotOf(std::string_view name, size_t position) const;
    void place(size_t position, size_t hash);
    // Removes the entry in slot, moving later entries of the cluster back into the gap.
    void vacate(const Children& children, size_t slot);
    // Adds delta to every position at or after from.
    void shift(size_t from, int delta);

    std::vector<uint32_t> slots_;
    std::vector<uint8_t> tags_;
};

}  // namespace tree_detail
