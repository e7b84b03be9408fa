/*
 * Builds ParameterValue variants. makeNull returns the default-constructed value. The other
 * factories set kind to Data, Dict or List and move the payload into the one member that kind
 * uses.
 */
#include "core/ParameterValue.hpp"

ParameterValue ParameterValue::makeNull() { return ParameterValue{}; }

ParameterValue ParameterValue::makeData(std::shared_ptr<::Data> data)
{
    ParameterValue value;
    value.kind = Kind::Data;
    value.data = std::move(data);
    return value;
}

ParameterValue ParameterValue::makeDict(std::vector<std::pair<std::string, ParameterValue>> entries)
{
    ParameterValue value;
    value.kind = Kind::Dict;
    // The dict entries keep their given order and any duplicate keys, since the vector is moved in
    // as it is.
    value.dict = std::move(entries);
    return value;
}

ParameterValue ParameterValue::makeList(std::vector<ParameterValue> items)
{
    ParameterValue value;
    value.kind = Kind::List;
    value.list = std::move(items);
    return value;
}
