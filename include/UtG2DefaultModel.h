// SPDX-License-Identifier: MIT
// The library's concrete model: owns a list of entities in insertion order (kept as an array of
// pointers) and answers every spatial query with one walk of it, in model order. Every insertion,
// including those of Add(const G2BsEntity&), Read and assignment (through whatever reference), goes
// through the virtual Add(G2BsEntity*), so a derived model that overrides it controls them all;
// only the copy constructor stores directly, as a constructor cannot reach a derived Add. Changes
// of content announce "REDRAW".
//
// Ownership: the model owns every entity it holds and deletes them in its destructor and at
// the start of Read; removal hands entities back to the caller. Observers are never owned.
// Threads: any number of threads may call GetAllElements, the four queries, the visitor
// forms (whose callables must then only read too), Exist and Write on one model at once while
// no thread changes it (these only read the model, and the entities' GetBoundingBox and
// IsPicked must only read too); every other member needs exclusive access. Different models
// may be used on different threads freely. Shown by tests/threads under ThreadSanitizer.
// Callbacks: an exception from an observer's Update leaves the announcement at once and
// propagates, with the announced change kept; from an entity's Clone or Read, the entity being
// made is deleted and nothing half-made is stored. Allocation failure: std::bad_alloc
// propagates with the model as it was (Read: with what it read so far), shown by tests/alloc.
// Invariant: the private array of entities in model order holds each entity once (a removed
// one leaves an empty slot until the empty slots are squeezed out), and the private pointer
// table maps exactly the held pointers to their slots (Read's entities join it in one pass
// before Read returns, or before any member needs it).
#ifndef QRUTGEOM2D_UTG2DEFAULTMODEL_H
#define QRUTGEOM2D_UTG2DEFAULTMODEL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <list>
#include <memory>
#include <type_traits>

#include "UtG2AbstractModel.h"
#include "UtG2Export.h"

class UTG2_API UtG2DefaultModel : public UtG2AbstractModel
{
public:
    /// An empty model with no observers.
    UtG2DefaultModel();
    /// Deep copy: a Clone of every entity, in model order, and the source's observers.
    /// A failed clone (a Clone that returns null or its own source) stores nothing for that
    /// entity: the copy holds one entity fewer. The clones are stored directly, not through
    /// Add: a constructor cannot reach a derived model's Add (its part is not made yet), so a
    /// derived copy constructor builds what it keeps beside the entities itself, as
    /// UtG2IndexedModel's does. Announces nothing. An exception from a Clone or an allocation
    /// deletes the clones made so far and propagates.
    UtG2DefaultModel(const UtG2DefaultModel& other);
    /// Deep copy through the virtual Add: clones the source's entities aside (a failed clone
    /// stores nothing for that entity), sets the former entities aside, stores each clone
    /// through Add(G2BsEntity*) (so a derived model's Add sees every one, whatever the
    /// reference assigned through; a clone that Add refuses is deleted), takes the source's
    /// observers and deletes the former entities (last first). Observers hear nothing while
    /// this runs: announcements are held, and assignment announces nothing. Self-assignment
    /// changes nothing. All or nothing: an exception from a Clone, from Add or an allocation
    /// puts the former entities back, deletes every clone and propagates (a derived Add may
    /// then have seen clones that are gone; Revision() has moved on). It counts as a change
    /// for a visit under way.
    UtG2DefaultModel& operator=(const UtG2DefaultModel& other);
    /// Deletes every held entity, the last added first.
    ~UtG2DefaultModel() override;

    // The abstract model's convenience forms, callable on this class directly.
    using UtG2AbstractModel::GetElementsCloseTo;
    using UtG2AbstractModel::GetElementsIncludedIn;
    using UtG2AbstractModel::GetElementsOverlapedOn;
    using UtG2AbstractModel::GetElementsPickedBy;
    using UtG2AbstractModel::Remove;

