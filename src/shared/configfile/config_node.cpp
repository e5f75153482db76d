/*
 * Builds, edits and reorders a tree in which each parent owns its children through a singly linked
 * sibling list. Beside the list a node keeps an index from name to child, and children of one name
 * are chained through `shadowed_`, newest first. New and copied children enter through `adopt` and
 * leave through `remove_child`, which keep list, index and chain in step. Sorting and moving to
 * the front reorder a snapshot of the list and hand it to `relink`; the index stays as it was.
 */
#include "shared/configfile/config_node.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "shared/gen_sort.h"
#include "shared/indgen/strings.h"
#include "shared/libcxxutil/ut_stringlist.h"

namespace {

struct SortRecord {
    std::array<const char*, 3> keys{};
    config_node* node = nullptr;
};

// A missing key sorts last: with `x` null and `y` present, 1 - 0 gives 1. Two missing keys count
// as equal and the next pair decides.
int compare_records(void* ignore_case, const void* a, const void* b) {
    const auto compare = *static_cast<bool*>(ignore_case) ? gen_strcasecmp : gen_strcmp;
    const auto& x = static_cast<const SortRecord*>(a)->keys;
    const auto& y = static_cast<const SortRecord*>(b)->keys;
    for (size_t i = 0; i < x.size(); ++i) {
        const int order = x[i] && y[i] ? compare(x[i], y[i]) : !x[i] - !y[i];
        if (order != 0) return order;
    }
    return 0;
}

}  // namespace

config_node::config_node(const char* name) : name_(name) {}

// Frees the subtree by recursion, but does not unlink this node from its parent, so a child must
// leave through `remove_child` before it is deleted.
config_node::~config_node() {
    while (first_child_) delete std::exchange(first_child_, first_child_->next_sibling_);
}

HookText config_node::path_name(bool with_file) const {
    const config_node* top = this;
    std::string path = name();
    for (; top->parent_; top = top->parent_) {
        // A file root's name is left out: node `b` in `a` under such a root gives "a.b", and
        // "f:a.b" with the single source file "f".
        if (!top->parent_->flags_.file_root) path.insert(0, ".").insert(0, top->parent_->name());
    }
    if (with_file && top->source_files_ && top->source_files_->count() == 1) {
        path.insert(0, ":").insert(0, top->source_files_->front().view());
    }
    return hook_text(path);
}

config_node* config_node::find_child(const char* name) const {
    const auto* entry = child_index_.find(name);
    return entry ? entry->value : nullptr;
}

config_node* config_node::find_grandchild(const char* a, const char* b) const {
    const config_node* node = find_child(a);
    return node ? node->find_child(b) : nullptr;
}

config_node* config_node::find_great_grandchild(const char* a, const char* b, const char* c) const {
    const config_node* node = find_grandchild(a, b);
    return node ? node->find_child(c) : nullptr;
}

uint32_t config_node::child_count(bool skip_hidden) const {
    uint32_t count = 0;
    for (auto* node = first_child(skip_hidden); node; node = node->next_sibling(skip_hidden)) {
        ++count;
    }
    return count;
}

config_node* config_node::first_child(bool skip_hidden) const {
    const bool passed_over = first_child_ && skip_hidden && first_child_->is_hidden();
    return passed_over ? first_child_->next_sibling(true) : first_child_;
}

config_node* config_node::next_sibling(bool skip_hidden) const {
    config_node* node = next_sibling_;
    while (node && skip_hidden && node->is_hidden()) node = node->next_sibling_;
    return node;
}

config_node* config_node::adopt(std::unique_ptr<config_node> node) {
    node->parent_ = this;
    if (!node->name_.empty()) {
        // Remembers the previous holder of the name, so that removing this node can bring that one
        // back. Nameless children stay out of the index.
        node->shadowed_ = std::exchange(child_index_[node->name_], node.get());
    }
    (last_child_ ? last_child_->next_sibling_ : first_child_) = node.get();
    return last_child_ = node.release();
}

config_node* config_node::add_child(const char* name) {
    return adopt(std::make_unique<config_node>(name));
}

config_node* config_node::child(const char* name) {
    config_node* node = find_child(name);
    return node ? node : add_child(name);
}

// The new child goes to the end of the list, not into the old one's place. Of several children of
// that name only the newest is removed.
config_node* config_node::replace_child(const char* name) {
    auto node = std::make_unique<config_node>(name);  // first, as `name` may be the old child's
    remove_child_named(name, true);
    return adopt(std::move(node));
}

