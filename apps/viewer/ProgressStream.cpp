// SPDX-License-Identifier: MIT
#include "ProgressStream.h"

#include <algorithm>
#include <utility>

ProgressBuf::ProgressBuf(const std::string& text, ReadProgress progress)
    // The get area is read-only in practice: no member here writes through these pointers.
    : m_Begin(const_cast<char*>(text.data())),
      m_End(const_cast<char*>(text.data()) + text.size()),
      m_Progress(std::move(progress))
{
    setg(m_Begin, m_Begin, m_Begin);
}

ProgressBuf::int_type ProgressBuf::underflow()
{
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    char* from = egptr();
    if (from >= m_End || m_Stopped) {
        return traits_type::eof();
    }
    const auto size = static_cast<double>(m_End - m_Begin);
    if (m_Progress && !m_Progress(static_cast<double>(from - m_Begin) / size)) {
        m_Stopped = true;
        return traits_type::eof();
    }
    // The whole text before stays in the get area, so that putting back characters works.
    setg(m_Begin, from, from + std::min<std::ptrdiff_t>(Chunk, m_End - from));
    return traits_type::to_int_type(*gptr());
}

ProgressBuf::pos_type ProgressBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                           std::ios_base::openmode which)
{
    if ((which & std::ios_base::in) == 0) {
        return pos_type(off_type(-1));
    }
    off_type base = 0;
    if (dir == std::ios_base::cur) {
        base = gptr() - m_Begin;
    } else if (dir == std::ios_base::end) {
        base = m_End - m_Begin;
    }
    return seekpos(pos_type(base + off), which);
}

ProgressBuf::pos_type ProgressBuf::seekpos(pos_type pos, std::ios_base::openmode which)
{
    const auto at = static_cast<off_type>(pos);
    if ((which & std::ios_base::in) == 0 || at < 0 || at > m_End - m_Begin) {
        return pos_type(off_type(-1));
    }
    // Reading on from a new place asks the callback again at the next chunk.
    char* to = m_Begin + at;
    setg(m_Begin, to, std::max(to, std::min(egptr(), m_End)));
    return pos;
}
