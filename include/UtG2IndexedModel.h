// SPDX-License-Identifier: MIT
// A default model with a spatial index: same contents, ownership, announcements, text form and
// answers in model order as UtG2DefaultModel, but queries visit only entities whose indexed box
// can match and re-test each against its current box. The index is a packed tree of the boxes
// of its own (standard library only): built in one pass in Hilbert order, with a small delta
// for Add and Refresh, removal by marking, and a new build at Compact or once the delta passes
// an eighth of the entities or the removals since a quarter. Invariant: the index holds exactly
// the held entities, each under its box when last indexed (Add, Refresh, Read, copy,
// assignment, a build).
#ifndef QRUTGEOM2D_UTG2INDEXEDMODEL_H
#define QRUTGEOM2D_UTG2INDEXEDMODEL_H

#include <functional>
#include <iosfwd>
#include <list>
#include <memory>
#include <type_traits>
#include <utility>

#include "UtG2DefaultModel.h"

#if defined(QRUTGEOM2DINDEX_STATIC)  // static library: nothing to export or import
#define QRUTGEOM2DINDEX_API
#elif defined(_WIN32)
#if defined(QRUTGEOM2DINDEX_BUILDING)
#define QRUTGEOM2DINDEX_API __declspec(dllexport)
#else
#define QRUTGEOM2DINDEX_API __declspec(dllimport)
#endif
#else
#define QRUTGEOM2DINDEX_API __attribute__((visibility("default")))
#endif

// Ownership is that of UtG2DefaultModel: the model owns what it holds, Add(G2BsEntity*) takes
// the entity, Add(const G2BsEntity&) stores a clone, removal hands entities back.
//
// The host passes every entity whose geometry it changed to Refresh; until then queries may
// miss that entity (never answer it wrongly). A derived model that overrides Add(G2BsEntity*)
// stores through UtG2IndexedModel::Add, and Read and Add(const G2BsEntity&) go through that
// override. A change made past this class (UtG2DefaultModel's members called by qualified
// name, or an assignment through a UtG2DefaultModel reference), from anywhere, including an
// observer inside this model's own announcement, is noticed: the queries then walk the list as
// the default model does, and the next change made through this class builds the index anew.
// The index never hands out an entity the model no longer holds.
//
// Threads: as UtG2DefaultModel. Any number of threads may run GetAllElements, the four
// queries, their visitor forms, Exist and Write on one model at once while no thread changes
// it: a query only reads the index and keeps its scratch space to itself (shown by the tests in
// tests/threads, run under ThreadSanitizer). Every other member needs exclusive access. The
// scratch is kept per thread across queries, for all indexed models of that thread (at most
// 8 MiB a thread, given back when a period of smaller answers follows a huge one, when the
// thread ends, or at once by ReleaseThreadScratch; ForEachAtResolution keeps up to 1.25 MiB
// more for its groups, given back at the thread's end or by ReleaseThreadScratch), so that
// large answers cost no allocator work. The one thing a query writes into the model is the
// summary that the first ForEachAtResolution at a coarse resolution makes (see there): made
// once, by the visit holding a lock the model keeps for that alone, while visits that come at
// once wait for it and later ones read it (tests/threads,
// ReadersRacingToTheFirstCoarseVisitGetTheAnswersOfOne).
//
// Visits: the rules of UtG2DefaultModel's visitor queries hold here too. The hits are
// collected from the index first, then each is tested again on its current box as it is
// handed over, and any change of the model (Refresh included) ends the visit after that call,
// exactly as on the default model: a callable that moves entities and refreshes them is
// called as often on both models.
//
// Allocation failure: the index is a cache of the list. When building or changing it runs out
// of memory, the model drops it and answers from the list until the next change rebuilds it;
// when making the summary of ForEachAtResolution runs out, the visit answers without it and
// the next one tries again (tests/alloc, TheDetailVisitAnswersWhenItsSummaryCannotBeMade);
// the entities themselves are stored all or nothing (std::bad_alloc from storing an entity
// leaves the model as it was).
class QRUTGEOM2DINDEX_API UtG2IndexedModel : public UtG2DefaultModel
{
public:
    /// An empty model. Picking asks only entities whose box grown by `pickReach` (model
    /// units) holds the point, so an entity whose IsPicked accepts points farther than that
    /// from its box needs a larger reach. A negative or NaN reach is taken as 0.
    explicit UtG2IndexedModel(float pickReach = 0.0F);
    /// Deep copy as UtG2DefaultModel's (a failed clone stores nothing), with the observers
    /// and the pick reach; the index is built anew. Announces nothing.
    UtG2IndexedModel(const UtG2IndexedModel& other);
    /// Deep copy as UtG2DefaultModel's assignment (every clone through the virtual Add, all
    /// or nothing, announcing nothing), then the pick reach and a new index built in one
    /// packing pass. Self-assignment changes nothing. Assigning through a UtG2DefaultModel
    /// reference stores the clones through this class's Add too, indexing each as it comes.
    UtG2IndexedModel& operator=(const UtG2IndexedModel& other);
    /// Deletes every held entity, the last added first.
    ~UtG2IndexedModel() override;

