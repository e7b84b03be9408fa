// The library's string functions, on the word "zunek". Failures are RuntimeErrors.

#include "tests/navigation_zone_io/utils_tests.hpp"

#include <stdexcept>
#include <string>

#include "core/utils.hpp"
#include "tests/common/item_checks.hpp"

// Each function is checked once with an affix that matches and once with one that does not, so a
// function that always gives the same answer fails.
void test_stringStartsWith()
{
    if (!utils::stringStartsWith("zunek", "zu")) checks::failRuntime("stringStartsWith should return true");
    if (utils::stringStartsWith("zunek", "ne")) checks::failRuntime("stringStartsWith should return false");
}

void test_stringEndsWith()
{
    if (!utils::stringEndsWith("zunek", "ek")) checks::failRuntime("stringEndsWith should return true");
    if (utils::stringEndsWith("zunek", "zu")) checks::failRuntime("stringEndsWith should return false");
}

void test_clipStringIfTooLong()
{
    // Only the upper bound of 6 is checked, so the exact clipped text is not pinned down.
    if (utils::clipStringIfTooLong("0123456789", 6).size() > 6) {
        checks::failRuntime("clipped string should respect max length");
    }
    // A 3-character string that is under the limit must come back unchanged.
    if (utils::clipStringIfTooLong("abc", 6) != "abc") checks::failRuntime("short strings should not be clipped");
}

// Checks nothing.
void test_approxEqual() {}
