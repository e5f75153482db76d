// UTStringList: a list of texts, with sorting, joining and splitting.
//
// A text argument may be a UTString or a plain string; a null one is the null text.
#pragma once

#include <memory>

#include "shared/gen_sort.h"
#include "shared/libcxxutil/ut_list.h"
#include "shared/libcxxutil/ut_string.h"

class UTStringList : public UTList<UTString> {
public:
    UTStringList() = default;
    explicit UTStringList(const UTStringList* other) : UTList(other) {}

    // Null for null.
    static std::unique_ptr<UTStringList> clone(const UTStringList* other);

    Node* linkBack(Node* node) { return pushBackNode(node); }
    Node* linkFront(Node* node) { return pushFrontNode(node); }
    Node* linkBefore(Node* pos, Node* node) { return insertNodeBefore(pos, node); }

    using UTList::pushBack;
    using UTList::pushFront;
    // These add the parts joined into one text.
    Node* pushBack(const char* a, const char* b, const char* c = nullptr);
    Node* pushFront(const char* a, const char* b, const char* c = nullptr);

    void removeAll(const UTString& text) { remove(text); }
    void removeAllIn(const UTStringList* other);

    bool operator==(const UTStringList& other) const;

    // `compare` is given the addresses of two UTStrings. `squeeze` drops repeated texts.
    void sort(bool stable, bool squeeze, SortCompare compare);
    // Orders as strcmp does.
    static int compareTexts(void* context, const void* a, const void* b);

    // Appends the texts to `*out`, with `separator` before each unless it comes first there.
    void join(const char* separator, UTString* out) const;
    // Appends the non-empty pieces of `text` between any of the characters of `separators`.
    void split(const UTString& separators, const UTString& text);
};
