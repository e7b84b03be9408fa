// The tree operations of Node, node groups with the operators + and /, and parameters as
// plain Python values.

#include "core/python/bindings.hpp"
#include "core/python/builtin_methods.hpp"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <climits>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "array_support/node.hpp"
#include "array_support/node_caster.hpp"
#include "array_support/python_instance.hpp"
#include "core/Node.hpp"
#include "core/NodeGroup.hpp"
#include "core/ParameterValue.hpp"
#include "core/factory.hpp"
#include "core/python/data_objects.hpp"

namespace py = pybind11;

namespace {

// Stores None, an Array, a bool, an int, a float or a str in slot; false for a dict, list or
// tuple, which the caller walks; refuses a value of any other type.
bool scalarFromPython(const py::handle& value, ParameterValue& slot)
{
    if (value.is_none()) {
        slot = ParameterValue::makeNull();
    } else if (std::shared_ptr<Data> array = binding::arrayCopyOf(value)) {
        slot = ParameterValue::makeData(std::move(array));
    } else if (py::isinstance<py::bool_>(value)) {
        slot = ParameterValue::makeData(datafactory::makeDataFrom<bool>(value.cast<bool>()));
    } else if (py::isinstance<py::int_>(value)) {
        const long v = value.cast<long>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
            slot = ParameterValue::makeData(datafactory::makeDataFrom<int>(static_cast<int>(v)));
        } else {
            slot = ParameterValue::makeData(datafactory::makeDataFrom<long>(v));
        }
    } else if (py::isinstance<py::float_>(value)) {
        slot = ParameterValue::makeData(datafactory::makeDataFrom<double>(value.cast<double>()));
    } else if (py::isinstance<py::str>(value)) {
        slot = ParameterValue::makeData(datafactory::makeDataFrom<std::string>(value.cast<std::string>()));
    } else if (py::isinstance<py::dict>(value) || py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        return false;
    } else {
        throw py::type_error("unsupported parameter value of type " + py::str(py::type::of(value)).cast<std::string>());
    }
    return true;
}

// A Python call that failed: MemoryError goes on as std::bad_alloc, so that no further Python
// call is made to describe it (with memory exhausted it would fail in turn); other errors as
// they stand.
[[noreturn]] void pythonCallFailed()
{
    if (PyErr_ExceptionMatches(PyExc_MemoryError)) {
        PyErr_Clear();
        throw std::bad_alloc();
    }
    throw py::error_already_set();
}

py::object made(PyObject* object)
{
    if (object == nullptr) pythonCallFailed();
    return py::reinterpret_steal<py::object>(object);
}

void succeeded(int status)
{
    if (status < 0) pythonCallFailed();
}

// None, an Array, a bool, an int, a float, a str, a dict (str keys) or a list or tuple of such
// values, walked with an explicit stack so that any nesting depth is safe. A dict or list that
// holds itself, at any depth, is refused; one met twice side by side is converted twice.
ParameterValue parameterFromPython(const py::handle& top)
{
    struct Frame {
        PyObject* container;
        std::vector<std::pair<PyObject*, ParameterValue*>> members;  // borrowed from the snapshot
        py::object snapshot;                                            // a list: keeps the members alive
        size_t next = 0;
    };
    ParameterValue result;
    std::vector<Frame> frames;
    std::unordered_set<PyObject*> open;  // the containers being converted, outermost first
    auto convert = [&](const py::handle& value, ParameterValue& slot) {
        if (scalarFromPython(value, slot)) return;
        if (!open.insert(value.ptr()).second) {
            throw py::value_error("set_parameters: a dict or list contains itself");
        }
        Frame frame{value.ptr(), {}, py::object(), 0};
        if (PyDict_Check(value.ptr())) {
            slot.kind = ParameterValue::Kind::Dict;
            frame.snapshot = made(PyDict_Values(value.ptr()));
            slot.dict.reserve(static_cast<size_t>(PyList_GET_SIZE(frame.snapshot.ptr())));
            Py_ssize_t position = 0;
            PyObject* key;
            PyObject* item;
            while (PyDict_Next(value.ptr(), &position, &key, &item)) {
                if (!PyUnicode_Check(key)) {
                    throw py::type_error("parameter names must be str, not " +
                                         py::str(py::type::of(key)).cast<std::string>());
                }
                Py_ssize_t size;
                const char* text = PyUnicode_AsUTF8AndSize(key, &size);
                if (text == nullptr) pythonCallFailed();
                slot.dict.emplace_back(std::string(text, static_cast<size_t>(size)), ParameterValue());
            }
            // No Python code runs between the snapshot and the last key, with the GIL held: a
            // thread of an interpreter without the GIL alone could change the dict in between.
            // GCOVR_EXCL_BR_START
            if (slot.dict.size() != static_cast<size_t>(PyList_GET_SIZE(frame.snapshot.ptr()))) {
                throw py::value_error("set_parameters: a dict changed while it was read");
            }
            // GCOVR_EXCL_BR_STOP
            for (size_t i = 0; i < slot.dict.size(); ++i) {
                frame.members.emplace_back(PyList_GET_ITEM(frame.snapshot.ptr(), i), &slot.dict[i].second);
            }
        } else {
            slot.kind = ParameterValue::Kind::List;
            frame.snapshot = made(PySequence_List(value.ptr()));
            slot.list.resize(static_cast<size_t>(PyList_GET_SIZE(frame.snapshot.ptr())));
            for (size_t i = 0; i < slot.list.size(); ++i) {
                frame.members.emplace_back(PyList_GET_ITEM(frame.snapshot.ptr(), i), &slot.list[i]);
            }
        }
        frames.push_back(std::move(frame));
    };
    convert(top, result);
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next == frame.members.size()) {
            open.erase(frame.container);
            frames.pop_back();
            continue;
        }
        auto [value, slot] = frame.members[frame.next++];
        convert(value, *slot);  // may push a frame: frame is not used after this
    }
    return result;
}

