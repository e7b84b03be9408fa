#pragma once

// The side blocks of a Node, made on first use.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Navigation.hpp"
#include "core/Node.hpp"
#include "tree/name_index.hpp"

struct Node::Family {
    // Up to this many children are found by comparing names; past it, through the index.
    static constexpr size_t scanned = 8;

    std::vector<std::shared_ptr<Node>> children;
    tree_detail::NameIndex index;
    // The first child, reached without the list: a path down a chain of single children
    // touches one block a level fewer. Set again by every change of the list.
    Node* first = nullptr;

    void listChanged() { first = children.empty() ? nullptr : children.front().get(); }
};

// Hashes a name held as a std::string or a view alike, so that a lookup by a view allocates
// nothing.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

struct Node::Extras {
    bool isLink = false;
    std::string linkTargetFile;
    std::string linkTargetPath;
    // For a name that clashed among the children: no suffix below this one is free (name.0 ...
    // name.(k-1) taken).
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> suffixHints;
    std::unique_ptr<Navigation> navigation;  // made by pick()
};
