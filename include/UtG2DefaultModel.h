// SPDX-License-Identifier: MIT
// The library's concrete model: owns a list of entities in insertion order and answers every
// spatial query with one walk of that list, in model order. Every insertion, including those
// of Add(const G2BsEntity&) and Read, goes through the virtual Add(G2BsEntity*), so a derived
// model that overrides it controls them all. Changes of content announce "REDRAW".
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
// Invariant: m_Elements holds each entity once, never null, and the private pointer table maps
// exactly the held pointers to their list positions.
#ifndef QRUTGEOM2D_UTG2DEFAULTMODEL_H
#define QRUTGEOM2D_UTG2DEFAULTMODEL_H

#include <cstddef>
#include <cstdint>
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
    /// entity: the copy holds one entity fewer. Announces nothing. An exception from a Clone
    /// or an allocation deletes the clones made so far and propagates.
    UtG2DefaultModel(const UtG2DefaultModel& other);
    /// Deep copy: clones the source's entities (as the copy constructor), then takes the
    /// clones and the source's observers and deletes the former entities (last first).
    /// Self-assignment changes nothing. Announces nothing. All or nothing: an exception from
    /// a Clone or an allocation leaves this model as it was.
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
    /// announcing nothing, for null or for an entity the model already holds (the caller keeps
    /// it). Expected O(1).
    bool Add(G2BsEntity* entity) override;
    /// Unlinks every entity whose box lies inside `box` (edges included) and hands them to
    /// the caller in model order. Announces nothing. The answer is built before anything is
    /// unlinked: under std::bad_alloc the model is left as it was.
    std::list<G2BsEntity*> Remove(const ZnMB2DT<float>& box) override;
    /// Unlinks `entity`, announces "REDRAW" and hands it back: the caller deletes it. Null,
    /// announcing nothing, when the model does not hold it. Expected O(1).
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
    /// Calls `f(G2BsEntity*)` for each entity whose box overlaps `box`, in model order: exactly
    /// the entities, in the order, that GetElementsOverlapedOn would return, without building
    /// the list. `f` may query the model; if it adds or removes entities, the visit ends after
    /// that call. An exception from `f` leaves the visit and the model as it is.
    template <typename F>
    void ForEachOverlapedOn(const ZnMB2DT<float>& box, F&& f)
    {
        VisitOverlapedOn(box, EntityVisitor(f));
    }
    /// As ForEachOverlapedOn, for the entities GetElementsIncludedIn would return.
    template <typename F>
    void ForEachIncludedIn(const ZnMB2DT<float>& box, F&& f)
    {
        VisitIncludedIn(box, EntityVisitor(f));
    }

    // --- upkeep -------------------------------------------------------------------------
    /// Re-lays the model's own bookkeeping (its list nodes and pointer table) in model order,
    /// so that a walk reads it front to back. Model order, contents and every answer stay the
    /// same, and nothing is announced; the entities themselves stay where the host put them.
    /// A host calls it after a long editing session (many entities removed and added) or after
    /// reading a big file into a model that was edited before; it costs one walk and a copy of
    /// the bookkeeping. Under std::bad_alloc the model is left exactly as it was.
    virtual void Compact();

    /// A non-owning reference to a callable taking a G2BsEntity*; it must not outlive the
    /// callable. Used by the visitor queries.
    class EntityVisitor
    {
    public:
        /// Refers to `f`, which must stay alive while this reference is used.
        template <typename F>
        explicit EntityVisitor(F& f) noexcept
            // F may be a const type; the trampoline below casts back to exactly F, so the
            // constness is restored before the call.
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
            : m_Callable(const_cast<void*>(static_cast<const void*>(&f))),
              m_Call(
                  [](void* callable, G2BsEntity* entity) { (*static_cast<F*>(callable))(entity); })
        {}
        /// Calls the callable with `entity`.
        void operator()(G2BsEntity* entity) const { m_Call(m_Callable, entity); }

    private:
        void* m_Callable;
        void (*m_Call)(void*, G2BsEntity*);
    };

