#pragma once

// Node, the named and typed node of a tree, with the record of a link, the printing of a
// node to a stream and newNode, the maker of a node holding a value.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/Data.hpp"
#include "core/NodeGroup.hpp"
#include "core/ParameterValue.hpp"
#include "core/export.hpp"
#include "core/factory.hpp"

// One link of a tree: directory, target file, path of the link node from the root (with a
// leading "/"), target path, link flag.
using LinkRecord = std::tuple<std::string, std::string, std::string, std::string, int>;

class Navigation;

// A named, typed tree node with data, children, a link target and parameters.
//
// Nodes are handled through std::shared_ptr: a parent owns its children in order, beside an
// index of them by name once it has more than a few, so that a name clash or a path step
// costs O(1). A child knows its parent by a plain back-pointer, valid because the parent owns
// the child and cleared when the parent goes, so a node whose parent is gone behaves as a root;
// parent() hands out the parent's shared ownership. Sibling names are unique, and a node can
// never become its own ancestor. Operations that build trees need the node to be held by a
// std::shared_ptr and refuse a node that is not; a node under construction may gain children
// through the internal link routine (a Zone makes its ZoneType child so).
class CORE_API Node : public std::enable_shared_from_this<Node> {
public:
    // Refuses a name holding '/', the path separator, and a name or type that is not valid UTF-8.
    Node(const std::string& name = "", const std::string& type = "");
    // A node is copied with copy(), never by value: its children have one parent.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node();

    const std::string& name() const { return name_; }
    // Refuses a name holding '/', a name that is not valid UTF-8 and the name of a sibling.
    void setName(const std::string& name);
    std::string type() const;
    // Refuses a type that is not valid UTF-8.
    void setType(const std::string& type);

    // A node always has data; a node without data holds a None-like Array of its own, made
    // when data() or dataPtr() first asks for it (noData() does not).
    Data& data() const;
    std::shared_ptr<Data> dataPtr() const;
    bool noData() const;
    // Takes data as it is (shared); null stands for no data.
    void setData(std::shared_ptr<Data> data);
    // Holds a copy of the array, which shares the array's items; refuses Data that is not an Array.
    void setData(const Data& data);
    // Holds a new one-item text or integer array (defined inline in array_support/node.hpp,
    // which the callers of these two include).
    void setData(const char* text);
    void setData(int value);

    // The shared pointer that owns this node; null for a node not held by a std::shared_ptr.
    std::shared_ptr<Node> selfPtr() const;
    // Empty for a root, and for a parent not held by a std::shared_ptr.
    std::weak_ptr<Node> parent() const;
    // The topmost ancestor, or the node itself. Refuses one not held by a std::shared_ptr.
    std::shared_ptr<Node> root() const;
    // Depth below the root (0 for a root).
    long level() const;
    // Index among the parent's children (0 for a root).
    long position() const;
    // Names from the root down, joined by "/".
    std::string path() const;

    const std::vector<std::shared_ptr<Node>>& children() const;
    // The child named name, or null; O(1) through the index by name.
    std::shared_ptr<Node> findChild(const std::string& name) const;
    bool hasChildren() const;
    std::vector<std::string> getChildrenNames() const;
    // True when the parent has another child besides this node.
    bool hasSiblings() const;
    // The parent's children in order, with or without this node; a root is its only sibling.
    std::vector<std::shared_ptr<Node>> siblings(bool includeMyself = true) const;
    // This node, then every node below it depth first, each before its children.
    std::vector<std::shared_ptr<Node>> descendants() const;