    using UtG2DefaultModel::Add;  // Add(const G2BsEntity&) stores a clone through Add(G2BsEntity*)
    using UtG2DefaultModel::GetElementsCloseTo;
    using UtG2DefaultModel::GetElementsIncludedIn;
    using UtG2DefaultModel::GetElementsOverlapedOn;
    using UtG2DefaultModel::GetElementsPickedBy;
    using UtG2DefaultModel::Remove;

    /// The reach given to the constructor (0 for a negative or NaN one).
    float GetPickReach() const { return m_PickReach; }

    // --- text form ----------------------------------------------------------------------
    /// As UtG2DefaultModel::Read (same entities, announcements, failbit and bad-input
    /// handling); the index is built in one pass once the entities are read. Observers that
    /// query while the text is read get the same answers, from a walk of the list.
    void Read(std::istream& is) override;

    // --- membership ---------------------------------------------------------------------
    /// Takes ownership of `entity`, indexes it under its current box, appends it and
    /// announces "REDRAW". False, storing and announcing nothing, for null or for an entity
    /// the model already holds (the caller keeps it).
    bool Add(G2BsEntity* entity) override;
    /// Unlinks every entity whose box lies inside `box` (edges included) and hands them to
    /// the caller in model order. Announces nothing.
    std::list<G2BsEntity*> Remove(const ZnMB2DT<float>& box) override;
    /// Unlinks `entity`, announces "REDRAW" and hands it back: the caller deletes it. Null,
    /// announcing nothing, when the model does not hold it.
    G2BsEntity* Remove(G2BsEntity* entity) override;
    /// Re-indexes `entity` under its current box after the host changed its geometry; model
    /// order is kept and nothing is announced. False when the model does not hold it. Counts
    /// as a change: a visit under way ends after the call that refreshed.
    bool Refresh(G2BsEntity* entity) override;

    /// Gives back at once the query scratch the calling thread keeps for indexed models (up
    /// to 8 MiB, and the groups of ForEachAtResolution; see Threads above), for a host whose thread
    /// goes idle after large queries. Called from inside a query's callback, the vectors that query
    /// uses are given back when it ends. Never throws; the next query on the thread allocates anew.
    static void ReleaseThreadScratch() noexcept;

