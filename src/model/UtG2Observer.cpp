// SPDX-License-Identifier: MIT
#include "UtG2Observer.h"

namespace {
constexpr unsigned short kDefaultTag = 5;
}

UtG2Observer::UtG2Observer() : m_Tag(kDefaultTag) {}

UtG2Observer::UtG2Observer(unsigned short tag) : m_Tag(tag) {}

UtG2Observer::UtG2Observer(const UtG2Observer& other) : m_Tag(other.m_Tag) {}

// Assignment leaves m_Tag as it was, unlike copy construction: assigning an observer tagged 7 to
// one tagged 5 keeps 5.
UtG2Observer& UtG2Observer::operator=(const UtG2Observer& /*other*/)
{
    return *this;
}

UtG2Observer::~UtG2Observer() = default;
