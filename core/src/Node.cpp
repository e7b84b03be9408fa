/*
 * Implements a tree of named nodes, each with a type string, shared Data, an optional link target,
 * children it owns through shared_ptr and a parent it holds only weakly. Every structural change
 * goes through takeOutOfParent and insertChild: addChild checks cycles, names and position before
 * it moves anything, and swap, merge, attachTo and setParameters build on it. Operations that must
 * store or hand out owning pointers to a node call requireShared, so they only work on nodes owned
 * by std::shared_ptr. The parameter helpers turn ParameterValue trees into child nodes (lists as
 * "_list_.N" children) and read them back. Traversals and the destructor use explicit stacks
 * rather than recursion.
 */
#include "core/Node.hpp"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "core/Navigation.hpp"
#include "core/arraycreation.hpp"
#include "dispatch.hpp"

namespace {

// getAtPath splits paths on '/', so a name containing it could never be reached by path. An empty
// name is accepted.
void requireValidName(const std::string& name)
{
    if (name.find('/') != std::string::npos) {
        throw std::invalid_argument("node name '" + name + "' must not contain '/'");
    }
}

// The walk starts at node's parent, so isAncestorOf(x, x) is false; callers test equality
// separately.
bool isAncestorOf(const std::shared_ptr<Node>& ancestor, const std::shared_ptr<Node>& node)
{
    for (auto p = node->parent().lock(); p; p = p->parent().lock()) {
        if (p == ancestor) return true;
    }
    return false;
}

// A new array of its own with the items of array, in C order.
std::shared_ptr<Data> cloneData(const Data& data)
{
    const auto* array = dynamic_cast<const Array*>(&data);
    if (array == nullptr) throw std::invalid_argument("copy: only Array data can be cloned");
    // A None-typed array gets a fresh empty Array; nothing is copied.
    if (array->typeId() == ArrayTypeId::None) return std::make_shared<Array>();
    const size_t itemSize = array->itemSize();
    const std::vector<size_t>& shape = array->shapeView();
    const size_t bytes = arrayfactory::detail::checkedByteSize(shape, itemSize);
    // When there are no bytes, for example when an extent is 0, nothing is allocated and the owner
    // stays null.
    std::shared_ptr<void> owner = bytes ? arrayfactory::detail::allocateBytes(bytes) : nullptr;
    if (bytes) {
        char* dst = static_cast<char*>(owner.get());
        // forEachItem walks the source by its own strides, so a strided view is packed densely:
        // dst moves one item per visit, and a 2×3 array of 4-byte items fills 24 bytes.
        core_detail::forEachItem(static_cast<char*>(array->dataPointer()), shape, array->stridesView(), itemSize,
                                 [&](char* src) {
                                     std::memcpy(dst, src, itemSize);
                                     dst += itemSize;
                                 });
    }
    // The new C-order strides match the packed layout, and owner is passed so the Array keeps the
    // buffer alive.
    return std::make_shared<Array>(array->typeId(), itemSize, owner.get(), shape,
                                   arrayfactory::detail::stridesInStyleC(shape, itemSize), owner);
}

// What a line of printTree shows of a node's data.
std::string describeData(const Data& data)
{
    // Nodes without data show nothing after their name and type.
    if (data.isNone()) return "";
    if (data.hasString()) return " '" + data.extractString() + "'";
    std::string shape;
    // A shape {2, 3} becomes "2, 3", so the line reads " <dtype> (2, 3)".
    for (size_t e : data.shape()) shape += (shape.empty() ? "" : ", ") + std::to_string(e);
    std::string text = " " + data.dtype() + " (" + shape + ")";
    const auto* array = dynamic_cast<const Array*>(&data);
    // Only single-item arrays also show their value.
    if (array != nullptr && array->size() == 1 && array->dataPointer() != nullptr) {
        // The only item sits at the data pointer.
        text += core_detail::dispatchNumeric(array->typeId(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            T item;
            // memcpy reads the item without assuming the data pointer is aligned for T.
            std::memcpy(&item, array->dataPointer(), sizeof(T));
            std::ostringstream value;
            if constexpr (std::is_same_v<T, bool>) {
                value << " = " << (item ? "true" : "false");
            } else {
                // Unary plus promotes char-sized integer types, so they print as numbers, not
                // characters.
                value << " = " << +item;
            }
            return value.str();
        });
    }
    return text;
}

std::string describe(const Node& node)
{
    // A line reads like "a [t] 'x' -> f:p", and each part after the name appears only when
    // present.
    std::string text = node.name();
    if (!node.type().empty()) text += " [" + node.type() + "]";
    text += describeData(node.data());
    if (node.hasLinkTarget()) text += " -> " + node.linkTargetFile() + ":" + node.linkTargetPath();
    return text;
}

// Item names of a parameter list: "_list_." followed by digits.
bool isListItemName(const std::string& name)
{
    static const std::string prefix = "_list_.";
    // At least one character must follow the prefix, and every one must be a digit: "_list_.12"
    // qualifies; "_list_." and "_list_.1a" do not.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Declared ahead because it and fillParameterContainer call each other.
std::shared_ptr<Node> makeParameterNode(const std::string& name, const ParameterValue& value,
                                        const std::string& containerType, const std::string& leafType);

// Adds one node per entry below container.
void fillParameterContainer(Node& container, const std::vector<std::pair<std::string, ParameterValue>>& entries,
                            const std::string& containerType, const std::string& leafType)
{
    // All entries are checked before any child is added, so a refusal leaves container unchanged.
    // The duplicate check compares each key with every earlier one.
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& key = entries[i].first;
        if (isListItemName(key)) {
            throw std::invalid_argument("setParameters: entry name '" + key + "' is reserved for list items");
        }
        for (size_t j = 0; j < i; ++j) {
            if (entries[j].first == key) throw std::invalid_argument("setParameters: duplicate entry '" + key + "'");
        }
    }
    for (const auto& [key, value] : entries) {
        // Both callers pass a fresh container and the keys are distinct, so addChild never renames
        // or replaces here.
        container.addChild(makeParameterNode(key, value, containerType, leafType), false, -1);
    }
}

std::shared_ptr<Node> makeParameterNode(const std::string& name, const ParameterValue& value,
                                        const std::string& containerType, const std::string& leafType)
{
    switch (value.kind) {
    // A Null value becomes a leaf with the constructor's empty Array as its data.
    case ParameterValue::Kind::Null: return std::make_shared<Node>(name, leafType);
    case ParameterValue::Kind::Data: {
        auto node = std::make_shared<Node>(name, leafType);
        // The node shares value.data rather than copying it; a null pointer becomes an empty
        // Array.
        node->setData(value.data);
        return node;
    }
    case ParameterValue::Kind::Dict: {
        auto node = std::make_shared<Node>(name, containerType);
        fillParameterContainer(*node, value.dict, containerType, leafType);
        return node;
    }
    case ParameterValue::Kind::List: {
        auto node = std::make_shared<Node>(name, containerType);
        for (size_t i = 0; i < value.list.size(); ++i) {
            // List items are named by index in order, "_list_.0", "_list_.1", and so on, so
            // readParameterContainer can tell them from dict entries.
            node->addChild(makeParameterNode("_list_." + std::to_string(i), value.list[i], containerType, leafType),
                           false, -1);
        }
        return node;
    }
    }
    // Reached only when kind holds a value outside the enumerators.
    throw std::invalid_argument("setParameters: unknown parameter kind " +
                                std::to_string(static_cast<int>(value.kind)));
}

ParameterValue readParameterNode(const Node& node, const std::string& containerType);

ParameterValue readParameterContainer(const Node& node, const std::string& containerType)
{
    std::vector<ParameterValue> items;
    std::vector<std::pair<std::string, ParameterValue>> entries;
    // Children keep their order. List-named children become items and the others become dict
    // entries, whatever their order: children "_list_.0", "a", "_list_.1" read as [item0, item1,
    // {a}].
    for (const auto& child : node.children()) {
        if (isListItemName(child->name())) {
            items.push_back(readParameterNode(*child, containerType));
        } else {
            entries.emplace_back(child->name(), readParameterNode(*child, containerType));
        }
    }
    if (items.empty()) return ParameterValue::makeDict(std::move(entries));
    // Dict entries mixed in with list items are gathered into one dict, appended as the last list
    // item.
    if (!entries.empty()) items.push_back(ParameterValue::makeDict(std::move(entries)));
    return ParameterValue::makeList(std::move(items));
}

ParameterValue readParameterNode(const Node& node, const std::string& containerType)
{
    // Children take precedence over data. Data is shared, not copied. A childless, dataless node
    // of containerType reads as an empty dict, so an empty list that was written also reads back
    // as an empty dict.
    if (node.hasChildren()) return readParameterContainer(node, containerType);
    if (!node.noData()) return ParameterValue::makeData(node.dataPtr());
    if (node.type() == containerType) return ParameterValue::makeDict({});
    return ParameterValue::makeNull();
}

}  // namespace