    // --- queries: answers of UtG2DefaultModel, in model order ----------------------------
    /// Entities whose box overlaps `box`; touching edges and corners count.
    std::list<G2BsEntity*> GetElementsOverlapedOn(const ZnMB2DT<float>& box) override;
    /// Entities whose box lies inside `box`; coinciding edges count.
    std::list<G2BsEntity*> GetElementsIncludedIn(const ZnMB2DT<float>& box) override;
    /// The first entity in model order, among those whose box grown by the pick reach holds
    /// `point`, whose IsPicked accepts it; later ones are not asked. Null when none does,
    /// and for a point that is not finite (beyond any reach).
    G2BsEntity* GetElementsPickedBy(const ZnV2DT<float>& point) override;
    /// Entities whose box lies within Euclidean distance `distance` of `point` (0 inside or
    /// on the box), in model order. Empty for a negative or NaN distance or a point that is
    /// not finite; a box with a NaN coordinate is never close.
    std::list<G2BsEntity*> GetElementsCloseTo(const ZnV2DT<float>& point, float distance) override;

    // --- level of detail, for hosts that draw -------------------------------------------
    /// A non-owning reference to a callable taking (const G2BsEntity* entity,
    /// const ZnMB2DT<float>& box, bool isGroup) and returning whether the visit goes on; it
    /// must not outlive the callable.
    class DetailVisitor
    {
    public:
        /// Refers to `call`, which must stay alive while this reference is used.
        template <typename Call>
        explicit DetailVisitor(Call& call) noexcept
            : m_Callable(std::addressof(call)),
              m_Call([](void* callable, const G2BsEntity* entity, const ZnMB2DT<float>& box,
                        bool isGroup) -> bool {
                  return (*static_cast<Call*>(callable))(entity, box, isGroup);
              })
        {}
        /// Hands one answer to the callable; false when it asked to stop.
        bool operator()(const G2BsEntity* entity, const ZnMB2DT<float>& box, bool isGroup) const
        {
            return m_Call(m_Callable, entity, box, isGroup);
        }

    private:
        void* m_Callable;
        bool (*m_Call)(void*, const G2BsEntity*, const ZnMB2DT<float>&, bool);
    };

    /// The entities overlapping `box` at a drawing resolution of `resolution` (model units,
    /// typically one pixel): `f(entity, entityBox, false)` for each entity answered alone,
    /// with its current box, and `f(representative, groupBox, true)` once for each group of
    /// entities whose indexed boxes all lie in `groupBox`, a box narrower and lower than
    /// `resolution` that overlaps `box` (the representative is a held entity indexed in the
    /// group, for its colour, say). Every entity the overlap query answers is answered alone or
    /// lies in a group's box; an entity as wide or as high as `resolution` is always answered
    /// alone, so a frame costs about what its pixels hold, not what the model holds. The
    /// entities answered alone come first, in model order, the groups after them (in the
    /// index's order). On a model of 4096 entities or more, the first visit with a positive
    /// resolution makes a summary of the index: at a few sizes twice apart, the runs of
    /// neighbouring entries whose boxes together stay under the size; a visit at a resolution
    /// at least the smallest size reads those runs where it would read every entry. It takes at
    /// most 7.9 B per entity (3.7 B on the world atlas's 472,596 segments, 1.1 to 3.6 B on
    /// uniform boxes: detailed_bytes_per_entity of the Memory/.../IndexedModel benchmarks),
    /// stays true through Add, Remove and Refresh, and is given up when the index is next built
    /// (Compact, Read, or a delta folded in). A resolution of 0 (or negative, or NaN) forms no
    /// group: exactly ForEachOverlapedOn's entities. `f` returns void, or bool (false stops).
    /// Changes during the visit end it as in the visitor queries; while the index does not
    /// answer (see above) every entity is answered alone. Shown by
    /// tests/index/DetailQueryTest.cpp.
    template <typename F>
    void ForEachAtResolution(const ZnMB2DT<float>& box, float resolution, F&& f) const
    {
        ForEachAtResolution(box, resolution, Representatives::FetchedAhead, std::forward<F>(f));
    }

