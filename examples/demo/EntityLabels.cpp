// SPDX-License-Identifier: MIT
#include "EntityLabels.h"

#include <sstream>

#include "G2BsEntity.h"

// Lets the entity write itself into a string, then strips spaces and newlines from the end only.
// The entity must not be null, since it is dereferenced at once.
std::string TextOf(G2BsEntity* entity)
{
    std::ostringstream text;
    entity->Write(text);
    std::string line = text.str();
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) {
        line.pop_back();
    }
    return line;
}

std::string EntityLabels::Describe(G2BsEntity* entity) const
{
    // Tested first because TextOf needs a real entity; a pick that hits nothing arrives here as
    // null.
    if (entity == nullptr) {
        return "nothing";
    }
    const auto found = m_Labels.find(entity);
    const std::string name = found != m_Labels.end() ? found->second : "unnamed entity";
    return name + " [" + TextOf(entity) + "]";
}

std::string EntityLabels::DescribeAll(const std::list<G2BsEntity*>& entities) const
{
    if (entities.empty()) {
        return "none";
    }
    std::string names;
    for (G2BsEntity* entity : entities) {
        if (!names.empty()) {
            names += ", ";
        }
        const auto found = m_Labels.find(entity);
        // An unlabelled entity appears by its text form here, not as "unnamed entity".
        names += found != m_Labels.end() ? found->second : TextOf(entity);
    }
    return names;
}