// data_ starts as an empty Array and setData never stores null, so data() can always dereference
// it.
Node::Node(const std::string& name, const std::string& type)
    : name_(name), type_(type), data_(std::make_shared<Array>())
{
    requireValidName(name_);
}

// Each node that only this stack still owns has its children moved out before it is destroyed, so
// its own destructor finds no children and the depth of nested destructor calls stays small
// however deep the tree is.
Node::~Node()
{
    // Releases a deep subtree level by level instead of one nested destructor call per level.
    std::vector<std::shared_ptr<Node>> pending = std::move(children_);
    while (!pending.empty()) {
        std::shared_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means the stack holds the only owner. Nodes still held elsewhere keep their
        // subtrees.
        if (node.use_count() == 1) {
            for (auto& child : node->children_) pending.push_back(std::move(child));
            node->children_.clear();
        }
    }
}

const std::string& Node::name() const { return name_; }

void Node::setName(const std::string& name)
{
    requireValidName(name);
    // this is excluded from the clash check, so renaming a node to its current name passes.
    if (auto parent = parent_.lock(); parent && parent->childNamed(name, this)) {
        throw std::invalid_argument("setName: node '" + parent->path() + "' already has a child named '" + name + "'");
    }
    name_ = name;
}

std::string Node::type() const { return type_; }

