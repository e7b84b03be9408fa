// The parameters of a node: containers of named entries and lists, built from and read back
// into ParameterValue level by level.

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "core/Node.hpp"

namespace {

// Item names of a parameter list: "_list_." followed by digits.
bool isListItemName(const std::string& name)
{
    constexpr std::string_view prefix = "_list_.";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Refuses duplicate entry names and entry names reserved for list items.
void requireEntryNames(const std::vector<std::pair<std::string, ParameterValue>>& entries)
{
    std::unordered_set<std::string_view> seen;
    seen.reserve(entries.size());
    for (const auto& entry : entries) {
        const std::string& key = entry.first;
        if (isListItemName(key)) {
            throw std::invalid_argument("setParameters: entry name '" + key + "' is reserved for list items");
        }
        if (!seen.insert(key).second) throw std::invalid_argument("setParameters: duplicate entry '" + key + "'");
    }
}


}  // namespace

// A container named name holding the entries, built level by level (nesting depth is the
// caller's, so no recursion); refuses bad entry names before the container is anywhere.
std::shared_ptr<Node> Node::makeParameterContainer(const std::string& name,
                                                   const std::vector<std::pair<std::string, ParameterValue>>& items,
                                                   const std::string& containerType, const std::string& leafType)
{
    struct Work {
        Node* container;
        const ParameterValue* value;  // a Dict or a List; null for the top-level items
    };
    auto top = std::make_shared<Node>(name, containerType);
    std::vector<Work> pending{{top.get(), nullptr}};
    auto place = [&](Node& container, const std::string& key, const ParameterValue& value) {
        const bool nested = value.kind == ParameterValue::Kind::Dict || value.kind == ParameterValue::Kind::List;
        if (!nested && value.kind != ParameterValue::Kind::Null && value.kind != ParameterValue::Kind::Data) {
            throw std::invalid_argument("setParameters: unknown parameter kind " +
                                        std::to_string(static_cast<int>(value.kind)));
        }
        auto node = std::make_shared<Node>(key, nested ? containerType : leafType);
        if (value.kind == ParameterValue::Kind::Data) node->setData(value.data);
        if (nested) pending.push_back({node.get(), &value});
        container.linkChild(std::move(node), container.kids().size());
    };
    while (!pending.empty()) {
        const Work work = pending.back();
        pending.pop_back();
        if (work.value == nullptr || work.value->kind == ParameterValue::Kind::Dict) {
            const auto& entries = work.value ? work.value->dict : items;
            requireEntryNames(entries);
            for (const auto& [key, value] : entries) place(*work.container, key, value);
        } else {
            const auto& list = work.value->list;
            for (size_t i = 0; i < list.size(); ++i) place(*work.container, "_list_." + std::to_string(i), list[i]);
        }
    }
    return top;
}

// The value stored below a container node, rebuilt level by level: a node with children is a
// container, a leaf its data, an empty Dict (a childless container) or Null.
ParameterValue Node::readParameterContainer(const Node& top, const std::string& containerType)
{
    ParameterValue result;
    std::vector<std::pair<const Node*, ParameterValue*>> pending{{&top, &result}};
    auto fill = [&](const Node& node, ParameterValue& slot) {
        if (node.hasChildren()) {
            pending.emplace_back(&node, &slot);
        } else if (!node.noData()) {
            slot = ParameterValue::makeData(node.dataPtr());
        } else if (node.type_ == containerType) {
            slot = ParameterValue::makeDict({});
        }
    };
    while (!pending.empty()) {
        auto [node, target] = pending.back();
        pending.pop_back();
        size_t items = 0;
        for (const auto& child : node->kids()) items += isListItemName(child->name_) ? 1 : 0;
        const size_t entries = node->kids().size() - items;
        // The slots are made in full before any is handed out, so that their addresses hold.
        ParameterValue* dict = target;
        if (items == 0) {
            target->kind = ParameterValue::Kind::Dict;
        } else {
            target->kind = ParameterValue::Kind::List;
            target->list.resize(items + (entries ? 1 : 0));
            dict = entries ? &target->list.back() : nullptr;
            if (dict) dict->kind = ParameterValue::Kind::Dict;
        }
        if (dict) {
            dict->dict.reserve(entries);
            for (const auto& child : node->kids()) {
                if (!isListItemName(child->name_)) dict->dict.emplace_back(child->name_, ParameterValue());
            }
        }
        size_t item = 0;
        size_t entry = 0;
        for (const auto& child : node->kids()) {
            if (isListItemName(child->name_)) {
                fill(*child, target->list[item++]);
            } else {
                fill(*child, dict->dict[entry++].second);
            }
        }
    }
    return result;
}

std::shared_ptr<Node> Node::setParameters(const std::string& name,
                                          const std::vector<std::pair<std::string, ParameterValue>>& items,
                                          const std::string& containerType, const std::string& leafType)
{
    auto self = requireShared("setParameters");
    // Built whole before it is attached, so that a refusal leaves this node unchanged.
    auto container = makeParameterContainer(name, items, containerType, leafType);
    addChild(container, true, -1);
    return container;
}

ParameterValue Node::getParameters(const std::string& name) const
{
    const Node* container = childNamed(name);
    if (!container) {
        throw std::invalid_argument("getParameters: node '" + name_ + "' has no parameter container '" + name + "'");
    }
    if (!container->hasChildren() && !container->noData()) return ParameterValue::makeData(container->data_);
    return readParameterContainer(*container, container->type_);
}
