// Nodes: names and types checked as text, the family (parent, root, level, path, siblings,
// descendants), children found, added, attached, detached and swapped, copies, paths, merges,
// and link targets. Data, parameters, printing and files are in the node_*.cpp files.

#include "core/Node.hpp"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "core/Navigation.hpp"
#include "text/utf8.hpp"
#include "tree/node_blocks.hpp"
#include "tree/node_data.hpp"

namespace {

using core_detail::utf8::printable;

// A node keeps its name, type and link target as text, handed back to callers as text: bytes
// that are not valid UTF-8 are refused where they enter, and shown escaped in the message.
void requireText(const char* what, const std::string& text)
{
    if (!core_detail::utf8::isValid(text)) {
        throw std::invalid_argument(std::string(what) + " '" + printable(text) + "' is not valid UTF-8");
    }
}

void requireValidName(const std::string& name)
{
    requireText("node name", name);
    if (name.find('/') != std::string::npos) {
        throw std::invalid_argument("node name '" + printable(name) + "' must not contain '/'");
    }
}

// Whether letting p go destroys its node: p is the one holder of the node's own owner (the one
// that weak_from_this names). A pointer that shares the node under an owner of its own (such as
// a binding's, which keeps its object of the node alive) leaves the node to that owner.
bool lastOwner(const std::shared_ptr<Node>& p)
{
    if (p.use_count() != 1) return false;
    const std::weak_ptr<Node> own = p->weak_from_this();
    return !p.owner_before(own) && !own.owner_before(p);
}

}  // namespace

Node::Node(const std::string& name, const std::string& type)
    : name_(name), type_(type)
{
    requireValidName(name_);
    requireText("node type", type_);
}

Node::~Node()
{
    // Releases a deep subtree without one nested destructor call per level and without
    // allocating, since a destructor may run while an exception unwinds. The nodes still to
    // release lie in a stack of frames held by the nodes themselves: a frame is the children of
    // a node being released, and above the bottom frame (this node's children) its last slot
    // holds the node whose children are the frame below. A child still held elsewhere becomes
    // a root.
    if (!family_) return;
    std::vector<std::shared_ptr<Node>> top = std::move(family_->children);
    family_.reset();
    for (auto& child : top) child->parent_ = nullptr;
    size_t links = 0;  // frames above the bottom one
    while (true) {
        const size_t count = top.size() - (links > 0 ? 1 : 0);
        if (count == 0) {
            if (links == 0) return;
            const std::shared_ptr<Node> holder = std::move(top.back());
            top = std::move(holder->family_->children);
            --links;
            continue;
        }
        // The last node leaves the frame (the link behind it moves down one slot).
        std::shared_ptr<Node> node = std::move(top[count - 1]);
        if (links > 0) top[count - 1] = std::move(top.back());
        top.pop_back();
        node->index_ = 0;
        if (!node->family_ || node->family_->children.empty() || !lastOwner(node)) continue;
        // Its children become the top frame: the last one moves into the slot just freed, in
        // front of the link, and the node, holding the frame below, into the slot it leaves.
        Family& family = *node->family_;
        family.first = nullptr;
        for (auto& child : family.children) child->parent_ = nullptr;
        top.push_back(std::move(family.children.back()));
        family.children.pop_back();
        if (links > 0) std::swap(top[top.size() - 1], top[top.size() - 2]);
        std::vector<std::shared_ptr<Node>> children = std::move(family.children);
        family.children = std::move(top);
        top = std::move(children);
        top.push_back(std::move(node));
        ++links;
    }
}

void Node::setName(const std::string& name)
{
    requireValidName(name);
    if (name == name_) return;
    Node* parent = parent_;
    if (!parent) {
        name_ = name;
        return;
    }
    if (parent->childNamed(name)) {
        throw std::invalid_argument("setName: node '" + parent->path() + "' already has a child named '" + name + "'");
    }
    // The parent's index entry is re-keyed to the new name; the position stays. Nothing below
    // the swap can fail.
    std::string former = name;
    parent->nameFreed(name_);
    former.swap(name_);
    Family& family = *parent->family_;
    if (!family.index.empty()) family.index.renamed(family.children, former, index_);
}

std::string Node::type() const { return type_; }

void Node::setType(const std::string& type)
{
    requireText("node type", type);
    type_ = type;
}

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

std::weak_ptr<Node> Node::parent() const
{
    if (!parent_) return {};
    return parent_->weak_from_this();
}

std::shared_ptr<Node> Node::root() const
{
    const Node* top = this;
    while (top->parent_) top = top->parent_;
    return top->requireShared("root");
}

