// The library's string functions, on the word "zunek". Failures are RuntimeErrors.

#include "tests/navigation_zone_io/utils_tests.hpp"

#include <stdexcept>
#include <string>

#include "core/utils.hpp"

void test_stringStartsWith()
{
    if (!utils::stringStartsWith("zunek", "zu")) throw std::runtime_error("stringStartsWith should return true");
    if (utils::stringStartsWith("zunek", "ne")) throw std::runtime_error("stringStartsWith should return false");
}

void test_stringEndsWith()
{
    if (!utils::stringEndsWith("zunek", "ek")) throw std::runtime_error("stringEndsWith should return true");
    if (utils::stringEndsWith("zunek", "zu")) throw std::runtime_error("stringEndsWith should return false");
}

void test_clipStringIfTooLong()
{
    if (utils::clipStringIfTooLong("0123456789", 6).size() > 6) {
        throw std::runtime_error("clipped string should respect max length");
    }
    if (utils::clipStringIfTooLong("abc", 6) != "abc") throw std::runtime_error("short strings should not be clipped");
}

// Checks nothing.
void test_approxEqual() {}
