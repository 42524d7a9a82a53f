// SPDX-License-Identifier: MIT
#include "UtG2DefaultModel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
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
#include "UtG2LargeArray.h"
#include "UtG2PointerTable.h"
#include "UtG2TextForm.h"

namespace {

using EntityArray = std::vector<G2BsEntity*, utg2::ModelArrayAllocator<G2BsEntity*>>;
using PositionArray = std::vector<std::uint32_t, utg2::ModelArrayAllocator<std::uint32_t>>;
using BitArray = std::vector<std::uint64_t>;

/// Where a held entity is: its slot in the model-order array and, when the address view holds
/// it, its slot there (kNoView otherwise).
struct Place
{
    std::uint32_t order = 0;
    std::uint32_t view = 0;
};
constexpr std::uint32_t kNoView = 0xFFFFFFFFU;

bool TestBit(const BitArray& bits, std::size_t i)
{
    return ((bits[i / 64] >> (i % 64)) & 1U) != 0;
}

void SetBit(BitArray& bits, std::size_t i)
{
    bits[i / 64] |= std::uint64_t{1} << (i % 64);
}

int PopCount(std::uint64_t bits)
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_popcountll(bits);
#else
    int n = 0;
    for (; bits != 0; bits &= bits - 1) {
        ++n;
    }
    return n;
#endif
}

/// Calls `f(i)` for every slot i in [from, to) whose bit in `dead` is clear, in order, until
/// it returns false (then false). Reads the bits a word at a time.
template <typename F>
bool ForEachLiveSlot(const BitArray& dead, std::size_t from, std::size_t to, F&& f)
{
    std::size_t i = from;
    while (i < to) {
        const std::size_t wordEnd = std::min(to, (i / 64 + 1) * 64);
        const std::uint64_t word = dead[i / 64];
        if (word == 0) {
            for (; i < wordEnd; ++i) {
                if (!f(i)) {
                    return false;
                }
            }
        } else {
            for (; i < wordEnd; ++i) {
                if (((word >> (i % 64)) & 1U) == 0 && !f(i)) {
                    return false;
                }
            }
        }
    }
    return true;
}

/// Holes below each slot of an array, from its bit array of holes, for renumbering the slots
/// when the holes are squeezed out: a count per 64 slots.
class HoleRank
{
public:
    explicit HoleRank(const BitArray& dead) : m_Dead(dead), m_Before(dead.size() + 1)
    {
        std::uint32_t total = 0;
        for (std::size_t b = 0; b < dead.size(); ++b) {
            m_Before[b] = total;
            total += static_cast<std::uint32_t>(PopCount(dead[b]));
        }
        m_Before[dead.size()] = total;
    }
    /// The slot that slot `at` (a live one, or the end) has once the holes are gone.
    std::uint32_t After(std::uint32_t at) const
    {
        const std::size_t word = at / 64;
        if (word >= m_Dead.size()) {
            return at - m_Before[m_Dead.size()];
        }
        const std::uint64_t below = m_Dead[word] & ((std::uint64_t{1} << (at % 64)) - 1);
        return at - m_Before[word] - static_cast<std::uint32_t>(PopCount(below));
    }

private:
    const BitArray& m_Dead;
    std::vector<std::uint32_t> m_Before;
};

/// A hit of a walk in address order: its model position and the entity.
struct Hit
{
    std::uint32_t order;
    G2BsEntity* entity;
};

/// Sorts hits by model position: std::sort for few, a radix sort by bytes for many.
void SortByOrder(std::vector<Hit>& hits)
{
    constexpr std::size_t kRadixFrom = 256;
    if (hits.size() < kRadixFrom) {
        std::sort(hits.begin(), hits.end(),
                  [](const Hit& a, const Hit& b) { return a.order < b.order; });
        return;
    }
    std::uint32_t highest = 0;
    for (const Hit& h : hits) {
        highest = std::max(highest, h.order);
    }
    std::vector<Hit> other(hits.size());
    std::vector<std::size_t> counts(257);
    for (unsigned shift = 0; shift < 32 && (highest >> shift) != 0; shift += 8) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const Hit& h : hits) {
            ++counts[((h.order >> shift) & 0xFFU) + 1];
        }
        for (std::size_t d = 1; d < 257; ++d) {
            counts[d] += counts[d - 1];
        }
        for (const Hit& h : hits) {
            other[counts[(h.order >> shift) & 0xFFU]++] = h;
        }
        hits.swap(other);
    }
}

}  // namespace