bool Node::hasAncestor(const Node* node) const
{
    for (const Node* p = parent_; p; p = p->parent_) {
        if (p == node) return true;
    }
    return false;
}

long Node::level() const
{
    long level = 0;
    for (const Node* p = parent_; p; p = p->parent_) ++level;
    return level;
}

long Node::position() const { return parent_ ? static_cast<long>(index_) : 0; }

std::string Node::path() const
{
    std::vector<const std::string*> names{&name_};
    for (const Node* p = parent_; p; p = p->parent_) names.push_back(&p->name_);
    std::string path;
    for (size_t i = names.size(); i-- > 0;) {
        path += *names[i];
        if (i > 0) path += '/';
    }
    return path;
}

namespace {

// The children of a node without a family; made before any code runs, it needs no guard.
constinit const std::vector<std::shared_ptr<Node>> noChildren;

}  // namespace

const std::vector<std::shared_ptr<Node>>& Node::kids() const
{
    return family_ ? family_->children : noChildren;
}

Node::Family& Node::family()
{
    if (!family_) family_ = std::make_unique<Family>();
    return *family_;
}

Node::Extras& Node::extras()
{
    if (!extras_) extras_ = std::make_unique<Extras>();
    return *extras_;
}

const std::vector<std::shared_ptr<Node>>& Node::children() const { return kids(); }

std::shared_ptr<Node> Node::findChild(const std::string& name) const
{
    const Node* child = childNamed(name);
    return child ? kids()[child->index_] : nullptr;
}

bool Node::hasChildren() const { return !kids().empty(); }

std::vector<std::string> Node::getChildrenNames() const
{
    std::vector<std::string> names;
    names.reserve(kids().size());
    for (const auto& child : kids()) names.push_back(child->name_);
    return names;
}

bool Node::hasSiblings() const { return parent_ && parent_->kids().size() > 1; }

std::vector<std::shared_ptr<Node>> Node::siblings(bool includeMyself) const
{
    if (!parent_) {
        if (!includeMyself) return {};
        return {requireShared("siblings")};
    }
    std::vector<std::shared_ptr<Node>> result;
    result.reserve(parent_->kids().size());
    for (const auto& sibling : parent_->kids()) {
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
        for (size_t i = node->kids().size(); i-- > 0;) pending.push_back(node->kids()[i]);
        result.push_back(std::move(node));
    }
    return result;
}

Node* Node::childNamed(std::string_view name, std::optional<size_t>* hash) const
{
    if (!family_) return nullptr;
    const auto& children = family_->children;
    if (family_->index.empty()) {
        Node* first = family_->first;
        if (first == nullptr || first->name_ == name) return first;
        for (size_t i = 1; i < children.size(); ++i) {
            if (children[i]->name_ == name) return children[i].get();
        }
        return nullptr;
    }
    const size_t h = tree_detail::NameIndex::hashOf(name);
    if (hash) *hash = h;
    const long at = family_->index.find(children, name, h);
    return at < 0 ? nullptr : children[static_cast<size_t>(at)].get();
}

const Node* Node::findBelow(std::string_view path) const
{
    const Node* node = this;
    for (size_t start = 0; node;) {
        const size_t slash = path.find('/', start);
        node = node->childNamed(path.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                                    : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return node;
}

const Node* Node::findFromTop(std::string_view path) const
{
    const Node* top = this;
    while (top->parent_) top = top->parent_;
    const size_t slash = path.find('/');
    if (path.substr(0, slash) != top->name_) return nullptr;
    return slash == std::string_view::npos ? top : top->findBelow(path.substr(slash + 1));
}

namespace {

// k when name is base + "." + k in decimal without leading zeros (as std::to_string writes it).
bool splitSuffix(std::string_view name, std::string_view& base, size_t& k)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view digits = name.substr(dot + 1);
    if (digits.empty() || digits.size() > 18 || (digits.size() > 1 && digits[0] == '0')) return false;
    k = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        k = k * 10 + static_cast<size_t>(c - '0');
    }
    base = name.substr(0, dot);
    return true;
}

}  // namespace

std::string Node::freeSuffixedName(const std::string& name)
{
    size_t& hint = extras().suffixHints[name];
    for (size_t k = hint;; ++k) {
        std::string candidate = name + "." + std::to_string(k);
        if (!childNamed(candidate)) {
            // Every suffix below k is taken; k itself will be once the child is in.
            hint = k;
            return candidate;
        }
    }
}

