#include "platform/file.hpp"

namespace brontavel {

Result<FolderReader::Reached> FolderReader::reach(std::string_view rel) {
    while (rel.ends_with('/')) rel.remove_suffix(1);
    size_t depth = 0;  // held_[depth] is the folder reached so far
    size_t start = 0;
    for (size_t slash; (slash = rel.find('/', start)) != std::string_view::npos; start = slash + 1) {
        std::string_view name = rel.substr(start, slash - start);
        if (depth + 1 < held_.size() && held_[depth + 1].name == name) {
            ++depth;
            continue;
        }
        release(depth + 1);
        auto child = openFolder(held_[depth].native, name, root_ + "/" + std::string(rel.substr(0, slash)));
        if (!child) return fail(child.error());
        if (child->cut != FileKind::directory) return child;
        held_.push_back({std::string(name), child->folder});
        ++depth;
    }
    // Folders deeper than this path's are not on the way of any later path in sorted order.
    release(depth + 1);
    return Reached{.folder = held_[depth].native, .last = rel.substr(start)};
}

void FolderReader::release(size_t depth) {
    while (held_.size() > depth) {
        closeFolder(held_.back().native);
        held_.pop_back();
    }
}

}  // namespace brontavel
