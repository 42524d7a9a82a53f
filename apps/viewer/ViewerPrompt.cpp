// SPDX-License-Identifier: MIT
#include "ViewerPrompt.h"

#include <algorithm>

#include "ViewerScreen.h"

namespace {

// Holds one question at a time in m_Kind and turns each key press into a PromptAnswer, or into an
// edit of the path being typed. Open sets the question, HandleKey and HandleText then work on it,
// and Lines gives its text for each frame. HandleKey does not close the box, even on Cancel or
// Accept: m_Kind stays until Close or another Open. Open, Close and HandleText all ask TypesPath
// which kinds have a text field, so SDL text input is started and stopped for the same kinds.
bool TypesPath(PromptKind kind)
{
    return kind == PromptKind::Path || kind == PromptKind::OpenPath;
}

}  // namespace

// For a kind without a text field, `field` is ignored and m_Field keeps what was typed before.
void PromptBox::Open(PromptKind kind, const std::string& note, const std::string& field)
{
    m_Kind = kind;
    m_Note = note;
    m_ConfirmReplace = false;
    m_OpenedAt = SDL_GetTicks();
    if (TypesPath(kind)) {
        m_Field = field;
        // With no choice taken yet, the first Down moves from -1 to 0, the first entry of the
        // list.
        m_Choice = -1;
        SDL_StartTextInput();
    }
    // Indexed by the enum's value, so the order must follow PromptKind: Reopen is 4 and gives
    // "reopen". A new kind needs its name at the same place.
    const char* names[] = {"none", "unsaved", "overwrite", "path", "reopen", "open"};
    m_Screen.Trace(std::string("prompt ") + names[static_cast<int>(kind)] +
                   (note.empty() ? "" : ": " + note));
    m_Screen.RequestRedraw();
}

// m_Field is left alone, so the typed path can still be read after the box has closed.
void PromptBox::Close()
{
    if (m_Kind == PromptKind::None) {
        return;
    }
    if (TypesPath(m_Kind)) {
        SDL_StopTextInput();
    }
    m_Kind = PromptKind::None;
    m_Note.clear();
    m_Screen.Trace("prompt closed");
    m_Screen.RequestRedraw();
}

void PromptBox::SetNote(const std::string& note)
{
    m_Note = note;
    m_Screen.Trace("prompt path: " + note);
    m_Screen.RequestRedraw();
}

PromptAnswer PromptBox::HandleKey(const SDL_KeyboardEvent& key)
{
    const SDL_Keycode sym = key.keysym.sym;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
    // Tested before the switch, so Esc cancels whatever the kind.
    if (sym == SDLK_ESCAPE) {
        return PromptAnswer::Cancel;
    }
    switch (m_Kind) {
    case PromptKind::Unsaved:
        if (sym == SDLK_s || enter) {
            return PromptAnswer::Save;
        }
        if (sym == SDLK_a) {
            return PromptAnswer::SaveAs;
        }
        return sym == SDLK_d ? PromptAnswer::Discard : PromptAnswer::None;
    case PromptKind::Overwrite:
        if (sym == SDLK_o) {
            return PromptAnswer::Overwrite;
        }
        return sym == SDLK_a ? PromptAnswer::SaveAs : PromptAnswer::None;
    case PromptKind::Reopen:
        if (sym == SDLK_d || enter) {
            return PromptAnswer::OpenDrawing;
        }
        return sym == SDLK_i ? PromptAnswer::ImportAgain : PromptAnswer::None;
    case PromptKind::OpenPath:
        if ((sym == SDLK_UP || sym == SDLK_DOWN) && !m_Choices.empty()) {
            const int last = static_cast<int>(m_Choices.size()) - 1;
            // The choice stops at both ends instead of wrapping. With three paths, Down goes 0, 1,
            // 2 and then stays at 2; Up from -1 gives max(-2, 0) = 0.
            m_Choice = sym == SDLK_DOWN ? std::min(m_Choice + 1, last) : std::max(m_Choice - 1, 0);
            m_Field = m_Choices[static_cast<std::size_t>(m_Choice)];
            m_Screen.RequestRedraw();
            return PromptAnswer::None;
        }
        // Enter and the editing keys work as in the save prompt. Up and Down with no recent files
        // also come through here and change nothing.
        [[fallthrough]];
    case PromptKind::Path:
        if (enter) {
            return PromptAnswer::Accept;
        }
        if (sym == SDLK_BACKSPACE && !m_Field.empty()) {
            // Drop one UTF-8 character: its continuation bytes, then its first byte.
            while (!m_Field.empty() && (static_cast<unsigned char>(m_Field.back()) & 0xC0) == 0x80) {
                m_Field.pop_back();
            }
            // The loop stops at the character's first byte: for é, stored as C3 A9, it drops A9
            // and this drops C3. The test is needed because the loop may have emptied the field,
            // and pop_back on an empty string is undefined.
            if (!m_Field.empty()) {
                m_Field.pop_back();
            }
            // A confirmation counts only for the path it was given for, so each edit withdraws it.
            m_ConfirmReplace = false;
            m_Screen.RequestRedraw();
        } else if (ctrl && sym == SDLK_u) {
            m_Field.clear();
            m_ConfirmReplace = false;
            m_Screen.RequestRedraw();
        }
        return PromptAnswer::None;
    case PromptKind::None:
        break;
    }
    return PromptAnswer::None;
}

// Text stamped at or before the opening is dropped: for a box opened at tick 1000, text from 1000
// is ignored and text from 1001 is taken. SDL_TICKS_PASSED compares by signed difference, so this
// also holds when the 32-bit tick counter wraps.
void PromptBox::HandleText(const SDL_TextInputEvent& text)
{
    // The key that opened the prompt may arrive as text too; it is not part of the path.
    if (!TypesPath(m_Kind) || SDL_TICKS_PASSED(m_OpenedAt, text.timestamp)) {
        return;
    }
    m_Field += text.text;
    m_ConfirmReplace = false;
    m_Screen.RequestRedraw();
}

std::vector<std::string> PromptBox::Lines(const std::string& name, const std::string& source) const
{
    std::vector<std::string> lines;
    switch (m_Kind) {
    case PromptKind::Unsaved:
        lines = {"Unsaved changes to " + name + ".",
                 "S save    A save as...    D discard them    Esc cancel"};
        break;
    case PromptKind::Overwrite:
        lines = {name + " did not read cleanly: saving replaces what is on disk.",
                 "O save over it (a copy is kept as " + name + ".unreadable...)",
                 "A save as...    Esc cancel"};
        break;
    case PromptKind::Path:
        lines = {"Save as (Enter saves, Ctrl+U clears, Esc cancels):", "> " + m_Field + "_"};
        break;
    case PromptKind::OpenPath:
        lines = {"Open (Enter opens, Down/Up recent files, Ctrl+U clears, Esc cancels):",
                 "> " + m_Field + "_"};
        for (std::size_t i = 0; i < m_Choices.size(); ++i) {
            lines.push_back((static_cast<int>(i) == m_Choice ? "  * " : "    ") + m_Choices[i]);
        }
        break;
    case PromptKind::Reopen:
        lines = {name + " was saved from " + source + " and may hold edits.",
                 "D open " + name + "    I import " + source + " again as a new drawing",
                 "Esc open nothing"};
        break;
    case PromptKind::None:
        // Returns before the note is added, so a closed box gives no lines at all.
        return lines;
    }
    if (!m_Note.empty()) {
        lines.push_back(m_Note);
    }
    return lines;
}