void Node::nameFreed(std::string_view name)
{
    if (!extras_ || extras_->suffixHints.empty()) return;
    auto& hints = extras_->suffixHints;
    std::string_view base;
    size_t k;
    if (!splitSuffix(name, base, k)) return;
    const auto it = hints.find(base);  // allocates nothing: unlinking cannot fail
    if (it != hints.end() && k < it->second) it->second = k;
}

void Node::linkChild(std::shared_ptr<Node> child, size_t index)
{
    // All that can fail comes first, and nothing where the caller made room.
    reserveChildren(kids().size() + 1);
    placeChild(std::move(child), index, std::nullopt);
}

void Node::placeChild(std::shared_ptr<Node>&& child, size_t index, std::optional<size_t> nameHash)
{
    Node* raw = child.get();
    Family& family = *family_;
    auto& children = family.children;
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    if (!family.index.empty()) {
        family.index.inserted(children, index, nameHash ? *nameHash : tree_detail::NameIndex::hashOf(raw->name_));
    }
    family.listChanged();
    raw->parent_ = this;
    for (size_t i = index; i < children.size(); ++i) children[i]->index_ = i;
}

void Node::reserveChildren(size_t count)
{
    Family& family = this->family();
    auto& children = family.children;
    // Grown as an insertion grows it, so that adding children one at a time stays linear.
    if (count > children.capacity()) children.reserve(std::max(count, 2 * children.capacity()));
    // Up to scanned children need no index; a table, once made, holds more than that.
    if (count > Family::scanned) family.index.reserve(children, count);
}

std::shared_ptr<Node> Node::unlinkFromParent(long* index)
{
    if (index) *index = -1;
    Node* parent = parent_;
    if (!parent) return selfPtr();
    parent->nameFreed(name_);
    const size_t at = index_;
    Family& family = *parent->family_;
    auto& children = family.children;
    if (!family.index.empty()) family.index.erasing(children, at);
    std::shared_ptr<Node> self = std::move(children[at]);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
    family.listChanged();
    for (size_t i = at; i < children.size(); ++i) children[i]->index_ = i;
    parent_ = nullptr;
    index_ = 0;
    if (index) *index = static_cast<long>(at);
    return self;
}

std::vector<std::shared_ptr<Node>> Node::unlinkChildrenNewTo(const Node& receiver)
{
    std::vector<std::shared_ptr<Node>> taken;
    if (!family_) return taken;
    auto& children = family_->children;
    // Room for every child before the first moves: a lack of memory halfway would leave the list
    // with holes.
    taken.reserve(children.size());
    size_t kept = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        std::shared_ptr<Node>& child = children[i];
        if (receiver.childNamed(child->name_)) {
            child->index_ = kept;
            if (kept != i) children[kept] = std::move(child);
            ++kept;
            continue;
        }
        nameFreed(child->name_);
        child->parent_ = nullptr;
        child->index_ = 0;
        taken.push_back(std::move(child));
    }
    children.resize(kept);
    family_->listChanged();
    // The positions of the children kept have moved: the index is made anew, unless they are
    // few. Without it the list is scanned, which stays right, so a lack of memory for it is no
    // failure.
    if (!taken.empty() && !family_->index.empty()) {
        family_->index.clear();
        try {
            if (kept > Family::scanned) family_->index.rebuild(children);
        } catch (const std::bad_alloc&) {
        }
    }
    return taken;
}

void Node::addChild(std::shared_ptr<Node> child, bool override, const short& position)
{
    if (!child) throw std::invalid_argument("addChild: null child for node '" + name_ + "'");
    auto self = requireShared("addChild");
    if (child == self) throw std::invalid_argument("addChild: node '" + name_ + "' cannot be its own child");
    // A node without children (a fresh leaf) cannot be an ancestor of this one.
    if (!child->kids().empty() && hasAncestor(child.get())) {
        throw std::invalid_argument("addChild: node '" + child->name_ + "' is an ancestor of '" + path() +
                                    "' and cannot become its child");
    }
    const bool alreadyHere = child->parent_ == this;
    // The hash of the child's name, when the search went through the index: placing the child
    // under that name needs it again.
    std::optional<size_t> nameHash;
    Node* clash = alreadyHere ? nullptr : childNamed(child->name_, &nameHash);
    const size_t others = kids().size() - (alreadyHere ? 1 : 0) - (clash && override ? 1 : 0);
    if (position < -1 || position > static_cast<long>(others)) {
        throw std::invalid_argument("addChild: position " + std::to_string(position) + " is out of range for node '" +
                                    path() + "' with " + std::to_string(others) + " other children (valid: -1 to " +
                                    "append, 0 to " + std::to_string(others) + ")");
    }
    std::string name;
    if (clash && !override) {
        name = freeSuffixedName(child->name_);
        nameHash.reset();
    }
    // What can fail for lack of memory comes before the first change.
    reserveChildren(others + 1);

    // A child that moves keeps the pointer that its tree held (the owner given may be another
    // that shares the node, such as selfPtr()); a root goes in under the owner given.
    if (child->parent_ != nullptr) child = child->unlinkFromParent();
    long replacedAt = -1;
    // The replaced sibling is released, unless held elsewhere, when the call ends.
    std::shared_ptr<Node> replaced;
    if (clash && override) replaced = clash->unlinkFromParent(&replacedAt);
    size_t index = kids().size();
    if (position >= 0) {
        index = static_cast<size_t>(position);
    } else if (replacedAt >= 0) {
        index = static_cast<size_t>(replacedAt);
    }
    if (!name.empty()) child->name_ = std::move(name);
    placeChild(std::move(child), index, nameHash);
}

