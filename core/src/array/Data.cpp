// The base class of a node's data.

#include "core/Data.hpp"

// Out of line, so that the type information of Data lives in the library.
Data::~Data() = default;