    /// What the level-of-detail visit does with the groups' representatives before handing
    /// them over.
    enum class Representatives
    {
        /// Each representative's memory is fetched a few groups ahead of its call, for a
        /// callable that reads it (its colour, say).
        FetchedAhead,
        /// Not fetched: for a callable that only uses a group's box (or the representative's
        /// address), which then saves the memory traffic of an entity per group.
        NotRead,
    };

    /// As ForEachAtResolution above, the same answers in the same order, with `representatives`
    /// saying whether the groups' representatives are fetched ahead of their calls. Shown by
    /// tests/index/DetailQueryTest.cpp.
    template <typename F>
    void ForEachAtResolution(const ZnMB2DT<float>& box, float resolution,
                             Representatives representatives, F&& f) const
    {
        auto call = [&f](const G2BsEntity* entity, const ZnMB2DT<float>& b, bool isGroup) {
            using Result = std::invoke_result_t<F&, const G2BsEntity*, const ZnMB2DT<float>&, bool>;
            static_assert(std::is_void_v<Result> || std::is_same_v<std::decay_t<Result>, bool>,
                          "a visitor callable returns void, or bool (false stops the visit)");
            if constexpr (std::is_void_v<Result>) {
                std::invoke(f, entity, b, isGroup);
                return true;
            } else {
                return static_cast<bool>(std::invoke(f, entity, b, isGroup));
            }
        };
        VisitAtResolution(box, resolution, DetailVisitor(call), representatives);
    }

    // --- upkeep -------------------------------------------------------------------------
    /// Re-lays the default model's bookkeeping in model order and builds the index anew in one
    /// packing pass (the delta and the removed entities' marks folded in). While the index
    /// answers, no address view is made (UtG2DefaultModel::CompactInModelOrder): the queries
    /// walk the index, not the list, and the view would cost 12 bytes per entity (benchmark
    /// Memory/uniform/IndexedModel, compacted_bytes_per_entity); a model whose index does not
    /// answer (after a failed build) gets the view, as UtG2DefaultModel::Compact makes it.
    /// Nothing is announced. Under std::bad_alloc the entities are left as they were and, as
    /// after any failed rebuild, the list answers until the next change rebuilds the index.
    void Compact() override;

protected:
    /// Answers ForEachOverlapedOn from the index, in model order.
    void VisitOverlapedOn(const ZnMB2DT<float>& box, const EntityVisitor& visit) const override;
    /// Answers ForEachIncludedIn from the index, in model order.
    void VisitIncludedIn(const ZnMB2DT<float>& box, const EntityVisitor& visit) const override;
    /// Answers ForEachAtResolution (see there).
    void VisitAtResolution(const ZnMB2DT<float>& box, float resolution,
                           const DetailVisitor& visit) const;
    /// Answers ForEachAtResolution, the representatives fetched ahead or not (see there).
    void VisitAtResolution(const ZnMB2DT<float>& box, float resolution, const DetailVisitor& visit,
                           Representatives representatives) const;

private:
    struct Impl;
    Impl* m_Impl;       ///< the index, owned, never null; must hold exactly the held entities
    float m_PickReach;  ///< pick reach around each entity's box, >= 0

    /// Builds the index anew from the list; on std::bad_alloc leaves none (the list answers).
    void RebuildIndex();
    /// Builds the index anew when it does not match the entities (a change made past this
    /// class, or an index dropped after an allocation failure).
    void SyncIndex();
    /// Whether the index matches the held entities and may answer a query.
    bool IndexAnswers() const;
    /// Records that the index matches the entities after one of this class's own changes.
    void IndexChanged();
    /// Takes `entity` out of the index; on std::bad_alloc drops the index instead.
    void EraseFromIndex(G2BsEntity* entity);
    /// Calls `visit` for the index's hits in `box` (`inside`: lying inside it, else
    /// overlapping it) that pass `test` on their current box, in model order.
    template <typename Test>
    void VisitHits(const ZnMB2DT<float>& box, bool inside, const Test& test,
                   const EntityVisitor& visit) const;
};

#endif
