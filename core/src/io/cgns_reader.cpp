// Reading CGNS trees from HDF5 files written in the node layout of the CGNS tools.
//
// The reader treats the file as untrusted: every attribute and dataset it reads is checked
// for class, size, dataspace and storage first, each group is visited once, and no declared
// size is allocated before it is known to fit.

#include <hdf5.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Node.hpp"
#include "core/io.hpp"
#include "core/limits.hpp"
#include "io/array_items.hpp"
#include "io/cgns_layout.hpp"
#include "io/cgns_node_lookup.hpp"
#include "io/failure.hpp"
#include "io/files.hpp"
#include "io/hdf5_handles.hpp"
#include "io/hdf5_object_headers.hpp"
#include "io/tree_walk.hpp"
#include "text/utf8.hpp"

namespace io::hdf5::cgns {

namespace {

using detail::Failure;

// The most that deflate compresses: 1032 to 1.
constexpr size_t deflateRatio = 1032;
// Opens of a file that a reader makes at most while writers replace it.
constexpr int maximumOpens = 16;

// An open dataset whose dataspace, type and storage have been checked.
struct Dataset {
    DatasetHandle set;
    H5T_class_t typeClass = H5T_NO_CLASS;
    size_t typeSize = 0;
    bool isSigned = false;
    std::vector<size_t> shape;  // the node's dimensions: HDF5's reversed, none for a scalar
    size_t count = 0;           // items, 0 for a NULL dataspace
};

class Reader {
public:
    Reader(const Failure& fail, hid_t file) : fail_(fail), headers_(file, fail)
    {
        hsize_t size = 0;
        if (H5Fget_filesize(file, &size) < 0) fail_("cannot read the size of the file: " + lastReason());
        fileSize_ = size;
    }

    // A text attribute of at most size bytes and one value; empty when absent and not required.
    std::string textAttribute(hid_t object, const char* name, size_t size, bool required, const std::string& path)
    {
        const std::string what = std::string("the attribute '") + name + "'";
        AttributeHandle attribute(H5Aopen(object, name, H5P_DEFAULT));
        if (!attribute.valid()) {
            H5Eclear2(H5E_DEFAULT);
            if (required) fail_.at(path, "the node has no attribute '" + std::string(name) + "'");
            return {};
        }
        TypeHandle type(H5Aget_type(attribute.get()));
        if (!type.valid() || H5Tget_class(type.get()) != H5T_STRING || H5Tis_variable_str(type.get()) != 0) {
            fail_.at(path, what + " is not a fixed-length text");
        }
        const size_t stored = H5Tget_size(type.get());
        if (stored == 0 || stored > size) {
            fail_.at(path,
                     what + " is a text of " + std::to_string(stored) + " bytes, not 1 to " + std::to_string(size));
        }
        // One value of stored bytes: a buffer of them takes all that HDF5 reads.
        if (H5Aget_storage_size(attribute.get()) != stored) oneValueExpected(attribute.get(), what, path);
        // One value of the attribute's own type fills the buffer, whose last byte stays NUL.
        char buffer[nameSize + 1] = {};
        if (H5Aread(attribute.get(), type.get(), buffer) < 0) {
            fail_.at(path, "cannot read " + what + ": " + lastReason());
        }
        return std::string(buffer, strnlen(buffer, stored));
    }

