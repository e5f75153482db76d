#include "shared/libcxxutil/ut_stringlist.h"

#include <algorithm>
#include <cstring>

namespace {

UTString concatenation(const char* a, const char* b, const char* c) {
    UTString text;
    text.assignConcat(a, b, c);
    return text;
}

int compare_node_texts(void* text_comparator, const void* a, const void* b) {
    const SortCompare compare = *static_cast<SortCompare*>(text_comparator);
    return compare(nullptr, &UTStringList::valueAt(a), &UTStringList::valueAt(b));
}

}  // namespace

std::unique_ptr<UTStringList> UTStringList::clone(const UTStringList* other) {
    return other ? std::make_unique<UTStringList>(other) : nullptr;
}

UTStringList::Node* UTStringList::pushBack(const char* a, const char* b, const char* c) {
    return pushBack(concatenation(a, b, c));
}

UTStringList::Node* UTStringList::pushFront(const char* a, const char* b, const char* c) {
    return pushFront(concatenation(a, b, c));
}

void UTStringList::removeAllIn(const UTStringList* other) {
    if (!other) return;
    for (Node* node = head(); node;) node = other->find(node->value) ? erase(node) : node->next;
}

bool UTStringList::operator==(const UTStringList& other) const {
    return count() == other.count() && std::equal(begin(), end(), other.begin());
}

void UTStringList::sort(bool stable, bool squeeze, SortCompare compare) {
    UTList::sort(stable, &compare, compare_node_texts);
    if (squeeze) unique();
}

int UTStringList::compareTexts(void* /*context*/, const void* a, const void* b) {
    return std::strcmp(static_cast<const UTString*>(a)->c_str(),
                       static_cast<const UTString*>(b)->c_str());
}

void UTStringList::join(const char* separator, UTString* out) const {
    if (!out || empty()) return;
    // Built aside, since `*out` may be one of the texts or hold the separator.
    UTString joined;
    for (const Node* node = head(); node; node = node->next) {
        if (node->prev || !out->empty()) joined.append(separator);
        joined.append(node->value);
    }
    std::copy_n(joined.c_str(), joined.length(), out->extendAndRelease(joined.length()));
}

void UTStringList::split(const UTString& separators, const UTString& text) {
    const char* cuts = separators.c_str();
    for (const char* rest = text.c_str(); *(rest += std::strspn(rest, cuts));) {
        const size_t length = std::strcspn(rest, cuts);
        pushBack(UTString(std::string_view(rest, length)));
        rest += length;
    }
}
