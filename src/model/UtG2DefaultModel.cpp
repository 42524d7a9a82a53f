// SPDX-License-Identifier: MIT
#include "UtG2DefaultModel.h"

#include <charconv>
#include <cstdint>
#include <istream>
#include <iterator>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "BsObjectFactory.h"
#include "G2BsEntity.h"
#include "UtG2TextForm.h"

struct UtG2DefaultModel::Slot
{
    G2BsEntity* key = nullptr;  ///< null marks an empty slot
    std::list<G2BsEntity*>::iterator position;
};

namespace {

constexpr std::size_t kMinSlots = 16;

const std::string& RedrawMessage()
{
    static const std::string message("REDRAW");
    return message;
}

// Pointers are aligned, so their low bits carry little: multiply and fold the high bits down.
std::size_t HashPointer(const G2BsEntity* entity)
{
    auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entity));
    h *= 0x9E3779B97F4A7C15ULL;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
}

}  // namespace

UtG2DefaultModel::UtG2DefaultModel() = default;

UtG2DefaultModel::UtG2DefaultModel(const UtG2DefaultModel& other) : UtG2AbstractModel(other)
{
    try {
        ReserveSlots(other.m_Elements.size());
        for (const G2BsEntity* entity : other.m_Elements) {
            std::unique_ptr<G2BsEntity> copy(entity->Clone());
            if (copy && FindSlot(copy.get()) == nullptr) {
                Append(copy.get());
            }
            // Held now, or held already (a Clone that repeats a pointer): never delete it.
            copy.release();  // NOLINT(bugprone-unused-return-value): the model has it
        }
    } catch (...) {
        DeleteAll();
        throw;
    }
}

UtG2DefaultModel& UtG2DefaultModel::operator=(const UtG2DefaultModel& other)
{
    if (this == &other) {
        return *this;
    }
    // Clone first, so that a throwing Clone leaves this model untouched.
    std::vector<std::unique_ptr<G2BsEntity>> copies;
    copies.reserve(other.m_Elements.size());
    for (const G2BsEntity* entity : other.m_Elements) {
        std::unique_ptr<G2BsEntity> copy(entity->Clone());
        if (copy) {
            copies.push_back(std::move(copy));
        }
    }
    UtG2AbstractModel::operator=(other);
    DeleteAll();
    ReserveSlots(copies.size());
    for (auto& copy : copies) {
        if (copy && FindSlot(copy.get()) == nullptr) {
            Append(copy.get());
        }
        // Held now, or held already (a Clone that repeats a pointer): never delete it.
        copy.release();  // NOLINT(bugprone-unused-return-value): the model has it
    }
    return *this;
}

UtG2DefaultModel::~UtG2DefaultModel()
{
    DeleteAll();
}

// --- text form ---------------------------------------------------------------------------

void UtG2DefaultModel::Write(std::ostream& os)
{
    // The count in decimal digits whatever the stream's locale and flags; the separators by
    // write, which no width or fill pads. Under default settings these are the bytes that
    // `os << count << "\n"` gives.
    char count[16];
    const auto written =
        std::to_chars(std::begin(count), std::end(count), static_cast<int>(m_Elements.size()));
    os.write(std::begin(count), written.ptr - std::begin(count));
    os.write("\n", 1);
    for (G2BsEntity* entity : m_Elements) {
        static_cast<ZnSerializableObj*>(entity)->Write(os);
        os.write(" \n", 2);
    }
}

namespace {

bool IsClassicSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads a class name as `is >> name` does in the classic "C" locale with skipws, whatever the
// stream's locale and flags: skips ASCII white space, then takes everything up to the next
// white space or the end. False, with failbit set (and eofbit at the end), when no character
// is left. A throwing stream buffer sets badbit, as in the standard extractors.
bool ReadClassName(std::istream& is, std::string& name)
{
    const std::istream::sentry sentry(is, true);  // white space is skipped below
    if (!sentry) {
        is.setstate(std::ios_base::failbit);
        return false;
    }
    using Traits = std::streambuf::traits_type;
    std::ios_base::iostate state = std::ios_base::goodbit;
    try {
        std::streambuf& sb = *is.rdbuf();
        int c = sb.sgetc();
        while (!Traits::eq_int_type(c, Traits::eof()) && IsClassicSpace(c)) {
            c = sb.snextc();
        }
        while (!Traits::eq_int_type(c, Traits::eof()) && !IsClassicSpace(c)) {
            name.push_back(Traits::to_char_type(c));
            c = sb.snextc();
        }
        if (Traits::eq_int_type(c, Traits::eof())) {
            state |= std::ios_base::eofbit;
        }
    } catch (...) {
        state |= std::ios_base::badbit;
    }
    if (name.empty()) {
        state |= std::ios_base::failbit;
    }
    if (state != std::ios_base::goodbit) {
        is.setstate(state);
    }
    return !name.empty() && (state & std::ios_base::badbit) == 0;
}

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
        if (!ReadClassName(is, className)) {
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
        AddOrDelete(entity.release());
    }
    return true;
}

void UtG2DefaultModel::Read(std::istream& is)
{
    DeleteAll();
    // From here on every way out announces "REDRAW". The stream's exception mask is set aside
    // while reading, so that a stream that throws on failbit, badbit or eofbit cannot leave
    // half way; putting the mask back at the end raises the stream's own exception, after the
    // announcement. An exception from an entity, the factory, an observer of Add or an
    // allocation propagates after the announcement too. A catch, not a scope guard: the
    // announcement may throw, which a destructor could not pass on while unwinding.
    const std::ios_base::iostate mask = is.exceptions();
    is.exceptions(std::ios_base::goodbit);
    bool complete = false;
    try {
        complete = ReadEntities(is);
    } catch (...) {
        RestoreExceptionsQuietly(is, mask);
        NotityAll(RedrawMessage());
        throw;
    }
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
    return m_Elements;
}

