#include "core/Node.hpp"

#include <algorithm>
#include <stdexcept>

Node::Node(const std::string& name, const std::string& type)
    : name_(name), type_(type), data_(std::make_shared<Array>())
{
}

Node::~Node() = default;

void Node::setName(const std::string& name) { name_ = name; }

void Node::setType(const std::string& type) { type_ = type; }

bool Node::noData() const { return !data_ || data_->isNone(); }

void Node::setData(std::shared_ptr<Data> data)
{
    // A node always has data; no data is the None-like array.
    data_ = data ? std::move(data) : std::make_shared<Array>();
}

void Node::addChild(std::shared_ptr<Node> child)
{
    if (!child) throw std::invalid_argument("addChild: null node");
    for (auto p = shared_from_this(); p; p = p->parent()) {
        if (p == child) throw std::invalid_argument("addChild: a node cannot become its own descendant");
    }
    if (auto former = child->parent()) {
        auto& siblings = former->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    child->parent_ = weak_from_this();
    children_.push_back(std::move(child));
}

void ensureFactoryInitialized() {}
