// SPDX-License-Identifier: MIT
// Process-wide registry that creates entities from the class name found in a text.
// Only entity classes can be registered, so a created object is always a G2BsEntity and the
// `void*` result converts back to G2BsEntity* soundly. Registration is not thread-safe:
// register classes at start-up, before models are read. Creation may run on any number of
// threads at once (tests/threads: models read on several threads). The factory remembers the
// two names it created last, so that a text naming one class many times in a row, or two in
// turn (a feature and its shape), costs a string comparison or two an entity instead of a
// search; a name it does not know is never remembered.
#ifndef REREVA_BSOBJECTFACTORY_H
#define REREVA_BSOBJECTFACTORY_H

#include <string>

#include "ReRevaExport.h"

class G2BsEntity;

/// Makes a new heap entity in its default state; the caller owns it.
using BsEntityCreator = G2BsEntity* (*)();

/// Registers `create` under `className`. False, and nothing registered, for an empty name, a
/// name containing whitespace, a null creator, or a name already registered (the first stays).
REREVA_API bool BsRegisterClassName(const std::string& className, BsEntityCreator create);

/// A new object of the class registered under `className`, as the G2BsEntity* address cast
/// to void*; the caller owns it. Null for a name that is not registered.
REREVA_API void* BsCreateObjectByClassName(const std::string& className);

#endif
