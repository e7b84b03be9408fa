#pragma once

// The walk of a tree to be written, node by node in pre-order without recursion, within the
// limits of a tree file, and the refusals of a tree beyond them (which the readers give too).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/failure.hpp"

class Node;

namespace io::detail {

// A node of a tree to be written, in pre-order: its level in the file (top nodes are 1) and the
// index of its parent's entry.
struct TreeEntry {
    const Node* node;
    size_t depth;
    size_t parent;
};
inline constexpr size_t noParent = SIZE_MAX;

// The nodes of the trees below tops, in pre-order; refuses, before anything is written, a tree
// deeper or larger than a reader takes.
std::vector<TreeEntry> treeToWrite(const std::vector<const Node*>& tops, const Failure& fail);
// The refusals of a tree beyond the limits: "the tree is deeper than the <depth> levels that a
// tree file holds", and "<subject> more than the <count> nodes that a tree file holds".
std::string tooDeepMessage();
std::string tooManyNodesMessage(const std::string& subject);
// Whether count nodes are more than a tree file holds: the one bound of readers and writers.
bool tooManyNodes(size_t count);
// Refuses more nodes than a reader takes (for a writer that adds nodes of its own).
void checkNodeCount(size_t count, const Failure& fail);
// The path of an entry from its top node ("a/b/c").
std::string pathOf(const std::vector<TreeEntry>& entries, size_t index);

}  // namespace io::detail