config_node* config_node::remove_child(config_node* node, bool delete_it) {
    if (!node || node->parent_ != this) return node;

    config_node* before = nullptr;
    config_node** link = &first_child_;
    for (; *link != node; link = &before->next_sibling_) before = *link;
    *link = std::exchange(node->next_sibling_, nullptr);
    // `before` is null if the only child was removed, and the next `adopt` then starts the list
    // afresh.
    if (last_child_ == node) last_child_ = before;
    node->parent_ = nullptr;

    if (auto* entry = child_index_.find(node->name_)) {
        // Follows the chain from the newest holder of the name. With x3, x2, x1 chained, taking
        // out x2 leaves x3 pointing to x1.
        for (link = &entry->value; *link != node;) link = &(*link)->shadowed_;
        *link = std::exchange(node->shadowed_, nullptr);
        // No holder of the name is left. `find` has just put this entry at the root of the splay
        // tree, so no other lookup may come between.
        if (!entry->value) child_index_.eraseRoot();
    }

    if (!delete_it) return node;
    delete node;
    return nullptr;
}

config_node* config_node::remove_child_named(const char* name, bool delete_it) {
    return remove_child(find_child(name), delete_it);
}

void config_node::copyChildren(const config_node& source) {
    for (const config_node* node : source.children()) copy_child(node, true, nullptr);
}

config_node* config_node::copy_child(const config_node* source, bool deep, const char* new_name) {
    // Complete before it is linked, because `source` may be this node or one above it.
    auto copy = std::make_unique<config_node>(new_name ? new_name : source->name());
    copy->attributes_ = source->attributes_;
    if (deep) copy->copyChildren(*source);
    return adopt(std::move(copy));
}

std::unique_ptr<config_node> config_node::clone() const {
    auto copy = std::make_unique<config_node>(name());
    copy->flags_ = flags_;
    // `source_files_` stays null in the copy too, so `path_name` puts no file in front of its
    // path.
    copy->flags_.block_open = false;
    copy->attributes_ = attributes_;
    copy->copyChildren(*this);
    return copy;
}

std::vector<config_node*> config_node::children() const {
    std::vector<config_node*> nodes;
    for (config_node* node = first_child_; node; node = node->next_sibling_) nodes.push_back(node);
    return nodes;
}

// `order` must hold exactly the present children: one left out would drop off the list while the
// index still pointed to it.
void config_node::relink(const std::vector<config_node*>& order) {
    config_node** link = &first_child_;
    for (config_node* node : order) {
        *link = last_child_ = node;
        link = &node->next_sibling_;
    }
    *link = nullptr;
}

void config_node::sort_children(const char* key_a, const char* key_b, bool ignore_case,
                                bool fall_back) {
    std::vector<config_node*> nodes = children();
    std::vector<SortRecord> records;
    for (config_node* node : nodes) {
        SortRecord record{.node = node};
        // The keys are packed to the left and the name comes last: {a, b, name}, {a, name, null}
        // or {name, null, null}. Without `key_a`, `key_b` is ignored.
        auto key = record.keys.begin();
        if (key_a) *key++ = node->get_str(key_a, nullptr);
        if (key_a && key_b) *key++ = node->get_str(key_b, nullptr);
        *key = node->name();
        // Copied, not shifted: with `key_a` missing and `key_b` "m" the keys become {m, m, name}.
        // If the next key is missing as well, the child still goes last.
        if (fall_back && !record.keys[0]) record.keys[0] = record.keys[1];
        records.push_back(record);
    }
    gen_sort(&ignore_case, records.data(), records.size(), sizeof(SortRecord), compare_records,
             nullptr);
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = records[i].node;
    relink(nodes);
}

void config_node::sort_children_by_name() {
    sort_children(nullptr, nullptr, false, false);
}

void config_node::bring_to_front(const char* name) {
    std::vector<config_node*> nodes = children();
    const auto named = [name](const config_node* node) { return gen_streq(node->name(), name); };
    // For x, the order a, x1, b, x2 is first partitioned to x1, x2, a, b; reversing the matches
    // gives x2, x1, a, b.
    std::reverse(nodes.begin(), std::stable_partition(nodes.begin(), nodes.end(), named));
    relink(nodes);
}
