// Searches by name and by type: among the children, first match and all matches, exact,
// by regular expression and by glob pattern.

#include "tests/common/item_checks.hpp"
#include "tests/navigation_zone_io/navigation_checks.hpp"
#include "tests/navigation_zone_io/navigation_tests.hpp"

using checks::fail;
using namespace navigation_checks;

namespace navigation_name_type_tests {

// a{b, c{d}} with the given names and types; returns a, b, c, d.
Nodes smallTree(const std::string& dName, const std::vector<std::string>& types)
{
    // types must hold at least four entries, indexed 0 to 3 for a, b, c and d; only d's name is
    // chosen by the caller.
    NodePtr a = grow("a", types[0], nullptr);
    NodePtr b = grow("b", types[1], a);
    NodePtr c = grow("c", types[2], a);
    NodePtr d = grow(dName, types[3], c);
    return {a, b, c, d};
}

// Four empty types, for the tests that search only by name.
const std::vector<std::string> noTypes{"", "", "", ""};

}  // namespace navigation_name_type_tests

void test_childByName()
{
    const Nodes t = navigation_name_type_tests::smallTree("d", navigation_name_type_tests::noTypes);
    // c is a direct child of a and is found; d is a grandchild, so a child search returns null.
    if (!isNamed(t[0]->pick().childByName("c"), "c")) failRuntime("failed test_childByName");
    if (t[0]->pick().childByName("d")) failRuntime("failed null test_childByName");
}

void test_byName()
{
    const Nodes t = navigation_name_type_tests::smallTree("d", navigation_name_type_tests::noTypes);
    // With the depth deep, the search reaches d under c; no node is named e.
    const NodePtr found = t[0]->pick().byName("d", deep);
    if (!isNamed(found, "d")) fail("expected name 'd'");
    if (!isSame(found, t[3])) fail("expected to recover node d without copy");
    if (t[0]->pick().byName("e", deep)) fail("expected nullptr");
}

void test_byNameRegex()
{
    const Nodes t = navigation_name_type_tests::smallTree("abcd", navigation_name_type_tests::noTypes);
    // \B is a non-boundary, so ab\B needs a word character after ab, which abcd has; \Bab needs
    // one before the a, which abcd lacks, so that search finds nothing.
    const NodePtr found = t[0]->pick().byNameRegex("ab\\B", deep);
    if (!isNamed(found, "abcd")) fail("failed test_byNameRegex");
    if (!isSame(found, t[3])) fail("expected to recover node d without copy");
    if (t[0]->pick().byNameRegex("\\Bab", deep)) fail("failed null test_byNameRegex");
}

void test_byNameGlob()
{
    const Nodes t = navigation_name_type_tests::smallTree("abcd", navigation_name_type_tests::noTypes);
    // ab* fits abcd alone, since a, b and c are all shorter than ab or do not start with it; no
    // name starts with zz.
    const NodePtr found = t[0]->pick().byNameGlob("ab*", deep);
    if (!isNamed(found, "abcd")) fail("failed test_byNameGlob");
    if (!isSame(found, t[3])) fail("expected to recover node d without copy");
    if (t[0]->pick().byNameGlob("zz*", deep)) fail("failed null test_byNameGlob");
}

void test_childByType()
{
    const Nodes t = navigation_name_type_tests::smallTree("d", {"a_t", "b_t", "c_t", "d_t"});
    // c_t belongs to a direct child and is found; d_t belongs to a grandchild, out of a child
    // search's reach.
    if (!isTyped(t[0]->pick().childByType("c_t"), "c_t")) failRuntime("failed test_childByType");
    if (t[0]->pick().childByType("d_t")) failRuntime("failed null test_childByType");
}

void test_byType()
{
    const Nodes t = navigation_name_type_tests::smallTree("d", {"a_t", "b_t", "c_t", "d_t"});
    // d_t is found on the grandchild d; no node has the type e_t.
    const NodePtr found = t[0]->pick().byType("d_t", deep);
    if (!isTyped(found, "d_t")) fail("expected type 'd_t'");
    if (!isSame(found, t[3])) fail("expected to recover node d without copy");
    if (t[0]->pick().byType("e_t", deep)) fail("expected nullptr");
}

void test_byTypeRegex()
{
    const Nodes t = navigation_name_type_tests::smallTree("d", {"a_t", "b_t", "c_t", "abcd_t"});
    // The regex is the same as in test_byNameRegex, now applied to types: abcd_t has a word
    // character after ab and none before it.
    const NodePtr found = t[0]->pick().byTypeRegex("ab\\B", deep);
    if (!isTyped(found, "abcd_t")) fail("failed test_byTypeRegex");
    if (!isSame(found, t[3])) fail("expected to recover node d without copy");
    if (t[0]->pick().byTypeRegex("\\Bab", deep)) fail("failed null test_byTypeRegex");
}

