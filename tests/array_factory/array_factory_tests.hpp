/*
 * Declares the exported factory tests, grouped by conversion, filled arrays and uniform ranges.
 * The templates are declared here and instantiated where they are defined; conversion_tests.cpp,
 * for example, instantiates the conversion tests over utils::AllTypes, so callers link to those
 * instances. The copy flag of the conversion tests picks between expecting a copy of the source
 * and a view on it.
 */
#pragma once

// Tests of tests.array.factory.

#include "export.hpp"

// Conversions from C arrays, std::array and std::vector, as copies (copy true) or views.
template <typename T>
TESTS_EXPORT void test_from_carray_toArray1D(bool copy);
template <typename T>
TESTS_EXPORT void test_from_stdarray_toArray1D(bool copy);
template <typename T>
TESTS_EXPORT void test_from_vector_toArray1D(bool copy);
template <typename T>
TESTS_EXPORT void test_from_carray_toArray2D(bool copy);
template <typename T>
TESTS_EXPORT void test_from_stdarray_toArray2D(bool copy);
template <typename T>
TESTS_EXPORT void test_from_vector_toArray2D(bool copy);
template <typename T>
TESTS_EXPORT void test_from_carray_toArray3D(bool copy);
template <typename T>
TESTS_EXPORT void test_from_stdarray_toArray3D(bool copy);
template <typename T>
TESTS_EXPORT void test_from_vector_toArray3D(bool copy);

// Zero-filled, constant and uninitialised arrays in C and Fortran order.
template <typename T>
TESTS_EXPORT void test_zeros_c_order();
template <typename T>
TESTS_EXPORT void test_zeros_f_order();
template <typename T>
TESTS_EXPORT void test_ones_c_order();
template <typename T>
TESTS_EXPORT void test_ones_f_order();
template <typename T>
TESTS_EXPORT void test_full_c_order();
template <typename T>
TESTS_EXPORT void test_full_f_order();
template <typename T>
TESTS_EXPORT void test_empty_c_order();
template <typename T>
TESTS_EXPORT void test_empty_f_order();

// Uniform ranges by step and by count.
template <typename T>
TESTS_EXPORT void test_uniformFromCount_positive_step();
template <typename T>
TESTS_EXPORT void test_uniformFromCount_negative_step();
// The zero-step and incoherent-step cases are not templates, so each has a single instance.
TESTS_EXPORT void test_uniformFromCount_zero_step();
TESTS_EXPORT void test_uniformFromCount_incoherent_step();
template <typename T>
TESTS_EXPORT void test_uniformFromCount_endpoint_true();
template <typename T>
TESTS_EXPORT void test_uniformFromCount_endpoint_false();
// Counts of zero and one are the edge cases of a range by count.
template <typename T>
TESTS_EXPORT void test_uniformFromCount_num_zero();
template <typename T>
TESTS_EXPORT void test_uniformFromCount_num_one();
template <typename T>
TESTS_EXPORT void test_uniformFromCount_floating_point_values();
