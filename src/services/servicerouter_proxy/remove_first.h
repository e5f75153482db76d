// For lists in which an entry may stand twice, and each removal answers one addition.
#pragma once

#include <algorithm>
#include <functional>

// False when there is no such entry.
template <class List, class Value, class Projection = std::identity>
bool remove_first(List& list, const Value& value, Projection projection = {}) {
    const auto found = std::ranges::find(list, value, projection);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}
