// SPDX-License-Identifier: MIT
#include "UtG2DefaultModel.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <iterator>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "BsObjectFactory.h"
#include "G2BsEntity.h"
#include "UtG2PointerTable.h"
#include "UtG2TextForm.h"

// Fixed-size chunks for the list's nodes, carved from slabs that grow from 16 to 4096 nodes;
// freed nodes go to a free list and are taken again first. Every slab is given back once no
// node is in use (the model emptied) or when Compact moves the nodes to a new pool.
namespace {

class NodePool
{
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    ~NodePool() = default;

    void* Allocate(std::size_t bytes)
    {
        if (m_Chunk == 0) {
            m_Chunk = RoundUp(bytes < sizeof(FreeNode) ? sizeof(FreeNode) : bytes);
        }
        if (RoundUp(bytes) != m_Chunk) {
            return ::operator new(bytes);  // not a list node: never happens with std::list
        }
        if (m_Free != nullptr) {
            FreeNode* node = m_Free;
            m_Free = node->next;
            ++m_Live;
            return node;
        }
        if (m_Next == m_End) {
            if (m_Reserved != 0) {
                NewSlab(m_Reserved);
                m_Reserved = 0;
            } else {
                NewSlab(m_NextSlabNodes);
                m_NextSlabNodes = std::min(m_NextSlabNodes * 2, kMaxSlabNodes);
            }
        }
        void* node = m_Next;
        m_Next += m_Chunk;
        ++m_Live;
        return node;
    }

    void Free(void* p, std::size_t bytes) noexcept
    {
        if (RoundUp(bytes) != m_Chunk) {
            ::operator delete(p);
            return;
        }
        auto* node = static_cast<FreeNode*>(p);
        node->next = m_Free;
        m_Free = node;
        if (--m_Live == 0) {
            Release();
        }
    }

    /// On a new pool: the first `count` allocations come from one slab, in address order.
    void Reserve(std::size_t count) { m_Reserved = count; }

private:
    struct FreeNode
    {
        FreeNode* next;
    };
    static constexpr std::size_t kMaxSlabNodes = 4096;

    static std::size_t RoundUp(std::size_t bytes)
    {
        constexpr std::size_t align = alignof(std::max_align_t) < 8 ? alignof(std::max_align_t) : 8;
        return (bytes + align - 1) / align * align;
    }

    void NewSlab(std::size_t nodes)
    {
        m_Slabs.reserve(m_Slabs.size() + 1);  // may throw: nothing changed yet
        m_Slabs.push_back(std::make_unique<unsigned char[]>(nodes * m_Chunk));
        m_Next = m_Slabs.back().get();
        m_End = m_Next + nodes * m_Chunk;
    }

    void Release() noexcept
    {
        m_Slabs.clear();
        m_Slabs.shrink_to_fit();
        m_Free = nullptr;
        m_Next = nullptr;
        m_End = nullptr;
        m_NextSlabNodes = 16;
    }

