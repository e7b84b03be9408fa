#pragma once

// A node's data as Python objects, for the binding units that do not include Array.hpp: the
// array units define these conversions, so that a change of Array.hpp rebuilds only them.

#include <pybind11/pybind11.h>

#include <memory>
#include <vector>

class Data;

namespace binding {

// A Python object of the type Array, or None; named in signatures as pybind11 names Array
// where the type is not yet registered.
class DataObject : public pybind11::object {
public:
    using object::object;
};

// The Array of data as its Python object; None for null data and for data that is not an Array.
DataObject dataObject(const std::shared_ptr<Data>& data);
std::vector<DataObject> dataObjects(const std::vector<std::shared_ptr<Data>>& data);

// A copy of the Array that the object holds (sharing its items), or null for an object that is
// not of the type Array.
std::shared_ptr<Data> arrayCopyOf(pybind11::handle object);

// An argument of the type Array, as pybind11 loads a const Array&: its Array, seen as Data.
struct ArrayArgument {
    const Data* data = nullptr;
};

// The Array that the object holds, or null for an object that is not of the type Array or holds
// no value.
const Data* arrayOf(pybind11::handle object, bool convert);

}  // namespace binding

template <>
struct pybind11::detail::handle_type_name<binding::DataObject> {
    static constexpr auto name = const_name("Array");
};

namespace pybind11::detail {

template <>
struct type_caster<binding::ArrayArgument> {
    PYBIND11_TYPE_CASTER(binding::ArrayArgument, const_name("Array"));

    bool load(handle src, bool convert)
    {
        value.data = binding::arrayOf(src, convert);
        return value.data != nullptr;
    }
};

}  // namespace pybind11::detail