void Node::addChildren(const std::vector<std::shared_ptr<Node>>& nodes, bool override)
{
    auto self = requireShared("addChildren");
    // Refusals come before the first change.
    for (const auto& node : nodes) {
        if (!node) throw std::invalid_argument("addChildren: null node for node '" + name_ + "'");
        if (node == self || (node->hasChildren() && hasAncestor(node.get()))) {
            throw std::invalid_argument("addChildren: node '" + node->name_ + "' is '" + path() +
                                        "' or one of its ancestors and cannot become its child");
        }
    }
    for (const auto& node : nodes) addChild(node, override, -1);
}

void Node::attachTo(std::shared_ptr<Node> parent, const short& position, bool override)
{
    if (!parent) throw std::invalid_argument("attachTo: null parent for node '" + name_ + "'");
    parent->addChild(requireShared("attachTo"), override, position);
}

void Node::detach()
{
    // The returned owner keeps this node alive to the end of the call.
    [[maybe_unused]] auto self = unlinkFromParent();
}

void Node::swap(std::shared_ptr<Node> other)
{
    // The owner is asked for only once the other node is known.
    swap(other, other ? requireShared("swap") : nullptr);
}

void Node::swap(const std::shared_ptr<Node>& other, const std::shared_ptr<Node>& self)
{
    if (!other) throw std::invalid_argument("swap: null node for node '" + name_ + "'");
    if (other == self) return;
    if ((other->hasChildren() && hasAncestor(other.get())) || (hasChildren() && other->hasAncestor(this))) {
        throw std::invalid_argument("swap: nodes '" + path() + "' and '" + other->path() +
                                    "' are in one branch; one would become its own ancestor");
    }
    Node* myParent = parent_;
    Node* otherParent = other->parent_;
    if (myParent == otherParent) {
        if (!myParent) return;
        Family& family = *myParent->family_;
        std::swap(family.children[index_], family.children[other->index_]);
        family.listChanged();
        if (!family.index.empty()) family.index.swapped(family.children, index_, other->index_);
        std::swap(index_, other->index_);
        return;
    }
    if (myParent) {
        if (Node* clash = myParent->childNamed(other->name_); clash && clash != this) {
            throw std::invalid_argument("swap: node '" + myParent->path() + "' already has a child named '" +
                                        other->name_ + "'");
        }
    }
    if (otherParent) {
        if (Node* clash = otherParent->childNamed(name_); clash && clash != other.get()) {
            throw std::invalid_argument("swap: node '" + otherParent->path() + "' already has a child named '" +
                                        name_ + "'");
        }
    }
    // Each parent takes one node for one: room for as many as it has, made before the first
    // change (an index that a lack of memory dropped is made again there).
    if (myParent) myParent->reserveChildren(myParent->kids().size());
    if (otherParent) otherParent->reserveChildren(otherParent->kids().size());
    // Each node takes the other's place under the pointer that its own tree held, a root under the
    // owner given (as addChild keeps them).
    long myIndex = -1;
    long otherIndex = -1;
    std::shared_ptr<Node> mine = unlinkFromParent(&myIndex);
    std::shared_ptr<Node> theirs = other->unlinkFromParent(&otherIndex);
    if (myParent) myParent->linkChild(otherParent ? std::move(theirs) : other, static_cast<size_t>(myIndex));
    if (otherParent) otherParent->linkChild(myParent ? std::move(mine) : self, static_cast<size_t>(otherIndex));
}