    std::vector<std::unique_ptr<unsigned char[]>> m_Slabs;
    FreeNode* m_Free = nullptr;
    unsigned char* m_Next = nullptr;  ///< next unused chunk of the newest slab
    unsigned char* m_End = nullptr;   ///< end of the newest slab
    std::size_t m_Chunk = 0;          ///< bytes per node, fixed by the first allocation
    std::size_t m_Live = 0;           ///< nodes handed out and not freed
    std::size_t m_NextSlabNodes = 16;
    std::size_t m_Reserved = 0;  ///< size of the next slab, when Reserve asked for one
};

// The list's allocator: every node from the model's own pool.
template <typename T>
class NodeAllocator
{
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    explicit NodeAllocator(NodePool* pool) noexcept : m_Pool(pool) {}
    // The same pool, for the list's own node type (implicit, as allocators require).
    template <typename U>
    // cppcheck-suppress noExplicitConstructor
    NodeAllocator(const NodeAllocator<U>& other) noexcept : m_Pool(other.m_Pool)  // NOLINT
    {}
    T* allocate(std::size_t n) { return static_cast<T*>(m_Pool->Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { m_Pool->Free(p, n * sizeof(T)); }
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

using ElementList = std::list<G2BsEntity*, NodeAllocator<G2BsEntity*>>;

}  // namespace

// The node pool, the entity list whose nodes live in it, the pointer table from each held
// entity to its node and the revision. The pool is declared first: built first, destroyed
// last. Swapping two Impls (by their pointers) moves a whole model's bookkeeping at once.
struct UtG2DefaultModel::Impl
{
    Impl() : elements(NodeAllocator<G2BsEntity*>(&pool)) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() = default;

    NodePool pool;
    ElementList elements;                             ///< owned entities in model order
    utg2::PointerTable<ElementList::iterator> table;  ///< each held entity to its node
    std::uint64_t revision = 0;                       ///< moved on by every change

    /// Room for `count` entities in the table now, and in the pool's first slab.
    void Reserve(std::size_t count)
    {
        table.Reserve(count);
        pool.Reserve(count);
    }

    /// Appends `entity` (not held, not null). Table room first: if either step runs out of
    /// memory, nothing has changed.
    void Append(G2BsEntity* entity)
    {
        table.Reserve(table.Size() + 1);
        elements.push_back(entity);
        table.Insert(entity, std::prev(elements.end()));  // cannot grow now: no throw
        ++revision;
    }

    /// Empties the model, deleting every entity, the last added first.
    void DeleteAll() noexcept
    {
        ++revision;
        table.Clear();
        while (!elements.empty()) {
            G2BsEntity* entity = elements.back();
            elements.pop_back();
            delete entity;
        }
    }
};

namespace {

const std::string& RedrawMessage()
{
    static const std::string message("REDRAW");
    return message;
}

}  // namespace

UtG2DefaultModel::UtG2DefaultModel() : m_Impl(new Impl) {}

UtG2DefaultModel::UtG2DefaultModel(const UtG2DefaultModel& other)
    : UtG2AbstractModel(other), m_Impl(new Impl)
{
    try {
        m_Impl->table.Reserve(other.m_Impl->elements.size());
        for (const G2BsEntity* entity : other.m_Impl->elements) {
            // A failed clone (null, or the source itself, which stays with its model) stores
            // nothing; a Clone that repeats a pointer held here already is stored once.
            G2BsEntity* copy = entity->Clone();
            if (copy == nullptr || copy == entity || m_Impl->table.Find(copy) != nullptr) {
                continue;
            }
            std::unique_ptr<G2BsEntity> owned(copy);
            m_Impl->Append(copy);
            owned.release();  // NOLINT(bugprone-unused-return-value): the model has it
        }
    } catch (...) {
        DeleteAll();
        delete m_Impl;
        throw;
    }
}

UtG2DefaultModel& UtG2DefaultModel::operator=(const UtG2DefaultModel& other)
{
    if (this == &other) {
        return *this;
    }
    // The clones are made aside, so that a throwing Clone or a failed allocation leaves this
    // model as it was. Each clone is owned here until Add stored it.
    // A Clone that repeats a pointer it gave before is kept once, so that no clone is owned
    // twice here.
    std::vector<std::unique_ptr<G2BsEntity>> clones;
    clones.reserve(other.m_Impl->elements.size());
    utg2::PointerTable<bool> made;
    made.Reserve(other.m_Impl->elements.size());
    for (const G2BsEntity* entity : other.m_Impl->elements) {
        G2BsEntity* copy = entity->Clone();
        if (copy == nullptr || copy == entity || made.Find(copy) != nullptr) {
            continue;
        }
        clones.emplace_back(copy);
        made.Insert(copy, true);  // room reserved above: cannot throw
    }
    // The former entities go aside with their whole bookkeeping; an empty model takes their
    // place, with room for every clone.
    auto fresh = std::make_unique<Impl>();
    fresh->Reserve(clones.size());
    fresh->revision = m_Impl->revision + 1;
    std::unique_ptr<Impl> former(std::exchange(m_Impl, fresh.release()));
    HoldAnnouncements();
    try {
        for (std::unique_ptr<G2BsEntity>& clone : clones) {
            // The model owns the clone once Add stored it (a derived Add that reports false
            // yet kept it included); a refused one is deleted with `clones`.
            const bool stored = Add(clone.get());
            if (stored || Exist(clone.get())) {
                clone.release();  // NOLINT(bugprone-unused-return-value): the model has it
            }
        }
        UtG2AbstractModel::operator=(other);  // strong itself
    } catch (...) {
        ReleaseAnnouncements();
        // The clones stored so far leave with the fresh bookkeeping; the former come back.
        const std::uint64_t revision = m_Impl->revision + 1;
        std::unique_ptr<Impl> stored(std::exchange(m_Impl, former.release()));
        m_Impl->revision = revision;
        stored->DeleteAll();
        throw;
    }
    ReleaseAnnouncements();
    former->DeleteAll();  // the former entities, last first
    return *this;
}

UtG2DefaultModel::~UtG2DefaultModel()
{
    DeleteAll();
    delete m_Impl;
}

// --- text form ---------------------------------------------------------------------------

void UtG2DefaultModel::Write(std::ostream& os)
{
    // The count in decimal digits whatever the stream's locale and flags; the separators by
    // write, which no width or fill pads. Under default settings these are the bytes that
    // `os << count << "\n"` gives.
    char count[16];
    const auto written = std::to_chars(std::begin(count), std::end(count),
                                       static_cast<int>(m_Impl->elements.size()));
    os.write(std::begin(count), written.ptr - std::begin(count));
    os.write("\n", 1);
    for (G2BsEntity* entity : m_Impl->elements) {
        static_cast<ZnSerializableObj*>(entity)->Write(os);
        os.write(" \n", 2);
    }
}

namespace {

// Sets the stream's exception mask back without throwing: the exception already under way
// goes on instead.
void RestoreExceptionsQuietly(std::istream& is, std::ios_base::iostate mask)
{
    try {
        is.exceptions(mask);  // sets the mask first, then may throw for the current state
    } catch (const std::ios_base::failure&) {
    }
}

}  // namespace

bool UtG2DefaultModel::ReadEntities(std::istream& is)
{
    int count = 0;
    if (!UtG2TextForm::ReadField(is, count)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        std::string className;
        // As `is >> className` in the classic "C" locale, whatever the stream's settings.
        if (!UtG2TextForm::ReadWord(is, className)) {
            return false;
        }
        std::unique_ptr<G2BsEntity> entity(
            static_cast<G2BsEntity*>(BsCreateObjectByClassName(className)));
        if (!entity) {
            return false;
        }
        // Add looks the new entity up in the pointer table: fetch its slot while it reads.
        m_Impl->table.Prefetch(entity.get());
        entity->Read(is);  // a throwing Read: the entity is deleted on the way out
        if (is.fail()) {
            return false;
        }
        AddOrDelete(entity.release());
    }
    return true;
}

void UtG2DefaultModel::Read(std::istream& is)
{
    DeleteAll();
    // From here on every way out announces "REDRAW". The stream's exception mask is set aside
    // while reading, so that a stream that throws on failbit or eofbit cannot leave half way;
    // putting the mask back at the end raises the stream's own exception, after the
    // announcement. An exception from an entity, the factory, an observer of Add or an
    // allocation propagates after the announcement too. A catch, not a scope guard: the
    // announcement may throw, which a destructor could not pass on while unwinding.
    const std::ios_base::iostate mask = is.exceptions();
    is.exceptions(std::ios_base::goodbit);
    // Only badbit is asked while reading (of a stream not bad yet): the standard extractors
    // an entity uses then pass on what they caught (std::bad_alloc among it) instead of
    // keeping it as badbit, so that running out of memory is never taken for bad text. Any
    // other exception that comes out while the stream is bad is the stream failing, which
    // the extractors would have kept as badbit: reading stops there, as it did.
    const bool watching = !is.bad();
    if (watching) {
        is.exceptions(std::ios_base::badbit);
    }
    bool complete = false;
    try {
        complete = ReadEntities(is);
    } catch (const std::bad_alloc&) {
        RestoreExceptionsQuietly(is, mask);
        NotityAll(RedrawMessage());
        throw;
    } catch (...) {
        if (!(watching && is.bad())) {
            RestoreExceptionsQuietly(is, mask);
            NotityAll(RedrawMessage());
            throw;
        }
    }
    is.exceptions(std::ios_base::goodbit);
    if (!complete) {
        is.setstate(std::ios_base::failbit);
    }
    try {
        NotityAll(RedrawMessage());
    } catch (...) {
        RestoreExceptionsQuietly(is, mask);
        throw;
    }
    is.exceptions(mask);  // throws std::ios_base::failure when the state meets the mask
}

// --- membership --------------------------------------------------------------------------

std::list<G2BsEntity*> UtG2DefaultModel::GetAllElements()
{
    return {m_Impl->elements.begin(), m_Impl->elements.end()};
}

bool UtG2DefaultModel::Add(const G2BsEntity& entity)
{
    // A Clone that returns null or its own source failed: the source stays with the caller.
    G2BsEntity* copy = entity.Clone();
    if (copy == nullptr || copy == &entity) {
        return false;
    }
    return AddOrDelete(copy);
}

bool UtG2DefaultModel::AddOrDelete(G2BsEntity* entity)
{
    // The model owns the entity once Add has stored it, even if an observer then throws; a
    // derived Add that reports failure yet kept the entity must not lose it either.
    bool stored = false;
    try {
        stored = Add(entity);
    } catch (...) {
        if (!Exist(entity)) {
            delete entity;
        }
        throw;
    }
    if (!stored && !Exist(entity)) {
        delete entity;
    }
    return stored;
}

bool UtG2DefaultModel::Add(G2BsEntity* entity)
{
    if (!Attach(entity)) {
        return false;
    }
    NotityAll(RedrawMessage());
    return true;
}

bool UtG2DefaultModel::Attach(G2BsEntity* entity)
{
    if (entity == nullptr || m_Impl->table.Find(entity) != nullptr) {
        return false;
    }
    m_Impl->Append(entity);
    return true;
}

std::list<G2BsEntity*> UtG2DefaultModel::Remove(const ZnMB2DT<float>& box)
{
    // The answer is built first, so that running out of memory leaves the model as it was;
    // unlinking afterwards cannot fail.
    std::list<G2BsEntity*> removed;
    for (G2BsEntity* entity : m_Impl->elements) {
        if (box.Includes(entity->GetBoundingBox(), 0.0F)) {
            removed.push_back(entity);
        }
    }
    for (G2BsEntity* entity : removed) {
        Detach(entity);
    }
    return removed;
}

G2BsEntity* UtG2DefaultModel::Remove(G2BsEntity* entity)
{
    if (Detach(entity) == nullptr) {
        return nullptr;
    }
    NotityAll(RedrawMessage());
    return entity;
}

G2BsEntity* UtG2DefaultModel::Detach(G2BsEntity* entity)
{
    auto* slot = m_Impl->table.Find(entity);
    if (slot == nullptr) {
        return nullptr;
    }
    m_Impl->elements.erase(slot->value);
    m_Impl->table.Erase(slot);
    ++m_Impl->revision;
    return entity;
}

bool UtG2DefaultModel::Exist(G2BsEntity* entity)
{
    return m_Impl->table.Find(entity) != nullptr;
}

bool UtG2DefaultModel::Refresh(G2BsEntity* entity)
{
    if (m_Impl->table.Find(entity) == nullptr) {
        return false;
    }
    ++m_Impl->revision;  // a change of geometry: visits end, derived models rebuild
    return true;
}

std::size_t UtG2DefaultModel::Count() const
{
    return m_Impl->elements.size();
}

void UtG2DefaultModel::VisitAll(const EntityVisitor& visit) const
{
    for (G2BsEntity* entity : m_Impl->elements) {
        if (!visit(entity)) {
            return;
        }
    }
}

std::uint64_t UtG2DefaultModel::Revision() const
{
    return m_Impl->revision;
}

// --- queries -----------------------------------------------------------------------------

std::list<G2BsEntity*> UtG2DefaultModel::GetElementsOverlapedOn(const ZnMB2DT<float>& box)
{
    std::list<G2BsEntity*> result;
    for (G2BsEntity* entity : m_Impl->elements) {
        if (box.Overlaps(entity->GetBoundingBox(), 0.0F)) {
            result.push_back(entity);
        }
    }
    return result;
}

std::list<G2BsEntity*> UtG2DefaultModel::GetElementsIncludedIn(const ZnMB2DT<float>& box)
{
    std::list<G2BsEntity*> result;
    for (G2BsEntity* entity : m_Impl->elements) {
        if (box.Includes(entity->GetBoundingBox(), 0.0F)) {
            result.push_back(entity);
        }
    }
    return result;
}

G2BsEntity* UtG2DefaultModel::GetElementsPickedBy(const ZnV2DT<float>& point)
{
    for (G2BsEntity* entity : m_Impl->elements) {
        if (entity->IsPicked(point)) {
            return entity;
        }
    }
    return nullptr;
}

std::list<G2BsEntity*> UtG2DefaultModel::GetElementsCloseTo(const ZnV2DT<float>& /*point*/,
                                                            float /*distance*/)
{
    return {};
}

// --- visitor queries ---------------------------------------------------------------------

namespace {

// Visits the entities of `elements` that pass `test` on their current box, each tested just
// before it is handed over. Stops when the callable asks to, or once the model's revision
// (read afresh through `revisionNow`) moves: the callable changed the model, and the nodes the
// walk would read next may be gone (Compact and assignment free the very list walked here).
template <typename RevisionNow, typename Test>
void VisitWalk(const ElementList& elements, const RevisionNow& revisionNow, const Test& test,
               const UtG2DefaultModel::EntityVisitor& visit)
{
    const std::uint64_t start = revisionNow();
    // The loop reads the next node only after the revision check: a change ends it first.
    for (G2BsEntity* entity : elements) {
        if (test(entity->GetBoundingBox())) {
            if (!visit(entity) || revisionNow() != start) {
                return;
            }
        }
    }
}

}  // namespace

void UtG2DefaultModel::VisitOverlapedOn(const ZnMB2DT<float>& box, const EntityVisitor& visit) const
{
    VisitWalk(
        m_Impl->elements, [this] { return m_Impl->revision; },
        [&box](const ZnMB2DT<float>& current) { return box.Overlaps(current, 0.0F); }, visit);
}

void UtG2DefaultModel::VisitIncludedIn(const ZnMB2DT<float>& box, const EntityVisitor& visit) const
{
    VisitWalk(
        m_Impl->elements, [this] { return m_Impl->revision; },
        [&box](const ZnMB2DT<float>& current) { return box.Includes(current, 0.0F); }, visit);
}

// --- upkeep ------------------------------------------------------------------------------

void UtG2DefaultModel::Compact()
{
    // Everything is built aside; only then are the old and new parts swapped (cannot throw),
    // and the old nodes go back to the old pool as the old bookkeeping is destroyed.
    auto impl = std::make_unique<Impl>();
    impl->Reserve(m_Impl->elements.size());
    for (G2BsEntity* entity : m_Impl->elements) {
        impl->elements.push_back(entity);
        impl->table.Insert(entity, std::prev(impl->elements.end()));
    }
    impl->revision = m_Impl->revision + 1;  // a visit under way walks the old nodes: it ends
    impl.reset(std::exchange(m_Impl, impl.release()));
}

// --- bookkeeping -------------------------------------------------------------------------

void UtG2DefaultModel::DeleteAll()
{
    m_Impl->DeleteAll();
}