void Node::setType(const std::string& type) { type_ = type; }

// Hands out a mutable reference even from a const node.
Data& Node::data() const { return *data_; }

std::shared_ptr<Data> Node::dataPtr() const { return data_; }

bool Node::noData() const { return data_->isNone(); }

void Node::setData(std::shared_ptr<Data> data)
{
    // A null argument resets the node to an empty Array.
    data_ = data ? std::move(data) : std::make_shared<Array>();
}

void Node::setData(const Data& data)
{
    // A new Array object is built from a copy of the given one. Other Data kinds are refused.
    const auto* array = dynamic_cast<const Array*>(&data);
    if (array == nullptr) throw std::invalid_argument("setData: only Array data can be copied into a node");
    data_ = std::make_shared<Array>(*array);
}

// Null when no std::shared_ptr owns this node. The cast removes the const that weak_from_this
// carries in a const method.
std::shared_ptr<Node> Node::selfPtr() const { return std::const_pointer_cast<Node>(weak_from_this().lock()); }

std::shared_ptr<Node> Node::requireShared(const char* operation) const
{
    auto self = selfPtr();
    if (!self) {
        throw std::invalid_argument(std::string(operation) + ": node '" + name_ +
                                    "' is not held by a std::shared_ptr");
    }
    return self;
}

std::weak_ptr<Node> Node::parent() const { return parent_; }

std::shared_ptr<Node> Node::root() const
{
    auto node = requireShared("root");
    while (auto parent = node->parent_.lock()) node = std::move(parent);
    return node;
}

long Node::level() const
{
    long level = 0;
    // A root is level 0 and its children are level 1.
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) ++level;
    return level;
}

