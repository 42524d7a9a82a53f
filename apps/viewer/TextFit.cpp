// SPDX-License-Identifier: MIT
#include "TextFit.h"

namespace {

const std::string Ellipsis = "\xE2\x80\xA6";

bool Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte offsets at which a UTF-8 character starts, and the end.
std::vector<std::size_t> CharacterStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!Continuation(text[i])) {
            starts.push_back(i);
        }
    }
    starts.push_back(text.size());
    return starts;
}

// The longest prefix of `word` (whole characters, at least one) that fits `width`, ending
// after a '/' where one fits, so that a long path breaks between its folders.
std::size_t FittingPrefix(const std::string& word, int width, const TextMeasure& measure)
{
    const std::vector<std::size_t> starts = CharacterStarts(word);
    std::size_t best = starts.size() > 1 ? starts[1] : word.size();
    std::size_t afterSlash = 0;
    for (std::size_t i = 2; i < starts.size(); ++i) {
        if (measure(word.substr(0, starts[i])) > width) {
            break;
        }
        best = starts[i];
        if (word[starts[i] - 1] == '/') {
            afterSlash = starts[i];
        }
    }
    return afterSlash > 0 && best < word.size() ? afterSlash : best;
}

}  // namespace

std::vector<std::string> WrapText(const std::string& text, int width, const TextMeasure& measure)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        // The next word with the spaces before it.
        std::size_t wordStart = at;
        while (wordStart < text.size() && text[wordStart] == ' ') {
            ++wordStart;
        }
        std::size_t wordEnd = text.find(' ', wordStart);
        if (wordEnd == std::string::npos) {
            wordEnd = text.size();
        }
        const std::string spaces = text.substr(at, wordStart - at);
        std::string word = text.substr(wordStart, wordEnd - wordStart);
        at = wordEnd;
        if (measure(line + spaces + word) <= width) {
            line += spaces + word;
            continue;
        }
        if (!line.empty()) {
            lines.push_back(line);
            line.clear();
        }
        // A word wider than a whole line is broken between characters.
        while (!word.empty() && measure(word) > width) {
            const std::size_t cut = FittingPrefix(word, width, measure);
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        line = word;
    }
    if (!line.empty() || lines.empty()) {
        lines.push_back(line);
    }
    return lines;
}

std::string ShortenMiddle(const std::string& text, int width, const TextMeasure& measure)
{
    if (measure(text) <= width) {
        return text;
    }
    const std::vector<std::size_t> starts = CharacterStarts(text);
    const std::size_t count = starts.size() - 1;
    // Grow the kept end and start in turn, the end first, while the whole still fits.
    std::size_t head = 0, tail = 0;
    auto join = [&](std::size_t h, std::size_t t) {
        return text.substr(0, starts[h]) + Ellipsis + text.substr(starts[count - t]);
    };
    bool grew = true;
    while (grew && head + tail < count) {
        grew = false;
        if (head + tail < count && measure(join(head, tail + 1)) <= width) {
            ++tail;
            grew = true;
        }
        if (head + tail < count && head < tail && measure(join(head + 1, tail)) <= width) {
            ++head;
            grew = true;
        }
    }
    return join(head, tail);
}