void test_byTypeGlob()
{
    const Nodes t = navigation_name_type_tests::smallTree("d", {"a_t", "b_t", "c_t", "abcd_t"});
    // Only abcd_t starts with ab; no type starts with zz.
    const NodePtr found = t[0]->pick().byTypeGlob("ab*", deep);
    if (!isTyped(found, "abcd_t")) fail("failed test_byTypeGlob");
    if (!isSame(found, t[3])) fail("expected to recover node d without copy");
    if (t[0]->pick().byTypeGlob("zz*", deep)) fail("failed null test_byTypeGlob");
}

// Three nodes named target lie at depths 1, 2 and 3, with third under second, so a match does not
// stop the search from going below it; the result lists them from shallow to deep.
void test_allByName()
{
    NodePtr a = grow("a", "", nullptr);
    NodePtr first = grow("target", "", a);
    NodePtr c = grow("c", "", a);
    NodePtr second = grow("target", "", c);
    NodePtr third = grow("target", "", second);
    const Nodes found = a->pick().allByName("target", deep);
    if (found.size() != 3) fail("expected 3 matches");
    if (!isElement(found, 0, first)) fail("expected first match b");
    if (!isElement(found, 1, second)) fail("expected second match d");
    if (!isElement(found, 2, third)) fail("expected third match e");
    if (!a->pick().allByName("missing", deep).empty()) fail("expected empty vector");
}

namespace navigation_name_type_tests {

// The two matches b and d of an all-matches search, checked in order.
void requireBThenD(const Nodes& found, const Nodes& t, const char* countMessage)
{
    // The caller must build t so that indices 1 and 3 are the expected matches, as smallTree and
    // namedAbTree do.
    if (found.size() != 2) fail(countMessage);
    if (!isElement(found, 0, t[1])) fail("expected first match b");
    if (!isElement(found, 1, t[3])) fail("expected second match d");
}

// a{ab_one, c{ab_two}}.
Nodes namedAbTree()
{
    // Names ab_one and ab_two lie at depths 1 and 2, so the same ab_ patterns match across two
    // levels.
    NodePtr a = grow("a", "", nullptr);
    NodePtr one = grow("ab_one", "", a);
    NodePtr c = grow("c", "", a);
    NodePtr two = grow("ab_two", "", c);
    return {a, one, c, two};
}

// In these types for smallTree, only b's and d's begin with ab_ and end with _t, so ^ab_.*_t$ and
// ab_*_t match those two; a_t and c_t do not.
const std::vector<std::string> abTypes{"a_t", "ab_one_t", "c_t", "ab_two_t"};

}  // namespace navigation_name_type_tests

void test_allByNameRegex()
{
    const Nodes t = navigation_name_type_tests::namedAbTree();
    // ^ab_.* matches ab_one and ab_two, which stand at indices 1 and 3 of namedAbTree's result.
    navigation_name_type_tests::requireBThenD(t[0]->pick().allByNameRegex("^ab_.*", deep), t, "expected 2 matches");
    if (!t[0]->pick().allByNameRegex("^zz_.*", deep).empty()) fail("expected empty vector");
}

void test_allByNameGlob()
{
    const Nodes t = navigation_name_type_tests::namedAbTree();
    navigation_name_type_tests::requireBThenD(t[0]->pick().allByNameGlob("ab_*", deep), t, "expected 2 matches");
    if (!t[0]->pick().allByNameGlob("zz_*", deep).empty()) fail("expected empty vector");
}

void test_allByType()
{
    const Nodes t = navigation_name_type_tests::smallTree("d", {"a_t", "target_t", "c_t", "target_t"});
    // b and d share target_t, while a_t and c_t differ, so exactly two matches come back in the
    // order b, d.
    navigation_name_type_tests::requireBThenD(t[0]->pick().allByType("target_t", deep), t, "expected 2 matches");
    if (!t[0]->pick().allByType("missing_t", deep).empty()) fail("expected empty vector");
}

void test_allByTypeRegex()
{
    const Nodes t = navigation_name_type_tests::smallTree("d", navigation_name_type_tests::abTypes);
    navigation_name_type_tests::requireBThenD(t[0]->pick().allByTypeRegex("^ab_.*_t$", deep), t, "expected 2 matches");
    if (!t[0]->pick().allByTypeRegex("^zz_.*_t$", deep).empty()) fail("expected empty vector");
}

void test_allByTypeGlob()
{
    const Nodes t = navigation_name_type_tests::smallTree("d", navigation_name_type_tests::abTypes);
    // The glob ab_*_t matches ab_one_t and ab_two_t, the same two nodes as the regex in
    // test_allByTypeRegex.
    navigation_name_type_tests::requireBThenD(t[0]->pick().allByTypeGlob("ab_*_t", deep), t, "expected 2 matches");
    if (!t[0]->pick().allByTypeGlob("zz_*_t", deep).empty()) fail("expected empty vector");
}
