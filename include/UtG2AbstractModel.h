// SPDX-License-Identifier: MIT
// Abstract base of every entity model: the ten model operations a concrete model implements
// (and Refresh, which it may),
// the observer list with its notification, and convenience forms of the spatial queries.
// Observers are not owned: the model never deletes them and its destructor only forgets them.
// Threads: the observer list is changed by AddListener, RemoveListener, copying and assignment,
// which need exclusive access; NotityAll runs on the thread that changed the model. What a
// concrete model lets run at once is stated in its own header.
#ifndef QRUTGEOM2D_UTG2ABSTRACTMODEL_H
#define QRUTGEOM2D_UTG2ABSTRACTMODEL_H

#include <list>
#include <string>

#include "UtG2Export.h"
#include "VrRegion2D.h"
#include "ZnBase/ZnMB2DT.h"
#include "ZnBase/ZnSerializableObj.h"
#include "ZnBase/ZnV2DT.h"

class G2BsEntity;
class UtG2Observer;

class UTG2_API UtG2AbstractModel : public ZnSerializableObj
{
public:
    /// Forgets the observers; none is called or deleted.
    virtual ~UtG2AbstractModel();

    // --- the model operations --------------------------------------------------------
    /// Every held entity, in model order, as a new list; the pointers stay owned by the model.
    virtual std::list<G2BsEntity*> GetAllElements() = 0;
    /// Adds an entity made from `entity`; the argument stays with the caller.
    virtual bool Add(const G2BsEntity& entity) = 0;
    /// Adds `entity` itself; false when nothing was added.
    virtual bool Add(G2BsEntity* entity) = 0;
    /// Removes the entities that lie inside `box` and hands them to the caller.
    virtual std::list<G2BsEntity*> Remove(const ZnMB2DT<float>& box) = 0;
    /// Removes `entity` and hands it to the caller; null when the model does not hold it.
    virtual G2BsEntity* Remove(G2BsEntity* entity) = 0;
    /// Whether the model holds `entity` (pointer identity).
    virtual bool Exist(G2BsEntity* entity) = 0;
    /// Entities whose box overlaps `box`.
    virtual std::list<G2BsEntity*> GetElementsOverlapedOn(const ZnMB2DT<float>& box) = 0;
    /// Entities whose box lies inside `box`.
    virtual std::list<G2BsEntity*> GetElementsIncludedIn(const ZnMB2DT<float>& box) = 0;
    /// The entity picked at `point`, or null.
    virtual G2BsEntity* GetElementsPickedBy(const ZnV2DT<float>& point) = 0;
    /// Entities the concrete model counts as within `distance` of `point`.
    virtual std::list<G2BsEntity*> GetElementsCloseTo(const ZnV2DT<float>& point,
                                                      float distance) = 0;
    /// Tells the model that the host changed `entity`'s geometry (its box or its shape), so
    /// that the model's queries find it where it is now; a host calls it after every such
    /// change, whatever the concrete model. True when the model holds `entity`. This base
    /// keeps nothing to refresh and returns Exist(entity); a model that derives something from
    /// the entities' geometry (an index) overrides it. Announces nothing.
    virtual bool Refresh(G2BsEntity* entity);
    // The spellings NotityAll, GetElementsOverlapedOn and RegisitState are exported names
    // and must not be corrected.

    // --- convenience forms: build the box or vector, call the virtual form -------------
    // A derived model that overrides a virtual query hides these by C++ name lookup; it
    // brings them back with using-declarations, as UtG2DefaultModel does.
    // Four floats are two opposite corners (x1, y1), (x2, y2) in either order. A region's
    // fields are narrowed to float, rounding to nearest (a value past the float range becomes
    // the infinity of its sign), and give the same box whatever their order.
    /// Remove(box) on the box of the corners (x1, y1), (x2, y2); the caller owns the result.
    std::list<G2BsEntity*> Remove(float x1, float y1, float x2, float y2);
    /// Remove(xMin, yMax, xMax, yMin) of the region; the caller owns the result.
    std::list<G2BsEntity*> Remove(const VrRegion2D<double>& region);
    /// GetElementsOverlapedOn(box) on the box of the corners (x1, y1), (x2, y2).
    std::list<G2BsEntity*> GetElementsOverlapedOn(float x1, float y1, float x2, float y2);
    /// GetElementsOverlapedOn(xMin, yMax, xMax, yMin) of the region.
    std::list<G2BsEntity*> GetElementsOverlapedOn(const VrRegion2D<double>& region);
    /// GetElementsIncludedIn(box) on the box of the corners (x1, y1), (x2, y2).
    std::list<G2BsEntity*> GetElementsIncludedIn(float x1, float y1, float x2, float y2);
    /// GetElementsIncludedIn(xMin, yMax, xMax, yMin) of the region.
    std::list<G2BsEntity*> GetElementsIncludedIn(const VrRegion2D<double>& region);
    /// GetElementsPickedBy on the point (x, y).
    G2BsEntity* GetElementsPickedBy(float x, float y);
    /// GetElementsCloseTo on the point (x, y) and `distance`.
    std::list<G2BsEntity*> GetElementsCloseTo(float x, float y, float distance);

    // --- observers --------------------------------------------------------------------
    /// Registers `observer` (live) at the end; the same observer may stand twice. Null
    /// registers nothing.
    void AddListener(UtG2Observer* observer);
    /// Removes the earliest registration of `observer`; unknown observers change nothing.
    void RemoveListener(UtG2Observer* observer);
    /// Calls Update(message) on every registration in order, synchronously (none while a
    /// derived model holds announcements, see HoldAnnouncements). During a pass an
    /// Update may register observers (reached in the same pass), remove any registration,
    /// its own included (one removed after the current entry is skipped), register again,
    /// start a nested pass (by a change of this model or a call of NotityAll), and destroy an
    /// observer it has removed. It must not destroy the model. A registration removed during a
    /// pass leaves m_Listeners when the outermost pass ends, so m_Listeners holds exactly the
    /// live registrations whenever no pass runs. An exception from Update leaves at once: the
    /// observers after it do not hear the message, and m_Listeners holds the registrations as
    /// the observers left them.
    void NotityAll(const std::string& message);

protected:
    /// A model with no observers.
    UtG2AbstractModel();
    /// A model with the source's observers, in the same order, duplicates included.
    UtG2AbstractModel(const UtG2AbstractModel& other);
    /// Replaces the observers by the source's; self-assignment keeps them.
    UtG2AbstractModel& operator=(const UtG2AbstractModel& other);

    /// Registered observers, in order; not owned. While a pass of NotityAll runs, a removed
    /// registration stays as a null entry until the outermost pass ends (a derived model that
    /// walks the list skips null entries).
    UTG2_STD_MEMBERS_BEGIN
    std::list<UtG2Observer*> m_Listeners;
    UTG2_STD_MEMBERS_END

    /// While at least one hold is taken, NotityAll calls no observer (the message is dropped).
    /// For a derived model that stores many entities through the virtual Add as one change
    /// (assignment) and announces once, or not at all, itself. Holds nest.
    void HoldAnnouncements();
    /// Gives back one hold taken by HoldAnnouncements.
    void ReleaseAnnouncements() noexcept;

private:
    int m_Passes = 0;  ///< depth of NotityAll passes under way on this model
    int m_Holds = 0;   ///< holds taken by HoldAnnouncements and not given back
};

#endif
