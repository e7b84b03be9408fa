#pragma once

// newNode for a node without data, and the bodies of Node::setData for text and integer data.

#include <memory>
#include <string>

#include "core/Node.hpp"
#include "core/factory.hpp"

inline std::shared_ptr<Node> newNode(const std::string& name = "", const std::string& type = "",
                                     std::shared_ptr<Node> parent = nullptr)
{
    auto node = std::make_shared<Node>(name, type);
    if (parent) parent->addChild(node, false, -1);
    return node;
}

inline void Node::setData(const char* text) { setData(datafactory::makeDataFrom(text)); }

inline void Node::setData(int value) { setData(datafactory::makeDataFrom<int>(value)); }
