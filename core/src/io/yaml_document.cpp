// libyaml's event parser, one event at a time (it keeps its own state stack and recurses into
// nothing), into the flat values of one document.

#include "io/yaml_document.hpp"

#include <yaml.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/limits.hpp"
#include "io/tree_walk.hpp"

namespace io::yaml {

namespace {

using detail::Failure;

// Collections nested at most: two per node level, then a node's data mapping, its items list
// and a list of byte values.
constexpr size_t maximumNesting = 2 * limits::maximumDepth + 2;

// The plain scalars that YAML reads as null; an empty one too.
bool isNull(std::string_view text)
{
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

class Parser {
public:
    Parser(std::string_view text, const Failure& fail) : fail_(fail)
    {
        if (!yaml_parser_initialize(&parser_)) throw std::bad_alloc();
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    ~Parser() { yaml_parser_delete(&parser_); }

    // The next event into event; malformed text refused with libyaml's account of it.
    void parse(yaml_event_t& event)
    {
        if (yaml_parser_parse(&parser_, &event)) return;
        if (parser_.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
        std::string what = parser_.problem ? parser_.problem : "unknown error";
        if (parser_.error == YAML_READER_ERROR) {
            what += " at byte " + std::to_string(parser_.problem_offset);
        } else {
            what = "line " + std::to_string(parser_.problem_mark.line + 1) + ", column " +
                   std::to_string(parser_.problem_mark.column + 1) + ": " + what;
            if (parser_.context) {
                what += std::string(" ") + parser_.context + " at line " +
                        std::to_string(parser_.context_mark.line + 1);
            }
        }
        fail_("malformed YAML (" + what + ")");
    }

private:
    const Failure& fail_;
    yaml_parser_t parser_;
};

// One event, released when it goes out of scope.
class Event {
public:
    explicit Event(Parser& parser) { parser.parse(event_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() { yaml_event_delete(&event_); }
    const yaml_event_t& operator*() const { return event_; }

private:
    yaml_event_t event_;
};

class Builder {
public:
    Builder(std::vector<Value>& values, std::string& texts, const Failure& fail)
        : values_(values), texts_(texts), fail_(fail)
    {
    }

    void build(std::string_view input)
    {
        Parser parser(input, fail_);
        size_t documents = 0;
        for (;;) {
            const Event event(parser);
            const yaml_event_t& e = *event;
            const size_t line = e.start_mark.line + 1;
            switch (e.type) {
            case YAML_DOCUMENT_START_EVENT:
                if (++documents > 1) fail_("the file holds more than one document");
                break;
            case YAML_STREAM_END_EVENT:
                if (values_.empty()) fail_("the file holds no tree");
                return;
            case YAML_ALIAS_EVENT: refuse(line, "aliases");
            case YAML_SCALAR_EVENT: scalar(e, line); break;
            case YAML_SEQUENCE_START_EVENT:
                open(Value::Kind::Sequence, e.data.sequence_start.anchor, e.data.sequence_start.tag, line);
                break;
            case YAML_MAPPING_START_EVENT:
                open(Value::Kind::Mapping, e.data.mapping_start.anchor, e.data.mapping_start.tag, line);
                break;
            case YAML_SEQUENCE_END_EVENT: close(); break;
            case YAML_MAPPING_END_EVENT: checkKeys(values_[close()]); break;
            default: break;
            }
        }
    }

private:
    [[noreturn]] void refuse(size_t line, const char* what)
    {
        fail_("line " + std::to_string(line) + ": " + what + " are not allowed in a tree file");
    }

    // Only the non-specific tag "!" passes: it makes a scalar a text, as quotes do.
    void refuseAnchorAndTag(const yaml_char_t* anchor, const yaml_char_t* tag, size_t line)
    {
        if (anchor != nullptr) refuse(line, "anchors");
        if (tag != nullptr && std::strcmp(reinterpret_cast<const char*>(tag), "!") != 0) refuse(line, "tags");
    }

    void add(const Value& value)
    {
        if (!open_.empty()) ++values_[open_.back()].count;
        values_.push_back(value);
    }

    void scalar(const yaml_event_t& e, size_t line)
    {
        const auto& s = e.data.scalar;
        refuseAnchorAndTag(s.anchor, s.tag, line);
        const std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
        Value value;
        value.line = line;
        value.plain = s.tag == nullptr && s.style == YAML_PLAIN_SCALAR_STYLE;
        if (!value.plain || !isNull(text)) {
            value.kind = Value::Kind::Scalar;
            value.offset = texts_.size();
            value.count = text.size();
            texts_.append(text);
        }
        add(value);
    }

    void open(Value::Kind kind, const yaml_char_t* anchor, const yaml_char_t* tag, size_t line)
    {
        refuseAnchorAndTag(anchor, tag, line);
        if (open_.size() >= maximumNesting) {
            fail_("line " + std::to_string(line) + ": " + detail::tooDeepMessage());
        }
        Value value;
        value.kind = kind;
        value.line = line;
        add(value);
        open_.push_back(values_.size() - 1);
    }

    // Ends the innermost collection; its index.
    size_t close()
    {
        const size_t index = open_.back();
        open_.pop_back();
        values_[index].span = values_.size() - index;
        return index;
    }

    // Every key a text, each once: sorted, a repeated key lies next to its twin.
    void checkKeys(const Value& map)
    {
        keys_.clear();
        for (const Value* key = map.firstItem(); key != map.pastItems(); key = key->next()->next()) {
            if (key->kind != Value::Kind::Scalar) {
                fail_("line " + std::to_string(key->line) + ": a mapping key is not a text");
            }
            keys_.emplace_back(std::string_view(texts_.data() + key->offset, key->count), key->line);
        }
        std::stable_sort(keys_.begin(), keys_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = 1; k < keys_.size(); ++k) {
            if (keys_[k].first == keys_[k - 1].first) {
                fail_("line " + std::to_string(std::max(keys_[k].second, keys_[k - 1].second)) + ": the key '" +
                      std::string(keys_[k].first) + "' appears twice in a mapping");
            }
        }
    }

    std::vector<Value>& values_;
    std::string& texts_;
    const Failure& fail_;
    // The indices of the open collections, innermost last.
    std::vector<size_t> open_;
    std::vector<std::pair<std::string_view, size_t>> keys_;
};

}  // namespace

Document::Document(std::string_view text, const Failure& fail)
{
    // The texts of the scalars are never longer than the file; room for a value per eight
    // bytes saves most regrowing (pages reserved and never touched cost nothing).
    texts_.reserve(text.size());
    values_.reserve(text.size() / 8 + 1);
    Builder(values_, texts_, fail).build(text);
}

}  // namespace io::yaml