    // --- text form ----------------------------------------------------------------------
    /// Writes the count, "\n", then each entity's text followed by " " and "\n". The count is
    /// written in decimal digits whatever the stream's locale and flags (which stay as found),
    /// so the text reads back under any settings; under default settings the bytes are those
    /// of `os << count`.
    void Write(std::ostream& os) override;
    /// Deletes the held entities (announcing nothing), then reads a count and that many
    /// entities, each re-created by class name and added through Add(G2BsEntity*), then
    /// announces "REDRAW" once more: on every way out, whether reading ends, fails or throws.
    /// The count and the class names are read as `>>` reads them in the classic "C" locale in
    /// decimal with skipws, whatever the stream's locale and flags (which stay as found). A
    /// count of zero or less is an empty model, not bad text: nothing is read and failbit
    /// stays clear. Bad text: when the count, a class name or an entity's data cannot be
    /// extracted, or no class is registered under a name, reading stops there; the entities
    /// read so far stay, the entity being read is deleted, and failbit is left set on the
    /// stream (set here when the stream itself did not fail, as for an unknown class name).
    /// Nothing is reserved by count, so a huge count on a short text stops at the first
    /// failure. An entity that Add refuses (false, and Exist does not report it held) is
    /// deleted.
    /// Exceptions: reading runs with the stream's exceptions() mask set aside; once "REDRAW"
    /// was announced the mask is put back, which throws std::ios_base::failure when the
    /// stream's state meets it (eofbit after a complete text that ends without white space,
    /// for instance; the entities read stay). An exception from an entity's Read (that entity
    /// is deleted, never stored), the factory, an observer or an allocation propagates after
    /// the announcement, with the entities stored before it kept. Out of memory is never
    /// taken for bad text: std::bad_alloc from anywhere inside (a class name, an entity, the
    /// model, a standard extractor an entity calls, which while reading is asked to pass on
    /// what it catches) propagates so. An exception other than std::bad_alloc that comes out
    /// once the stream is bad is the stream failing, as the extractors keep it: reading stops
    /// there with badbit and failbit set, as for bad text.
    void Read(std::istream& is) override;

    // --- membership ---------------------------------------------------------------------
    /// Every held entity in model order; the pointers stay owned by the model.
    std::list<G2BsEntity*> GetAllElements() override;
    /// Stores a Clone of `entity` through Add(G2BsEntity*) and returns that call's result;
    /// a refused clone (false, and not held by Exist) is deleted. A failed clone (null, or
    /// the argument itself) stores nothing and gives false. The argument stays with the
    /// caller.
    bool Add(const G2BsEntity& entity) override;
    /// Takes ownership of `entity`, appends it and announces "REDRAW". False, storing and
    /// announcing nothing, for null, for a misaligned pointer (no object's: its lowest bit is
    /// set) or for an entity the model already holds (the caller keeps it). Expected O(1).
    bool Add(G2BsEntity* entity) override;
    /// Unlinks every entity whose box lies inside `box` (edges included) and hands them to
    /// the caller in model order. Announces nothing. The answer is built before anything is
    /// unlinked: under std::bad_alloc the model is left as it was.
    std::list<G2BsEntity*> Remove(const ZnMB2DT<float>& box) override;
    /// Unlinks `entity`, announces "REDRAW" and hands it back: the caller deletes it. Null,
    /// announcing nothing, when the model does not hold it; `entity` is never dereferenced, so
    /// a pointer the host has deleted already gets null too. Expected O(1): one probe of the
    /// pointer table and one bit set (about 1x a `std::list` erase by iterator at 10^6,
    /// benchmark Goal/uniform/Remove).
    G2BsEntity* Remove(G2BsEntity* entity) override;
    /// Whether the model holds `entity`. Expected O(1).
    bool Exist(G2BsEntity* entity) override;

    // --- queries: one walk of the list, results in model order --------------------------
    /// Entities whose box overlaps `box`; touching edges and corners count.
    std::list<G2BsEntity*> GetElementsOverlapedOn(const ZnMB2DT<float>& box) override;
    /// Entities whose box lies inside `box`; coinciding edges count.
    std::list<G2BsEntity*> GetElementsIncludedIn(const ZnMB2DT<float>& box) override;
    /// The first entity in model order whose IsPicked accepts `point`; later ones are not
    /// asked. Null when none does.
    G2BsEntity* GetElementsPickedBy(const ZnV2DT<float>& point) override;
    /// Always empty: this model defines no closeness measure.
    std::list<G2BsEntity*> GetElementsCloseTo(const ZnV2DT<float>& point, float distance) override;