    // Puts child under this node, taking it out of its former parent. Position -1 appends;
    // 0 to the number of other children inserts there. A sibling of the same name is
    // replaced when override is true (the incoming child takes its place with position -1),
    // and kept when it is false: the incoming child is then renamed name.0, name.1, ...
    // Refuses a null child, a child that is this node or one of its ancestors, and a
    // position out of range, before changing anything. A child that moves from another parent
    // stays under the pointer that its tree held (which may be an owner that keeps more than
    // the node alive, as a binding's); a root goes in under the pointer given.
    void addChild(std::shared_ptr<Node> child, bool override = false, const short& position = -1);
    // addChild for each node in order.
    void addChildren(const std::vector<std::shared_ptr<Node>>& nodes, bool override = false);
    // parent->addChild(this node, override, position).
    void attachTo(std::shared_ptr<Node> parent, const short& position = -1, bool override = false);
    // Takes this node out of its parent; a root stays as it is.
    void detach();
    // Exchanges the places of the two nodes in their trees. Refuses a null node, a node that is
    // an ancestor of the other, and a swap that would give a parent two children of one name.
    void swap(std::shared_ptr<Node> other);
    // The same, with self an owning pointer of this node: a root takes the other's place under
    // self instead of selfPtr(), so that an owner that keeps more than the node alive (the one
    // by which a binding keeps its object of the node) goes with it.
    void swap(const std::shared_ptr<Node>& other, const std::shared_ptr<Node>& self);
    // A new root with this node's name, type, data and link, and copies of its children. A
    // shallow copy shares the data objects; a deep copy gives every copied node its own, and
    // refuses data that is not an Array.
    std::shared_ptr<Node> copy(bool deep = false) const;
    // The node at a path, or null. An absolute path starts with the name of the root of this
    // node's tree; a relative one with the name of a child of this node (empty: this node).
    std::shared_ptr<Node> getAtPath(const std::string& path, bool relative = false) const;
    // Merges the children of other into this node's children by name: a child whose name is
    // new here is moved over, after the existing children; a child of a name that exists is
    // merged into that child in the same way. Refuses a node of the same branch as this one.
    void merge(std::shared_ptr<Node> other);

    // Makes this node a link to targetPath in targetFile ("." for the same file). Refuses an
    // empty target path, and a file or path that is not valid UTF-8.
    void setLinkTarget(const std::string& targetFile, const std::string& targetPath);
    bool hasLinkTarget() const;
    std::string linkTargetFile() const;
    std::string linkTargetPath() const;
    void clearLinkTarget();
    // One record per link node of this node and the nodes below it, in descendants() order.
    std::vector<LinkRecord> getLinks() const;

    // Makes below this node a container named name, of type containerType, holding the items,
    // and returns it; a former child of that name is replaced. Each entry becomes a child of
    // its container: a Data entry a node of type leafType holding the data object (a node
    // without data for null data, which reads back as Null), a Null entry such a node without
    // data, a Dict a container of its entries, a List a container of its items, named
    // "_list_.0", "_list_.1", ... Refuses duplicate entry names and entry names of the form
    // "_list_.N", before changing anything.
    std::shared_ptr<Node> setParameters(const std::string& name,
                                        const std::vector<std::pair<std::string, ParameterValue>>& items,
                                        const std::string& containerType = "UserDefinedData_t",
                                        const std::string& leafType = "DataArray_t");
    // The value stored in the container child named name. A container reads back as a Dict;
    // one holding "_list_.N" children reads back as the List of those items, followed by the
    // Dict of its other entries when it has any (an empty List reads back as an empty Dict).
    // Refuses a name that no child has.
    ParameterValue getParameters(const std::string& name) const;

    // The tree below this node as text, one line per node: maxDepth levels below this node,
    // the node at highlightedPath marked, this node drawn at depth (a connector from 1 on,
    // the last-child form when last is true), every line started by prefix.
    std::string printTree(int maxDepth = 9999, const std::string& highlightedPath = "", int depth = 0,
                          bool last = false, const std::string& prefix = "") const;

    // Tree files. The format follows the file name: ".yaml" or ".yml" a YAML tree, any other
    // name a CGNS tree in an HDF5 file (io::isYamlFileName).
    // Writes this node and its subtree, this node as the file's top node.
    void write(const std::string& filename) const;
    // Replaces this node's data by the data stored in the file at this node's path.
    void reloadNodeData(const std::string& filename);
    // Stores this node's data into the existing file at this node's path, and nothing else;
    // backend "hdf5" for a CGNS/HDF5 file, "yaml" for a YAML file.
    void saveThisNodeOnly(const std::string& filename, const std::string& backend) const;

