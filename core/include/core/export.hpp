#pragma once

// Public classes and functions of the library keep default visibility, so that their
// type information is one across the library and the Python modules that use it.
#define CORE_API __attribute__((visibility("default")))

// Members of the library's classes that only the library itself calls: not exported, so that
// the library's calls to them are direct and may be inlined (the calls to an exported function
// go through the dynamic linker, which may put another definition in its place).
#define CORE_LOCAL __attribute__((visibility("hidden")))
