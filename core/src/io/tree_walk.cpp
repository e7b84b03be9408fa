// The walk of a tree to be written within the limits of a tree file.

#include "io/tree_walk.hpp"

#include <string>
#include <vector>

#include "core/Node.hpp"
#include "core/limits.hpp"

namespace io::detail {

std::vector<TreeEntry> treeToWrite(const std::vector<const Node*>& tops, const Failure& fail)
{
    std::vector<TreeEntry> entries;
    std::vector<TreeEntry> pending;
    // Tops are pushed in reverse so the first is popped first, giving a depth-first walk in
    // pre-order; each top starts at depth 1 with no parent.
    for (auto top = tops.rbegin(); top != tops.rend(); ++top) pending.push_back({*top, 1, noParent});
    while (!pending.empty()) {
        const TreeEntry entry = pending.back();
        pending.pop_back();
        entries.push_back(entry);
        // Entries are only appended, so this index stays valid and lets children and pathOf climb
        // back to this entry.
        const size_t index = entries.size() - 1;
        // The checks run once the entry is recorded, so the path names the offending node itself.
        if (entry.depth > limits::maximumDepth) fail.at(pathOf(entries, index), tooDeepMessage());
        if (tooManyNodes(entries.size())) fail.at(pathOf(entries, index), tooManyNodesMessage("the tree has"));
        const auto& children = entry.node->children();
        // Reversed like the tops, so the first child is visited first.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.push_back({child->get(), entry.depth + 1, index});
        }
    }
    return entries;
}

std::string tooDeepMessage()
{
    return "the tree is deeper than the " + std::to_string(limits::maximumDepth) + " levels that a tree file holds";
}

std::string tooManyNodesMessage(const std::string& subject)
{
    return subject + " more than the " + std::to_string(limits::maximumNodeCount) + " nodes that a tree file holds";
}

// Strictly greater: exactly maximumNodeCount nodes are allowed.
bool tooManyNodes(size_t count) { return count > limits::maximumNodeCount; }

void checkNodeCount(size_t count, const Failure& fail)
{
    if (tooManyNodes(count)) fail(tooManyNodesMessage("the tree has"));
}

std::string pathOf(const std::vector<TreeEntry>& entries, size_t index)
{
    std::vector<const std::string*> names;
    // Collects names from the entry up to its top, leaf first; for top "a" with child "b" the loop
    // below gives "a/b".
    for (size_t i = index; i != noParent; i = entries[i].parent) names.push_back(&entries[i].node->name());
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.empty()) path += '/';
        path += **name;
    }
    return path;
}

}  // namespace io::detail