// Null as None, Data as its Array, Dict as a dict, List as a list; containers are made empty and
// filled from an explicit stack.
py::object parameterToPython(const ParameterValue& top)
{
    std::vector<std::pair<const ParameterValue*, py::object>> pending;
    auto convert = [&](const ParameterValue& value) -> py::object {
        // Only a kind outside the enumeration, which no parameter has, falls through the switch.
        switch (value.kind) {  // GCOVR_EXCL_BR_LINE
        case ParameterValue::Kind::Null: return py::none();
        case ParameterValue::Kind::Data: return binding::dataObject(value.data);
        case ParameterValue::Kind::Dict: pending.emplace_back(&value, made(PyDict_New())); return pending.back().second;
        case ParameterValue::Kind::List: pending.emplace_back(&value, made(PyList_New(0))); return pending.back().second;
        }
        return py::none();  // GCOVR_EXCL_BR_LINE
    };
    py::object result = convert(top);
    while (!pending.empty()) {
        auto [value, object] = std::move(pending.back());
        pending.pop_back();
        if (value->kind == ParameterValue::Kind::Dict) {
            for (const auto& [name, item] : value->dict) {
                const py::object key = made(PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr));
                succeeded(PyDict_SetItem(object.ptr(), key.ptr(), convert(item).ptr()));
            }
        } else {
            for (const auto& item : value->list) succeeded(PyList_Append(object.ptr(), convert(item).ptr()));
        }
    }
    return result;
}

// Node.add_child, the call that builds trees node by node, is a plain Python built-in of the
// type (builtin_methods.hpp) for its common form: a node of the type Node itself given a child
// of that type, and maybe override as True or False and a position, by place. Any other call
// (named arguments, a subclass, a conversion, a wrong argument) goes to pybind11's function,
// kept for the whole life of the process, which converts or refuses it as it always did.
PyObject* pybindAddChild = nullptr;
std::string addChildDoc;

PyObject* addChild(PyObject* self, PyObject* const* args, Py_ssize_t count, PyObject* names) noexcept
{
    const Py_ssize_t positional = PyVectorcall_NARGS(count);
    const py::detail::type_info* info = python_instance::simpleSharedType<Node>();
    Node* parent = nullptr;
    if (info != nullptr && names == nullptr && positional >= 1 && positional <= 3 &&
        python_instance::exactValueOf(info, self, parent) && parent != nullptr) {
        const std::shared_ptr<Node>* child = python_instance::exactHolderOf<Node>(info, args[0]);
        const bool flagGiven = positional >= 2;
        const bool flagKnown = !flagGiven || args[1] == Py_True || args[1] == Py_False;
        long position = -1;
        int overflow = 0;
        if (positional == 3) position = PyLong_CheckExact(args[2]) ? PyLong_AsLongAndOverflow(args[2], &overflow) : LONG_MAX;
        if (child != nullptr && flagKnown && overflow == 0 && position >= SHRT_MIN && position <= SHRT_MAX) {
            return binding::translated([&] {
                parent->addChild(*child, flagGiven && args[1] == Py_True, static_cast<short>(position));
                Py_RETURN_NONE;
            });
        }
    }
    // self before the arguments, as pybind11's function of a method takes them.
    const Py_ssize_t total = positional + (names == nullptr ? 0 : PyTuple_GET_SIZE(names));
    std::vector<PyObject*> stack;
    try {
        stack.reserve(static_cast<size_t>(total) + 1);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    stack.push_back(self);
    stack.insert(stack.end(), args, args + total);
    return PyObject_Vectorcall(pybindAddChild, stack.data(), static_cast<size_t>(positional) + 1, names);
}

PyMethodDef addChildMethod{"add_child", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(addChild)),
                           METH_FASTCALL | METH_KEYWORDS, nullptr};

void bindAddChild(py::class_<Node, std::shared_ptr<Node>>& node)
{
    node.def("add_child", &Node::addChild, py::arg("child"), py::arg("override") = false, py::arg("position") = -1);
    // The class holds pybind11's function as an instance method; its doc stays that of the built-in.
    const py::object method = node.attr("__dict__")["add_child"];
    pybindAddChild = Py_NewRef(PyInstanceMethod_Check(method.ptr()) ? PyInstanceMethod_Function(method.ptr()) : method.ptr());
    addChildDoc = py::str(method.attr("__doc__")).cast<std::string>();
    addChildMethod.ml_doc = addChildDoc.c_str();
    binding::setTypeAttribute(node, "add_child",
                              PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(node.ptr()), &addChildMethod));
}

}  // namespace

