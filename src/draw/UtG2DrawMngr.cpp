// SPDX-License-Identifier: MIT
#include "UtG2DrawMngr.h"

// Defines construction, copying and assignment; neither copying nor assignment reads the source
// object.
UtG2DrawMngr::UtG2DrawMngr() = default;

UtG2DrawMngr::~UtG2DrawMngr() = default;

UtG2DrawMngr::UtG2DrawMngr(const UtG2DrawMngr& /*other*/) {}

UtG2DrawMngr& UtG2DrawMngr::operator=(const UtG2DrawMngr& /*other*/)
{
    return *this;
}
