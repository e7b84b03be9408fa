// Registry of tests.node, tests.node_factory, tests.data and tests.node_group.

#include <pybind11/pybind11.h>

#include "registry.hpp"
#include "tests/node/file_tests.hpp"
#include "tests/node/node_tests.hpp"

namespace py = pybind11;

void registerNodeTests(py::module_& node)
{
    node.def("test_init", &test_init);
    node.def("test_name", &test_name);
    node.def("test_setName", &test_setName);
    node.def("test_type", &test_type);
    node.def("test_setType", &test_setType);
    node.def("test_binding_setNameAndTypeFromPython", &test_binding_setNameAndTypeFromPython);
    node.def("test_noData", &test_noData);
    node.def("test_children_empty", &test_children_empty);
    node.def("test_parent_empty", &test_parent_empty);
    node.def("test_root_itself", &test_root_itself);
    node.def("test_level_0", &test_level_0);
    node.def("test_position_null", &test_position_null);
    node.def("test_getPath_itself", &test_getPath_itself);
    node.def("test_attachTo", &test_attachTo);
    node.def("test_attachTo_multiple_levels", &test_attachTo_multiple_levels);
    node.def("test_addChild", &test_addChild);
    node.def("test_example_addChild", &test_example_addChild);
    node.def("test_addChildAsPointer", &test_addChildAsPointer);
    node.def("test_detach_0", &test_detach_0);
    node.def("test_detach_1", &test_detach_1);
    node.def("test_detach_2", &test_detach_2);
    node.def("test_detach_3", &test_detach_3);
    node.def("test_delete_multiple_descendants", &test_delete_multiple_descendants);
    node.def("test_getPath", &test_getPath);
    node.def("test_root", &test_root);
    node.def("test_level", &test_level);
    node.def("test_printTree", &test_printTree);
    node.def("test_children", &test_children);
    node.def("test_binding_addChildrenFromPython", &test_binding_addChildrenFromPython);
    node.def("test_position", &test_position);
    node.def("test_hasChildren", &test_hasChildren);
    node.def("test_siblings", &test_siblings);
    node.def("test_hasSiblings", &test_hasSiblings);
    node.def("test_getChildrenNames", &test_getChildrenNames);
    node.def("test_addChildren", &test_addChildren);
    node.def("test_overrideSiblingByName_attachTo", &test_overrideSiblingByName_attachTo);
    node.def("test_overrideSiblingByName_addChild", &test_overrideSiblingByName_addChild);
    node.def("test_overrideSiblingByName_addChildren", &test_overrideSiblingByName_addChildren);
    node.def("test_swap", &test_swap);
    node.def("test_copy", &test_copy);
    node.def("test_getAtPath", &test_getAtPath);
    node.def("test_getLinks", &test_getLinks);
    node.def("test_setParametersAndGetParameters", &test_setParametersAndGetParameters);
    node.def("test_getParametersMixedListAndDictFallback", &test_getParametersMixedListAndDictFallback);
    node.def("test_node_method_examples", &test_node_method_examples);
    node.def("test_reloadNodeData", &test_reloadNodeData, py::arg("filename") = "test_reload_node_data.cgns");
    node.def("test_saveThisNodeOnly", &test_saveThisNodeOnly, py::arg("filename") = "test_save_this_node_only.cgns");
    node.def("test_merge", &test_merge);
}

void registerNodeFactoryTests(py::module_& nodeFactory)
{
    nodeFactory.def("test_newNodeNoArgs", &test_newNodeNoArgs);
    nodeFactory.def("test_newNodeNoArgsHasNoneData", &test_newNodeNoArgsHasNoneData);
    nodeFactory.def("test_newNodeOnlyName", &test_newNodeOnlyName);
    nodeFactory.def("test_newNodeOnlyNameChars", &test_newNodeOnlyNameChars);
    nodeFactory.def("test_newNodeNameAndType", &test_newNodeNameAndType);
    nodeFactory.def("test_newNodeNameTypeAndData", &test_newNodeNameTypeAndData);
    nodeFactory.def("test_newNodeDataString", &test_newNodeDataString);
    nodeFactory.def("test_newNodeDataStringChars", &test_newNodeDataStringChars);
    nodeFactory.def("test_newNodeParent", &test_newNodeParent);
}

void registerDataTests(py::module_& data)
{
    data.def("hasString", &testdata::test_hasString);
    data.def("isNone", &testdata::test_isNone);
    data.def("isScalar", &testdata::test_isScalar);
    data.def("expectedString", &testdata::test_expectedString);
    data.def("extractString", &testdata::test_extractString);
    data.def("isEqualToInteger", &testdata::test_isEqualToInteger);
}

void registerNodeGroupTests(py::module_& nodeGroup)
{
    nodeGroup.def("test_operator_plus_attachToFirstParent", &test_operator_plus_attachToFirstParent);
    nodeGroup.def("test_operator_div_addChild_chain", &test_operator_div_addChild_chain);
    nodeGroup.def("test_operator_div_with_plus_group", &test_operator_div_with_plus_group);
    nodeGroup.def("test_operator_nested_expression_tree", &test_operator_nested_expression_tree);
    nodeGroup.def("test_nodes_accessor", &test_nodes_accessor);
    nodeGroup.def("test_empty_group", &test_empty_group);
}
