// SPDX-License-Identifier: MIT
#include "BsObjectFactory.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "G2BsEntity.h"

namespace {

// Function-local so that registration from other modules' static initialisers is safe.
std::map<std::string, BsEntityCreator, std::less<>>& Registry()
{
    static std::map<std::string, BsEntityCreator, std::less<>> registry;
    return registry;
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
    return Registry().emplace(className, create).second;
}

void* BsCreateObjectByClassName(const std::string& className)
{
    const auto& registry = Registry();
    const auto it = registry.find(className);
    if (it == registry.end()) {
        return nullptr;
    }
    G2BsEntity* entity = it->second();
    return static_cast<void*>(entity);
}
