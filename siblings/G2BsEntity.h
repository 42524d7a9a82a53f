// SPDX-License-Identifier: MIT
// A drawable entity that a model holds. Subclasses keep m_BoundingBox enclosing their geometry
// (in model coordinates) whenever it changes; the model reads the box at query time and never
// changes it. The text form starts with the class name under which the class is registered
// with the factory (BsObjectFactory.h); Read consumes exactly the rest of what Write emitted.
#ifndef REREVA_G2BSENTITY_H
#define REREVA_G2BSENTITY_H

#include "ReRevaExport.h"
#include "ZnBase/ZnMB2DT.h"
#include "ZnBase/ZnSerializableObj.h"
#include "ZnBase/ZnV2DT.h"

class REREVA_API G2BsEntity : public ZnSerializableObj
{
public:
    /// Deleting through a G2BsEntity* releases the whole derived object.
    virtual ~G2BsEntity();

    /// A new heap entity of the same class and state; the caller owns it.
    virtual G2BsEntity* Clone() const = 0;

    /// True when the point selects the entity. The default accepts points inside the bounding
    /// box, edges included; shapes override it with their own measure and tolerance.
    virtual bool IsPicked(const ZnV2DT<float>& point);

    /// The box enclosing the entity, as last stored by the subclass.
    const ZnMB2DT<float>& GetBoundingBox() const { return m_BoundingBox; }

protected:
    G2BsEntity() = default;
    /// Copies the bounding box; for Clone and the subclasses' own copies.
    G2BsEntity(const G2BsEntity&) = default;
    /// Copies the bounding box.
    G2BsEntity& operator=(const G2BsEntity&) = default;

    ZnMB2DT<float> m_BoundingBox;  ///< kept up to date by the subclass
};

#endif