long Node::position() const
{
    auto parent = parent_.lock();
    // A root reports 0, the same as a first child.
    if (!parent) return 0;
    const auto& siblings = parent->children_;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) return static_cast<long>(i);
    }
    return 0;
}

std::string Node::path() const
{
    std::vector<const std::string*> names{&name_};
    // Names are collected leaf-first, then joined root-first: root "r", child "a", grandchild "b"
    // give "r/a/b", with no leading slash.
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) names.push_back(&p->name_);
    std::string path;
    for (size_t i = names.size(); i-- > 0;) {
        path += *names[i];
        if (i > 0) path += '/';
    }
    return path;
}

const std::vector<std::shared_ptr<Node>>& Node::children() const { return children_; }

bool Node::hasChildren() const { return !children_.empty(); }

std::vector<std::string> Node::getChildrenNames() const
{
    std::vector<std::string> names;
    names.reserve(children_.size());
    for (const auto& child : children_) names.push_back(child->name_);
    return names;
}

bool Node::hasSiblings() const
{
    auto parent = parent_.lock();
    return parent && parent->children_.size() > 1;
}

std::vector<std::shared_ptr<Node>> Node::siblings(bool includeMyself) const
{
    auto parent = parent_.lock();
    if (!parent) {
        // A parentless node is its own only sibling when includeMyself is set.
        if (!includeMyself) return {};
        return {requireShared("siblings")};
    }
    std::vector<std::shared_ptr<Node>> result;
    for (const auto& sibling : parent->children_) {
        if (includeMyself || sibling.get() != this) result.push_back(sibling);
    }
    return result;
}

std::vector<std::shared_ptr<Node>> Node::descendants() const
{
    std::vector<std::shared_ptr<Node>> result;
    std::vector<std::shared_ptr<Node>> pending{requireShared("descendants")};
    while (!pending.empty()) {
        auto node = std::move(pending.back());
        pending.pop_back();
        // Children are pushed in reverse so the first child is popped next. The result is preorder
        // including this node: r with children a(c) and b gives r, a, c, b.
        for (size_t i = node->children_.size(); i-- > 0;) pending.push_back(node->children_[i]);
        result.push_back(std::move(node));
    }
    return result;
}

std::shared_ptr<Node> Node::childNamed(const std::string& name, const Node* except) const
{
    for (const auto& child : children_) {
        // except lets callers ignore the node being renamed or moved. The first match is returned.
        if (child.get() != except && child->name_ == name) return child;
    }
    return nullptr;
}

std::shared_ptr<Node> Node::takeOutOfParent(long* index)
{
    if (index) *index = -1;
    auto parent = parent_.lock();
    // The parent link is cleared even if this node is not found among the parent's children.
    parent_.reset();
    if (!parent) return selfPtr();
    auto& siblings = parent->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    if (it == siblings.end()) return selfPtr();
    // The owner is moved out of the sibling vector before erase, so the caller keeps the node
    // alive. index reports the old slot, or -1.
    std::shared_ptr<Node> self = std::move(*it);
    if (index) *index = static_cast<long>(it - siblings.begin());
    siblings.erase(it);
    return self;
}

void Node::insertChild(std::shared_ptr<Node> child, size_t index)
{
    // Checks neither names, cycles nor the range of index; every caller has done its own checks.
    child->parent_ = weak_from_this();
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
}