// The bookkeeping of a default model:
// - `order`: the held entities in model order, one pointer each; a removed entity leaves a
//   hole in its place, marked in the bit array `dead` (one bit a slot, small enough to stay
//   cached, so a removal costs one miss in the table and no other), squeezed out once the
//   holes pass half of the array: a removal is O(1) amortised and a walk reads 8 bytes
//   per entity besides the entity itself;
// - `table`: each held entity to its place (slot in `order`, slot in `view`); a removal marks
//   the entity's table slot a grave (see UtG2PointerTable.h) and its slot of `order` a hole,
//   writing nothing else, and leaves the stale pointer in `order` for walks to skip by the bit;
// - `view`, `viewOrder`, `viewDead`: after Compact, the entities then held sorted by address,
//   each with its model position, so that a list query (and a visit of up to 512 hits)
//   reads the entities front to back in memory and sorts its hits back into model order;
//   an entity removed since is marked in `viewDead`; entities added since sit in `order`
//   from `viewEnd` on, after every one in the view. The view goes once half of it is holes;
// - Read's entities go into `order` at once and into the table in one pass at the end (or
//   before anything needs the table): those from `pendingFrom` on are not in the table yet,
//   though the table's room for them is taken as they come, so that putting them in cannot
//   fail; `fresh` is the entity Read has just created and is handing to Add, which no lookup
//   can find held.
// Swapping two Impls (by their pointers) moves a whole model's bookkeeping at once.
struct UtG2DefaultModel::Impl
{
    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() = default;

    EntityArray order;                  ///< owned entities in model order, holes included
    BitArray dead;                      ///< the holes of `order`; covers its capacity
    std::size_t live = 0;               ///< entities held (slots of `order` not dead)
    std::size_t pendingFrom = 0;        ///< `order` from here on is not in the table yet
    const G2BsEntity* fresh = nullptr;  ///< made by Read, being handed to Add
    utg2::PointerTable<Place> table;    ///< each held entity to its place
    EntityArray view;                   ///< entities by address (Compact)
    PositionArray viewOrder;            ///< each view entry's slot in `order`
    BitArray viewDead;                  ///< view entries removed since
    std::size_t viewEnd = 0;            ///< slots of `order` from here on are not in the view
    std::size_t viewHoles = 0;          ///< entries of `view` removed since
    std::uint64_t revision = 0;         ///< moved on by every change

    bool HasView() const { return !view.empty(); }
    std::size_t Holes() const { return order.size() - live; }

    /// Room for `count` entities in the table and in `order`.
    void Reserve(std::size_t count)
    {
        table.Reserve(count);
        if (order.capacity() < count) {
            order.reserve(count);
        }
        CoverCapacity();
    }

    /// Makes `dead` cover every slot `order` has room for. May throw std::bad_alloc.
    void CoverCapacity()
    {
        const std::size_t words = (order.capacity() + 63) / 64;
        if (dead.size() < words) {
            dead.resize(words);
        }
    }

    /// Room for one more slot in `order` (and its bit), growing by half, not doubling, so
    /// that the bytes per entity stay within one band at every size. May throw
    /// std::bad_alloc, changing nothing that shows.
    void RoomForOne()
    {
        if (order.size() >= kNoView - 1) {
            throw std::bad_alloc();  // slots are 32-bit: as many entities as memory allows
        }
        if (order.size() == order.capacity()) {
            order.reserve(order.capacity() + order.capacity() / 2 + 16);
        }
        CoverCapacity();
    }

    /// Puts Read's entities into the table (room for them was taken as they came: no throw).
    /// A pointer found held already (a factory that hands out one object twice) keeps its
    /// first place; the later one becomes a hole, so that no entity is held twice.
    void Sync() noexcept
    {
        if (pendingFrom == order.size()) {
            return;
        }
        const std::size_t from = pendingFrom;
        const std::size_t end = order.size();
        table.InsertBatch(
            end - from, [this, from](std::size_t i) { return order[from + i]; },
            [from](std::size_t i) {
                Place place;
                place.order = static_cast<std::uint32_t>(from + i);
                place.view = kNoView;
                return place;
            },
            [this, from](std::size_t i) {
                SetBit(dead, from + i);
                --live;
                ++revision;
            });
        pendingFrom = end;
    }

