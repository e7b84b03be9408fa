#pragma once

// The one YAML document of a tree file as the events of libyaml's parser, read from the file in
// chunks: the reader builds the tree from them as they come, so that reading takes the memory
// of the tree and of libyaml's small buffers, never that of the whole text or of a copy of it,
// and a file refused early is read no further. The events refuse what tree files never hold
// (anchors, aliases, tags other than the non-specific "!", nesting beyond the limit, a second
// document) and malformed text, with libyaml's account of it (line and column, or byte).

#include <yaml.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "io/failure.hpp"
#include "io/files.hpp"

namespace io::yaml {

// An event as the reader sees it; its text is valid until the next event.
struct Event {
    enum class Kind : unsigned char { Scalar, SequenceStart, SequenceEnd, MappingStart, MappingEnd, End };
    Kind kind = Kind::End;
    size_t line = 0;
    // A scalar's text.
    std::string_view text;
    // A scalar without quotes, tag or block style: the only kind that reads as a number.
    bool plain = false;
    // A plain scalar that YAML reads as null (an empty one too).
    bool null = false;

    bool opens() const { return kind == Kind::SequenceStart || kind == Kind::MappingStart; }
    bool closes() const { return kind == Kind::SequenceEnd || kind == Kind::MappingEnd; }
};

class Events {
public:
    // The events of the file that input opened, no more than its size at open; errors through
    // fail.
    Events(const detail::InputFile& input, const detail::Failure& fail);
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;
    ~Events();

    // The next event of the document's values; End after the last.
    const Event& next();

    // How much of the file has been read.
    size_t bytesRead() const { return done_; }

private:
    static int readChunk(void* self, unsigned char* buffer, size_t size, size_t* got);
    [[noreturn]] void refuseParse();
    [[noreturn]] void refuse(size_t line, const char* what) const;
    void refuseAnchorAndTag(const yaml_char_t* anchor, const yaml_char_t* tag, size_t line) const;

    const detail::Failure& fail_;
    int fd_ = -1;
    size_t size_ = 0;
    size_t done_ = 0;
    int readError_ = 0;
    yaml_parser_t parser_;
    yaml_event_t event_;
    bool held_ = false;
    size_t documents_ = 0;
    size_t nesting_ = 0;
    Event current_;
};

}  // namespace io::yaml