void Node::addChild(std::shared_ptr<Node> child, bool override, const short& position)
{
    if (!child) throw std::invalid_argument("addChild: null child for node '" + name_ + "'");
    auto self = requireShared("addChild");
    if (child == self) throw std::invalid_argument("addChild: node '" + name_ + "' cannot be its own child");
    if (isAncestorOf(child, self)) {
        throw std::invalid_argument("addChild: node '" + child->name_ + "' is an ancestor of '" + path() +
                                    "' and cannot become its child");
    }
    // True when the child is only being moved within this node.
    const bool alreadyHere = child->parent_.lock() == self;
    // The child itself is excluded, so re-adding a child to its own parent does not clash with
    // itself.
    const auto clash = childNamed(child->name_, child.get());
    // Counts the children left once the child and any replaced sibling are out. Parent a, b, c
    // re-adding b gives 2 others, so positions -1 through 2 are valid.
    const size_t others = children_.size() - (alreadyHere ? 1 : 0) - (clash && override ? 1 : 0);
    if (position < -1 || position > static_cast<long>(others)) {
        throw std::invalid_argument("addChild: position " + std::to_string(position) + " is out of range for node '" +
                                    path() + "' with " + std::to_string(others) + " other children");
    }
    std::string name = child->name_;
    if (clash && !override) {
        for (size_t k = 0;; ++k) {
            // The first free suffix wins: when "x" and "x.0" are taken, the child becomes "x.1".
            name = child->name_ + "." + std::to_string(k);
            if (!childNamed(name, child.get())) break;
        }
    }

    // Nothing moves until every check has passed, so a refused call leaves both trees unchanged.
    child->takeOutOfParent();
    long replacedAt = -1;
    // The replaced sibling is released, unless held elsewhere, when the call ends.
    std::shared_ptr<Node> replaced;
    // replacedAt is measured after the child left, so it is the slot in the current vector.
    if (clash && override) replaced = clash->takeOutOfParent(&replacedAt);
    size_t index = children_.size();
    if (position >= 0) {
        index = static_cast<size_t>(position);
    } else if (replacedAt >= 0) {
        index = static_cast<size_t>(replacedAt);
    }
    child->name_ = std::move(name);
    insertChild(std::move(child), index);
}

void Node::addChildren(const std::vector<std::shared_ptr<Node>>& nodes, bool override)
{
    auto self = requireShared("addChildren");
    // Refusals come before the first change.
    for (const auto& node : nodes) {
        if (!node) throw std::invalid_argument("addChildren: null node for node '" + name_ + "'");
        if (node == self || isAncestorOf(node, self)) {
            throw std::invalid_argument("addChildren: node '" + node->name_ + "' is '" + path() +
                                        "' or one of its ancestors and cannot become its child");
        }
    }
    // With override, a later node in the list replaces an earlier one of the same name; without
    // it, the later one gets a numbered suffix.
    for (const auto& node : nodes) addChild(node, override, -1);
}

void Node::attachTo(std::shared_ptr<Node> parent, const short& position, bool override)
{
    if (!parent) throw std::invalid_argument("attachTo: null parent for node '" + name_ + "'");
    // Forwards to the parent's addChild, whose arguments come in a different order.
    parent->addChild(requireShared("attachTo"), override, position);
}

void Node::detach()
{
    // The returned owner keeps this node alive to the end of the call.
    [[maybe_unused]] auto self = takeOutOfParent();
}

void Node::swap(std::shared_ptr<Node> other)
{
    if (!other) throw std::invalid_argument("swap: null node for node '" + name_ + "'");
    auto self = requireShared("swap");
    if (other == self) return;
    if (isAncestorOf(self, other) || isAncestorOf(other, self)) {
        throw std::invalid_argument("swap: nodes '" + path() + "' and '" + other->path() +
                                    "' are in one branch; one would become its own ancestor");
    }
    auto myParent = parent_.lock();
    auto otherParent = other->parent_.lock();
    // Siblings just exchange slots. Two parentless nodes have nothing to exchange.
    if (myParent == otherParent) {
        if (!myParent) return;
        auto& siblings = myParent->children_;
        auto a = std::find(siblings.begin(), siblings.end(), self);
        auto b = std::find(siblings.begin(), siblings.end(), other);
        std::iter_swap(a, b);
        return;
    }
    // The node leaving is ignored in each name check, since the arriving node takes its place.
    if (myParent && myParent->childNamed(other->name_, this)) {
        throw std::invalid_argument("swap: node '" + myParent->path() + "' already has a child named '" +
                                    other->name_ + "'");
    }
    if (otherParent && otherParent->childNamed(name_, other.get())) {
        throw std::invalid_argument("swap: node '" + otherParent->path() + "' already has a child named '" + name_ +
                                    "'");
    }
    long myIndex = -1;
    long otherIndex = -1;
    // Each node records its old slot first, then goes into the other's former parent at that slot.
    takeOutOfParent(&myIndex);
    other->takeOutOfParent(&otherIndex);
    if (myParent) myParent->insertChild(other, static_cast<size_t>(myIndex));
    if (otherParent) otherParent->insertChild(self, static_cast<size_t>(otherIndex));
}