    /// Appends `entity` (not null), unless the table holds it: false then. If either array
    /// runs out of memory, nothing has changed.
    bool Append(G2BsEntity* entity)
    {
        Sync();
        table.Reserve(table.Size() + 1);
        RoomForOne();
        Place place;
        place.order = static_cast<std::uint32_t>(order.size());
        place.view = kNoView;
        if (!table.InsertIfAbsent(entity, place)) {  // room reserved: no throw
            return false;
        }
        order.push_back(entity);  // room reserved: no throw
        pendingFrom = order.size();
        ++live;
        ++revision;
        return true;
    }

    /// Appends Read's new `entity` without a lookup: the table takes it at the next Sync.
    void AppendFresh(G2BsEntity* entity)
    {
        table.Reserve(table.Size() + (order.size() - pendingFrom) + 1);
        // RoomForOne when `order` or `dead` lacks room (a Reserve that ran out of memory half
        // way leaves `dead` short of the capacity) or at the limit of slots.
        if (order.size() >= std::min(order.capacity(), dead.size() * 64) ||
            order.size() >= kNoView - 1) {
            RoomForOne();
        }
        order.push_back(entity);  // room reserved: no throw
        ++live;
        ++revision;
    }

    /// Unlinks the held entity of `slot` (from table.Find, after Sync). Never throws.
    void Unlink(typename utg2::PointerTable<Place>::Slot* slot) noexcept
    {
        const Place place = slot->value;
        table.Erase(slot);
        --live;
        ++revision;
        if (place.view != kNoView && HasView()) {  // (a dropped view leaves stale slots)
            SetBit(viewDead, place.view);
            ++viewHoles;
            if (viewHoles * 2 > view.size()) {
                DropView();
            }
        }
        if (live == 0) {
            Empty();
        } else if (place.order + 1 == order.size() && place.order >= viewEnd) {
            order.pop_back();  // the last one: no hole
            pendingFrom = order.size();
        } else {
            SetBit(dead, place.order);
            if (Holes() > 8 && Holes() * 2 > order.size()) {
                SqueezeHoles();
            }
        }
    }

    /// Gives back the memory of an empty model.
    void Empty() noexcept
    {
        EntityArray().swap(order);
        BitArray().swap(dead);
        live = 0;
        pendingFrom = 0;
        DropView();
    }

    void DropView() noexcept
    {
        EntityArray().swap(view);
        PositionArray().swap(viewOrder);
        BitArray().swap(viewDead);
        viewEnd = 0;
        viewHoles = 0;
    }

    /// Squeezes the holes out of `order` and renumbers every place; model order stays. Needs a
    /// little memory for the renumbering: without it the holes stay (a walk skips them).
    void SqueezeHoles() noexcept
    {
        try {
            const HoleRank rank(dead);
            table.ForEach([&rank](auto& slot) { slot.value.order = rank.After(slot.value.order); });
            ForEachLiveSlot(viewDead, 0, view.size(), [this, &rank](std::size_t i) {
                viewOrder[i] = rank.After(viewOrder[i]);
                return true;
            });
            viewEnd = HasView() ? rank.After(static_cast<std::uint32_t>(viewEnd)) : 0;
        } catch (...) {  // std::bad_alloc from the rank's counts: nothing renumbered yet
            return;
        }
        std::size_t to = 0;
        ForEachLiveSlot(dead, 0, order.size(), [this, &to](std::size_t i) {
            order[to++] = order[i];
            return true;
        });
        order.erase(std::next(order.begin(), static_cast<std::ptrdiff_t>(to)), order.end());
        std::fill(dead.begin(), dead.end(), 0);
        pendingFrom = order.size();
        if (order.capacity() > 2 * order.size() + 64) {
            try {
                EntityArray smaller(order.begin(), order.end());
                BitArray bits((smaller.capacity() + 63) / 64);
                order.swap(smaller);
                dead.swap(bits);
            } catch (...) {  // std::bad_alloc: the larger arrays stay, which is correct
            }
        }
    }

