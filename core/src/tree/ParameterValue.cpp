// Parameter values, copied, moved and destroyed without recursion, however deeply they nest.

#include "core/ParameterValue.hpp"

ParameterValue::ParameterValue(const ParameterValue& other)
{
    // Each value is copied with empty slots for its entries and items, made in full before
    // their addresses are kept, and the slots are filled in turn.
    std::vector<std::pair<const ParameterValue*, ParameterValue*>> pending{{&other, this}};
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        to->kind = from->kind;
        to->data = from->data;
        to->dict.reserve(from->dict.size());
        for (const auto& entry : from->dict) to->dict.emplace_back(entry.first, ParameterValue());
        to->list.resize(from->list.size());
        for (size_t i = 0; i < from->dict.size(); ++i) pending.emplace_back(&from->dict[i].second, &to->dict[i].second);
        for (size_t i = 0; i < from->list.size(); ++i) pending.emplace_back(&from->list[i], &to->list[i]);
    }
}

ParameterValue::ParameterValue(ParameterValue&& other) noexcept
    : kind(other.kind), data(std::move(other.data)), dict(std::move(other.dict)), list(std::move(other.list))
{
}

ParameterValue& ParameterValue::operator=(const ParameterValue& other)
{
    // The copy is whole before the old contents go: other may be this value or lie inside it.
    ParameterValue copy(other);
    return *this = std::move(copy);
}

ParameterValue& ParameterValue::operator=(ParameterValue&& other) noexcept
{
    // other may be this value or lie inside it: it is taken over before the old contents go
    // (from this value itself, they come back by the swap).
    ParameterValue taken(std::move(other));
    std::swap(kind, taken.kind);
    data.swap(taken.data);
    dict.swap(taken.dict);
    list.swap(taken.list);
    return *this;
}

// Destruction allocates nothing, so that it cannot fail while an exception unwinds. The nested
// values are taken apart through a stack of frames that lives in the values themselves: a
// frame is a value being destroyed, its entries and items still to be released, and the last
// slot of one of its vectors (marked by its kind) holds the frame below. Taking a value out of
// a frame frees a slot there; a value with nested values becomes the next frame by moving one
// of them into that slot and its link into the slot this move frees. Each value is visited
// once, and only moves that cannot throw are made.
ParameterValue::~ParameterValue()
{
    if (dict.empty() && list.empty()) return;
    ParameterValue top;  // kind Null: the bottom frame, with no link
    top.dict.swap(dict);
    top.list.swap(list);
    while (true) {
        const bool linkInList = top.kind == Kind::List;
        const bool linkInDict = top.kind == Kind::Dict;
        const size_t items = top.list.size() - (linkInList ? 1 : 0);
        const size_t entries = top.dict.size() - (linkInDict ? 1 : 0);
        if (items == 0 && entries == 0) {
            if (top.kind == Kind::Null) return;
            ParameterValue below = linkInList ? std::move(top.list.back()) : std::move(top.dict.back().second);
            top.list.clear();
            top.dict.clear();
            top = std::move(below);
            continue;
        }
        // The last item (else the last entry) leaves the frame; the link, if it is behind it,
        // moves down one slot.
        ParameterValue taken;
        const bool freedInList = items > 0;
        if (freedInList) {
            taken = std::move(top.list[items - 1]);
            if (linkInList) top.list[items - 1] = std::move(top.list.back());
            top.list.pop_back();
        } else {
            taken = std::move(top.dict[entries - 1].second);
            if (linkInDict) top.dict[entries - 1] = std::move(top.dict.back());
            top.dict.pop_back();
        }
        if (taken.dict.empty() && taken.list.empty()) continue;
        // One nested value of taken goes into the slot just freed, in front of the link.
        ParameterValue moved;
        const bool linkGoesToList = !taken.list.empty();
        if (linkGoesToList) {
            moved = std::move(taken.list.back());
            taken.list.pop_back();
        } else {
            moved = std::move(taken.dict.back().second);
            taken.dict.pop_back();
        }
        if (freedInList) {
            top.list.push_back(std::move(moved));
            if (linkInList) std::swap(top.list[top.list.size() - 1], top.list[top.list.size() - 2]);
        } else {
            top.dict.emplace_back(std::string(), std::move(moved));
            if (linkInDict) std::swap(top.dict[top.dict.size() - 1], top.dict[top.dict.size() - 2]);
        }
        // taken is the new top frame, its link in the slot its nested value left.
        if (linkGoesToList) {
            taken.list.push_back(std::move(top));
            taken.kind = Kind::List;
        } else {
            taken.dict.emplace_back(std::string(), std::move(top));
            taken.kind = Kind::Dict;
        }
        top = std::move(taken);
    }
}

ParameterValue ParameterValue::makeNull() { return ParameterValue{}; }

ParameterValue ParameterValue::makeData(std::shared_ptr<::Data> data)
{
    ParameterValue value;
    value.kind = Kind::Data;
    value.data = std::move(data);
    return value;
}

ParameterValue ParameterValue::makeDict(std::vector<std::pair<std::string, ParameterValue>> entries)
{
    ParameterValue value;
    value.kind = Kind::Dict;
    value.dict = std::move(entries);
    return value;
}

ParameterValue ParameterValue::makeList(std::vector<ParameterValue> items)
{
    ParameterValue value;
    value.kind = Kind::List;
    value.list = std::move(items);
    return value;
}