std::shared_ptr<Node> Node::copy(bool deep) const
{
    auto copyAlone = [deep](const Node& source) {
        auto node = std::make_shared<Node>(source.name_, source.type_);
        // A shallow copy shares each Data object with the source. A deep copy clones it and throws
        // for non-Array data.
        node->data_ = deep ? cloneData(*source.data_) : source.data_;
        node->isLink_ = source.isLink_;
        node->linkTargetFile_ = source.linkTargetFile_;
        node->linkTargetPath_ = source.linkTargetPath_;
        return node;
    };
    // The copy has no parent. Children are appended in source order, so order is kept despite the
    // stack. insertChild is enough because the source names are already distinct.
    auto top = copyAlone(*this);
    std::vector<std::pair<const Node*, Node*>> pending{{this, top.get()}};
    while (!pending.empty()) {
        auto [source, target] = pending.back();
        pending.pop_back();
        for (const auto& child : source->children_) {
            auto copied = copyAlone(*child);
            Node* next = copied.get();
            target->insertChild(std::move(copied), target->children_.size());
            pending.emplace_back(child.get(), next);
        }
    }
    return top;
}

std::shared_ptr<Node> Node::getAtPath(const std::string& path, bool relative) const
{
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        // Empty parts are kept: "a//b" gives "a", "", "b", and a trailing slash yields a final
        // empty part.
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::shared_ptr<Node> node;
    size_t first = 0;
    if (relative) {
        node = requireShared("getAtPath");
        // Relative lookup starts at this node, and an empty path returns it.
        if (path.empty()) return node;
    } else {
        node = root();
        // An absolute path must begin with the root's own name, as in "r/a". A leading slash is
        // not stripped, so "/r/a" starts with an empty part.
        if (parts[0] != node->name_) return nullptr;
        first = 1;
    }
    for (size_t i = first; i < parts.size() && node; ++i) node = node->childNamed(parts[i]);
    return node;
}

void Node::merge(std::shared_ptr<Node> other)
{
    if (!other) throw std::invalid_argument("merge: null node for node '" + name_ + "'");
    auto self = requireShared("merge");
    if (other == self) return;
    if (isAncestorOf(self, other) || isAncestorOf(other, self)) {
        throw std::invalid_argument("merge: node '" + other->path() + "' is in the branch of '" + path() +
                                    "' and cannot be merged into it");
    }
    std::vector<std::pair<std::shared_ptr<Node>, std::shared_ptr<Node>>> pending{{self, other}};
    while (!pending.empty()) {
        auto [receiver, giver] = pending.back();
        pending.pop_back();
        // Copied because addChild removes children from giver's vector during the loop.
        const auto incoming = giver->children_;
        for (const auto& child : incoming) {
            // A name match is merged one level deeper and stays under the giver, possibly emptied.
            // Its data is ignored; the receiver keeps its own.
            if (auto existing = receiver->childNamed(child->name_)) {
                pending.emplace_back(existing, child);
            } else {
                receiver->addChild(child, false, -1);
            }
        }
    }
}

void Node::setLinkTarget(const std::string& targetFile, const std::string& targetPath)
{
    // An empty target file is accepted; only the path is required.
    if (targetPath.empty()) throw std::invalid_argument("setLinkTarget: empty target path for node '" + name_ + "'");
    isLink_ = true;
    linkTargetFile_ = targetFile;
    linkTargetPath_ = targetPath;
}

bool Node::hasLinkTarget() const { return isLink_; }

std::string Node::linkTargetFile() const { return linkTargetFile_; }

