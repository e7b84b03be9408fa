#pragma once

// Test functions, their template instances and the instantiation drivers are exported from
// the module under their own names.
#define TESTS_EXPORT __attribute__((visibility("default")))
