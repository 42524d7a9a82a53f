// SPDX-License-Identifier: MIT
#include "BsObjectFactory.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>

#include "G2BsEntity.h"

namespace {

using Registry = std::map<std::string, BsEntityCreator, std::less<>>;

// Function-local so that registration from other modules' static initialisers is safe.
Registry& Entries()
{
    static Registry registry;
    return registry;
}

// The entries of the two names last created, the latest first, tried before the search: a
// text names one class for many entities in a row, or two in turn (a feature and the shape it
// holds). Entries are never erased and a registered name keeps its first creator, so an entry
// a thread finds here is right whichever thread put it there, and each is compared with the
// name before it is used; the pointers are atomic because threads reading different models
// create at once. Constant initialised (no guard to pass on each call).
using Remembered = std::atomic<const Registry::value_type*>;
Remembered& LastCreated()
{
    static Remembered last{nullptr};
    return last;
}
Remembered& CreatedBefore()
{
    static Remembered before{nullptr};
    return before;
}

bool IsValidClassName(const std::string& name)
{
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) != 0;
    });
}

}  // namespace

bool BsRegisterClassName(const std::string& className, BsEntityCreator create)
{
    if (create == nullptr || !IsValidClassName(className)) {
        return false;
    }
    return Entries().emplace(className, create).second;
}

void* BsCreateObjectByClassName(const std::string& className)
{
    const Registry::value_type* last = LastCreated().load(std::memory_order_acquire);
    const Registry::value_type* entry = last;
    if (entry == nullptr || entry->first != className) {
        entry = CreatedBefore().load(std::memory_order_acquire);
        if (entry == nullptr || entry->first != className) {
            const auto& registry = Entries();
            const auto it = registry.find(className);
            if (it == registry.end()) {
                return nullptr;  // not remembered: a name registered later is found then
            }
            entry = &*it;
        }
        CreatedBefore().store(last, std::memory_order_release);
        LastCreated().store(entry, std::memory_order_release);
    }
    G2BsEntity* entity = entry->second();
    return static_cast<void*>(entity);
}