std::string Node::linkTargetPath() const { return linkTargetPath_; }

void Node::clearLinkTarget()
{
    isLink_ = false;
    linkTargetFile_.clear();
    linkTargetPath_.clear();
}

std::vector<LinkRecord> Node::getLinks() const
{
    std::vector<LinkRecord> links;
    for (const auto& node : descendants()) {
        if (!node->isLink_) continue;
        std::string nodePath(1, '/');
        // A leading slash is added, so a link at "r/a" is recorded as "/r/a". This node is
        // included when it is itself a link.
        nodePath += node->path();
        // Links are always given relative to the current directory; 5 marks a link node.
        links.emplace_back(".", node->linkTargetFile_, std::move(nodePath), node->linkTargetPath_, 5);
    }
    return links;
}

std::shared_ptr<Node> Node::setParameters(const std::string& name,
                                          const std::vector<std::pair<std::string, ParameterValue>>& items,
                                          const std::string& containerType, const std::string& leafType)
{
    auto self = requireShared("setParameters");
    // Built whole before it is attached, so that a refusal leaves this node unchanged.
    auto container = std::make_shared<Node>(name, containerType);
    fillParameterContainer(*container, items, containerType, leafType);
    // Override replaces an existing child of the same name and takes its slot.
    addChild(container, true, -1);
    return container;
}

ParameterValue Node::getParameters(const std::string& name) const
{
    auto container = childNamed(name);
    if (!container) {
        throw std::invalid_argument("getParameters: node '" + name_ + "' has no parameter container '" + name + "'");
    }
    // A container holding only data returns that data itself.
    if (!container->hasChildren() && !container->noData()) return ParameterValue::makeData(container->data_);
    // The container's own type is passed down, so empty nested containers of that type read as
    // empty dicts.
    return readParameterContainer(*container, container->type_);
}

std::string Node::printTree(int maxDepth, const std::string& highlightedPath, int depth, bool last,
                            const std::string& prefix) const
{
    struct Line {
        const Node* node;
        int level;
        bool last;
        std::string prefix;
    };
    std::string text;
    std::vector<Line> pending{{this, 0, last, prefix}};
    while (!pending.empty()) {
        Line line = std::move(pending.back());
        pending.pop_back();
        // Connectors are drawn on every line except the top one when depth is 0. depth and prefix
        // let a call continue an outer drawing.
        const bool connector = static_cast<long>(depth) + line.level > 0;
        if (!text.empty()) text += '\n';
        text += line.prefix;
        if (connector) text += line.last ? "└── " : "├── ";
        text += describe(*line.node);
        if (!highlightedPath.empty() && line.node->path() == highlightedPath) text += "  <<";
        const auto& children = line.node->children_;
        if (children.empty()) continue;
        // maxDepth counts levels below this node. At the limit, a count of hidden children is
        // shown instead.
        if (line.level >= maxDepth) {
            text += " (" + std::to_string(children.size()) + " children not shown)";
            continue;
        }
        // Below a last child the prefix continues with blanks, below the others with a vertical
        // bar: r with children a and b prints "r", "├── a", "└── b".
        const std::string childPrefix = line.prefix + (connector ? (line.last ? "    " : "│   ") : "");
        // Children are pushed in reverse so they print in order, and only the final child gets the
        // closing connector.
        for (size_t i = children.size(); i-- > 0;) {
            pending.push_back({children[i].get(), line.level + 1, i + 1 == children.size(), childPrefix});
        }
    }
    return text;
}

std::ostream& operator<<(std::ostream& os, const std::shared_ptr<Node>& node)
{
    // A null pointer prints "None"; any other node prints printTree with its default arguments.
    if (!node) return os << "None";
    return os << node->printTree();
}

void ensureFactoryInitialized() {}

// --- Navigation
Navigation& Node::pick()
{
    // Created on first use, bound to this node, and reused on later calls.
    if (!navigation_) navigation_ = std::make_unique<Navigation>(*this);
    return *navigation_;
}
// --- end of Navigation