    /// Empties the model, deleting every entity, the last added first.
    void DeleteAll() noexcept
    {
        Sync();  // an object a factory handed out twice is then deleted once
        ++revision;
        table.Clear();
        DropView();
        fresh = nullptr;
        while (!order.empty()) {
            G2BsEntity* entity = order.back();
            const bool hole = TestBit(dead, order.size() - 1);
            order.pop_back();
            if (!hole) {
                delete entity;
            }
        }
        Empty();
    }

    /// Calls `f(entity)` for every held entity in model order until it returns false.
    template <typename F>
    void Walk(F&& f) const
    {
        ForEachLiveSlot(dead, 0, order.size(), [this, &f](std::size_t i) { return f(order[i]); });
    }

    /// Hands `out` every held entity whose current box passes `test`, in model order. With
    /// the address view, walks it in address order and sorts its hits back into model order,
    /// then walks the entities added since. May throw std::bad_alloc (from `out` or the
    /// hits), changing nothing.
    template <typename Test, typename Out>
    void Collect(const Test& test, Out&& out) const
    {
        auto inOrder = [this, &test, &out](std::size_t i) {
            G2BsEntity* entity = order[i];
            if (test(entity->GetBoundingBox())) {
                out(entity);
            }
            return true;
        };
        if (!HasView()) {
            ForEachLiveSlot(dead, 0, order.size(), inOrder);
            return;
        }
        std::vector<Hit> hits;
        ForEachLiveSlot(viewDead, 0, view.size(), [this, &test, &hits](std::size_t i) {
            G2BsEntity* entity = view[i];
            if (test(entity->GetBoundingBox())) {
                hits.push_back(Hit{viewOrder[i], entity});
            }
            return true;
        });
        SortByOrder(hits);
        for (const Hit& hit : hits) {
            out(hit.entity);
        }
        ForEachLiveSlot(dead, viewEnd, order.size(), inOrder);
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
        m_Impl->Reserve(other.m_Impl->live);
        other.m_Impl->Walk([this](const G2BsEntity* entity) {
            // A failed clone (null, or the source itself, which stays with its model) stores
            // nothing; a Clone that repeats a pointer held here already is stored once.
            G2BsEntity* copy = entity->Clone();
            if (copy == nullptr || copy == entity) {
                return true;
            }
            std::unique_ptr<G2BsEntity> owned(copy);
            m_Impl->Append(copy);  // false: held here already, so owned here either way
            owned.release();       // NOLINT(bugprone-unused-return-value): the model has it
            return true;
        });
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
    clones.reserve(other.m_Impl->live);
    utg2::PointerTable<bool> made;
    made.Reserve(other.m_Impl->live);
    other.m_Impl->Walk([&clones, &made](const G2BsEntity* entity) {
        G2BsEntity* copy = entity->Clone();
        if (copy == nullptr || copy == entity || made.Find(copy) != nullptr) {
            return true;
        }
        clones.emplace_back(copy);  // room reserved above: cannot throw
        made.Insert(copy, true);    // room reserved above: cannot throw
        return true;
    });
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
    const auto written =
        std::to_chars(std::begin(count), std::end(count), static_cast<int>(m_Impl->live));
    os.write(std::begin(count), written.ptr - std::begin(count));
    os.write("\n", 1);
    m_Impl->Walk([&os](G2BsEntity* entity) {
        static_cast<ZnSerializableObj*>(entity)->Write(os);
        os.write(" \n", 2);
        return true;
    });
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

// The characters a stream buffer holds ready to read, without calling into it (in_avail may
// ask the buffer, which may throw or wait).
struct BufferedText : std::streambuf
{
    static std::size_t Of(const std::streambuf& sb)
    {
        const char* next = (sb.*&BufferedText::gptr)();
        const char* end = (sb.*&BufferedText::egptr)();
        return next != nullptr && end > next ? static_cast<std::size_t>(end - next) : 0;
    }
};

}  // namespace

bool UtG2DefaultModel::ReadEntities(std::istream& is)
{
    int count = 0;
    if (!UtG2TextForm::ReadField(is, count)) {
        return false;
    }
    // Room for the entities at once, as many as the count says but no more than the text
    // already buffered can hold (two characters at least an entity: a name and a space), so
    // that an absurd count takes no more than the text's own size. Only a hint: out of memory
    // here leaves the arrays to grow as the entities come.
    if (count > 0) {
        const std::size_t room = BufferedText::Of(*is.rdbuf()) / 2;
        try {
            m_Impl->Reserve(std::min(static_cast<std::size_t>(count), room));
        } catch (const std::bad_alloc&) {
        }
    }
    std::string className;  // one string for every name: no allocation per entity
    for (int i = 0; i < count; ++i) {
        // As `is >> className` in the classic "C" locale, whatever the stream's settings.
        if (!UtG2TextForm::ReadWord(is, className)) {
            return false;
        }
        std::unique_ptr<G2BsEntity> entity(
            static_cast<G2BsEntity*>(BsCreateObjectByClassName(className)));
        if (!entity) {
            return false;
        }
        entity->Read(is);  // a throwing Read: the entity is deleted on the way out
        if (is.fail()) {
            return false;
        }
        // Just made: no lookup can find it held, so Attach appends it without one, and the
        // table takes it in one pass at the end.
        // (Cleared through the model: an observer may have swapped its bookkeeping meanwhile.)
        struct Fresh
        {
            Impl*& impl;
            ~Fresh() { impl->fresh = nullptr; }
        } fresh{m_Impl};
        // cppcheck-suppress danglingLifetime ; the heap entity's address, cleared by `fresh`
        m_Impl->fresh = entity.get();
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
        m_Impl->Sync();
    } catch (const std::bad_alloc&) {
        m_Impl->Sync();
        RestoreExceptionsQuietly(is, mask);
        NotityAll(RedrawMessage());
        throw;
    } catch (...) {
        m_Impl->Sync();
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
    std::list<G2BsEntity*> all;
    m_Impl->Walk([&all](G2BsEntity* entity) {
        all.push_back(entity);
        return true;
    });
    return all;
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
    if (!utg2::PointerTable<Place>::Keyable(entity)) {  // null, or no entity's (misaligned)
        return false;
    }
    if (entity == m_Impl->fresh) {
        m_Impl->AppendFresh(entity);
        m_Impl->fresh = nullptr;
        return true;
    }
    return m_Impl->Append(entity);
}

std::list<G2BsEntity*> UtG2DefaultModel::Remove(const ZnMB2DT<float>& box)
{
    // The answer is built first, so that running out of memory leaves the model as it was;
    // unlinking afterwards cannot fail.
    std::list<G2BsEntity*> removed;
    m_Impl->Collect([&box](const ZnMB2DT<float>& current) { return box.Includes(current, 0.0F); },
                    [&removed](G2BsEntity* entity) { removed.push_back(entity); });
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
    NotityAll(RedrawMessage());  // returns at once when no observer is registered
    return entity;
}

G2BsEntity* UtG2DefaultModel::Detach(G2BsEntity* entity)
{
    if (entity == nullptr || entity == m_Impl->fresh) {
        return nullptr;
    }
    m_Impl->Sync();
    m_Impl->table.PrefetchForErase(entity);
    auto* slot = m_Impl->table.Find(entity);
    if (slot == nullptr) {
        return nullptr;
    }
    m_Impl->Unlink(slot);
    return entity;
}

bool UtG2DefaultModel::Exist(G2BsEntity* entity)
{
    // Read's entity on its way to Add is not held yet; anything else may be among Read's
    // entities that the table has not taken yet.
    if (entity == nullptr || entity == m_Impl->fresh) {
        return false;
    }
    m_Impl->Sync();
    return m_Impl->table.Find(entity) != nullptr;
}

bool UtG2DefaultModel::Refresh(G2BsEntity* entity)
{
    if (!Exist(entity)) {
        return false;
    }
    ++m_Impl->revision;  // a change of geometry: visits end, derived models rebuild
    return true;
}

std::size_t UtG2DefaultModel::Count() const
{
    return m_Impl->live;
}

void UtG2DefaultModel::VisitAll(const EntityVisitor& visit) const
{
    m_Impl->Walk([&visit](G2BsEntity* entity) { return visit(entity); });
}

std::uint64_t UtG2DefaultModel::Revision() const
{
    return m_Impl->revision;
}

// --- queries -----------------------------------------------------------------------------

std::list<G2BsEntity*> UtG2DefaultModel::GetElementsOverlapedOn(const ZnMB2DT<float>& box)
{
    std::list<G2BsEntity*> result;
    m_Impl->Collect([&box](const ZnMB2DT<float>& current) { return box.Overlaps(current, 0.0F); },
                    [&result](G2BsEntity* entity) { result.push_back(entity); });
    return result;
}

std::list<G2BsEntity*> UtG2DefaultModel::GetElementsIncludedIn(const ZnMB2DT<float>& box)
{
    std::list<G2BsEntity*> result;
    m_Impl->Collect([&box](const ZnMB2DT<float>& current) { return box.Includes(current, 0.0F); },
                    [&result](G2BsEntity* entity) { result.push_back(entity); });
    return result;
}

G2BsEntity* UtG2DefaultModel::GetElementsPickedBy(const ZnV2DT<float>& point)
{
    G2BsEntity* picked = nullptr;
    m_Impl->Walk([&point, &picked](G2BsEntity* entity) {
        if (entity->IsPicked(point)) {
            picked = entity;
            return false;
        }
        return true;
    });
    return picked;
}

std::list<G2BsEntity*> UtG2DefaultModel::GetElementsCloseTo(const ZnV2DT<float>& /*point*/,
                                                            float /*distance*/)
{
    return {};
}

// --- visitor queries ---------------------------------------------------------------------

namespace {

// Compact's address view, as a visit reads it.
struct ViewParts
{
    const EntityArray& view;
    const PositionArray& viewOrder;
    const BitArray& viewDead;
    std::size_t viewEnd;
};

// Visits the entities of `order` (holes skipped) that pass `test` on their current box, in
// model order, each tested just before it is handed over. With the address view (`parts` not
// null) the view is walked in address order first, its hits kept in a buffer on the stack and
// sorted back into model order, then handed over, then the entities added after the view; a
// visit with more hits than the buffer holds walks `order` instead (nothing has been handed
// over yet), so no visit allocates. Stops when the callable asks to, or once the model's
// revision (read afresh through `revisionNow`) moves: the callable changed the model, and the
// arrays the walk would read next may be gone (a removal may squeeze them, an addition move
// them, Compact and assignment free the very bookkeeping walked here).
template <typename RevisionNow, typename Test>
void VisitWalk(const EntityArray& order, const BitArray& dead, const ViewParts* parts,
               const RevisionNow& revisionNow, const Test& test,
               const UtG2DefaultModel::EntityVisitor& visit)
{
    const std::uint64_t start = revisionNow();
    std::size_t from = 0;
    if (parts != nullptr) {
        constexpr std::size_t kMaxHits = 512;
        // Each entry is written before it is read; clearing 8 KiB would cost every visit.
        std::array<Hit, kMaxHits> hits;  // NOLINT(cppcoreguidelines-pro-type-member-init)
        std::size_t count = 0;
        const bool fits =
            ForEachLiveSlot(parts->viewDead, 0, parts->view.size(), [&](std::size_t i) {
                G2BsEntity* entity = parts->view[i];
                if (!test(entity->GetBoundingBox())) {
                    return true;
                }
                if (count == kMaxHits) {
                    return false;
                }
                hits.at(count++) = Hit{parts->viewOrder[i], entity};
                return true;
            });
        if (fits) {
            const auto end = std::next(hits.begin(), static_cast<std::ptrdiff_t>(count));
            std::sort(hits.begin(), end,
                      [](const Hit& a, const Hit& b) { return a.order < b.order; });
            for (auto hit = hits.begin(); hit != end; ++hit) {
                G2BsEntity* entity = hit->entity;
                if (test(entity->GetBoundingBox()) && (!visit(entity) || revisionNow() != start)) {
                    return;
                }
            }
            from = parts->viewEnd;
        }
    }
    // The walk reads the next slot only after the revision check: a change ends it first.
    ForEachLiveSlot(dead, from, order.size(), [&](std::size_t i) {
        G2BsEntity* entity = order[i];
        return !test(entity->GetBoundingBox()) || (visit(entity) && revisionNow() == start);
    });
}

}  // namespace

void UtG2DefaultModel::VisitOverlapedOn(const ZnMB2DT<float>& box, const EntityVisitor& visit) const
{
    const Impl& impl = *m_Impl;
    const ViewParts parts{impl.view, impl.viewOrder, impl.viewDead, impl.viewEnd};
    VisitWalk(
        impl.order, impl.dead, impl.HasView() ? &parts : nullptr,
        [this] { return m_Impl->revision; },
        [&box](const ZnMB2DT<float>& current) { return box.Overlaps(current, 0.0F); }, visit);
}

void UtG2DefaultModel::VisitIncludedIn(const ZnMB2DT<float>& box, const EntityVisitor& visit) const
{
    const Impl& impl = *m_Impl;
    const ViewParts parts{impl.view, impl.viewOrder, impl.viewDead, impl.viewEnd};
    VisitWalk(
        impl.order, impl.dead, impl.HasView() ? &parts : nullptr,
        [this] { return m_Impl->revision; },
        [&box](const ZnMB2DT<float>& current) { return box.Includes(current, 0.0F); }, visit);
}

// --- upkeep ------------------------------------------------------------------------------

namespace {

// Compact of the model whose bookkeeping `model` is (a UtG2DefaultModel::Impl): builds new
// bookkeeping in model order, with the address view when `addressView`, and swaps it in. All
// or nothing. A template of this file, so that it adds no symbol to the library's interface.
template <typename Impl>
void CompactBookkeeping(Impl*& model, bool addressView)
{
    // Everything is built aside; only then are the old and new parts swapped (cannot throw).
    // The array in model order, then the view: the entities sorted by address with their
    // model positions; the table last, in model order, each entry with both places.
    model->Sync();
    const std::size_t n = model->live;
    auto impl = std::make_unique<Impl>();
    impl->Reserve(n);
    if (!addressView) {
        // A derived model that compacts this way keeps room for its own adds until its next
        // rebuild; the array here gets an eighth more too, so that the first Add after Compact
        // does not grow it by half (4 bytes per entity).
        impl->order.reserve(n + n / 8 + 16);
        impl->CoverCapacity();
    }
    model->Walk([&impl](G2BsEntity* entity) {
        impl->order.push_back(entity);  // room reserved: no throw
        return true;
    });
    PositionArray viewOf;
    if (addressView) {
        std::vector<Hit> byAddress;
        byAddress.reserve(n);
        viewOf.resize(n);
        impl->view.reserve(n);
        impl->viewOrder.reserve(n);
        impl->viewDead.resize((n + 63) / 64);
        for (std::size_t i = 0; i < n; ++i) {
            byAddress.push_back(Hit{static_cast<std::uint32_t>(i), impl->order[i]});
        }
        std::sort(byAddress.begin(), byAddress.end(),
                  [](const Hit& a, const Hit& b) { return std::less<>()(a.entity, b.entity); });
        for (const Hit& hit : byAddress) {
            viewOf[hit.order] = static_cast<std::uint32_t>(impl->view.size());
            impl->view.push_back(hit.entity);
            impl->viewOrder.push_back(hit.order);
        }
    }
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            impl->table.Prefetch(impl->order[i + kAhead]);
        }
        Place place;
        place.order = static_cast<std::uint32_t>(i);
        place.view = addressView ? viewOf[i] : kNoView;
        impl->table.Insert(impl->order[i], place);  // room reserved: no throw
    }
    impl->live = n;
    impl->pendingFrom = n;
    impl->viewEnd = addressView ? n : 0;
    impl->revision = model->revision + 1;  // a visit under way walks the old array: it ends
    impl.reset(std::exchange(model, impl.release()));
}

}  // namespace

void UtG2DefaultModel::Compact()
{
    CompactBookkeeping(m_Impl, true);
}

void UtG2DefaultModel::CompactInModelOrder()
{
    CompactBookkeeping(m_Impl, false);
}

// --- bookkeeping -------------------------------------------------------------------------

void UtG2DefaultModel::DeleteAll()
{
    m_Impl->DeleteAll();
}