std::shared_ptr<Node> Node::copy(bool deep) const
{
    auto copyAlone = [deep](const Node& source) {
        auto node = std::make_shared<Node>(source.name_, source.type_);
        // A shallow copy shares the data object, the None-like one included.
        if (deep) {
            if (source.data_) node->data_ = tree_detail::cloneData(*source.data_);
        } else {
            node->data_ = source.dataPtr();
        }
        if (source.hasLinkTarget()) node->setLinkTarget(source.extras_->linkTargetFile, source.extras_->linkTargetPath);
        return node;
    };
    auto top = copyAlone(*this);
    std::vector<std::pair<const Node*, Node*>> pending{{this, top.get()}};
    while (!pending.empty()) {
        auto [source, target] = pending.back();
        pending.pop_back();
        if (source->hasChildren()) target->family().children.reserve(source->kids().size());
        for (const auto& child : source->kids()) {
            auto copied = copyAlone(*child);
            Node* next = copied.get();
            target->linkChild(std::move(copied), target->kids().size());
            pending.emplace_back(child.get(), next);
        }
    }
    return top;
}

std::shared_ptr<Node> Node::getAtPath(const std::string& path, bool relative) const
{
    if (relative) {
        auto self = requireShared("getAtPath");
        if (path.empty()) return self;
        const Node* found = findBelow(path);
        return found ? found->selfPtr() : nullptr;
    }
    root();  // refuses a topmost node that no shared pointer owns
    const Node* found = findFromTop(path);
    return found ? found->selfPtr() : nullptr;
}

void Node::merge(std::shared_ptr<Node> other)
{
    if (!other) throw std::invalid_argument("merge: null node for node '" + name_ + "'");
    auto self = requireShared("merge");
    if (other == self) return;
    if (hasAncestor(other.get()) || other->hasAncestor(this)) {
        throw std::invalid_argument("merge: node '" + other->path() + "' is in the branch of '" + path() +
                                    "' and cannot be merged into it");
    }
    // Neither node is above the other, so no node of the other's subtree is an ancestor of a
    // receiver, and a child whose name is new to its receiver moves over without further checks.
    std::vector<std::pair<Node*, Node*>> pending{{this, other.get()}};
    while (!pending.empty()) {
        auto [receiver, giver] = pending.back();
        pending.pop_back();
        size_t arriving = 0;
        for (const auto& child : giver->kids()) {
            if (Node* existing = receiver->childNamed(child->name_)) {
                pending.emplace_back(existing, child.get());
            } else {
                ++arriving;
            }
        }
        // Room for the children that move over, made before they leave the giver.
        receiver->reserveChildren(receiver->kids().size() + arriving);
        auto moving = giver->unlinkChildrenNewTo(*receiver);
        for (auto& child : moving) receiver->linkChild(std::move(child), receiver->kids().size());
    }
}

void Node::setLinkTarget(const std::string& targetFile, const std::string& targetPath)
{
    if (targetPath.empty()) throw std::invalid_argument("setLinkTarget: empty target path for node '" + name_ + "'");
    requireText("link target file", targetFile);
    requireText("link target path", targetPath);
    Extras& extras = this->extras();
    std::string file = targetFile;
    std::string path = targetPath;
    extras.linkTargetFile.swap(file);
    extras.linkTargetPath.swap(path);
    extras.isLink = true;
}

bool Node::hasLinkTarget() const { return extras_ && extras_->isLink; }

std::string Node::linkTargetFile() const { return extras_ ? extras_->linkTargetFile : std::string(); }

std::string Node::linkTargetPath() const { return extras_ ? extras_->linkTargetPath : std::string(); }

void Node::clearLinkTarget()
{
    if (!extras_) return;
    extras_->isLink = false;
    extras_->linkTargetFile.clear();
    extras_->linkTargetPath.clear();
}

std::vector<LinkRecord> Node::getLinks() const
{
    std::vector<LinkRecord> links;
    for (const auto& node : descendants()) {
        if (!node->hasLinkTarget()) continue;
        std::string nodePath(1, '/');
        nodePath += node->path();
        // Links are always given relative to the current directory; 5 marks a link node.
        links.emplace_back(".", node->extras_->linkTargetFile, std::move(nodePath), node->extras_->linkTargetPath, 5);
    }
    return links;
}

void ensureFactoryInitialized() {}

// The node's Navigation, made at its first use.
Navigation& Node::pick()
{
    Extras& extras = this->extras();
    if (!extras.navigation) extras.navigation = std::make_unique<Navigation>(*this);
    return *extras.navigation;
}

