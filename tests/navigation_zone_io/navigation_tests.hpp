/*
 * Declares the search tests as functions with no arguments and no result, grouped by what they
 * search on.
 */
#pragma once

// Tests of the searches of Navigation: by name and type, by data, combined, and their depth.

#include "export.hpp"

// Name searches come in three forms, child only, first match and all matches, and each form has
// exact, regex and glob variants.
TESTS_EXPORT void test_childByName();
TESTS_EXPORT void test_byName();
TESTS_EXPORT void test_allByName();
TESTS_EXPORT void test_byNameRegex();
TESTS_EXPORT void test_allByNameRegex();
TESTS_EXPORT void test_byNameGlob();
TESTS_EXPORT void test_allByNameGlob();
// The type searches repeat the same set of forms and variants as the name searches above.
TESTS_EXPORT void test_childByType();
TESTS_EXPORT void test_byType();
TESTS_EXPORT void test_allByType();
TESTS_EXPORT void test_byTypeRegex();
TESTS_EXPORT void test_allByTypeRegex();
TESTS_EXPORT void test_byTypeGlob();
TESTS_EXPORT void test_allByTypeGlob();

// Data searches also take a char pointer or a scalar given directly, and the And searches combine
// several conditions.
TESTS_EXPORT void test_childByData();
TESTS_EXPORT void test_childByDataUsingChar();
TESTS_EXPORT void test_childByDataScalarDirect();
TESTS_EXPORT void test_byData();
TESTS_EXPORT void test_allByData();
TESTS_EXPORT void test_byDataGlob();
TESTS_EXPORT void test_allByDataGlob();
TESTS_EXPORT void test_byDataScalarDirect();
TESTS_EXPORT void test_allByDataScalarDirect();
TESTS_EXPORT void test_byAnd();
TESTS_EXPORT void test_byAndScalar();
TESTS_EXPORT void test_allByAnd();

TESTS_EXPORT void test_depthSemantics();
