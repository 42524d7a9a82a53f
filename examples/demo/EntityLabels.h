// SPDX-License-Identifier: MIT
// Human-readable names for the entities of the demo's drawing ("kitchen table"), so that the
// demo's report can say what a query found. The labels only point at entities: the model owns
// them, and a label is forgotten with Forget before its entity is deleted.
#ifndef QRUTGEOM2D_DEMO_ENTITYLABELS_H
#define QRUTGEOM2D_DEMO_ENTITYLABELS_H

#include <list>
#include <map>
#include <string>

class G2BsEntity;

class EntityLabels
{
public:
    /// Names `entity`; a later call for the same entity replaces the name.
    void Set(const G2BsEntity* entity, const std::string& label) { m_Labels[entity] = label; }
    /// Drops the name of `entity`, if any.
    void Forget(const G2BsEntity* entity) { m_Labels.erase(entity); }
    /// The entity's name and its text form, e.g. "sofa [Rectangle 10 135 50 152 1]"; null
    /// gives "nothing".
    std::string Describe(G2BsEntity* entity) const;
    /// The names of the entities, comma separated, or "none".
    std::string DescribeAll(const std::list<G2BsEntity*>& entities) const;

private:
    std::map<const G2BsEntity*, std::string> m_Labels;
};

/// The entity's text form on one line, without the trailing separator.
std::string TextOf(G2BsEntity* entity);

#endif
