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
    if (this != &other) {
        ParameterValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ParameterValue& ParameterValue::operator=(ParameterValue&& other) noexcept
{
    if (this != &other) {
        // other may lie inside this value: it is taken over before the old contents go.
        ParameterValue taken(std::move(other));
        std::swap(kind, taken.kind);
        data.swap(taken.data);
        dict.swap(taken.dict);
        list.swap(taken.list);
    }
    return *this;
}

ParameterValue::~ParameterValue()
{
    if (dict.empty() && list.empty()) return;
    // The nested values are moved out onto a stack, so that each is destroyed empty.
    std::vector<ParameterValue> pending;
    auto takeNested = [&pending](ParameterValue& value) {
        for (auto& entry : value.dict) pending.push_back(std::move(entry.second));
        for (auto& item : value.list) pending.push_back(std::move(item));
        value.dict.clear();
        value.list.clear();
    };
    takeNested(*this);
    while (!pending.empty()) {
        ParameterValue value = std::move(pending.back());
        pending.pop_back();
        takeNested(value);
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
