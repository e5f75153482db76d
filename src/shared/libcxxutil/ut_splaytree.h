// UTSplayTree: an ordered set, UTSplayTree<Key>, or map, UTSplayTree<Key, Value>.
//
// Splaying is top-down, and a list threads the nodes in key order. Lookups reshape the tree and
// are therefore not const; nodes never move in memory and iteration is undisturbed.
// Range-for visits the keys of a set, and the nodes (key, value) of a map. Keys need operator<.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <type_traits>
#include <utility>

struct UTNoValue {};

template <typename Key, typename Value = UTNoValue>
class UTSplayTree {
    static constexpr bool kIsSet = std::is_same_v<Value, UTNoValue>;

public:
    struct Node {
        Key key{};
        [[no_unique_address]] Value value{};
        Node* left = nullptr;
        Node* right = nullptr;
        Node* next = this;
        Node* prev = this;
    };

    using value_type = std::conditional_t<kIsSet, Key, Node>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = UTSplayTree::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        explicit const_iterator(const Node* node = nullptr) : node_(node) {}
        reference operator*() const {
            if constexpr (kIsSet) {
                return node_->key;
            } else {
                return *node_;
            }
        }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            node_ = node_->next;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(std::exchange(node_, node_->next)); }
        bool operator==(const const_iterator&) const = default;

    private:
        const Node* node_ = nullptr;
    };

    UTSplayTree() = default;
    UTSplayTree(const UTSplayTree&) = delete;
    UTSplayTree& operator=(const UTSplayTree&) = delete;
    ~UTSplayTree() { clear(); }

    uint32_t count() const { return count_; }
    size_t size() const { return count_; }
    bool empty() const { return !root_; }
    Node* root() const { return root_; }
    // Closes the ring of nodes: its next is the first node and its prev the last.
    Node* sentinel() { return &sentinel_; }

    const_iterator begin() const { return const_iterator(sentinel_.next); }
    const_iterator end() const { return const_iterator(&sentinel_); }

    // Brings the node with `key` to the root and returns it. Without one, the root is a neighbour
    // of the key and the result is the sentinel. A `hint` asks for that very node among equal keys.
    Node* splay(const Key& key, const Node* hint = nullptr) {
        if (!root_) return &sentinel_;
        // The nodes passed on the way down gather in two trees, each growing at its inner edge.
        Node* smaller = nullptr;
        Node* larger = nullptr;
        Node** smaller_edge = &smaller;
        Node** larger_edge = &larger;
        Node* top = root_;
        Side side = Side::Here;
        while ((side = sideOf(key, hint, top)) != Side::Here) {
            if (side == Side::Left) {
                if (top->left && less(key, top->left->key)) rotate(top, &Node::left, &Node::right);
                if (!top->left) break;
                *std::exchange(larger_edge, &top->left) = top;
                top = top->left;
            } else {
                if (top->right && less(top->right->key, key)) {
                    rotate(top, &Node::right, &Node::left);
                }
                if (!top->right) break;
                *std::exchange(smaller_edge, &top->right) = top;
                top = top->right;
            }
        }
        *smaller_edge = top->left;
        *larger_edge = top->right;
        top->left = smaller;
        top->right = larger;
        root_ = top;
        return side == Side::Here ? top : &sentinel_;
    }

    // Null when the key is absent.
    Node* find(const Key& key) { return splay(key) == &sentinel_ ? nullptr : root_; }
    bool contains(const Key& key) { return find(key) != nullptr; }

    // False when the key is there already. Either way its node is the root afterwards.
    bool insert(const Key& key) requires kIsSet {
        if (contains(key)) return false;
        linkAsRoot(new Node{key});
        return true;
    }

    // Always adds a node, also beside an equal key.
    void insert(const Key& key, Value value) requires(!kIsSet) {
        Node* node = new Node{key, std::move(value)};
        splay(node->key, node);
        linkAsRoot(node);
    }

    // Adds the key with a zero value when it is absent.
    Value& operator[](const Key& key) requires(!kIsSet) {
        if (!contains(key)) linkAsRoot(new Node{key});
        return root_->value;
    }

    // The tree must not be empty.
    void eraseRoot() {
        Node* old = root_;
        old->prev->next = old->next;
        old->next->prev = old->prev;
        --count_;
        root_ = old->left ? old->left : old->right;
        if (old->left) {
            // Everything here is smaller, so this raises the largest node: it has no right child.
            splay(old->key, old);
            root_->right = old->right;
        }
        delete old;
    }

    // False when there was no such node.
    bool erase(const Key& key, const Node* hint = nullptr) {
        if (splay(key, hint) == &sentinel_) return false;
        eraseRoot();
        return true;
    }

    void clear() {
        for (Node* node = sentinel_.next; node != &sentinel_;) {
            delete std::exchange(node, node->next);
        }
        sentinel_.next = sentinel_.prev = &sentinel_;
        root_ = nullptr;
        count_ = 0;
    }

private:
    enum class Side { Left, Here, Right };

    static bool less(const Key& a, const Key& b) { return std::less<Key>()(a, b); }

    // Equal keys are ordered by the addresses of their nodes.
    static Side sideOf(const Key& key, const Node* hint, const Node* node) {
        if (less(key, node->key)) return Side::Left;
        if (less(node->key, key)) return Side::Right;
        if (!hint || hint == node) return Side::Here;
        return std::less<const Node*>()(hint, node) ? Side::Left : Side::Right;
    }

    // Raises the child on the side `from` into the place of `top`.
    static void rotate(Node*& top, Node* Node::*from, Node* Node::*to) {
        Node* child = top->*from;
        top->*from = child->*to;
        child->*to = std::exchange(top, child);
    }

    // The tree has just been splayed at the node's key, so the root is its neighbour.
    void linkAsRoot(Node* node) {
        Node* before = &sentinel_;
        if (root_ && sideOf(node->key, node, root_) == Side::Right) {
            node->left = root_;
            node->right = std::exchange(root_->right, nullptr);
            before = root_;
        } else if (root_) {
            node->right = root_;
            node->left = std::exchange(root_->left, nullptr);
            before = root_->prev;
        }
        node->prev = before;
        node->next = before->next;
        node->next->prev = node;
        before->next = node;
        root_ = node;
        ++count_;
    }

    Node* root_ = nullptr;
    Node sentinel_;
    uint32_t count_ = 0;
};