    // --- visitor queries: no list, no allocation ---------------------------------------
    // `f` is any callable taking the entity (a lambda, a function object or a temporary one, a
    // std::function, a function named plainly or by address); the non-const forms hand it a
    // G2BsEntity*, the const forms a const G2BsEntity*. It returns void, or bool: false stops the
    // visit (early exit), true goes on. Any other result type is refused at compile time.
    //
    // Changes during a visit: `f` may query the model (list queries, nested visits, Exist,
    // picking) and may change it (Add, Remove, Refresh, Compact, Read, assignment, whatever
    // member makes the change, qualified calls included). A change ends the visit once that
    // call of `f` returns: no later entity is handed over, so `f` never receives one that the
    // change removed or deleted, and no node the change freed is touched. Every entity handed
    // to `f` passes the query, on its current box, at the moment it is handed over. Without a
    // change the entities are exactly those, in the order, that the list query returns. `f`
    // must not destroy the model. An exception from `f` leaves the visit and propagates with
    // the model as `f` left it. Shown by tests/index/VisitChangeTest.cpp on both models.
    /// Calls `f` for each entity whose box overlaps `box`, in model order: the entities of
    /// GetElementsOverlapedOn without building the list (see above for changes during it).
    template <typename F>
    void ForEachOverlapedOn(const ZnMB2DT<float>& box, F&& f)
    {
        auto call = [&f](G2BsEntity* entity) {
            return EntityVisitor::Hand<G2BsEntity*>(f, entity);
        };
        VisitOverlapedOn(box, EntityVisitor(call));
    }
    /// As ForEachOverlapedOn, handing `f` a const G2BsEntity*.
    template <typename F>
    void ForEachOverlapedOn(const ZnMB2DT<float>& box, F&& f) const
    {
        auto call = [&f](G2BsEntity* entity) {
            return EntityVisitor::Hand<const G2BsEntity*>(f, entity);
        };
        VisitOverlapedOn(box, EntityVisitor(call));
    }
    /// As ForEachOverlapedOn, for the entities GetElementsIncludedIn would return.
    template <typename F>
    void ForEachIncludedIn(const ZnMB2DT<float>& box, F&& f)
    {
        auto call = [&f](G2BsEntity* entity) {
            return EntityVisitor::Hand<G2BsEntity*>(f, entity);
        };
        VisitIncludedIn(box, EntityVisitor(call));
    }
    /// As ForEachIncludedIn, handing `f` a const G2BsEntity*.
    template <typename F>
    void ForEachIncludedIn(const ZnMB2DT<float>& box, F&& f) const
    {
        auto call = [&f](G2BsEntity* entity) {
            return EntityVisitor::Hand<const G2BsEntity*>(f, entity);
        };
        VisitIncludedIn(box, EntityVisitor(call));
    }

    // --- geometry changes and upkeep ----------------------------------------------------
    /// Tells the model that the host changed `entity`'s geometry. This model answers every
    /// query from the entities' current boxes, so it has nothing to refresh: it returns whether
    /// it holds `entity` (false for null). A call for a held entity counts as a change: it ends
    /// a visit under way and tells a derived model that what it derived is out of date.
    /// Announces nothing.
    bool Refresh(G2BsEntity* entity) override;
    /// Re-lays the model's own bookkeeping (its array of entities and its pointer table) in
    /// model order, and sorts a view of the entities by address: from then on the list queries
    /// (GetElementsOverlapedOn, GetElementsIncludedIn, Remove by box) and the visits of up to
    /// 512 hits read the entities in the order they lie in memory and sort their hits back into
    /// model order (a visit on the stack, testing each again as it hands it over), so that a model
    /// whose entities were allocated out of model order (a long editing session: many removed
    /// and added) walks about as fast as one built in order (benchmark
    /// Goal/uniform/EditedCompacted). Entities added later are walked after the view, in model
    /// order; the view goes once half of its entities have been removed. Model order, contents
    /// and every answer stay the same, and nothing is announced; the entities themselves stay
    /// where the host put them. It costs a copy of the bookkeeping and a sort of the held
    /// pointers, and 12 bytes per entity for the view. It counts as a change: it ends a visit
    /// under way. Under std::bad_alloc the model is left exactly as it was.
    virtual void Compact();