    // The dataset name of group, its dataspace, type and storage checked: a hard link to a
    // dataset of this file whose declared bytes the file holds.
    Dataset dataset(hid_t group, const char* name, const std::string& path)
    {
        const std::string what = std::string("the dataset '") + name + "'";
        LinkInfo link;
        if (linkInfo(group, name, &link) >= 0) {
            if (!linksChecked_ && link.type != H5L_TYPE_HARD) linkToElsewhere(name, path);
            headers_.checkLink(group, link, what, path);
        } else {
            H5Eclear2(H5E_DEFAULT);
        }
        Dataset result;
        result.set = DatasetHandle(H5Dopen2(group, name, H5P_DEFAULT));
        if (!result.set.valid()) {
            const std::string reason = lastReason();
            if (H5Lexists(group, name, H5P_DEFAULT) <= 0) {
                fail_.at(path, std::string("there is no dataset '") + name + "'");
            }
            fail_.at(path, "cannot open " + what + " (is it a dataset?): " + reason);
        }
        SpaceHandle space(H5Dget_space(result.set.get()));
        const H5S_class_t spaceClass = space.valid() ? H5Sget_simple_extent_type(space.get()) : H5S_NO_CLASS;
        if (spaceClass == H5S_NULL) {
            result.shape = {0};
        } else if (spaceClass == H5S_SCALAR) {
            result.count = 1;
        } else if (spaceClass == H5S_SIMPLE) {
            hsize_t dims[H5S_MAX_RANK];
            const int rank = H5Sget_simple_extent_dims(space.get(), dims, nullptr);
            if (rank < 0 || rank > H5S_MAX_RANK) fail_.at(path, "cannot read the dimensions of " + what);
            for (int k = rank; k-- > 0;) result.shape.push_back(static_cast<size_t>(dims[k]));
            result.count = detail::checkedItemCount(result.shape, fail_, path);
        } else {
            fail_.at(path, "cannot read the dataspace of " + what);
        }
        TypeHandle type(H5Dget_type(result.set.get()));
        if (!type.valid()) fail_.at(path, "cannot read the type of " + what);
        result.typeClass = H5Tget_class(type.get());
        result.typeSize = H5Tget_size(type.get());
        result.isSigned = result.typeClass == H5T_INTEGER && H5Tget_sign(type.get()) == H5T_SGN_2;
        if ((result.typeClass != H5T_INTEGER && result.typeClass != H5T_FLOAT) || result.typeSize == 0 ||
            result.typeSize > 8) {
            fail_.at(path, what + " does not hold integers or floating-point numbers");
        }
        if (result.count > 0) checkStorage(result, what, path);
        return result;
    }

    // The text of an 8-bit integer dataset, up to its first NUL.
    std::string textDataset(hid_t group, const char* name, const std::string& path)
    {
        Dataset set = dataset(group, name, path);
        if (set.typeClass != H5T_INTEGER || set.typeSize != 1 || set.shape.size() > 1) {
            fail_.at(path, std::string("the dataset '") + name + "' is not a text of 8-bit integers");
        }
        const size_t bytes = detail::fileDataByteSize({set.count}, 1, fail_, path);
        std::shared_ptr<void> owner = detail::allocate(bytes, false, fail_, path);
        char* text = static_cast<char*>(owner.get());
        if (bytes > 0 && H5Dread(set.set.get(), H5T_NATIVE_SCHAR, H5S_ALL, H5S_ALL, H5P_DEFAULT, text) < 0) {
            fail_.at(path, std::string("cannot read the dataset '") + name + "': " + lastReason());
        }
        return bytes > 0 ? std::string(text, strnlen(text, bytes)) : std::string();
    }

    // The node's data, as its type code says.
    std::shared_ptr<Data> data(hid_t group, const std::string& code, const std::string& path)
    {
        Dataset set = dataset(group, " data", path);
        const TypeCode* type = typeCodeNamed(code);
        if (type == nullptr) fail_.at(path, "unknown data type code '" + code + "'");
        if (set.typeClass != type->typeClass || set.typeSize != type->size ||
            (type->sign >= 0 && set.isSigned != (type->sign == 1))) {
            fail_.at(path, "the dataset ' data' does not hold the items of type " + code);
        }
        const ArrayTypeId id = type->read;
        const bool isText = id == ArrayTypeId::ByteString;
        std::vector<size_t> shape = std::move(set.shape);
        if (shape.empty()) shape.push_back(1);
        size_t itemSize = itemSizeOfType(id);
        bool zeroed = false;
        if (isText) {
            // The first dimension runs over the characters of each text; texts of no
            // characters are held as one NUL each.
            itemSize = shape.front();
            shape.erase(shape.begin());
            if (shape.empty()) shape.push_back(1);
            if (itemSize == 0) itemSize = 1, zeroed = true;
        }
        const size_t bytes = detail::fileDataByteSize(shape, itemSize, fail_, path);
        std::shared_ptr<void> owner = detail::allocate(bytes, zeroed, fail_, path);
        if (set.count > 0 &&
            H5Dread(set.set.get(), type->memory, H5S_ALL, H5S_ALL, H5P_DEFAULT, owner.get()) < 0) {
            fail_.at(path, "cannot read the data: " + lastReason());
        }
        return detail::arrayOver(id, itemSize, std::move(owner), shape, 'F');
    }

