#pragma once

// Public classes and functions of the library keep default visibility, so that their
// type information is one across the library and the Python modules that use it.
#define CORE_API __attribute__((visibility("default")))
