#pragma once

// The one YAML document of a tree file as libyaml's event parser reads it, held flat: every
// value in document order in one array, every scalar's text in one buffer. Parsing refuses
// what tree files never hold (anchors, aliases, tags other than the non-specific "!", a key
// that is no text or appears twice in a mapping, nesting beyond the limit, a second
// document) and keeps nothing but the values, so that reading a file of many numbers makes
// no string per number.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "io/failure.hpp"

namespace io::yaml {

// A value: null, a scalar, a sequence, or a mapping whose keys and values alternate. A
// collection's items follow it in the array, each with what it holds, so that the next item
// lies span values further.
struct Value {
    enum class Kind : unsigned char { Null, Scalar, Sequence, Mapping };
    Kind kind = Kind::Null;
    // A scalar without quotes, tag or block style: the only kind that reads as a number.
    bool plain = false;
    size_t line = 0;
    // The values this one takes in the array, itself included.
    size_t span = 1;
    // A collection's items, a scalar's text length.
    size_t count = 0;
    // Where a scalar's text starts in the document's texts.
    size_t offset = 0;

    const Value* firstItem() const { return this + 1; }
    const Value* pastItems() const { return this + span; }
    const Value* next() const { return this + span; }
};

// The items of a collection in order: for (const Value& item : Items(sequence)).
class Items {
public:
    class Iterator {
    public:
        explicit Iterator(const Value* value) : value_(value) {}
        const Value& operator*() const { return *value_; }
        Iterator& operator++()
        {
            value_ = value_->next();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return value_ != other.value_; }

    private:
        const Value* value_;
    };

    explicit Items(const Value& collection) : collection_(collection) {}
    Iterator begin() const { return Iterator(collection_.firstItem()); }
    Iterator end() const { return Iterator(collection_.pastItems()); }

private:
    const Value& collection_;
};

class Document {
public:
    // Parses text, the whole file; errors through fail.
    Document(std::string_view text, const detail::Failure& fail);

    // The document's top value.
    const Value& top() const { return values_.front(); }
    std::string_view text(const Value& scalar) const { return {texts_.data() + scalar.offset, scalar.count}; }

private:
    std::vector<Value> values_;
    std::string texts_;
};

}  // namespace io::yaml
