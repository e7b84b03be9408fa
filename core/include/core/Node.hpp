#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Array.hpp"
#include "core/Data.hpp"
#include "core/export.hpp"

// A named, typed tree node with data. Nodes are handled through std::shared_ptr: a parent
// owns its children, a child holds its parent weakly.
class CORE_API Node : public std::enable_shared_from_this<Node> {
public:
    Node(const std::string& name = "", const std::string& type = "");
    virtual ~Node();

    const std::string& name() const { return name_; }
    void setName(const std::string& name);
    const std::string& type() const { return type_; }
    void setType(const std::string& type);

    Data& data() const { return *data_; }
    std::shared_ptr<Data> dataPtr() const { return data_; }
    bool noData() const;
    void setData(std::shared_ptr<Data> data);
    // Text and integer data (defined with the node helpers of the array support code).
    void setData(const char* text);
    void setData(int value);

    std::shared_ptr<Node> parent() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<Node>>& children() const { return children_; }

    // Appends child as the last child of this node, taking it out of its former parent.
    void addChild(std::shared_ptr<Node> child);

private:
    std::string name_;
    std::string type_;
    std::shared_ptr<Data> data_;
    std::weak_ptr<Node> parent_;
    std::vector<std::shared_ptr<Node>> children_;
};

// A new node holding a copy of data; attached as the last child of parent when there is one.
template <typename T>
std::shared_ptr<Node> newNode(const std::string& name, const std::string& type, const T& data,
                              std::shared_ptr<Node> parent)
{
    auto node = std::make_shared<Node>(name, type);
    node->setData(std::make_shared<T>(data));
    if (parent) parent->addChild(node);
    return node;
}

// Readies the library's factories; called once before anything else.
CORE_API void ensureFactoryInitialized();