protected:
    /// Answers ForEachOverlapedOn; a derived model overrides it with its own search.
    virtual void VisitOverlapedOn(const ZnMB2DT<float>& box, const EntityVisitor& visit);
    /// Answers ForEachIncludedIn; a derived model overrides it with its own search.
    virtual void VisitIncludedIn(const ZnMB2DT<float>& box, const EntityVisitor& visit);

private:
    // The list nodes come from the model's own pool (contiguous slabs), so that a walk reads
    // nodes packed in allocation order instead of nodes interleaved with the host's entities.
    class NodePool;
    static void* AllocateNode(NodePool* pool, std::size_t bytes);
    static void FreeNode(NodePool* pool, void* node, std::size_t bytes) noexcept;

    template <typename T>
    class NodeAllocator
    {
    public:
        using value_type = T;
        using propagate_on_container_copy_assignment = std::true_type;
        using propagate_on_container_move_assignment = std::true_type;
        using propagate_on_container_swap = std::true_type;

        explicit NodeAllocator(NodePool* pool) noexcept : m_Pool(pool) {}
        /// The same pool, for the list's own node type (implicit, as allocators require).
        template <typename U>
        // cppcheck-suppress noExplicitConstructor
        NodeAllocator(const NodeAllocator<U>& other) noexcept : m_Pool(other.m_Pool)  // NOLINT
        {}
        T* allocate(std::size_t n) { return static_cast<T*>(AllocateNode(m_Pool, n * sizeof(T))); }
        void deallocate(T* p, std::size_t n) noexcept { FreeNode(m_Pool, p, n * sizeof(T)); }
        friend bool operator==(const NodeAllocator& a, const NodeAllocator& b) noexcept
        {
            return a.m_Pool == b.m_Pool;
        }
        friend bool operator!=(const NodeAllocator& a, const NodeAllocator& b) noexcept
        {
            return a.m_Pool != b.m_Pool;
        }

    private:
        template <typename U>
        friend class NodeAllocator;
        NodePool* m_Pool;
    };

protected:
    /// The list type of the held entities (its allocator is the model's own).
    using ElementList = std::list<G2BsEntity*, NodeAllocator<G2BsEntity*>>;

    /// The held entities in model order, for derived models that walk them.
    const ElementList& Elements() const { return m_Elements; }
    /// Unlinks `entity` without announcing and hands it back (the caller owns it); null when
    /// the model does not hold it. For derived models that remove in bulk. Expected O(1).
    G2BsEntity* Detach(G2BsEntity* entity);
    /// Appends `entity` without announcing and takes ownership of it; false, storing nothing,
    /// for null or for an entity already held. For derived models that keep something in step
    /// with the entities before they announce. Under std::bad_alloc nothing is stored.
    bool Attach(G2BsEntity* entity);
    /// Changes with every change of the held entities (each add, each removal, emptying),
    /// whichever member made it, so that a derived model can tell that what it derived from
    /// the entities is out of date.
    std::uint64_t Revision() const { return m_Revision; }

private:
    // The node pool and the pointer table from each held entity to its list node, behind one
    // pointer so that this class's layout does not change with them. Declared before
    // m_Elements, whose nodes live in its pool: built first, destroyed last.
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
    // m_Elements is private, not protected: it must stay in step with the pointer table.
    ElementList m_Elements;        ///< owned entities in model order
    std::uint64_t m_Revision = 0;  ///< bumped by every change of m_Elements

    void Append(G2BsEntity* entity);
    // Stores a new heap entity through the virtual Add; deletes it unless the model kept it.
    bool AddOrDelete(G2BsEntity* entity);
    // Reads the count and the entities; false on bad text. Throws what the entities throw.
    bool ReadEntities(std::istream& is);
    void DeleteAll();
};

#endif
