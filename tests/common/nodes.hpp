#pragma once

// Nodes made for the tests of trees.

#include <array>
#include <cstddef>
#include <memory>

#include "array_support/node.hpp"
#include "core/Node.hpp"

namespace checks {

// Nodes without data, type or parent, one per name, made in order:
// `auto [a, b] = checks::newNodes({"a", "b"});`.
template <std::size_t N>
std::array<std::shared_ptr<Node>, N> newNodes(const char* const (&names)[N])
{
    std::array<std::shared_ptr<Node>, N> nodes;
    for (std::size_t i = 0; i < N; ++i) nodes[i] = newNode(names[i], "", nullptr);
    return nodes;
}

}  // namespace checks