    // The searches below this node; their Navigation is made on first use and kept by the node.
    Navigation& pick();

protected:
    // The one routine that puts a node into a parent: a parentless child whose name no child
    // of this node has goes to index (at most the number of children). Needs no shared owner of
    // this node, so a constructor may call it. A lack of memory throws before the first change.
    CORE_LOCAL void linkChild(std::shared_ptr<Node> child, size_t index);

private:
    // Makes room for count children, in the list and in the index by name, so that linking
    // children up to that count allocates nothing: an operation that unlinks nodes before it
    // links them makes room first, and a lack of memory then leaves every tree as it was.
    CORE_LOCAL void reserveChildren(size_t count);
    // linkChild where room is made (reserveChildren): nothing fails. nameHash, when known, is the
    // hash of the child's name (childNamed), so that the index does not hash it again.
    CORE_LOCAL void placeChild(std::shared_ptr<Node>&& child, size_t index, std::optional<size_t> nameHash);
    // The one routine that takes a node out of its parent; every move goes through it. Returns
    // the owning pointer (null for a root not held by a std::shared_ptr), so that the node
    // outlives the move, and its former index in *index (-1 for a root).
    CORE_LOCAL std::shared_ptr<Node> unlinkFromParent(long* index = nullptr);
    // unlinkFromParent for every child whose name no child of receiver has, in one pass over
    // the children; returns them in their order.
    CORE_LOCAL std::vector<std::shared_ptr<Node>> unlinkChildrenNewTo(const Node& receiver);
    // The child named name, or null. Where the index by name is searched, *hash (when given)
    // receives the name's hash, for placing a child of that name.
    CORE_LOCAL Node* childNamed(std::string_view name, std::optional<size_t>* hash = nullptr) const;
    // The node at a path of child names below this node ("a/b"), or null.
    CORE_LOCAL const Node* findBelow(std::string_view path) const;
    // The node at a path that starts with the name of this node's topmost ancestor ("root/a/b"),
    // or null.
    CORE_LOCAL const Node* findFromTop(std::string_view path) const;
    // The first free name among name.0, name.1, ... for an incoming child.
    CORE_LOCAL std::string freeSuffixedName(const std::string& name);
    // Tells the suffix hints that a child's name is free again.
    CORE_LOCAL void nameFreed(std::string_view name);
    // selfPtr(), refusing a node not held by a std::shared_ptr in the operation's name.
    CORE_LOCAL std::shared_ptr<Node> requireShared(const char* operation) const;
    // True when node is this node's parent, grandparent, ...
    CORE_LOCAL bool hasAncestor(const Node* node) const;
    // The container that setParameters attaches, built whole and level by level; and the value
    // that getParameters reads back from one.
    CORE_LOCAL static std::shared_ptr<Node> makeParameterContainer(
        const std::string& name, const std::vector<std::pair<std::string, ParameterValue>>& items,
        const std::string& containerType, const std::string& leafType);
    CORE_LOCAL static ParameterValue readParameterContainer(const Node& top, const std::string& containerType);

    // The children in order with their index by name, and what only some nodes have (a link
    // target, the suffix hints, a Navigation): side blocks made on first use, so that a leaf
    // without a link pays for neither.
    struct Family;
    struct Extras;
    // The children; an empty list for a node that never had any.
    CORE_LOCAL const std::vector<std::shared_ptr<Node>>& kids() const;
    CORE_LOCAL Family& family();
    CORE_LOCAL Extras& extras();

    std::string name_;
    std::string type_;
    // Null for a node without data until data() or dataPtr() makes its None-like Array.
    mutable std::shared_ptr<Data> data_;
    Node* parent_ = nullptr;  // set by linkChild, cleared by unlinking and by the parent's destructor
    size_t index_ = 0;  // position among the parent's children
    std::unique_ptr<Family> family_;
    std::unique_ptr<Extras> extras_;
};

// Writes the node's printTree() text, or "None" for a null pointer.
CORE_API std::ostream& operator<<(std::ostream& os, const std::shared_ptr<Node>& node);

// A new node holding data made from the value (datafactory::makeDataFrom); attached as the last
// child of parent when there is one, renamed as addChild does when the name is taken.
template <typename T>
std::shared_ptr<Node> newNode(const std::string& name, const std::string& type, const T& data,
                              std::shared_ptr<Node> parent)
{
    auto node = std::make_shared<Node>(name, type);
    node->setData(datafactory::makeDataFrom<T>(data));
    if (parent) parent->addChild(node, false, -1);
    return node;
}

// Does nothing: the library needs no set-up before use. Kept for callers that call it first.
CORE_API void ensureFactoryInitialized();