    // The child nodes of a group, in creation order where it is tracked, else by name: its
    // hard links whose names do not begin with a blank, with the objects they lead to.
    // Refuses links to elsewhere and more children than the node count left allows. The
    // links are visited in their index's own order, which HDF5 walks without building a
    // table of them (its table code frees garbage when a damaged group fails half-way), and
    // then sorted.
    struct Child {
        std::string name;
        LinkInfo link;
    };
    std::vector<Child> children(hid_t group, const std::string& path)
    {
        struct Collected {
            std::vector<Child> children;
            size_t limit = 0;
            std::string link;
            std::string ownLink;
            bool tooMany = false;
            bool failed = false;
            bool ordered = true;
        } collected;
        collected.limit = limits::maximumNodeCount - std::min(nodeCount_, limits::maximumNodeCount);
        auto collect = [](hid_t, const char* name, const LinkInfo* info, void* out) -> herr_t {
            auto* c = static_cast<Collected*>(out);
            try {
                if (name[0] == ' ') {
                    if (info->type != H5L_TYPE_HARD && std::strcmp(name, " link") != 0) c->ownLink = name;
                    return 0;
                }
                if (info->type != H5L_TYPE_HARD) {
                    c->link = name;
                    return 1;
                }
                if (c->children.size() == c->limit) {
                    c->tooMany = true;
                    return 1;
                }
                c->ordered = c->ordered && info->corder_valid;
                c->children.push_back({name, *info});
                return 0;
            } catch (...) {
                c->failed = true;
                return -1;
            }
        };
        hsize_t position = 0;
        bool byName = false;
        herr_t status = iterateLinks(group, H5_INDEX_CRT_ORDER, &position, collect, &collected);
        std::string reason = status < 0 ? lastReason() : std::string();
        if (status < 0 && !collected.failed && !tracksCreationOrder(group)) {
            collected.children.clear();
            position = 0;
            byName = true;
            status = iterateLinks(group, H5_INDEX_NAME, &position, collect, &collected);
            if (status < 0) reason = lastReason();
        }
        if (status < 0) fail_.at(path, "cannot list the children: " + (collected.failed ? "out of memory" : reason));
        if (!collected.link.empty()) {
            fail_.at(path, "the child '" + collected.link + "' is an HDF5 link to elsewhere, not a node");
        }
        if (!collected.ownLink.empty()) linkToElsewhere(collected.ownLink.c_str(), path);
        if (collected.tooMany) tooManyNodes();
        std::vector<Child>& found = collected.children;
        if (byName || !collected.ordered) {
            std::sort(found.begin(), found.end(), [](const Child& a, const Child& b) { return a.name < b.name; });
        } else {
            std::sort(found.begin(), found.end(),
                      [](const Child& a, const Child& b) { return a.link.corder < b.link.corder; });
        }
        return std::move(found);
    }

    static bool tracksCreationOrder(hid_t group)
    {
        PropertiesHandle properties(H5Gget_create_plist(group));
        unsigned flags = 0;
        return properties.valid() && H5Pget_link_creation_order(properties.get(), &flags) >= 0 &&
               (flags & H5P_CRT_ORDER_TRACKED) != 0;
    }

