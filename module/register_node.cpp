// Registry of tests.node, tests.node_factory, tests.data and tests.node_group.

#include <pybind11/pybind11.h>

#include "registry.hpp"
#include "tests/node/file_tests.hpp"
#include "tests/node/node_tests.hpp"

namespace py = pybind11;

// Bound under their full names with the test_ prefix; only the two file tests near the end get
// argument specifications.
void registerNodeTests(py::module_& node)
{
    REGISTER_FULL_NAME(node, test_init);
    REGISTER_FULL_NAME(node, test_name);
    REGISTER_FULL_NAME(node, test_setName);
    REGISTER_FULL_NAME(node, test_type);
    REGISTER_FULL_NAME(node, test_setType);
    REGISTER_FULL_NAME(node, test_binding_setNameAndTypeFromPython);
    REGISTER_FULL_NAME(node, test_noData);
    REGISTER_FULL_NAME(node, test_children_empty);
    REGISTER_FULL_NAME(node, test_parent_empty);
    REGISTER_FULL_NAME(node, test_root_itself);
    REGISTER_FULL_NAME(node, test_level_0);
    REGISTER_FULL_NAME(node, test_position_null);
    REGISTER_FULL_NAME(node, test_getPath_itself);
    // The attachTo, addChild and detach variants follow the single-node checks on name, type,
    // parent, level and path.
    REGISTER_FULL_NAME(node, test_attachTo);
    REGISTER_FULL_NAME(node, test_attachTo_multiple_levels);
    REGISTER_FULL_NAME(node, test_addChild);
    REGISTER_FULL_NAME(node, test_example_addChild);
    REGISTER_FULL_NAME(node, test_addChildAsPointer);
    REGISTER_FULL_NAME(node, test_detach_0);
    REGISTER_FULL_NAME(node, test_detach_1);
    REGISTER_FULL_NAME(node, test_detach_2);
    REGISTER_FULL_NAME(node, test_detach_3);
    REGISTER_FULL_NAME(node, test_delete_multiple_descendants);
    REGISTER_FULL_NAME(node, test_getPath);
    REGISTER_FULL_NAME(node, test_root);
    REGISTER_FULL_NAME(node, test_level);
    REGISTER_FULL_NAME(node, test_printTree);
    REGISTER_FULL_NAME(node, test_children);
    REGISTER_FULL_NAME(node, test_binding_addChildrenFromPython);
    REGISTER_FULL_NAME(node, test_position);
    REGISTER_FULL_NAME(node, test_hasChildren);
    REGISTER_FULL_NAME(node, test_siblings);
    REGISTER_FULL_NAME(node, test_hasSiblings);
    REGISTER_FULL_NAME(node, test_getChildrenNames);
    REGISTER_FULL_NAME(node, test_addChildren);
    REGISTER_FULL_NAME(node, test_overrideSiblingByName_attachTo);
    REGISTER_FULL_NAME(node, test_overrideSiblingByName_addChild);
    REGISTER_FULL_NAME(node, test_overrideSiblingByName_addChildren);
    REGISTER_FULL_NAME(node, test_swap);
    REGISTER_FULL_NAME(node, test_copy);
    REGISTER_FULL_NAME(node, test_getAtPath);
    REGISTER_FULL_NAME(node, test_getLinks);
    REGISTER_FULL_NAME(node, test_setParametersAndGetParameters);
    REGISTER_FULL_NAME(node, test_getParametersMixedListAndDictFallback);
    REGISTER_FULL_NAME(node, test_node_method_examples);
    // reloadNodeData and saveThisNodeOnly each take a filename keyword with its own default, so
    // the two tests use different default files.
    REGISTER_FULL_NAME(node, test_reloadNodeData, py::arg("filename") = "test_reload_node_data.cgns");
    REGISTER_FULL_NAME(node, test_saveThisNodeOnly, py::arg("filename") = "test_save_this_node_only.cgns");
    // test_merge gets no binding arguments, like the entries before the two file tests.
    REGISTER_FULL_NAME(node, test_merge);
}

// The node factory tests also keep their test_ prefix and get no extra binding arguments.
void registerNodeFactoryTests(py::module_& nodeFactory)
{
    REGISTER_FULL_NAME(nodeFactory, test_newNodeNoArgs);
    REGISTER_FULL_NAME(nodeFactory, test_newNodeNoArgsHasNoneData);
    REGISTER_FULL_NAME(nodeFactory, test_newNodeOnlyName);
    REGISTER_FULL_NAME(nodeFactory, test_newNodeOnlyNameChars);
    REGISTER_FULL_NAME(nodeFactory, test_newNodeNameAndType);
    REGISTER_FULL_NAME(nodeFactory, test_newNodeNameTypeAndData);
    REGISTER_FULL_NAME(nodeFactory, test_newNodeDataString);
    REGISTER_FULL_NAME(nodeFactory, test_newNodeDataStringChars);
    REGISTER_FULL_NAME(nodeFactory, test_newNodeParent);
}

// REGISTER_TEST_IN binds testdata::test_hasString and the rest, and the Python name is only NAME,
// with no namespace or prefix. So isNone and extractString here are separate from the same names
// in tests.array, which bind the global test_ functions.
void registerDataTests(py::module_& data)
{
    REGISTER_TEST_IN(data, testdata, hasString);
    REGISTER_TEST_IN(data, testdata, isNone);
    REGISTER_TEST_IN(data, testdata, isScalar);
    REGISTER_TEST_IN(data, testdata, expectedString);
    REGISTER_TEST_IN(data, testdata, extractString);
    REGISTER_TEST_IN(data, testdata, isEqualToInteger);
}

// The node-group operator tests are bound under their full names, and the empty-group case comes
// last.
void registerNodeGroupTests(py::module_& nodeGroup)
{
    REGISTER_FULL_NAME(nodeGroup, test_operator_plus_attachToFirstParent);
    REGISTER_FULL_NAME(nodeGroup, test_operator_div_addChild_chain);
    REGISTER_FULL_NAME(nodeGroup, test_operator_div_with_plus_group);
    REGISTER_FULL_NAME(nodeGroup, test_operator_nested_expression_tree);
    REGISTER_FULL_NAME(nodeGroup, test_nodes_accessor);
    REGISTER_FULL_NAME(nodeGroup, test_empty_group);
}
