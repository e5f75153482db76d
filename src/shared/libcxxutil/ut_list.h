// UTList: a doubly linked list with a count, whose nodes stay where they are until erased.
//
// Range-for visits the values; walk head() and Node::next where the nodes are needed. A position
// is a node of this list, or null for the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "shared/gen_sort.h"

template <typename T>
class UTList {
public:
    struct Node {
        Node* next = nullptr;
        Node* prev = nullptr;
        T value{};
    };

    template <typename Value>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        explicit Iterator(Node* node = nullptr) : node_(node) {}
        Value& operator*() const { return node_->value; }
        Value* operator->() const { return &node_->value; }
        Iterator& operator++() {
            node_ = node_->next;
            return *this;
        }
        Iterator operator++(int) { return Iterator(std::exchange(node_, node_->next)); }
        bool operator==(const Iterator&) const = default;

    private:
        Node* node_ = nullptr;
    };

    using value_type = T;
    using iterator = Iterator<T>;
    using const_iterator = Iterator<const T>;

    UTList() = default;
    // Wherever another list is given by pointer, null is an empty one.
    explicit UTList(const UTList* other) { append(other); }
    UTList(const UTList& other) { append(&other); }
    UTList(UTList&& other) noexcept { splice(nullptr, other); }
    ~UTList() { clear(); }

    UTList& operator=(const UTList& other) {
        if (&other != this) assign(&other);
        return *this;
    }

    UTList& operator=(UTList&& other) noexcept {
        if (&other != this) clear();
        splice(nullptr, other);
        return *this;
    }

    Node* head() const { return head_; }
    Node* tail() const { return tail_; }
    uint32_t count() const { return count_; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T& front() const { return head_->value; }
    T& back() const { return tail_->value; }

    iterator begin() { return iterator(head_); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(head_); }
    const_iterator end() const { return const_iterator(); }

    // The list takes over `node`, which came from `new` or from unlinkNode.
    Node* insertNodeBefore(Node* pos, Node* node) {
        linkRun(pos, node, node, 1);
        return node;
    }
    Node* pushBackNode(Node* node) { return insertNodeBefore(nullptr, node); }
    Node* pushFrontNode(Node* node) { return insertNodeBefore(head_, node); }

    // Hands `node` over to the caller.
    Node* unlinkNode(Node* node) {
        connect(node->prev, node->next);
        --count_;
        return node;
    }

    Node* insertBefore(Node* pos, T value) {
        return insertNodeBefore(pos, new Node{nullptr, nullptr, std::move(value)});
    }
    Node* pushBack(T value) { return insertBefore(nullptr, std::move(value)); }
    Node* pushFront(T value) { return insertBefore(head_, std::move(value)); }

    void append(const UTList* other) {
        if (!other) return;
        // Counted, so that a list appended to itself comes to an end.
        const Node* node = other->head_;
        for (uint32_t left = other->count_; left > 0; --left, node = node->next) {
            pushBack(node->value);
        }
    }

    void assign(const UTList* other) {
        if (other == this) return;
        clear();
        append(other);
    }

    // Moves all nodes of `other` before `pos`.
    void splice(Node* pos, UTList& other) {
        if (other.empty() || &other == this) return;
        linkRun(pos, other.head_, other.tail_, other.count_);
        other.head_ = other.tail_ = nullptr;
        other.count_ = 0;
    }

    // Returns the node that followed.
    Node* erase(Node* node) {
        Node* next = node->next;
        delete unlinkNode(node);
        return next;
    }

    // Up to, not including, `to`, which is returned.
    Node* eraseRange(Node* from, Node* to) {
        while (from != to) from = erase(from);
        return to;
    }

    void clear() { eraseRange(head_, nullptr); }

    // Nothing happens to an empty list.
    void popFront() {
        if (head_) erase(head_);
    }
    void popBack() {
        if (tail_) erase(tail_);
    }

    // Erases every node that holds `value`.
    void remove(T value) {
        for (Node* node = head_; node;) node = node->value == value ? erase(node) : node->next;
    }

    // Of each run of equal values, keeps the first.
    void unique() {
        for (Node* node = head_; node;) {
            node = node->prev && node->prev->value == node->value ? erase(node) : node->next;
        }
    }

    Node* find(const T& value) const {
        return findIf(value,
                      [](const Node* node, const T& wanted) { return node->value == wanted; });
    }

    // The first node for which predicate(node, argument) holds, or null.
    template <typename Argument, typename Predicate>
    Node* findIf(Argument&& argument, Predicate predicate) const {
        Node* node = head_;
        while (node && !predicate(node, argument)) node = node->next;
        return node;
    }

    void reverse() {
        for (Node* node = head_; node; node = node->prev) std::swap(node->next, node->prev);
        std::swap(head_, tail_);
    }

    // `compare` is given the addresses of two node pointers; see valueAt.
    void sort(bool stable, void* context, SortCompare compare) {
        if (count_ < 2) return;
        std::vector<Node*> nodes;
        nodes.reserve(count_);
        while (head_) nodes.push_back(unlinkNode(head_));
        const auto sorter = stable ? gen_sort_stable : gen_sort;
        // NOLINTNEXTLINE(bugprone-sizeof-expression): it is the pointers that are sorted.
        sorter(context, nodes.data(), nodes.size(), sizeof(Node*), compare, nullptr);
        for (Node* node : nodes) pushBackNode(node);
    }

    // The value behind an argument of a sort comparator.
    static const T& valueAt(const void* element) {
        return (*static_cast<Node* const*>(element))->value;
    }

    // Orders numbers and pointers as unsigned numbers.
    static int compareValues(void* /*context*/, const void* a, const void* b) {
        const auto as_unsigned = [](T value) {
            if constexpr (std::is_pointer_v<T>) {
                return reinterpret_cast<uintptr_t>(value);
            } else {
                return static_cast<std::make_unsigned_t<T>>(value);
            }
        };
        const auto x = as_unsigned(valueAt(a));
        const auto y = as_unsigned(valueAt(b));
        return (x > y) - (x < y);
    }

    // Orders by the function `int (T, T)` that is passed as the context.
    static int compareValuesWith(void* function, const void* a, const void* b) {
        return reinterpret_cast<int (*)(T, T)>(function)(valueAt(a), valueAt(b));
    }

private:
    // Makes `right` follow `left`; null stands for the list's own end on that side.
    void connect(Node* left, Node* right) {
        (left ? left->next : head_) = right;
        (right ? right->prev : tail_) = left;
    }

    void linkRun(Node* pos, Node* first, Node* last, uint32_t count) {
        connect(pos ? pos->prev : tail_, first);
        connect(last, pos);
        count_ += count;
    }

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    uint32_t count_ = 0;
};
