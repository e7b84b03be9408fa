#pragma once

// ParameterValue, the nested value that Node::setParameters stores and getParameters gives back.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Data.hpp"
#include "core/export.hpp"

// A tagged parameter value: nothing, a data object, named entries in order, or items in order.
// Only the field of the value's kind is meaningful. Copies and destruction walk the nesting
// with an explicit stack, so that any depth is safe; a move takes the whole value over.
struct CORE_API ParameterValue {
    enum class Kind : int32_t { Null = 0, Data = 1, Dict = 2, List = 3 };

    ParameterValue() = default;
    ParameterValue(const ParameterValue& other);
    ParameterValue(ParameterValue&& other) noexcept;
    ParameterValue& operator=(const ParameterValue& other);
    ParameterValue& operator=(ParameterValue&& other) noexcept;
    ~ParameterValue();

    Kind kind = Kind::Null;
    std::shared_ptr<::Data> data;
    std::vector<std::pair<std::string, ParameterValue>> dict;
    std::vector<ParameterValue> list;

    static ParameterValue makeNull();
    static ParameterValue makeData(std::shared_ptr<::Data> data);
    static ParameterValue makeDict(std::vector<std::pair<std::string, ParameterValue>> entries);
    static ParameterValue makeList(std::vector<ParameterValue> items);
};
