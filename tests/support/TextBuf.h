// SPDX-License-Identifier: MIT
// A read-only stream buffer over a text, for the tests of the text readers: it hands the text
// out one character at a time, or as [0, split) and then the rest in one get area (a buffer
// boundary at `split`), and when `failAt` is given it throws std::runtime_error instead of
// handing out that character (a device lost half way). One thread at a time.
#ifndef QRUTGEOM2D_TESTS_SUPPORT_TEXTBUF_H
#define QRUTGEOM2D_TESTS_SUPPORT_TEXTBUF_H

#include <cstddef>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>

namespace texttest {

class TextBuf : public std::streambuf
{
public:
    /// One character at a time (oneByOne) or split in two get areas at `split`.
    TextBuf(std::string text, bool oneByOne, std::size_t split = 0, char failAt = '\0')
        : m_Text(std::move(text)), m_Split(split), m_OneByOne(oneByOne), m_FailAt(failAt)
    {}

protected:
    int_type underflow() override
    {
        if (m_At >= m_Text.size()) {
            return traits_type::eof();
        }
        if (m_FailAt != '\0' && m_Text[m_At] == m_FailAt) {
            throw std::runtime_error("device lost");
        }
        const std::size_t to = m_OneByOne ? m_At + 1 : (m_At < m_Split ? m_Split : m_Text.size());
        char* base = &m_Text[0];
        setg(base + m_At, base + m_At, base + to);
        m_At = to;
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string m_Text;
    std::size_t m_Split;
    bool m_OneByOne;
    char m_FailAt;
    std::size_t m_At = 0;
};

}  // namespace texttest

#endif
