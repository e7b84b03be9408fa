// libyaml's event parser, one event at a time (it keeps its own state stack and recurses into
// nothing), fed from the file in chunks.

#include "io/yaml_document.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "core/limits.hpp"
#include "io/tree_walk.hpp"

namespace io::yaml {

namespace {

// Collections nested at most: two per node level, then a node's data mapping, its items list
// and a list of byte values.
constexpr size_t maximumNesting = 2 * limits::maximumDepth + 2;

// The plain scalars that YAML reads as null; an empty one too.
bool isNull(std::string_view text)
{
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

}  // namespace

Events::Events(const detail::InputFile& input, const detail::Failure& fail) : fail_(fail), size_(input.size())
{
    // A descriptor of its own on the very file that input opened.
    fd_ = ::open(input.path().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) fail_.system("cannot open the file", errno);
    if (!yaml_parser_initialize(&parser_)) {
        ::close(fd_);
        fail_.outOfMemory({});
    }
    yaml_parser_set_input(&parser_, &Events::readChunk, this);
}

Events::~Events()
{
    if (held_) yaml_event_delete(&event_);
    yaml_parser_delete(&parser_);
    ::close(fd_);
}

int Events::readChunk(void* self, unsigned char* buffer, size_t size, size_t* got)
{
    auto* events = static_cast<Events*>(self);
    *got = 0;
    const size_t left = events->size_ - events->done_;
    if (left == 0) return 1;
    for (;;) {
        const ssize_t n = ::pread(events->fd_, buffer, std::min(size, left), static_cast<off_t>(events->done_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            events->readError_ = errno;
            return 0;
        }
        // Nothing more when the file has shrunk since it was opened.
        if (n == 0) events->size_ = events->done_;
        events->done_ += static_cast<size_t>(n);
        *got = static_cast<size_t>(n);
        return 1;
    }
}

void Events::refuseParse()
{
    if (readError_ != 0) fail_.system("cannot read the file", readError_);
    if (parser_.error == YAML_MEMORY_ERROR) fail_.outOfMemory({});
    // GCOVR_EXCL_BR_START: libyaml names the problem of each error but a lack of memory
    std::string what = parser_.problem ? parser_.problem : "unknown error";
    // GCOVR_EXCL_BR_STOP
    if (parser_.error == YAML_READER_ERROR) {
        what += " at byte " + std::to_string(parser_.problem_offset);
    } else {
        what = "line " + std::to_string(parser_.problem_mark.line + 1) + ", column " +
               std::to_string(parser_.problem_mark.column + 1) + ": " + what;
        if (parser_.context) {
            what += std::string(" ") + parser_.context + " at line " + std::to_string(parser_.context_mark.line + 1);
        }
    }
    fail_("malformed YAML (" + what + ")");
}

void Events::refuse(size_t line, const char* what) const
{
    fail_("line " + std::to_string(line) + ": " + what + " are not allowed in a tree file");
}

// Only the non-specific tag "!" passes: it makes a scalar a text, as quotes do.
void Events::refuseAnchorAndTag(const yaml_char_t* anchor, const yaml_char_t* tag, size_t line) const
{
    if (anchor != nullptr) refuse(line, "anchors");
    if (tag != nullptr && std::strcmp(reinterpret_cast<const char*>(tag), "!") != 0) refuse(line, "tags");
}

const Event& Events::next()
{
    for (;;) {
        if (held_) {
            yaml_event_delete(&event_);
            held_ = false;
        }
        if (!yaml_parser_parse(&parser_, &event_)) refuseParse();
        held_ = true;
        const yaml_event_t& e = event_;
        current_ = Event{};
        current_.line = e.start_mark.line + 1;
        switch (e.type) {
        case YAML_DOCUMENT_START_EVENT:
            if (++documents_ > 1) fail_("the file holds more than one document");
            continue;
        case YAML_STREAM_END_EVENT: current_.kind = Event::Kind::End; return current_;
        case YAML_ALIAS_EVENT: refuse(current_.line, "aliases");
        case YAML_SCALAR_EVENT: {
            const auto& s = e.data.scalar;
            refuseAnchorAndTag(s.anchor, s.tag, current_.line);
            current_.kind = Event::Kind::Scalar;
            current_.text = std::string_view(reinterpret_cast<const char*>(s.value), s.length);
            current_.plain = s.tag == nullptr && s.style == YAML_PLAIN_SCALAR_STYLE;
            current_.null = current_.plain && isNull(current_.text);
            return current_;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
            const bool sequence = e.type == YAML_SEQUENCE_START_EVENT;
            refuseAnchorAndTag(sequence ? e.data.sequence_start.anchor : e.data.mapping_start.anchor,
                               sequence ? e.data.sequence_start.tag : e.data.mapping_start.tag, current_.line);
            if (nesting_ >= maximumNesting) {
                fail_("line " + std::to_string(current_.line) + ": " + detail::tooDeepMessage());
            }
            ++nesting_;
            current_.kind = sequence ? Event::Kind::SequenceStart : Event::Kind::MappingStart;
            return current_;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            --nesting_;
            current_.kind = e.type == YAML_SEQUENCE_END_EVENT ? Event::Kind::SequenceEnd : Event::Kind::MappingEnd;
            return current_;
        default: continue;
        }
    }
}

}  // namespace io::yaml
