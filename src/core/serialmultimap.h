#pragma once
#include <cstdint>
#include <map>
#include <vector>

// One-to-many relation between serials; each (key, value) pair at most once,
// values of a key in the order they were added.
class cSerialMultimap {
public:
    bool Add(int32_t key, int32_t value);
    bool Find(int32_t key, int32_t value) const;
    bool Remove(int32_t key, int32_t value);
    std::vector<int32_t> GetValues(int32_t key) const;

private:
    std::multimap<int32_t, int32_t> pairs_;
};

extern cSerialMultimap stabledpets;
extern cSerialMultimap multiitems;
extern cSerialMultimap multichars;
