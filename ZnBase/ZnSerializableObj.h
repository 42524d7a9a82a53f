// SPDX-License-Identifier: MIT
// Base of objects that have a text form on a stream. The defaults write and read nothing and
// leave the stream as it was; a class whose objects are stored overrides both.
// There is deliberately no virtual destructor here: the destructor is protected, so an object
// is never deleted through this base.
#ifndef ZNBASE_ZNSERIALIZABLEOBJ_H
#define ZNBASE_ZNSERIALIZABLEOBJ_H

#include <iosfwd>

#include "ZnBaseExport.h"

class ZNBASE_API ZnSerializableObj
{
public:
    /// Writes the object's text; the default writes nothing.
    virtual void Write(std::ostream& /*os*/) {}
    /// Reads the object's text; the default consumes nothing.
    virtual void Read(std::istream& /*is*/) {}

protected:
    ZnSerializableObj() = default;
    /// Copies nothing: the base holds no state.
    ZnSerializableObj(const ZnSerializableObj&) = default;
    /// Assigns nothing: the base holds no state.
    ZnSerializableObj& operator=(const ZnSerializableObj&) = default;
    ~ZnSerializableObj() = default;
};

#endif
