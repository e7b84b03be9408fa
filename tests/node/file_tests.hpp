/*
 * Declares the exported entry points of the node tests that use files, plus every per-method node
 * example. test_reloadNodeData and test_saveThisNodeOnly take the file name from the caller.
 * test_node_method_examples runs each example declared below in a fixed order. Three of those
 * examples write their own fixed-name file in the working directory and read it back, so they need
 * write access there.
 */
#pragma once

// Node tests that keep their trees in files: one node's data stored and taken back, and the
// examples of the node methods, three of which write a tree file.

#include <string>

#include "export.hpp"

// The caller picks the file, so these two tests can be pointed at any location or file format the
// reader supports.
TESTS_EXPORT void test_reloadNodeData(const std::string& filename);
TESTS_EXPORT void test_saveThisNodeOnly(const std::string& filename);

// Calls each example declared below, so running this one function is enough to cover all of them.
TESTS_EXPORT void test_node_method_examples();
TESTS_EXPORT void test_Node_example();
TESTS_EXPORT void test_pick_example();
TESTS_EXPORT void test_name_example();
TESTS_EXPORT void test_setName_example();
TESTS_EXPORT void test_type_example();
TESTS_EXPORT void test_setType_example();
TESTS_EXPORT void test_data_example();
TESTS_EXPORT void test_setData_example();
TESTS_EXPORT void test_children_example();
TESTS_EXPORT void test_hasChildren_example();
TESTS_EXPORT void test_parent_example();
TESTS_EXPORT void test_root_example();
TESTS_EXPORT void test_level_example();
TESTS_EXPORT void test_position_example();
TESTS_EXPORT void test_detach_example();
TESTS_EXPORT void test_attachTo_example();
TESTS_EXPORT void test_addChild_example();
TESTS_EXPORT void test_addChildren_example();
TESTS_EXPORT void test_siblings_example();
TESTS_EXPORT void test_hasSiblings_example();
TESTS_EXPORT void test_getChildrenNames_example();
TESTS_EXPORT void test_swap_example();
TESTS_EXPORT void test_copy_example();
TESTS_EXPORT void test_getAtPath_example();
TESTS_EXPORT void test_path_example();
TESTS_EXPORT void test_descendants_example();
TESTS_EXPORT void test_merge_example();
TESTS_EXPORT void test_hasLinkTarget_example();
TESTS_EXPORT void test_linkTargetFile_example();
TESTS_EXPORT void test_linkTargetPath_example();
TESTS_EXPORT void test_setLinkTarget_example();
TESTS_EXPORT void test_clearLinkTarget_example();
TESTS_EXPORT void test_getLinks_example();
TESTS_EXPORT void test_setParameters_example();
TESTS_EXPORT void test_getParameters_example();
TESTS_EXPORT void test_printTree_example();
TESTS_EXPORT void test_reloadNodeData_example();
TESTS_EXPORT void test_saveThisNodeOnly_example();
TESTS_EXPORT void test_write_example();
