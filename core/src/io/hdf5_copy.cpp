// The copy of an HDF5 file's objects into a new file, group by group without recursion.

#include "io/hdf5_copy.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/limits.hpp"
#include "io/array_items.hpp"
#include "io/hdf5_handles.hpp"
#include "io/hdf5_object_headers.hpp"
#include "io/tree_walk.hpp"

namespace io::hdf5 {

namespace {

using detail::Failure;

struct Link {
    std::string name;
    LinkInfo info;
};

// Gives the creation properties made (of a group, or of a file for its root group) the settings
// of the group's: how it keeps its links and attributes, and whether it records times. HDF5's
// own list of them (H5Gget_create_plist) holds the places of the group's link storage in its
// file, which a group of another file must not take. False where they cannot be read.
bool takeGroupCreation(hid_t group, hid_t made)
{
    PropertiesHandle existing(H5Gget_create_plist(group));
    if (!existing.valid()) return false;
    const hid_t from = existing.get();
    unsigned a = 0, b = 0;
    size_t hint = 0;
    hbool_t times = true;
    // A setting that HDF5 takes no more (a value out of range) keeps its default.
    if (H5Pget_link_creation_order(from, &a) >= 0) H5Pset_link_creation_order(made, a);
    if (H5Pget_link_phase_change(from, &a, &b) >= 0) H5Pset_link_phase_change(made, a, b);
    if (H5Pget_est_link_info(from, &a, &b) >= 0) H5Pset_est_link_info(made, a, b);
    if (H5Pget_local_heap_size_hint(from, &hint) >= 0) H5Pset_local_heap_size_hint(made, hint);
    if (H5Pget_attr_creation_order(from, &a) >= 0) H5Pset_attr_creation_order(made, a);
    if (H5Pget_attr_phase_change(from, &a, &b) >= 0) H5Pset_attr_phase_change(made, a, b);
    if (H5Pget_obj_track_times(from, &times) >= 0) H5Pset_obj_track_times(made, times);
    H5Eclear2(H5E_DEFAULT);
    return true;
}

// The creation properties of a link like the one given: its name in the same character set.
PropertiesHandle linkCreation(const LinkInfo& info)
{
    PropertiesHandle properties(H5Pcreate(H5P_LINK_CREATE));
    H5Pset_char_encoding(properties.get(), info.cset);
    return properties;
}

// The links of a group, in creation order where the group tracks it, else by name; refuses more
// than a tree file holds nodes.
std::vector<Link> linksOf(hid_t group, hid_t creation, const std::string& path, const Failure& fail)
{
    unsigned order = 0;
    const bool tracked = H5Pget_link_creation_order(creation, &order) >= 0 && (order & H5P_CRT_ORDER_TRACKED) != 0;
    struct Collected {
        std::vector<Link> links;
        bool failed = false;
    } collected;
    auto collect = [](hid_t, const char* name, const LinkInfo* info, void* out) -> herr_t {
        auto* c = static_cast<Collected*>(out);
        if (c->links.size() == limits::maximumNodeCount) return 1;
        try {
            c->links.push_back({name, *info});
            return 0;
        } catch (...) {
            c->failed = true;
            return -1;
        }
    };
    hsize_t position = 0;
    if (iterateLinks(group, tracked ? H5_INDEX_CRT_ORDER : H5_INDEX_NAME, &position, collect, &collected) < 0) {
        if (collected.failed) fail.outOfMemory(path);
        fail.at(path, "cannot list the links of the group: " + lastReason());
    }
    if (collected.links.size() == limits::maximumNodeCount) fail(detail::tooManyNodesMessage("the file holds"));
    return std::move(collected.links);
}

// Copies the attributes of the object from to the object to, but the one named left: each with
// its type, dataspace, creation properties and values, in creation order where from tracks it.
void copyAttributes(hid_t from, hid_t to, hid_t creation, const std::string& left, const std::string& path,
                    const Failure& fail)
{
    unsigned order = 0;
    const bool tracked = H5Pget_attr_creation_order(creation, &order) >= 0 && (order & H5P_CRT_ORDER_TRACKED) != 0;
    std::vector<std::string> names;
    auto collect = [](hid_t, const char* name, const H5A_info_t*, void* out) -> herr_t {
        try {
            static_cast<std::vector<std::string>*>(out)->push_back(name);
            return 0;
        } catch (...) {
            return -1;
        }
    };
    hsize_t position = 0;
    if (H5Aiterate2(from, tracked ? H5_INDEX_CRT_ORDER : H5_INDEX_NAME, H5_ITER_INC, &position, collect, &names) < 0) {
        fail.at(path, "cannot list the attributes of the group: " + lastReason());
    }
    for (const std::string& name : names) {
        if (name == left) continue;
        auto refuse = [&](const std::string& why) { fail.at(path, "cannot copy the attribute '" + name + "': " + why); };
        AttributeHandle source(H5Aopen(from, name.c_str(), H5P_DEFAULT));
        if (!source.valid()) refuse(lastReason());
        // A transient copy: a named datatype of one file is none of another.
        TypeHandle stored(H5Aget_type(source.get()));
        TypeHandle type(stored.valid() ? H5Tcopy(stored.get()) : -1);
        SpaceHandle space(H5Aget_space(source.get()));
        PropertiesHandle properties(H5Aget_create_plist(source.get()));
        if (!type.valid() || !space.valid() || !properties.valid()) refuse(lastReason());
        if (H5Tdetect_class(type.get(), H5T_REFERENCE) > 0) refuse("it holds references");
        const hssize_t points = H5Sget_simple_extent_npoints(space.get());
        const size_t itemSize = H5Tget_size(type.get());
        if (points < 0 || itemSize == 0) refuse(lastReason());
        const size_t bytes = detail::fileDataByteSize({static_cast<size_t>(points)}, itemSize, fail, path);
        std::shared_ptr<void> values = detail::allocate(bytes, false, fail, path);
        if (H5Aread(source.get(), type.get(), values.get()) < 0) refuse(lastReason());
        // What HDF5 allocated for variable-length items is given back on every way out.
        struct Reclaim {
            hid_t type, space;
            void* values;
            ~Reclaim() { reclaimVariableItems(type, space, values); }
        } reclaim{type.get(), space.get(), values.get()};
        AttributeHandle copy(H5Acreate2(to, name.c_str(), type.get(), space.get(), properties.get(), H5P_DEFAULT));
        if (!copy.valid() || H5Awrite(copy.get(), type.get(), values.get()) < 0) refuse(lastReason());
    }
}

// Makes the link of from, which is not a hard link, again in to.
void copyLinkValue(hid_t from, hid_t to, const Link& link, const std::string& path, const Failure& fail)
{
    auto refuse = [&](const std::string& why) { fail.at(path, "cannot copy the link '" + link.name + "': " + why); };
    std::vector<char> value(link.info.u.val_size + 1, '\0');
    if (H5Lget_val(from, link.name.c_str(), value.data(), link.info.u.val_size, H5P_DEFAULT) < 0) refuse(lastReason());
    const PropertiesHandle creation = linkCreation(link.info);
    herr_t made;
    if (link.info.type == H5L_TYPE_SOFT) {
        made = H5Lcreate_soft(value.data(), to, link.name.c_str(), creation.get(), H5P_DEFAULT);
    } else if (link.info.type == H5L_TYPE_EXTERNAL) {
        unsigned flags = 0;
        const char* file = nullptr;
        const char* object = nullptr;
        if (H5Lunpack_elink_val(value.data(), link.info.u.val_size, &flags, &file, &object) < 0) refuse(lastReason());
        made = H5Lcreate_external(file, object, to, link.name.c_str(), creation.get(), H5P_DEFAULT);
    } else {
        made = H5Lcreate_ud(to, link.name.c_str(), link.info.type, value.data(), link.info.u.val_size, creation.get(),
                            H5P_DEFAULT);
    }
    if (made < 0) refuse(lastReason());
}

}  // namespace

PropertiesHandle fileCreationLike(hid_t file, const Failure& fail)
{
    PropertiesHandle existing(H5Fget_create_plist(file));
    PropertiesHandle made(H5Pcreate(H5P_FILE_CREATE));
    GroupHandle root(H5Gopen2(file, "/", H5P_DEFAULT));
    hsize_t userBlock = 0;
    size_t offsets = 0, lengths = 0;
    unsigned leaves = 0, nodes = 0, chunks = 0;
    H5F_fspace_strategy_t strategy{};
    hbool_t persist = false;
    hsize_t threshold = 0, page = 0;
    if (!existing.valid() || !made.valid() || !root.valid() || H5Pget_userblock(existing.get(), &userBlock) < 0 ||
        H5Pget_sizes(existing.get(), &offsets, &lengths) < 0 || H5Pget_sym_k(existing.get(), &leaves, &nodes) < 0 ||
        H5Pget_istore_k(existing.get(), &chunks) < 0 ||
        H5Pget_file_space_strategy(existing.get(), &strategy, &persist, &threshold) < 0 ||
        H5Pget_file_space_page_size(existing.get(), &page) < 0 || !takeGroupCreation(root.get(), made.get())) {
        fail("cannot read the creation properties of the file: " + lastReason());
    }
    H5Pset_userblock(made.get(), userBlock);
    H5Pset_sizes(made.get(), offsets, lengths);
    H5Pset_sym_k(made.get(), leaves, nodes);
    H5Pset_istore_k(made.get(), chunks);
    H5Pset_file_space_strategy(made.get(), strategy, persist, threshold);
    H5Pset_file_space_page_size(made.get(), page);
    H5Eclear2(H5E_DEFAULT);
    return made;
}

void copyFile(hid_t from, hid_t to, const std::string& path, const std::vector<std::string>& leftLinks,
              const std::string& leftAttribute, const Failure& fail)
{
    struct Frame {
        ObjectHandle from;
        GroupHandle to;
        std::string path;
        std::vector<Link> links;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    std::unordered_set<ObjectId, ObjectId::Hash> visited;
    size_t groups = 0;
    // Starts the copy of the group source into the group copy (whose attributes and links it takes).
    auto begin = [&](ObjectHandle source, GroupHandle copy, std::string at) {
        PropertiesHandle creation(H5Gget_create_plist(source.get()));
        if (!creation.valid()) fail.at(at, "cannot read the properties of the group: " + lastReason());
        copyAttributes(source.get(), copy.get(), creation.get(), at == path ? leftAttribute : std::string(), at, fail);
        std::vector<Link> links = linksOf(source.get(), creation.get(), at, fail);
        stack.push_back({std::move(source), std::move(copy), std::move(at), std::move(links), 0});
    };
    const ObjectHeaders headers(from, fail);
    {
        headers.checkRoot();
        ObjectHandle root(H5Oopen(from, "/", H5P_DEFAULT));
        ObjectId rootId;
        if (!root.valid() || !ObjectId::ofObject(root.get(), rootId)) fail("cannot open the root group: " + lastReason());
        visited.insert(rootId);
        GroupHandle copy(H5Gopen2(to, "/", H5P_DEFAULT));
        if (!copy.valid()) fail("cannot write the file: " + lastReason());
        begin(std::move(root), std::move(copy), std::string());
    }
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.links.size()) {
            stack.pop_back();
            continue;
        }
        const Link& link = frame.links[frame.next++];
        const std::string at = frame.path.empty() ? link.name : frame.path + "/" + link.name;
        if (frame.path == path && std::find(leftLinks.begin(), leftLinks.end(), link.name) != leftLinks.end()) continue;
        if (link.info.type != H5L_TYPE_HARD) {
            copyLinkValue(frame.from.get(), frame.to.get(), link, at, fail);
            continue;
        }
        const PropertiesHandle creation = linkCreation(link.info);
        headers.checkLink(frame.from.get(), link.info, "the object", at);
        ObjectHandle object(H5Oopen(frame.from.get(), link.name.c_str(), H5P_DEFAULT));
        if (!object.valid()) fail.at(at, "cannot open the object: " + lastReason());
        if (H5Iget_type(object.get()) != H5I_GROUP) {
            if (H5Ocopy(frame.from.get(), link.name.c_str(), frame.to.get(), link.name.c_str(), H5P_DEFAULT,
                        creation.get()) < 0) {
                fail.at(at, "cannot copy the object: " + lastReason());
            }
            continue;
        }
        // The limits and the refusal of a graph of the reader, which walks the groups so.
        if (stack.size() > limits::maximumDepth) fail.at(at, detail::tooDeepMessage());
        if (++groups > limits::maximumNodeCount) fail(detail::tooManyNodesMessage("the file holds"));
        if (!visited.insert(ObjectId::ofLink(link.info)).second) {
            fail.at(at, "the group is reached a second time: the file holds a graph, not a tree");
        }
        PropertiesHandle groupCreation(H5Pcreate(H5P_GROUP_CREATE));
        if (!takeGroupCreation(object.get(), groupCreation.get())) {
            fail.at(at, "cannot read the properties of the group: " + lastReason());
        }
        GroupHandle copy(
            H5Gcreate2(frame.to.get(), link.name.c_str(), creation.get(), groupCreation.get(), H5P_DEFAULT));
        if (!copy.valid()) fail.at(at, "cannot copy the group: " + lastReason());
        // frame and link are not used after this: the push may move them.
        begin(std::move(object), std::move(copy), at);
    }
}

}  // namespace io::hdf5
