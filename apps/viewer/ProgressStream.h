// SPDX-License-Identifier: MIT
// An input stream over text already in memory that tells a callback how far reading got, a
// chunk at a time, and ends the input early when the callback says stop. Lets a model's Read
// run on a worker thread while a window shows its progress and can cancel it. The text must
// outlive the stream; the stream never writes to it.
#ifndef QRUTGEOM2D_VIEWER_PROGRESSSTREAM_H
#define QRUTGEOM2D_VIEWER_PROGRESSSTREAM_H

#include <cstddef>
#include <functional>
#include <istream>
#include <streambuf>
#include <string>

/// Called with the fraction of the text handed out so far (0 to 1); false stops the input.
using ReadProgress = std::function<bool(double fraction)>;

class ProgressBuf : public std::streambuf
{
public:
    ProgressBuf(const std::string& text, ReadProgress progress);

    /// True once the callback said stop: the input ended there, not at the end of the text.
    bool Stopped() const { return m_Stopped; }

protected:
    int_type underflow() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    static constexpr std::size_t Chunk = 256 * 1024;
    char* m_Begin;
    char* m_End;
    ReadProgress m_Progress;
    bool m_Stopped = false;
};

/// The stream over a ProgressBuf.
class ProgressStream : public std::istream
{
public:
    ProgressStream(const std::string& text, ReadProgress progress)
        : std::istream(nullptr), m_Buf(text, std::move(progress))
    {
        rdbuf(&m_Buf);
    }
    /// True once the callback said stop.
    bool Stopped() const { return m_Buf.Stopped(); }

private:
    ProgressBuf m_Buf;
};

#endif
