/*
 * Declares the exported entry points of the node-tree tests, grouped by theme: one node, attaching
 * and detaching, queries on a built tree, name clashes and copies, parameters, node operators and
 * groups, newNode, and the Data interface. Most of these tests take no arguments and build their
 * own trees. test_binding_setNameAndTypeFromPython and test_binding_addChildrenFromPython instead
 * receive a node from their caller and act on it. The data tests sit in their own namespace,
 * testdata, so their short names cannot clash with the other test functions.
 */
#pragma once

// Tests of node trees: tests.node, tests.node_factory, tests.data and tests.node_group.

#include <memory>

#include "core/Node.hpp"
#include "export.hpp"

// A single node.
TESTS_EXPORT void test_init();
TESTS_EXPORT void test_name();
TESTS_EXPORT void test_setName();
TESTS_EXPORT void test_type();
TESTS_EXPORT void test_setType();
// Works on a Node reference supplied by the caller instead of building one of its own.
TESTS_EXPORT void test_binding_setNameAndTypeFromPython(Node& node);
TESTS_EXPORT void test_noData();
TESTS_EXPORT void test_parent_empty();
TESTS_EXPORT void test_root_itself();
TESTS_EXPORT void test_level_0();
TESTS_EXPORT void test_position_null();
TESTS_EXPORT void test_getPath_itself();
TESTS_EXPORT void test_children_empty();

// Attaching, adding and detaching.
TESTS_EXPORT void test_addChild();
TESTS_EXPORT void test_example_addChild();
TESTS_EXPORT void test_addChildAsPointer();
TESTS_EXPORT void test_detach_0();
TESTS_EXPORT void test_detach_1();
TESTS_EXPORT void test_attachTo();
TESTS_EXPORT void test_detach_2();
TESTS_EXPORT void test_detach_3();
TESTS_EXPORT void test_attachTo_multiple_levels();
// Takes a shared pointer by value, so the node the caller passes stays alive for the whole test.
TESTS_EXPORT void test_binding_addChildrenFromPython(std::shared_ptr<Node> node);
TESTS_EXPORT void test_delete_multiple_descendants();

// Queries of a built tree.
TESTS_EXPORT void test_getPath();
TESTS_EXPORT void test_root();
TESTS_EXPORT void test_level();
TESTS_EXPORT void test_printTree();
TESTS_EXPORT void test_position();
TESTS_EXPORT void test_hasChildren();
TESTS_EXPORT void test_hasSiblings();
TESTS_EXPORT void test_siblings();
TESTS_EXPORT void test_children();
TESTS_EXPORT void test_getChildrenNames();

// Name clashes, swap, copy, paths, links and merge.
TESTS_EXPORT void test_overrideSiblingByName_addChild();
TESTS_EXPORT void test_overrideSiblingByName_attachTo();
TESTS_EXPORT void test_overrideSiblingByName_addChildren();
TESTS_EXPORT void test_addChildren();
TESTS_EXPORT void test_swap();
TESTS_EXPORT void test_copy();
TESTS_EXPORT void test_getAtPath();
TESTS_EXPORT void test_getLinks();
TESTS_EXPORT void test_merge();

// Parameters.
TESTS_EXPORT void test_setParametersAndGetParameters();
// Covers a container that holds both a "_list_" entry and regular entries.
TESTS_EXPORT void test_getParametersMixedListAndDictFallback();

// Node operators and groups.
TESTS_EXPORT void test_operator_plus_attachToFirstParent();
TESTS_EXPORT void test_operator_div_addChild_chain();
TESTS_EXPORT void test_operator_div_with_plus_group();
TESTS_EXPORT void test_operator_nested_expression_tree();
TESTS_EXPORT void test_nodes_accessor();
TESTS_EXPORT void test_empty_group();

// newNode.
TESTS_EXPORT void test_newNodeNoArgs();
TESTS_EXPORT void test_newNodeNoArgsHasNoneData();
TESTS_EXPORT void test_newNodeOnlyName();
TESTS_EXPORT void test_newNodeOnlyNameChars();
TESTS_EXPORT void test_newNodeNameAndType();
TESTS_EXPORT void test_newNodeNameTypeAndData();
TESTS_EXPORT void test_newNodeDataString();
TESTS_EXPORT void test_newNodeDataStringChars();
TESTS_EXPORT void test_newNodeParent();

// A node's payload through the Data interface.
namespace testdata {
TESTS_EXPORT void test_hasString();
TESTS_EXPORT void test_isNone();
TESTS_EXPORT void test_isScalar();
TESTS_EXPORT void test_expectedString();
TESTS_EXPORT void test_extractString();
TESTS_EXPORT void test_isEqualToInteger();
}  // namespace testdata
