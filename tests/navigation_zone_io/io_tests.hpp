#pragma once

// Tree-file tests: small trees written to CGNS or YAML files by their name, read back, and
// the root links of an HDF5 file.

#include <memory>
#include <string>
#include <vector>

#include "core/Node.hpp"
#include "export.hpp"

namespace test_io {

TESTS_EXPORT std::shared_ptr<Node> makeYamlTree();
TESTS_EXPORT void test_write_nodes(std::string filename);
TESTS_EXPORT std::shared_ptr<Node> test_read(std::string tmp_filename);
TESTS_EXPORT void test_write_link_nodes(std::string filename);
TESTS_EXPORT std::shared_ptr<Node> test_read_links(std::string tmp_filename);
TESTS_EXPORT std::vector<std::string> list_root_links(const std::string& filename);
TESTS_EXPORT void test_write_yaml_nodes(std::string filename);
TESTS_EXPORT std::shared_ptr<Node> test_read_yaml(std::string filename);
TESTS_EXPORT void test_write_yaml_link_nodes(std::string filename);
TESTS_EXPORT std::shared_ptr<Node> test_read_yaml_links(std::string filename);
TESTS_EXPORT std::shared_ptr<Node> test_read_yaml_cgns_tree(std::string filename);

}  // namespace test_io
