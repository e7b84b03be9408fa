#pragma once

// The typed loops of Array's comparisons, assignments and compound operators. Each takes the
// walk that the operator has planned and picks its element types once per call. They know
// nothing of Array, so that a change of Array.hpp does not rebuild them, the bulk of the
// operators' code. Three sources define them (item_comparisons.cpp, item_assignments.cpp,
// item_arithmetic.cpp), objects of about the same build time that two cores build side by side.

#include "core/ArrayType.hpp"
#include "array/elementwise.hpp"

namespace core_detail {

enum class Op { Add, Subtract, Multiply, Divide };

// Whether each item of the walk's first operand has the value of its item of the second:
// numbers of element types a and b, compared exactly.
bool sameItems(ArrayTypeId a, ArrayTypeId b, const Walk& walk);

// Refuses numbers of element type from (the walk's one operand) that items of element type to
// cannot hold, naming the first in the walk's order: "operator=: the value V cannot be held by
// T items".
void requireAssignable(ArrayTypeId to, ArrayTypeId from, const Walk& values);

// Writes each item of the walk's first operand (element type to) from its item of the second
// (element type from), converted.
void convertItems(ArrayTypeId to, ArrayTypeId from, const Walk& walk);

// Writes value into each item of the walk's operand.
template <typename T>
void storeEach(const Walk& walk, T value);

// item = item op value, for each item of the walk's operand.
template <Op op, typename T>
void combineEach(const Walk& walk, T value);

// item = item op operand item, for each pair of the walk: numbers of element type id. An
// integer division by an operand item of zero is refused before any item changes:
// "operator/=: integer division by zero".
template <Op op>
void combinePairs(ArrayTypeId id, const Walk& walk);

}  // namespace core_detail
