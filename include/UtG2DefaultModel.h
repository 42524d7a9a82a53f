// SPDX-License-Identifier: MIT
// The library's concrete model: owns a list of entities in insertion order and answers every
// spatial query with one walk of that list, in model order. Every insertion, including those
// of Add(const G2BsEntity&) and Read, goes through the virtual Add(G2BsEntity*), so a derived
// model that overrides it controls them all. Changes of content announce "REDRAW".
//
// Ownership: the model owns every entity it holds and deletes them in its destructor and at
// the start of Read; removal hands entities back to the caller. Observers are never owned.
// Threads: any number of threads may call GetAllElements, the four queries, Exist and Write on
// one model at once while no thread changes it (these only read the model, and the entities'
// GetBoundingBox and IsPicked must only read too); every other member needs exclusive access.
// Different models may be used on different threads freely. Shown by tests/threads under
// ThreadSanitizer.
// Invariant: m_Elements holds each entity once, never null, and the private pointer table
// maps exactly the held pointers to their list positions.
#ifndef QRUTGEOM2D_UTG2DEFAULTMODEL_H
#define QRUTGEOM2D_UTG2DEFAULTMODEL_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>

#include "UtG2AbstractModel.h"
#include "UtG2Export.h"

class UTG2_API UtG2DefaultModel : public UtG2AbstractModel
{
public:
    /// An empty model with no observers.
    UtG2DefaultModel();
    /// Deep copy: a Clone of every entity, in model order, and the source's observers.
    /// Announces nothing.
    UtG2DefaultModel(const UtG2DefaultModel& other);
    /// Deep copy: clones the source's entities, deletes the former ones (last first), then
    /// takes the clones and the source's observers. Self-assignment changes nothing.
    /// Announces nothing.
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
    /// the announcement, with the entities stored before it kept.
    void Read(std::istream& is) override;

    // --- membership ---------------------------------------------------------------------
    /// Every held entity in model order; the pointers stay owned by the model.
    std::list<G2BsEntity*> GetAllElements() override;
    /// Stores a Clone of `entity` through Add(G2BsEntity*) and returns that call's result;
    /// a refused clone (false, and not held by Exist) is deleted. The argument stays with the
    /// caller.
    bool Add(const G2BsEntity& entity) override;
    /// Takes ownership of `entity`, appends it and announces "REDRAW". False, storing and
    /// announcing nothing, for null or for an entity the model already holds (the caller keeps
    /// it). Expected O(1).
    bool Add(G2BsEntity* entity) override;
    /// Unlinks every entity whose box lies inside `box` (edges included) and hands them to
    /// the caller in model order. Announces nothing.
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

protected:
    /// The held entities in model order, for derived models that walk them.
    const std::list<G2BsEntity*>& Elements() const { return m_Elements; }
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
    // m_Elements is private, not protected: it must stay in step with the pointer table.
    std::list<G2BsEntity*> m_Elements;  ///< owned entities in model order

    // Open-addressing table of (pointer, list position): one flat block, so that its memory
    // does not interleave with the list nodes that the queries walk.
    struct Slot;
    std::unique_ptr<Slot[]> m_Slots;
    std::size_t m_SlotMask = 0;    ///< capacity - 1 (capacity is a power of two), 0 when none
    std::size_t m_SlotCount = 0;   ///< capacity of m_Slots
    std::uint64_t m_Revision = 0;  ///< bumped by every change of m_Elements

    Slot* FindSlot(const G2BsEntity* entity) const;
    void ReserveSlots(std::size_t count);
    void InsertSlot(G2BsEntity* entity, std::list<G2BsEntity*>::iterator position);
    void EraseSlot(Slot* slot);
    void Append(G2BsEntity* entity);
    // Stores a new heap entity through the virtual Add; deletes it unless the model kept it.
    bool AddOrDelete(G2BsEntity* entity);
    // Reads the count and the entities; false on bad text. Throws what the entities throw.
    bool ReadEntities(std::istream& is);
    void DeleteAll();
};

#endif