bool UtG2DefaultModel::Add(const G2BsEntity& entity)
{
    G2BsEntity* copy = entity.Clone();
    if (copy == nullptr) {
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
    if (entity == nullptr || FindSlot(entity) != nullptr) {
        return false;
    }
    Append(entity);
    return true;
}

std::list<G2BsEntity*> UtG2DefaultModel::Remove(const ZnMB2DT<float>& box)
{
    std::list<G2BsEntity*> removed;
    for (auto it = m_Elements.begin(); it != m_Elements.end();) {
        if (box.Includes((*it)->GetBoundingBox(), 0.0F)) {
            EraseSlot(FindSlot(*it));
            ++m_Revision;
            // Moving the node keeps the walk allocation-free and cannot throw.
            removed.splice(removed.end(), m_Elements, it++);
        } else {
            ++it;
        }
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
    Slot* slot = FindSlot(entity);
    if (slot == nullptr) {
        return nullptr;
    }
    m_Elements.erase(slot->position);
    EraseSlot(slot);
    ++m_Revision;
    return entity;
}

bool UtG2DefaultModel::Exist(G2BsEntity* entity)
{
    return FindSlot(entity) != nullptr;
}

// --- queries -----------------------------------------------------------------------------

std::list<G2BsEntity*> UtG2DefaultModel::GetElementsOverlapedOn(const ZnMB2DT<float>& box)
{
    std::list<G2BsEntity*> result;
    for (G2BsEntity* entity : m_Elements) {
        if (box.Overlaps(entity->GetBoundingBox(), 0.0F)) {
            result.push_back(entity);
        }
    }
    return result;
}

std::list<G2BsEntity*> UtG2DefaultModel::GetElementsIncludedIn(const ZnMB2DT<float>& box)
{
    std::list<G2BsEntity*> result;
    for (G2BsEntity* entity : m_Elements) {
        if (box.Includes(entity->GetBoundingBox(), 0.0F)) {
            result.push_back(entity);
        }
    }
    return result;
}

G2BsEntity* UtG2DefaultModel::GetElementsPickedBy(const ZnV2DT<float>& point)
{
    for (G2BsEntity* entity : m_Elements) {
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

// --- pointer table: linear probing, at most half full, backward-shift deletion -----------

UtG2DefaultModel::Slot* UtG2DefaultModel::FindSlot(const G2BsEntity* entity) const
{
    if (entity == nullptr || m_SlotCount == 0) {
        return nullptr;
    }
    for (std::size_t i = HashPointer(entity) & m_SlotMask;; i = (i + 1) & m_SlotMask) {
        Slot& slot = m_Slots[i];
        if (slot.key == entity) {
            return &slot;
        }
        if (slot.key == nullptr) {
            return nullptr;
        }
    }
}

void UtG2DefaultModel::ReserveSlots(std::size_t count)
{
    if (count <= m_SlotCount / 2) {
        return;
    }
    std::size_t capacity = m_SlotCount == 0 ? kMinSlots : m_SlotCount;
    while (count > capacity / 2) {
        capacity *= 2;
    }
    auto slots = std::make_unique<Slot[]>(capacity);
    std::unique_ptr<Slot[]> old = std::exchange(m_Slots, std::move(slots));
    const std::size_t oldCount = std::exchange(m_SlotCount, capacity);
    m_SlotMask = capacity - 1;
    for (std::size_t i = 0; i < oldCount; ++i) {
        if (old[i].key != nullptr) {
            InsertSlot(old[i].key, old[i].position);
        }
    }
}

void UtG2DefaultModel::InsertSlot(G2BsEntity* entity, std::list<G2BsEntity*>::iterator position)
{
    std::size_t i = HashPointer(entity) & m_SlotMask;
    while (m_Slots[i].key != nullptr) {
        i = (i + 1) & m_SlotMask;
    }
    m_Slots[i].key = entity;
    m_Slots[i].position = position;
}

void UtG2DefaultModel::EraseSlot(Slot* slot)
{
    std::size_t hole = static_cast<std::size_t>(slot - m_Slots.get());
    for (std::size_t j = (hole + 1) & m_SlotMask; m_Slots[j].key != nullptr;
         j = (j + 1) & m_SlotMask) {
        const std::size_t home = HashPointer(m_Slots[j].key) & m_SlotMask;
        // The entry at j may fill the hole unless its home lies cyclically in (hole, j].
        const bool homeBetween =
            hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!homeBetween) {
            m_Slots[hole] = m_Slots[j];
            hole = j;
        }
    }
    m_Slots[hole].key = nullptr;
}

void UtG2DefaultModel::Append(G2BsEntity* entity)
{
    ReserveSlots(m_Elements.size() + 1);
    m_Elements.push_back(entity);
    InsertSlot(entity, std::prev(m_Elements.end()));
    ++m_Revision;
}

void UtG2DefaultModel::DeleteAll()
{
    ++m_Revision;
    m_Slots.reset();
    m_SlotCount = 0;
    m_SlotMask = 0;
    while (!m_Elements.empty()) {
        G2BsEntity* entity = m_Elements.back();
        m_Elements.pop_back();
        delete entity;
    }
}
