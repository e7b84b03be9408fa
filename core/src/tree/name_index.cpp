// The index of a node's children by name: a hash table of their positions, kept up to date as
// children are inserted, erased, renamed and swapped.

#include "tree/name_index.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

#include "core/Node.hpp"

namespace tree_detail {

namespace {

std::string_view nameAt(const Children& children, uint32_t entry) { return children[entry - 1]->name(); }

uint32_t entryOf(size_t position)
{
    if (position >= std::numeric_limits<uint32_t>::max()) {
        // Beyond the tests' reach: 2^32 children take hundreds of GiB.
        throw std::length_error("a node holds at most 4294967294 children");
    }
    return static_cast<uint32_t>(position + 1);
}

}  // namespace

size_t NameIndex::hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

void NameIndex::rebuild(const Children& children, size_t room)
{
    if (!children.empty()) entryOf(children.size() - 1);
    room = std::max(room, children.size() + 1);
    size_t capacity = 16;
    while (capacity / 4 * 3 < room) capacity *= 2;
    std::vector<uint32_t> slots(capacity, 0);
    std::vector<uint8_t> tags(capacity, 0);
    slots_.swap(slots);
    tags_.swap(tags);
    for (size_t i = 0; i < children.size(); ++i) place(i, hashOf(children[i]->name()));
}

void NameIndex::reserve(const Children& children, size_t count)
{
    entryOf(count - 1);  // count > 0: an index is made for more than a few children
    if (!slots_.empty() && count <= slots_.size() / 4 * 3) return;
    rebuild(children, count);
}

void NameIndex::clear()
{
    std::vector<uint32_t>().swap(slots_);
    std::vector<uint8_t>().swap(tags_);
}

long NameIndex::find(const Children& children, std::string_view name, size_t hash) const
{
    const size_t mask = slots_.size() - 1;
    const uint8_t tag = tagOf(hash);
    for (size_t slot = home(hash);; slot = (slot + 1) & mask) {
        const uint32_t entry = slots_[slot];
        if (entry == 0) return -1;
        if (tags_[slot] == tag && nameAt(children, entry) == name) return static_cast<long>(entry - 1);
    }
}

void NameIndex::place(size_t position, size_t hash)
{
    const uint32_t entry = entryOf(position);
    const size_t mask = slots_.size() - 1;
    size_t slot = home(hash);
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = entry;
    tags_[slot] = tagOf(hash);
}

size_t NameIndex::slotOf(std::string_view name, size_t position) const
{
    const uint32_t entry = static_cast<uint32_t>(position + 1);
    const size_t mask = slots_.size() - 1;
    size_t slot = home(hashOf(name));
    while (slots_[slot] != entry) slot = (slot + 1) & mask;
    return slot;
}

void NameIndex::vacate(const Children& children, size_t slot)
{
    const size_t mask = slots_.size() - 1;
    // Backward shift: an entry further along the cluster moves into the gap unless its home
    // lies cyclically after the gap, up to its own slot.
    for (size_t next = (slot + 1) & mask; slots_[next] != 0; next = (next + 1) & mask) {
        const size_t want = home(hashOf(nameAt(children, slots_[next])));
        const bool stays = slot <= next ? (slot < want && want <= next) : (slot < want || want <= next);
        if (stays) continue;
        slots_[slot] = slots_[next];
        tags_[slot] = tags_[next];
        slot = next;
    }
    slots_[slot] = 0;
}

void NameIndex::shift(size_t from, int delta)
{
    // Entries hold position + 1: those of positions at or after from are greater than from.
    const uint32_t above = static_cast<uint32_t>(from);
    for (uint32_t& entry : slots_) entry += entry > above ? static_cast<uint32_t>(delta) : 0;
}

void NameIndex::inserted(const Children& children, size_t position, size_t hash)
{
    if (position + 1 < children.size()) shift(position, 1);
    place(position, hash);
}

void NameIndex::erasing(const Children& children, size_t position)
{
    // The shift after the entry is gone, so that no two entries are equal.
    vacate(children, slotOf(children[position]->name(), position));
    shift(position + 1, -1);
}

void NameIndex::renamed(const Children& children, std::string_view oldName, size_t position)
{
    vacate(children, slotOf(oldName, position));
    place(position, hashOf(children[position]->name()));
}

void NameIndex::swapped(const Children& children, size_t a, size_t b)
{
    // Each name's entry still holds its former position: the child now at b sat at a.
    const size_t slotA = slotOf(children[b]->name(), a);
    const size_t slotB = slotOf(children[a]->name(), b);
    slots_[slotA] = entryOf(b);
    slots_[slotB] = entryOf(a);
}

}  // namespace tree_detail