    /// A non-owning reference to a callable that takes a G2BsEntity* and returns whether the
    /// visit goes on; it must not outlive the callable. The visitor queries hand one to the
    /// model's search.
    class EntityVisitor
    {
    public:
        /// Refers to `call` (a callable object returning bool), which must stay alive while
        /// this reference is used.
        template <typename Call>
        explicit EntityVisitor(Call& call) noexcept
            : m_Callable(std::addressof(call)),
              m_Call([](void* callable, G2BsEntity* entity) -> bool {
                  return (*static_cast<Call*>(callable))(entity);
              })
        {}
        /// Hands `entity` to the callable; false when the callable asked to stop.
        bool operator()(G2BsEntity* entity) const { return m_Call(m_Callable, entity); }

        /// Calls a visitor query's `f` with `entity` as an `Entity` (G2BsEntity* or const
        /// G2BsEntity*); true when the visit goes on (`f` returned void or true).
        template <typename Entity, typename F>
        static bool Hand(F& f, G2BsEntity* entity)
        {
            using Result = std::invoke_result_t<F&, Entity>;
            static_assert(std::is_void_v<Result> || std::is_same_v<std::decay_t<Result>, bool>,
                          "a visitor callable returns void, or bool (false stops the visit)");
            if constexpr (std::is_void_v<Result>) {
                std::invoke(f, static_cast<Entity>(entity));
                return true;
            } else {
                return static_cast<bool>(std::invoke(f, static_cast<Entity>(entity)));
            }
        }

    private:
        void* m_Callable;
        bool (*m_Call)(void*, G2BsEntity*);
    };

protected:
    /// Answers both forms of ForEachOverlapedOn; a derived model overrides it with its own
    /// search and keeps the rules of the visitor queries.
    virtual void VisitOverlapedOn(const ZnMB2DT<float>& box, const EntityVisitor& visit) const;
    /// Answers both forms of ForEachIncludedIn, as VisitOverlapedOn.
    virtual void VisitIncludedIn(const ZnMB2DT<float>& box, const EntityVisitor& visit) const;

    // Derived models reach the held entities only through these functions; none of them is
    // inline, so the model's internal layout is not compiled into a derived class.
    /// Number of held entities.
    std::size_t Count() const;
    /// Calls `visit` for every held entity in model order until it returns false. `visit`
    /// must not change the model.
    void VisitAll(const EntityVisitor& visit) const;
    /// Unlinks `entity` without announcing and hands it back (the caller owns it); null when
    /// the model does not hold it. For derived models that remove in bulk. Expected O(1).
    G2BsEntity* Detach(G2BsEntity* entity);
    /// Appends `entity` without announcing and takes ownership of it; false, storing nothing,
    /// for null or for an entity already held. For derived models that keep something in step
    /// with the entities before they announce. Under std::bad_alloc nothing is stored.
    bool Attach(G2BsEntity* entity);
    /// Compact without the address view: re-lays the array of entities and the pointer table in
    /// model order and drops any view, for a derived model whose queries do not walk this
    /// model's array (it saves the view's 12 bytes per entity), with room for an eighth more
    /// entities in the array, so that the next adds do not grow it at once. Model order,
    /// contents and every answer stay the same; nothing is announced; it counts as a change.
    /// Under std::bad_alloc the model is left exactly as it was.
    void CompactInModelOrder();
    /// Changes with every change of the held entities (each add, each removal, emptying,
    /// Refresh of a held entity, Compact, assignment), whichever member made it, so that a
    /// derived model can tell that what it derived from the entities is out of date.
    std::uint64_t Revision() const;

private:
    // The array of entities in model order, the pointer table from each held entity to its
    // slot, the address view of Compact and the revision, behind one pointer: this class's
    // layout does not change with them, and no derived class compiles against them. A plain
    // pointer, never null, owned by this model: no standard-library object is part of the
    // exported layout.
    struct Impl;
    Impl* m_Impl;

    // Stores a new heap entity through the virtual Add; deletes it unless the model kept it.
    bool AddOrDelete(G2BsEntity* entity);
    // Reads the count and the entities; false on bad text. Throws what the entities throw.
    bool ReadEntities(std::istream& is);
    void DeleteAll();
};

#endif