    std::shared_ptr<Node> tree(hid_t file)
    {
        headers_.checkRoot();
        GroupHandle root(H5Gopen2(file, "/", H5P_DEFAULT));
        ObjectId rootId;
        if (!root.valid() || !ObjectId::ofObject(root.get(), rootId)) {
            fail_("cannot open the root group: " + lastReason());
        }
        visited_.insert(rootId);
        linksChecked_ = true;
        const bool treeMarked = H5Aexists(root.get(), treeMark) > 0;
        const bool loneMarked = H5Aexists(root.get(), loneMark) > 0;
        H5Eclear2(H5E_DEFAULT);
        if (treeMarked && loneMarked) fail_("the root group is marked both as a tree node and as a lone node");
        std::string markedName;
        if (treeMarked || loneMarked) {
            markedName = textAttribute(root.get(), treeMarked ? treeMark : loneMark, nameSize, true, "");
            detail::checkUtf8(markedName, "node name", fail_, "");
            if (markedName.empty() || markedName.find('/') != std::string::npos) {
                fail_("the root group's mark names the node '" + markedName + "', which cannot be a node name");
            }
        }
        struct Frame {
            GroupHandle group;
            std::shared_ptr<Node> node;  // null for the root group
            std::string path;
            std::vector<Child> children;
            size_t next = 0;
        };
        std::vector<Frame> stack;
        std::vector<std::shared_ptr<Node>> top;
        std::vector<Child> names = children(root.get(), "");
        stack.push_back({std::move(root), nullptr, "", std::move(names), 0});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.children.size()) {
                stack.pop_back();
                continue;
            }
            const Child& child = frame.children[frame.next++];
            const std::string path = frame.path.empty() ? child.name : frame.path + "/" + child.name;
            if (stack.size() > limits::maximumDepth) {
                fail_.at(path, detail::tooDeepMessage());
            }
            if (++nodeCount_ > limits::maximumNodeCount) tooManyNodes();
            // A tree reaches each group once; a group linked twice would be read again and
            // again (a cycle, or a graph that expands to far more nodes than the file holds).
            if (!visited_.insert(ObjectId::ofLink(child.link)).second) {
                fail_.at(path, "the group is reached a second time: the file holds a graph, not a tree");
            }
            detail::requireMemoryHeadroom(fail_, path);
            headers_.checkLink(frame.group.get(), child.link, "the node", path);
            GroupHandle group(H5Gopen2(frame.group.get(), child.name.c_str(), H5P_DEFAULT));
            if (!group.valid()) fail_.at(path, "cannot open the node (is it a group?): " + lastReason());
            // The listing comes first: it sees the node's own links, which the reading trusts.
            std::vector<Child> grandchildren = children(group.get(), path);
            std::shared_ptr<Node> node = read(group.get(), child.name, path);
            if (frame.node) {
                frame.node->addChild(node);
            } else {
                top.push_back(node);
            }
            if (node->hasLinkTarget()) {
                if (!grandchildren.empty()) fail_.at(path, "the link node has children");
                continue;
            }
            // frame and child are not used after this: the push may move them.
            stack.push_back({std::move(group), std::move(node), path, std::move(grandchildren), 0});
        }
        std::vector<std::shared_ptr<Node>> nodes;
        for (const auto& n : top) {
            if (n->name() != versionNodeName) nodes.push_back(n);
        }
        // The tree as the writer marked it: a lone node, or a tree node named by the mark that
        // holds the top nodes. Unmarked, a lone node that is not a CGNS base comes back as the
        // tree, and other top nodes below a "CGNSTree" node.
        if (loneMarked) {
            if (nodes.size() != 1 || nodes.front()->name() != markedName) {
                fail_("the root group is marked as the lone node '" + markedName +
                      "', but the file holds other top nodes than it");
            }
            return nodes.front();
        }
        if (!treeMarked && nodes.size() == 1 && nodes.front()->type() != "CGNSBase_t") return nodes.front();
        auto tree = std::make_shared<Node>(treeMarked ? markedName : std::string("CGNSTree"), "CGNSTree_t");
        for (const auto& n : top) tree->addChild(n);
        return tree;
    }

