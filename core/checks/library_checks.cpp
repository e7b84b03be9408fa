// Checks of the library that need C++ to show, run by the own tests (in the sanitizer build
// too). Prints "ok" and exits 0, or names the first failed check and exits 1. Without a
// temporary folder (TMPDIR names none) it says so once, runs every check that writes no file,
// prints "ok: every other check" when they pass, and exits 1. In order:
// - parameter values nested far deeper than a stack would take are copied, assigned, stored,
//   read back and destroyed (no recursion to their depth);
// - getItemAtIndex hands out no writable reference into read-only memory (the Python binding
//   checks before it asks for one);
// - parameter values of several entries and items keep their order when copied or assigned;
// - newNode, with data or without (array_support/node.hpp), renames a node whose name its parent
//   has, as addChild does;
// - trees and parameter values are destroyed without any allocation (a destructor may run while
//   an exception from a failed allocation unwinds), which the counting operator new below shows;
// - Data that is not an Array, which only C++ can make, is refused wherever it would be copied
//   or stored (the files go to a temporary folder of its own), and found by no search by a value;
// - printTree() with its defaults and operator<< print a tree as the Python print_tree() does,
//   operator<< a null node as None;
// - what else only C++ can ask for is refused with its message: an array header of more strides
//   than extents, a tree operation on a node that no std::shared_ptr holds, a null parent or
//   child of operator/, a parameter value of an unknown kind, the element type of a code that
//   has none, a search by a null text, an array of a null text (which differs from every array), a
//   container of a zone that no std::shared_ptr holds;
// - a node moved by attachTo or swap, which find its owner by selfPtr(), keeps the owner that
//   its tree held (one that shares the node beside its own, as a binding's that keeps its
//   object of the node alive), and the end of a tree leaves a node that its own owner still
//   holds whole;
// - arrays from raw buffers and nested vectors (array_support/arrayfactory.hpp) have the shape in
//   the order of the extents given; a header without element type has no items, one over no
//   memory no item to hand out, one of a code outside the element types the dtype "none"; a C
//   string equals an array of one text alone; the items in order of an array without items or
//   of items without bytes are no bytes, written nowhere;
// - children whose places in the index by name wrap past the end of its table are found after
//   others leave;
// - a search by a value of every element type finds the one-item arrays of that type only;
// - a writer in a program that sets no interrupt check waits for another writer, then writes;
// - the YAML writer refuses a view of one item at more places than the machine's memory holds
//   bytes, or size_t counts them;
// - a zone asked its const questions while its children are iterated by reference leaves them
//   as they are, ZoneType first from the constructor on (in the sanitizer build, a change of the
//   vector under the loop is a reported fault).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Array.hpp"
#include "core/Navigation.hpp"
#include "core/arraycreation.hpp"
#include "core/itemorder.hpp"
#include "core/Node.hpp"
#include "core/NodeGroup.hpp"
#include "core/ParameterValue.hpp"
#include "core/Zone.hpp"
#include "core/io.hpp"
#include "array_support/arrayfactory.hpp"
#include "array_support/node.hpp"

namespace {

size_t allocations = 0;  // calls of operator new so far

}  // namespace

void* operator new(size_t size)
{
    ++allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }

namespace {

int failed(const char* check)
{
    std::printf("failed: %s\n", check);
    return 1;
}

std::vector<std::string> namesOf(const Node& node) { return node.getChildrenNames(); }

// A Dict holding a Dict ... depth levels down, the innermost holding "leaf" = 7 (a List every
// third level, holding the next level as its one item).
ParameterValue nested(size_t depth)
{
    ParameterValue value = ParameterValue::makeData(std::make_shared<Array>(7));
    for (size_t level = 0; level < depth; ++level) {
        if (level % 3 == 2) {
            std::vector<ParameterValue> items;
            items.push_back(std::move(value));
            value = ParameterValue::makeList(std::move(items));
        } else {
            std::vector<std::pair<std::string, ParameterValue>> entries;
            entries.emplace_back(level == 0 ? "leaf" : "k", std::move(value));
            value = ParameterValue::makeDict(std::move(entries));
        }
    }
    return value;
}

// The depth of a nested value, and whether its innermost item is the Data 7.
size_t depthOf(const ParameterValue& top, bool& leafIsSeven)
{
    size_t depth = 0;
    const ParameterValue* value = &top;
    while (value->kind == ParameterValue::Kind::Dict || value->kind == ParameterValue::Kind::List) {
        if (value->kind == ParameterValue::Kind::Dict) {
            if (value->dict.size() != 1) return 0;
            value = &value->dict[0].second;
        } else {
            if (value->list.size() != 1) return 0;
            value = &value->list[0];
        }
        ++depth;
    }
    leafIsSeven = value->kind == ParameterValue::Kind::Data && value->data && *value->data == 7;
    return depth;
}

int checkDeepParameters()
{
    constexpr size_t depth = 200'000;
    bool seven = false;
    ParameterValue value = nested(depth);
    ParameterValue copied(value);
    if (depthOf(copied, seven) != depth || !seven) return failed("a copy keeps the whole depth");
    ParameterValue assigned;
    assigned = value;
    if (depthOf(assigned, seven) != depth || !seven) return failed("an assignment keeps the whole depth");
    // A value moved from inside itself: taken over before the old contents go.
    value = std::move(value.dict[0].second);
    if (depthOf(value, seven) != depth - 1 || !seven) return failed("a move from inside keeps the rest");

    constexpr size_t stored = 20'000;
    auto root = std::make_shared<Node>("root", "");
    root->setParameters("P", nested(stored).dict, "UserDefinedData_t", "DataArray_t");
    if (depthOf(root->getParameters("P"), seven) != stored || !seven) return failed("parameters read back whole");
    return 0;
}

// Whether value is the List of the Data 0, 1, ... count - 1.
bool isCountingList(const ParameterValue& value, int count)
{
    if (value.kind != ParameterValue::Kind::List || value.list.size() != static_cast<size_t>(count)) return false;
    for (int i = 0; i < count; ++i) {
        const ParameterValue& item = value.list[i];
        if (item.kind != ParameterValue::Kind::Data || !item.data || *item.data != i) return false;
    }
    return true;
}

// A copy, and an assignment, keep the order of a List's items and of a Dict's entries, at every
// level: the Dict {"b": [0..4], "a": {"z": [0..2], "y": null}, "c": [0..1]}.
int checkParameterOrder()
{
    auto counting = [](int count) {
        std::vector<ParameterValue> items;
        for (int i = 0; i < count; ++i) items.push_back(ParameterValue::makeData(std::make_shared<Array>(i)));
        return ParameterValue::makeList(std::move(items));
    };
    std::vector<std::pair<std::string, ParameterValue>> inner;
    inner.emplace_back("z", counting(3));
    inner.emplace_back("y", ParameterValue::makeNull());
    std::vector<std::pair<std::string, ParameterValue>> entries;
    entries.emplace_back("b", counting(5));
    entries.emplace_back("a", ParameterValue::makeDict(std::move(inner)));
    entries.emplace_back("c", counting(2));
    const ParameterValue value = ParameterValue::makeDict(std::move(entries));
    auto inOrder = [&](const ParameterValue& v) {
        return v.kind == ParameterValue::Kind::Dict && v.dict.size() == 3 && v.dict[0].first == "b" &&
               isCountingList(v.dict[0].second, 5) && v.dict[1].first == "a" &&
               v.dict[1].second.dict.size() == 2 && v.dict[1].second.dict[0].first == "z" &&
               isCountingList(v.dict[1].second.dict[0].second, 3) && v.dict[1].second.dict[1].first == "y" &&
               v.dict[1].second.dict[1].second.kind == ParameterValue::Kind::Null && v.dict[2].first == "c" &&
               isCountingList(v.dict[2].second, 2);
    };
    if (!inOrder(value)) return failed("the parameter value is built in order");
    const ParameterValue copied(value);
    if (!inOrder(copied)) return failed("a copy of a parameter value keeps its order");
    ParameterValue assigned = counting(1);
    assigned = value;
    if (!inOrder(assigned)) return failed("an assignment of a parameter value keeps its order");
    const ParameterValue list = counting(7);
    const ParameterValue copiedList(list);
    if (!isCountingList(copiedList, 7)) return failed("a copy of a list parameter value keeps its order");
    return 0;
}

// getItemAtIndex hands out no writable reference into read-only memory.
int checkReadOnlyItemReference()
{
    Array array = arrayfactory::zeros<double>({3}, 'C');
    array.markReadOnly();
    try {
        array.getItemAtIndex<double>(0) = 1.0;
    } catch (const std::invalid_argument& error) {
        if (std::string(error.what()) != "getItemAtIndex: the array's memory is read-only") {
            return failed("getItemAtIndex names itself when it refuses read-only memory");
        }
        return std::as_const(array).getItemAtIndex<double>(0) == 0.0 ? 0 : failed("read-only memory stays as it was");
    }
    return failed("getItemAtIndex refuses a reference into read-only memory");
}

// newNode attaches a new node as addChild does: a name its parent has already gives the
// newcomer the first free suffixed name, and the node it clashes with stays.
int checkNewNodeNames()
{
    auto parent = std::make_shared<Node>("p", "");
    auto first = newNode<int>("a", "t", 1, parent);
    auto second = newNode<int>("a", "t", 2, parent);
    if (parent->getChildrenNames() != std::vector<std::string>{"a", "a.0"} || first->name() != "a" ||
        second->name() != "a.0" || first->data() != 1 || second->data() != 2) {
        return failed("newNode renames a node whose name its parent has");
    }
    auto third = newNode("a", "u", parent);
    auto fourth = newNode("a", "u", parent);
    if (parent->getChildrenNames() != std::vector<std::string>{"a", "a.0", "a.1", "a.2"} || third->name() != "a.1" ||
        fourth->name() != "a.2" || third->parent().lock() != parent || !third->noData() || third->type() != "u" ||
        first->name() != "a" || first->data() != 1) {
        return failed("newNode without data renames a node whose name its parent has");
    }
    if (newNode("b", "t", nullptr)->parent().lock()) return failed("newNode without a parent makes a root");
    return 0;
}

int checkDefaultPrinting()
{
    auto top = std::make_shared<Node>("top", "");
    auto a = std::make_shared<Node>("a", "");
    top->addChild(a);
    a->addChild(std::make_shared<Node>("b", ""));
    std::ostringstream printed;
    printed << top;
    // The Python binding's own defaults, given one by one.
    const std::string expected = top->printTree(9999, "", 0, false, "");
    if (top->printTree() != expected || printed.str() != expected ||
        expected.find("\n└── a") == std::string::npos || expected.find("\n    └── b") == std::string::npos) {
        return failed("printTree() and operator<< print a tree with its connectors from the first level");
    }
    std::ostringstream none;
    none << std::shared_ptr<Node>() << ' ' << std::shared_ptr<Node>(top, nullptr);
    if (none.str() != "None None") return failed("operator<< prints a null node as None");
    return 0;
}

// Parameter values and trees of every shape, deep and wide, released without one allocation:
// every data object and node goes, except what is held elsewhere, which stays whole.
int checkDestructionAllocatesNothing()
{
    std::weak_ptr<Data> innermost;
    std::weak_ptr<Data> kept;
    std::shared_ptr<Data> held = std::make_shared<Array>(3);
    {
        ParameterValue value = nested(100'000);
        const ParameterValue* inner = &value;
        while (inner->kind == ParameterValue::Kind::Dict || inner->kind == ParameterValue::Kind::List) {
            inner = inner->kind == ParameterValue::Kind::Dict ? &inner->dict[0].second : &inner->list[0];
        }
        innermost = inner->data;
        // Wide levels beside the deep one: entries and items, nested and not, around it.
        std::vector<std::pair<std::string, ParameterValue>> entries;
        entries.emplace_back("deep", std::move(value));
        for (int i = 0; i < 1000; ++i) {
            std::vector<ParameterValue> items;
            items.push_back(ParameterValue::makeData(i == 500 ? held : std::make_shared<Array>(i)));
            items.push_back(ParameterValue::makeNull());
            items.push_back(ParameterValue::makeList({}));
            items.push_back(nested(static_cast<size_t>(i % 7)));
            entries.emplace_back(std::to_string(i), ParameterValue::makeList(std::move(items)));
        }
        ParameterValue top = ParameterValue::makeDict(std::move(entries));
        kept = top.dict[1].second.list[0].data;
        const size_t before = allocations;
        { ParameterValue gone = std::move(top); }
        if (allocations != before) return failed("a parameter value is destroyed without allocating");
    }
    if (!innermost.expired() || !kept.expired()) return failed("a destroyed parameter value releases its data");
    if (held.use_count() != 1) return failed("data held elsewhere stays");

    std::weak_ptr<Node> deepest;
    std::shared_ptr<Node> survivor;
    {
        // Built from the deepest node up, so that no addChild looks through a long line of ancestors.
        auto root = std::make_shared<Node>("c", "");
        deepest = root;
        for (int i = 0; i < 100'000; ++i) {
            auto parent = std::make_shared<Node>("c", "");
            if (i % 10 == 0) parent->addChild(std::make_shared<Node>("side", ""));
            parent->addChild(root);
            if (i == 50'000) survivor = parent;
            root = parent;
        }
        for (int i = 0; i < 1000; ++i) root->addChild(std::make_shared<Node>(std::to_string(i), ""));
        const size_t before = allocations;
        root.reset();
        if (allocations != before) return failed("a tree is destroyed without allocating");
    }
    if (survivor->parent().lock() || survivor->path() != "c") return failed("a node held elsewhere becomes a root");
    if (deepest.expired()) return failed("the subtree of a node held elsewhere stays");
    survivor.reset();
    if (!deepest.expired()) return failed("a released subtree goes");
    return 0;
}

// Data that is not an Array, which only C++ can make.
class NotAnArray final : public Data {
public:
    bool hasString() const override { return false; }
    bool isNone() const override { return false; }
    bool isScalar() const override { return true; }
    size_t dimensions() const override { return 1; }
    size_t size() const override { return 1; }
    std::vector<size_t> shape() const override { return {1}; }
    std::string dtype() const override { return "int32"; }
    std::shared_ptr<Data> ravel(const std::string&) const override { return nullptr; }
    std::shared_ptr<Data> take(size_t, size_t) const override { return nullptr; }
    int64_t itemAsInt64(const std::vector<size_t>&) const override { return 0; }
    void setItemFromInt64(const std::vector<size_t>&, int64_t) override {}
    std::string extractString() const override { return ""; }
#define NOT_AN_ARRAY_COMPARISON(T, ...)                            \
    bool operator==(const T&) const override { return false; } \
    bool operator!=(const T&) const override { return true; }
    CORE_ELEMENT_TYPES(NOT_AN_ARRAY_COMPARISON)
#undef NOT_AN_ARRAY_COMPARISON
};

// The message of what body throws, "" when it throws nothing.
template <typename F>
std::string refusal(F&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

bool says(const std::string& message, const char* part) { return message.find(part) != std::string::npos; }

// A folder of a check's own for its files, in temp; empty where none can be made (a full disk),
// which it reports as a failure that says so, not an abort.
std::string newFolder(const std::filesystem::path& temp)
{
    std::string pattern = (temp / "library_checks-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::printf("failed: a folder for the files in %s: %s\n", temp.c_str(), std::strerror(errno));
        return {};
    }
    return pattern;
}

// A node's data that is not an Array is refused wherever the library copies or stores it: a
// writer refuses the tree before it makes the file, and the data written in place leaves the
// file's data as it was. Silently taken for no data, it would be lost. Without a temporary
// folder (temp null) the checks of files are left out.
int checkDataThatIsNotAnArray(const std::filesystem::path* temp)
{
    auto node = std::make_shared<Node>("n", "");
    if (refusal([&] { node->setData(NotAnArray()); }) != "setData: only Array data can be copied into a node") {
        return failed("setData refuses to copy data that is not an array");
    }
    node->setData(std::make_shared<NotAnArray>());
    if (refusal([&] { node->copy(true); }) != "copy: only Array data can be cloned") {
        return failed("a deep copy refuses data that is not an array");
    }
    // It is no one-item array of any element type, whatever it says of itself: no search by a
    // value finds it, and a tree printed shows no value of it.
    auto parent = std::make_shared<Node>("p", "");
    auto searched = std::make_shared<Node>("s", "");
    searched->setData(std::make_shared<NotAnArray>());
    parent->addChild(searched);
    const Navigation& search = parent->pick();
    if (search.childByData(0) != nullptr || search.byData(int64_t{0}, 1) != nullptr ||
        !search.allByAnd("s", "", 0.0, 1).empty() || !search.allByData("", 1).empty()) {
        return failed("a search by a value passes over data that is not an array");
    }
    if (parent->printTree() != "p\n└── s int32 (1)") {
        return failed("a tree printed shows no value of data that is not an array");
    }
    if (temp == nullptr) return 0;
    const std::filesystem::path folder = newFolder(*temp);
    if (folder.empty()) return 1;
    int rc = 0;
    try {
        for (const char* name : {"tree.yaml", "tree.cgns"}) {
            const std::string file = (folder / name).string();
            const std::string message = refusal([&] {
                if (io::isYamlFileName(file)) {
                    io::yaml::write_node(file, node);
                } else {
                    io::hdf5::cgns::write_node(file, node, 3.1f);
                }
            });
            if (!says(message, "node 'n': holds data that is not an array")) {
                rc = failed("a writer refuses a node whose data is not an array");
            } else if (std::filesystem::exists(file)) {
                rc = failed("a refused tree leaves no file");
            }
            if (rc) break;
        }
        if (rc == 0) {
            const std::string file = (folder / "stored.cgns").string();
            auto stored = std::make_shared<Node>("n", "");
            stored->setData(std::make_shared<Array>(5));
            io::hdf5::cgns::write_node(file, stored, 3.1f);
            const std::string message = refusal([&] { io::hdf5::cgns::writeNodeData(file, "n", NotAnArray()); });
            if (!says(message, "only array data can be stored")) {
                rc = failed("the data written in place must be an array");
            } else if (*io::hdf5::cgns::readNodeData(file, "n") != 5) {
                rc = failed("refused data in place leaves the stored data");
            }
        }
    } catch (const std::exception& error) {
        std::printf("failed: the files in %s: %s\n", folder.c_str(), error.what());
        rc = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return rc;
}

// A tree may hold a node by an owner that shares the node beside the node's own (the aliasing
// owner below keeps an int beside it, as a binding's keeps its object of the node): a move keeps
// that owner with the node, and the tree's end lets it go without taking the node's children,
// which the node's own owner still holds.
int checkOwnersThatTreesHold()
{
    auto node = std::make_shared<Node>("n", "");
    node->addChild(std::make_shared<Node>("below", ""));
    // The trees alone hold the int: kept watches it.
    std::weak_ptr<int> kept;
    auto first = std::make_shared<Node>("first", "");
    {
        auto beside = std::make_shared<int>(0);
        kept = beside;
        first->addChild(std::shared_ptr<Node>(std::move(beside), node.get()));
    }
    auto second = std::make_shared<Node>("second", "");
    node->attachTo(second);
    if (kept.use_count() != 1 || !first->children().empty()) return failed("attachTo keeps the owner the tree held");
    auto third = std::make_shared<Node>("third", "");
    auto other = std::make_shared<Node>("other", "");
    third->addChild(other);
    node->swap(other);
    if (kept.use_count() != 1 || node->parent().lock() != third || other->parent().lock() != second) {
        return failed("swap keeps the owner the tree held");
    }
    third.reset();
    if (!kept.expired() || node->parent().lock() || namesOf(*node) != std::vector<std::string>{"below"}) {
        return failed("the end of a tree leaves a node that its own owner holds whole");
    }
    return 0;
}

// What only C++ can ask for is refused with its own message, before anything changes.
int checkRefusalsOnlyCppReaches()
{
    int item = 0;
    if (refusal([&] { Array(ArrayTypeId::Int32, 4, &item, {1}, {4, 4}, nullptr); }) != "Array: 1 extents but 2 strides") {
        return failed("an array header of more strides than extents is refused");
    }
    Node local("local", "");
    auto child = std::make_shared<Node>("c", "");
    if (refusal([&] { local.addChild(child); }) != "addChild: node 'local' is not held by a std::shared_ptr" ||
        refusal([&] { local.root(); }) != "root: node 'local' is not held by a std::shared_ptr" ||
        refusal([&] { local.descendants(); }) != "descendants: node 'local' is not held by a std::shared_ptr") {
        return failed("a tree operation on a node that no std::shared_ptr holds is refused");
    }
    if (local.hasChildren() || child->parent().lock()) return failed("a refused addChild changes nothing");
    const std::shared_ptr<Node> none;
    if (refusal([&] { none / child; }) != "operator/: null node" ||
        refusal([&] { none / NodeGroup({child}); }) != "operator/: null node" ||
        refusal([&] { std::make_shared<Node>("p", "") / none; }) != "operator/: null node" || child->parent().lock()) {
        return failed("operator/ refuses a null parent or child before any change");
    }
    ParameterValue unknown;
    unknown.kind = static_cast<ParameterValue::Kind>(7);
    auto holder = std::make_shared<Node>("holder", "");
    if (refusal([&] { holder->setParameters("P", {{"k", unknown}}); }) != "setParameters: unknown parameter kind 7" ||
        holder->hasChildren()) {
        return failed("a parameter value of an unknown kind is refused before any change");
    }
    // The searches by text take no null text, each naming itself.
    const Navigation& search = holder->pick();
    if (refusal([&] { search.childByData(nullptr); }) != "childByData: the text must not be null" ||
        refusal([&] { search.byData(nullptr, 1); }) != "byData: the text must not be null" ||
        refusal([&] { search.allByData(nullptr, 1); }) != "allByData: the text must not be null" ||
        refusal([&] { search.byAnd(nullptr, "t", "d", 1); }) != "byAnd: the text must not be null" ||
        refusal([&] { search.allByAnd("n", nullptr, "d", 1); }) != "allByAnd: the text must not be null") {
        return failed("a search by a null text is refused, naming the search");
    }
    // A zone makes a container for its fields only where a std::shared_ptr holds it.
    Zone localZone("lz");
    const char* const unheld = "zone 'lz' must be owned by a std::shared_ptr";
    if (refusal([&] { localZone.newFields({{"p", 1.0}}, "FlowSolution", "Vertex", "float64", false); }) != unheld ||
        refusal([&] { localZone.field("p", "FlowSolution", "create", "float64", false); }) != unheld ||
        localZone.children().size() != 1) {
        return failed("a zone that no std::shared_ptr holds makes no container");
    }
    const std::string noType = refusal([] { withElementTypeOf(ArrayTypeId::ByteString, [](auto) { return 0; }); });
    if (noType != "no element type has the code " + std::to_string(static_cast<int>(ArrayTypeId::ByteString))) {
        return failed("the element type of a code that has none is refused");
    }
    const char* noText = nullptr;
    if (refusal([&] { Array{noText}; }) != "Array: null text") return failed("an array of a null text is refused");
    const Array text("a");
    if (text == noText || !(text != noText)) return failed("an array differs from a null text");
    return 0;
}

// Arrays that only C++ can make: from raw buffers and nested vectors, with the shape in the
// order the extents are given and the items in C order; a header without element type, and one
// over no memory.
int checkArraysOnlyCppMakes()
{
    int items[24];
    for (int i = 0; i < 24; ++i) items[i] = i;
    const Array block = arrayfactory::toArray3D<int>(items, true);
    const Array rows = arrayfactory::toArray2D<int>(items, 4, 6, false);
    if (block.shape() != std::vector<size_t>{2, 3, 4} || block.getItemAtIndex<int>(1 * 12 + 2 * 4 + 3) != 23 ||
        rows.shape() != std::vector<size_t>{4, 6} || rows.strides() != std::vector<size_t>{24, 4} ||
        rows.dataPointer() != items) {
        return failed("arrays over raw buffers have the shapes given, in C order");
    }
    std::vector<std::vector<std::vector<int>>> planes(2, std::vector<std::vector<int>>(3, std::vector<int>(4)));
    std::vector<std::vector<int>> lines(4, std::vector<int>(6));
    for (int i = 0; i < 24; ++i) {
        planes[i / 12][i / 4 % 3][i % 4] = i;
        lines[i / 6][i % 6] = i;
    }
    const Array fromPlanes = arrayfactory::toArray3D(planes, true);
    const Array fromLines = arrayfactory::toArray2D(lines, true);
    if (fromPlanes.shape() != std::vector<size_t>{2, 3, 4} || fromLines.shape() != std::vector<size_t>{4, 6} ||
        fromPlanes != block || fromLines != rows || fromPlanes.getItemAtIndex<int>(1 * 12 + 2 * 4 + 3) != 23) {
        return failed("arrays from nested vectors have the shapes of the vectors, planes first, in C order");
    }
    const Array none(ArrayTypeId::None, 0, nullptr, {3}, {0}, nullptr);
    if (none.size() != 0 || !none.isNone() || none.dtype() != "none") return failed("a header without type has no items");
    const Array outside(static_cast<ArrayTypeId>(99), 1, nullptr, {0}, {1}, nullptr);
    if (outside.dtype() != "none") return failed("a code outside the element types reads as the dtype none");
    // A C string equals an array of one text alone.
    char pairBytes[] = "abab";
    const Array pair(ArrayTypeId::ByteString, 2, pairBytes, {2}, {2}, nullptr);
    if (Array(3) == "3" || pair == "ab" || !(pair != "ab") || !(Array("ab") == "ab")) {
        return failed("a C string equals an array of one text alone");
    }
    // The items in order of an array without items, or of items without bytes, are no bytes:
    // nothing is written, not even where there is nowhere to write.
    unsigned char untouched[4] = {7, 7, 7, 7};
    const Array noItems(ArrayTypeId::Int32, 4, nullptr, {0, 3}, {12, 4}, nullptr);
    const Array noBytes(ArrayTypeId::ByteString, 0, pairBytes, {2}, {0}, nullptr);
    for (const char order : {'C', 'F'}) {
        itemorder::itemsInOrder(noItems, order, untouched);
        itemorder::itemsInOrder(noItems, order, nullptr);
        itemorder::itemsInOrder(noBytes, order, untouched);
    }
    if (untouched[0] != 7 || untouched[3] != 7 || !itemorder::itemsInOrder(noBytes, 'C').empty()) {
        return failed("no items, or items without bytes, are copied out as no bytes");
    }
    Array nowhere(ArrayTypeId::Int32, 4, nullptr, {2}, {4}, nullptr);
    if (refusal([&] { nowhere.getItemAtIndex<int>(0); }) !=
        "getItemAtIndex: index 0 out of range for the 0 items of the memory that the array spans (valid: none)") {
        return failed("an array over no memory has no item to hand out");
    }
    return 0;
}

// In a program that sets no interrupt check (io::setInterruptCheck), a writer waits for another
// writer of its file (here the lock of another open file description on its lock file, released
// after a while by another thread) and then writes.
int checkWriterWaitsWithoutInterruptCheck(const std::filesystem::path& temp)
{
    using namespace std::chrono_literals;
    const std::filesystem::path folder = newFolder(temp);
    if (folder.empty()) return 1;
    const std::string file = (folder / "t.yaml").string();
    int rc = 0;
    const int held = ::open((folder / ".t.yaml.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    if (held < 0 || ::fcntl(held, F_OFD_SETLK, &range) != 0) {
        std::printf("failed: a lock for the check: %s\n", std::strerror(errno));
        rc = 1;
    } else {
        std::thread release([held] {
            std::this_thread::sleep_for(300ms);
            ::close(held);
        });
        const auto start = std::chrono::steady_clock::now();
        try {
            io::yaml::write_node(file, std::make_shared<Node>("waited", ""));
        } catch (const std::exception& error) {
            std::printf("failed: a write that waits for the lock: %s\n", error.what());
            rc = 1;
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        release.join();
        if (rc == 0 && (waited < 250ms || io::yaml::read(file)->name() != "waited")) {
            rc = failed("a writer without an interrupt check waits for the lock and then writes");
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return rc;
}

// A view of one item at count places (a stride of 0), which holds more bytes than the machine
// (2^61 - 1 int64 items) or than size_t counts (2^61 of them), is refused by the YAML writer
// before the file is made: writing it would not end before the disk or the memory does.
int checkYamlWriterRefusesViewsBeyondMemory(const std::filesystem::path& temp)
{
    const std::filesystem::path folder = newFolder(temp);
    if (folder.empty()) return 1;
    const std::string file = (folder / "wide.yaml").string();
    const size_t memory = static_cast<size_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    int64_t item = 7;
    auto refusalOf = [&](size_t count) {
        auto wide = std::make_shared<Node>("wide", "DataArray_t");
        wide->setData(std::make_shared<Array>(ArrayTypeId::Int64, 8, &item, std::vector<size_t>{count},
                                              std::vector<size_t>{0}, nullptr));
        return refusal([&] { io::yaml::write_node(file, wide); });
    };
    const size_t most = (size_t{1} << 61) - 1;
    int rc = 0;
    const std::string beyondMemory = "yaml: node 'wide': the data declares " + std::to_string(most * 8) +
                                     " bytes, more than the " + std::to_string(memory) +
                                     " bytes of this machine's memory in '" + file + "'";
    if (refusalOf(most) != beyondMemory ||
        refusalOf(most + 1) != "yaml: node 'wide': the declared size of the data overflows in '" + file + "'") {
        rc = failed("the YAML writer refuses a view of more bytes than the machine's memory or size_t holds");
    } else if (std::filesystem::exists(file)) {
        rc = failed("a view refused by the YAML writer leaves no file");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return rc;
}

// Children whose places in the index by name wrap past the end of its table (of 16 slots, for
// 10 children: three names whose hashes lead to its last slot, one to the slot before, six of
// one slot each in its middle) are found by name after others leave: the one before the last
// slot (those after it stay, their place lying after the gap), then the first in the last slot
// (those after it move back).
int checkNameIndexWrapsAround()
{
    const auto slotOf = [](const std::string& name) { return std::hash<std::string_view>{}(name) & 15; };
    std::vector<std::string> names(7);  // the middle six, and the one before the last slot
    std::vector<std::string> wrapping;
    for (int i = 0; wrapping.size() < 3 || std::find(names.begin(), names.end(), "") != names.end(); ++i) {
        const std::string name = "n" + std::to_string(i);
        const size_t slot = slotOf(name);
        if (slot == 15 && wrapping.size() < 3) wrapping.push_back(name);
        if (slot >= 4 && slot < 10 && names[slot - 4].empty()) names[slot - 4] = name;
        if (slot == 14 && names[6].empty()) names[6] = name;
    }
    names.insert(names.end(), wrapping.begin(), wrapping.end());
    auto parent = std::make_shared<Node>("p", "");
    for (const auto& name : names) parent->addChild(std::make_shared<Node>(name, ""));
    for (const auto& leaving : {names[6], wrapping[0]}) {
        parent->findChild(leaving)->detach();
        names.erase(std::find(names.begin(), names.end(), leaving));
        for (const auto& name : names) {
            const auto child = parent->findChild(name);
            if (!child || child->name() != name) return failed("a child whose place wraps is found by name");
        }
        if (parent->findChild(leaving) || parent->children().size() != names.size()) {
            return failed("a child gone from an index whose places wrap is not found");
        }
    }
    return 0;
}

// A node of one item of T's own element type, holding value.
template <typename T>
std::shared_ptr<Node> oneItemNode(const std::string& name, const std::string& type, T value)
{
    auto node = std::make_shared<Node>(name, type);
    node->setData(std::make_shared<Array>(value));
    return node;
}

// The searches by a value of T find the nodes of one item of T equal to it, within the depth
// asked, in depth-first order, and no other: not the value in another element type, not two
// items of it, not another value, not a node without data.
template <typename T>
bool scalarSearchesFind()
{
    using Other = std::conditional_t<std::is_same_v<T, double>, float, double>;
    const T value = static_cast<T>(7);
    const T another = static_cast<T>(std::is_same_v<T, bool> ? 0 : 8);
    auto root = std::make_shared<Node>("root", "");
    auto otherType = oneItemNode<Other>("otherType", "DataArray_t", static_cast<Other>(value));
    auto pair = std::make_shared<Node>("pair", "DataArray_t");
    pair->setData(std::make_shared<Array>(arrayfactory::full<T>({2}, value)));
    auto empty = std::make_shared<Node>("empty", "DataArray_t");
    auto first = oneItemNode<T>("first", "DataArray_t", value);
    auto wrapper = std::make_shared<Node>("wrapper", "W");
    auto deep = oneItemNode<T>("deep", "Deep_t", value);
    auto anotherValue = oneItemNode<T>("another", "DataArray_t", another);
    root->addChildren({otherType, pair, empty, wrapper, first, anotherValue});
    wrapper->addChild(deep);
    const Navigation& search = root->pick();
    using Found = std::vector<std::shared_ptr<Node>>;
    return search.childByData(value) == first && search.childByData(static_cast<T>(another)) == anotherValue &&
           search.byData(value, 1) == first && search.byData(value, 2) == deep && search.byData(value, 0) == nullptr &&
           search.allByData(value, 1) == Found{first} && search.allByData(value, 2) == Found{deep, first} &&
           search.byAnd("", "DataArray_t", value, 2) == first && search.byAnd("deep", "", value, 2) == deep &&
           search.byAnd("first", "Deep_t", value, 2) == nullptr && search.byAnd("", "", another, 1) == anotherValue &&
           search.allByAnd("", "", value, 2) == Found{deep, first} &&
           search.allByAnd("", "DataArray_t", value, 2) == Found{first} &&
           search.allByAnd("pair", "", value, 2).empty();
}

template <typename... Ts>
bool scalarSearchesFindForEach(element_types::Pack<Ts...>)
{
    return (scalarSearchesFind<Ts>() && ...);
}

// A search by the value of an element type that Python does not hand over (int8, uint16,
// float32, ...) tells the element types apart as those of Python do.
int checkScalarSearchesOfEveryType()
{
    if (!scalarSearchesFindForEach(element_types::All{})) {
        return failed("a search by a value of every element type finds the one-item arrays of that type holding it");
    }
    return 0;
}

}  // namespace

int main()
{
    // The temporary folder of the files, TMPDIR (else /tmp), found first: one that is no folder
    // is said once, before the checks take their time, and the checks that write no file run.
    std::error_code noTemp;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(noTemp);
    if (noTemp) {
        const char* tmpdir = std::getenv("TMPDIR");
        std::printf("not run: the checks that write files: the temporary folder TMPDIR=%s: %s\n", tmpdir ? tmpdir : "",
                    noTemp.message().c_str());
    }
    if (int rc = checkDeepParameters()) return rc;
    if (int rc = checkParameterOrder()) return rc;
    if (int rc = checkReadOnlyItemReference()) return rc;
    if (int rc = checkNewNodeNames()) return rc;
    if (int rc = checkDefaultPrinting()) return rc;
    if (int rc = checkDestructionAllocatesNothing()) return rc;
    if (int rc = checkDataThatIsNotAnArray(noTemp ? nullptr : &temp)) return rc;
    if (int rc = checkRefusalsOnlyCppReaches()) return rc;
    if (int rc = checkOwnersThatTreesHold()) return rc;
    if (int rc = checkArraysOnlyCppMakes()) return rc;
    if (int rc = checkNameIndexWrapsAround()) return rc;
    if (int rc = checkScalarSearchesOfEveryType()) return rc;
    if (!noTemp) {
        if (int rc = checkWriterWaitsWithoutInterruptCheck(temp)) return rc;
        if (int rc = checkYamlWriterRefusesViewsBeyondMemory(temp)) return rc;
    }

    auto zone = std::make_shared<Zone>("z");
    if (namesOf(*zone) != std::vector<std::string>{"ZoneType"}) return failed("a new zone holds ZoneType alone");
    if (zone->children()[0]->parent().lock() != zone) return failed("ZoneType's parent is the zone");

    auto grid = std::make_shared<Node>("GridCoordinates", "GridCoordinates_t");
    grid->attachTo(zone, -1, true);
    auto solution = std::make_shared<Node>("FlowSolution", "FlowSolution_t");
    solution->attachTo(zone, -1, true);
    auto field = std::make_shared<Node>("f", "DataArray_t");
    field->setData(std::make_shared<Array>(2.0));
    field->attachTo(solution, -1, true);

    const std::vector<std::string> before = namesOf(*zone);
    const auto& children = zone->children();
    size_t visited = 0;
    for (const auto& child : children) {
        if (!zone->isStructured() || zone->isUnstructured()) return failed("the zone is structured");
        if (!zone->isEmpty()) return failed("a grid without arrays leaves the zone empty");
        if (zone->allFields(true, false, false).size() != 1) return failed("allFields finds the one field");
        if (zone->xyz(true).size() != 3) return failed("xyz gives three entries");
        if (zone->inferLocation("FlowSolution") != "Vertex") return failed("inferLocation");
        if (zone->shapeOfCoordinates().size() != 0 || zone->dim() != 1) return failed("the default shape");
        if (child->name().empty()) return failed("every child has a name");
        ++visited;
    }
    if (visited != before.size() || namesOf(*zone) != before) return failed("queries leave the children as they are");
    if (zone->pick().childByName("ZoneType") != zone->children()[0]) return failed("pick finds ZoneType first");

    {
        // A zone that no shared pointer owns still has its ZoneType child, which sees no owner above.
        Zone local("local");
        if (namesOf(local) != std::vector<std::string>{"ZoneType"}) return failed("a local zone holds ZoneType");
        if (!local.children()[0]->parent().expired()) return failed("a local zone is no shared parent");
        if (!local.isStructured()) return failed("a local zone is structured");
    }

    std::shared_ptr<Node> orphan;
    {
        auto gone = std::make_shared<Zone>("gone");
        orphan = gone->children()[0];
    }
    if (orphan->parent().lock() || orphan->path() != "ZoneType" || orphan->root() != orphan) {
        return failed("a child that outlives its zone is a root");
    }
    std::puts(noTemp ? "ok: every other check" : "ok");
    return noTemp ? 1 : 0;
}