void bindNodeTree(py::module_& m, py::class_<Node, std::shared_ptr<Node>>& node)
{
    node.def("parent", [](const Node& n) { return n.parent().lock(); })
        .def("add_children", &Node::addChildren, py::arg("nodes"), py::arg("override") = false)
        // attachTo is parent->addChild(this node): so called with the owner that the node caster
        // gave, which keeps the object of a Python subclass alive; attachTo refuses a null parent.
        .def("attach_to", [](const std::shared_ptr<Node>& self, const std::shared_ptr<Node>& parent, short position,
                             bool override) {
            if (!parent) return self->attachTo(parent, position, override);
            parent->addChild(self, override, position);
        }, py::arg("parent"), py::arg("position") = -1, py::arg("override") = false)
        .def("detach", &Node::detach)
        .def("root", &Node::root)
        .def("level", &Node::level)
        .def("position", &Node::position)
        .def("path", &Node::path)
        .def("has_children", &Node::hasChildren)
        .def("children_names", &Node::getChildrenNames)
        .def("has_siblings", &Node::hasSiblings)
        .def("siblings", &Node::siblings, py::arg("include_myself") = true)
        .def("descendants", &Node::descendants)
        .def("swap", [](const std::shared_ptr<Node>& self, const std::shared_ptr<Node>& other) {
            self->swap(other, self);
        }, py::arg("other"))
        .def("copy", &Node::copy, py::arg("deep") = false)
        .def("get_at_path", &Node::getAtPath, py::arg("path"), py::arg("relative") = false)
        .def("merge", &Node::merge, py::arg("other"))
        // Tree files, named by a str or a path.
        .def("write", [](const Node& n, const std::filesystem::path& filename) { n.write(filename.string()); },
             py::arg("filename"))
        .def("reload_node_data", [](Node& n, const std::filesystem::path& filename) {
            n.reloadNodeData(filename.string());
        }, py::arg("filename"))
        .def("save_this_node_only", [](const Node& n, const std::filesystem::path& filename, const std::string& backend) {
            n.saveThisNodeOnly(filename.string(), backend);
        }, py::arg("filename"), py::arg("backend"))
        .def("set_data", [](Node& n, binding::ArrayArgument a) { n.setData(*a.data); }, py::arg("array"))
        .def("set_link_target", &Node::setLinkTarget, py::arg("target_file"), py::arg("target_path"))
        .def("has_link_target", &Node::hasLinkTarget)
        .def("link_target_file", &Node::linkTargetFile)
        .def("link_target_path", &Node::linkTargetPath)
        .def("clear_link_target", &Node::clearLinkTarget)
        .def("get_links", &Node::getLinks)
        .def("set_parameters",
             [](Node& n, const std::string& name, const py::dict& items, const std::string& containerType,
                const std::string& leafType) {
                 return n.setParameters(name, parameterFromPython(items).dict, containerType, leafType);
             },
             py::arg("name"), py::arg("items"), py::arg("container_type") = "UserDefinedData_t",
             py::arg("leaf_type") = "DataArray_t")
        // The entries as (name, value) pairs, in order, which may repeat a name.
        .def("set_parameters",
             [](Node& n, const std::string& name, const std::vector<std::pair<std::string, py::object>>& items,
                const std::string& containerType, const std::string& leafType) {
                 std::vector<std::pair<std::string, ParameterValue>> entries;
                 for (const auto& [key, value] : items) entries.emplace_back(key, parameterFromPython(value));
                 return n.setParameters(name, entries, containerType, leafType);
             },
             py::arg("name"), py::arg("items"), py::arg("container_type") = "UserDefinedData_t",
             py::arg("leaf_type") = "DataArray_t")
        .def("get_parameters", [](const Node& n, const std::string& name) { return parameterToPython(n.getParameters(name)); },
             py::arg("name"))
        .def("print_tree", &Node::printTree, py::arg("max_depth") = 9999, py::arg("highlighted_path") = "",
             py::arg("depth") = 0, py::arg("last") = false, py::arg("prefix") = "")
        .def("__truediv__", [](const std::shared_ptr<Node>& p, const std::shared_ptr<Node>& c) { return p / c; })
        .def("__truediv__", [](const std::shared_ptr<Node>& p, const NodeGroup& g) { return p / g; })
        .def("__add__", [](const std::shared_ptr<Node>& a, const std::shared_ptr<Node>& b) { return a + b; });

    bindAddChild(node);

    py::class_<NodeGroup>(m, "NodeGroup")
        .def(py::init<std::vector<std::shared_ptr<Node>>>(), py::arg("nodes") = std::vector<std::shared_ptr<Node>>{})
        .def("empty", &NodeGroup::empty)
        .def("nodes", &NodeGroup::nodes)
        .def("__add__", [](const NodeGroup& g, const std::shared_ptr<Node>& n) { return g + n; });
}