    // The node of a group, without its children.
    std::shared_ptr<Node> read(hid_t group, const std::string& linkName, const std::string& path)
    {
        detail::checkUtf8(linkName, "node name", fail_, path);
        const std::string name = textAttribute(group, "name", nameSize, false, path);
        if (!name.empty() && name != linkName) {
            fail_.at(path, "the name attribute '" + name + "' differs from the name of the group");
        }
        const std::string label = textAttribute(group, "label", nameSize, false, path);
        detail::checkUtf8(label, "node type", fail_, path);
        const std::string code = textAttribute(group, "type", codeSize, true, path);
        auto node = std::make_shared<Node>(linkName, label);
        if (code == "LK") {
            const std::string target = textDataset(group, " path", path);
            if (target.empty()) fail_.at(path, "the link has no target path");
            detail::checkUtf8(target, "link target path", fail_, path);
            const bool external = H5Lexists(group, " file", H5P_DEFAULT) > 0;
            const std::string file = external ? textDataset(group, " file", path) : ".";
            detail::checkUtf8(file, "link target file", fail_, path);
            node->setLinkTarget(file.empty() ? "." : file, target);
        } else if (code != "MT") {
            node->setData(data(group, code, path));
        }
        return node;
    }

private:
    [[noreturn]] void linkToElsewhere(const char* name, const std::string& path) const
    {
        fail_.at(path, std::string("the dataset '") + name + "' is a link to elsewhere, not data of the node");
    }

    [[noreturn]] void tooManyNodes() const
    {
        fail_(detail::tooManyNodesMessage("the file holds"));
    }

    [[noreturn]] void oneValueExpected(hid_t attribute, const std::string& what, const std::string& path)
    {
        SpaceHandle space(H5Aget_space(attribute));
        const H5S_class_t spaceClass = space.valid() ? H5Sget_simple_extent_type(space.get()) : H5S_NO_CLASS;
        const hssize_t points = spaceClass == H5S_SIMPLE ? H5Sget_simple_extent_npoints(space.get()) : -1;
        const std::string count = points < 0 ? std::string("no") : std::to_string(points);
        fail_.at(path, what + " holds " + count + " values, not one");
    }

    // The file must hold the bytes that a dataset declares: all of them for a contiguous or
    // compact dataset, a share that its filters can expand for a chunked one. Data kept in
    // other files is refused.
    void checkStorage(const Dataset& set, const std::string& what, const std::string& path)
    {
        size_t declared;
        if (__builtin_mul_overflow(set.count, set.typeSize, &declared)) {
            fail_.at(path, "the size of " + what + " overflows");
        }
        const size_t stored = H5Dget_storage_size(set.set.get());
        auto missing = [&] {
            fail_.at(path,
                     "the file does not hold the " + std::to_string(declared) + " bytes that " + what + " declares");
        };
        // Only a contiguous dataset stored in the file has an offset: the common case needs
        // no look at the dataset's properties.
        const haddr_t offset = H5Dget_offset(set.set.get());
        if (offset != HADDR_UNDEF) {
            if (stored != declared || offset > fileSize_ || declared > fileSize_ - offset) missing();
            return;
        }
        PropertiesHandle properties(H5Dget_create_plist(set.set.get()));
        if (!properties.valid()) fail_.at(path, "cannot read the properties of " + what + ": " + lastReason());
        switch (H5Pget_layout(properties.get())) {
        case H5D_CONTIGUOUS:
            if (H5Pget_external_count(properties.get()) != 0) fail_.at(path, what + " is stored outside the file");
            missing();
            break;
        case H5D_COMPACT:
            if (stored != declared) missing();
            break;
        case H5D_CHUNKED: {
            // Each filter expands the stored bytes at most so much: deflate by its greatest
            // ratio, shuffling and checksums not at all. Any other filter is refused before
            // anything is allocated: its expansion has no bound known here.
            size_t ratio = 1;
            const int filters = H5Pget_nfilters(properties.get());
            if (filters < 0) fail_.at(path, "cannot read the filters of " + what + ": " + lastReason());
            for (int k = 0; k < filters; ++k) {
                unsigned flags = 0;
                size_t values = 0;
                unsigned config = 0;
                char name[64] = {};
                const H5Z_filter_t filter = H5Pget_filter2(properties.get(), static_cast<unsigned>(k), &flags,
                                                           &values, nullptr, sizeof name - 1, name, &config);
                if (filter == H5Z_FILTER_DEFLATE) {
                    if (__builtin_mul_overflow(ratio, deflateRatio, &ratio)) ratio = SIZE_MAX;
                } else if (filter != H5Z_FILTER_SHUFFLE && filter != H5Z_FILTER_FLETCHER32) {
                    const std::string known = name[0] != '\0' ? "'" + core_detail::utf8::printable(name) + "'"
                                                               : std::to_string(filter);
                    if (filter < 0 || H5Zfilter_avail(filter) <= 0) {
                        fail_.at(path, what + " is stored through the filter " + known +
                                           ", which this reader cannot decode");
                    }
                    fail_.at(path, what + " is stored through the filter " + known +
                                       ", whose expansion this reader cannot bound");
                }
            }
            size_t bound;
            if (!__builtin_mul_overflow(stored, ratio, &bound) && declared > bound) missing();
            break;
        }
        default: fail_.at(path, what + " is stored outside the file");
        }
    }

