/*
 * Stores the relation in a multimap and answers by walking the range of one key, so the cost grows
 * with the number of its values. Add asks Find first, which keeps pairs unique. An unknown key has
 * an empty range and gives false or an empty list.
 */
#include "core/serialmultimap.h"

bool cSerialMultimap::Find(int32_t key, int32_t value) const {
    auto range = pairs_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == value) return true;
    return false;
}

bool cSerialMultimap::Add(int32_t key, int32_t value) {
    if (Find(key, value)) return false;
    // multimap::insert places an equal key behind the existing ones.
    pairs_.insert({key, value});
    return true;
}

bool cSerialMultimap::Remove(int32_t key, int32_t value) {
    auto range = pairs_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == value) {
            // Erasing invalidates `it`, so the walk must end here; since pairs are unique, no
            // second match is left behind.
            pairs_.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<int32_t> cSerialMultimap::GetValues(int32_t key) const {
    std::vector<int32_t> out;
    auto range = pairs_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    return out;
}