    const Failure& fail_;
    const ObjectHeaders headers_;
    size_t fileSize_ = 0;
    size_t nodeCount_ = 0;
    std::unordered_set<ObjectId, ObjectId::Hash> visited_;
    // Whether the links of each node read were checked by its listing.
    bool linksChecked_ = false;
};

// The HDF5 file of the tree file fail.filename(), opened in input. A writer's rename over the
// name that lands while HDF5 opens the file fails that open (HDF5 looks up the file's path again,
// which the replaced file has lost); the file that the name leads to then is a whole version
// too, and is read in its place, a bounded number of times.
FileHandle openTreeFile(std::optional<detail::InputFile>& input, const Failure& fail)
{
    for (int opens = 1;; ++opens) {
        input.emplace(fail);
        detail::requireMemoryHeadroom(fail, "");
        try {
            return openFile(*input, Opener::reader, fail);
        } catch (const std::runtime_error&) {
            if (opens == maximumOpens || !input->replaced()) throw;
        }
    }
}

}  // namespace

// The group of the node at a path from the file's top node, reached through hard links only.
GroupHandle nodeGroup(hid_t file, const std::string& path, const Failure& fail)
{
    if (path.empty() || path.front() == '/') fail.at(path, "the node path is not valid");
    const ObjectHeaders headers(file, fail);
    headers.checkRoot();
    GroupHandle group(H5Gopen2(file, "/", H5P_DEFAULT));
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        LinkInfo link;
        if (name.empty() || name[0] == ' ' || linkInfo(group.get(), name.c_str(), &link) < 0) {
            fail.at(path, "there is no such node");
        }
        if (link.type != H5L_TYPE_HARD) fail.at(path, "the node '" + name + "' is an HDF5 link to elsewhere");
        headers.checkLink(group.get(), link, "the node", path);
        GroupHandle child(H5Gopen2(group.get(), name.c_str(), H5P_DEFAULT));
        if (!child.valid()) fail.at(path, "there is no such node");
        group = std::move(child);
        start = end + 1;
    }
    return group;
}

std::string nodeTypeCode(hid_t file, hid_t group, const std::string& path, const Failure& fail)
{
    return Reader(fail, file).textAttribute(group, "type", codeSize, true, path);
}

std::shared_ptr<Node> read(const std::string& filename)
{
    const LibraryCall call;
    const Failure fail("cgns", filename);
    std::optional<detail::InputFile> input;
    FileHandle file = openTreeFile(input, fail);
    return Reader(fail, file.get()).tree(file.get());
}

std::shared_ptr<Data> readNodeData(const std::string& filename, const std::string& path)
{
    const LibraryCall call;
    const Failure fail("cgns", filename);
    std::optional<detail::InputFile> input;
    FileHandle file = openTreeFile(input, fail);
    GroupHandle group = nodeGroup(file.get(), path, fail);
    Reader reader(fail, file.get());
    const std::string code = reader.textAttribute(group.get(), "type", codeSize, true, path);
    if (code == "LK") fail.at(path, "the node is a link");
    if (code == "MT") return detail::noneLikeArray();
    return reader.data(group.get(), code, path);
}

}  // namespace io::hdf5::cgns
