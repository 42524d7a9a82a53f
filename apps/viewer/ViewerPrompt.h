// SPDX-License-Identifier: MIT
// The questions the window asks before it does something to the user's files: unsaved
// changes, saving over a file that did not read, a path to save as, and which drawing to open
// when a map has one saved beside it, and a path to open (with the recent files to choose from). The box holds what is asked and the path being typed,
// turns keys into answers, and gives the lines to draw; what an answer does is the file
// flow's job (ViewerFiles). One thread: the window's.
#ifndef QRUTGEOM2D_VIEWER_VIEWERPROMPT_H
#define QRUTGEOM2D_VIEWER_VIEWERPROMPT_H

#include <string>
#include <vector>

#include <SDL.h>

class ViewerScreen;

/// What is asked.
enum class PromptKind { None, Unsaved, Overwrite, Path, Reopen, OpenPath };

/// What a key answered.
enum class PromptAnswer {
    None,         ///< nothing yet (a key that edits the path, or none of the prompt's keys)
    Save,         ///< S or Enter at the unsaved-changes prompt
    SaveAs,       ///< A: type a path
    Discard,      ///< D at the unsaved-changes prompt
    Overwrite,    ///< O: save over the file that did not read, keeping a copy
    Accept,       ///< Enter at the path prompt or the open prompt
    OpenDrawing,  ///< D or Enter: open the drawing saved from the map
    ImportAgain,  ///< I: import the map again as a new drawing
    Cancel        ///< Esc
};

class PromptBox
{
public:
    /// Prompts are printed through `screen` when it traces ("prompt unsaved", ...).
    explicit PromptBox(ViewerScreen& screen) : m_Screen(screen) {}

    /// Asks `kind`, with an extra line `note`; the path prompt starts with `field`.
    void Open(PromptKind kind, const std::string& note = "", const std::string& field = "");
    /// Closes the box (nothing when none is open).
    void Close();
    bool IsOpen() const { return m_Kind != PromptKind::None; }
    PromptKind Kind() const { return m_Kind; }

    /// The path typed in the path prompt.
    const std::string& Field() const { return m_Field; }
    /// Replaces the extra line (printed as "prompt path: ..." when tracing).
    void SetNote(const std::string& note);
    /// The paths Up and Down put in the open prompt's field (the recent files, newest first).
    void SetChoices(std::vector<std::string> choices) { m_Choices = std::move(choices); }
    /// Whether Enter replaces the existing file the path names (asked once, then confirmed).
    bool ConfirmReplace() const { return m_ConfirmReplace; }
    void SetConfirmReplace(bool confirm) { m_ConfirmReplace = confirm; }

    /// The answer a key gives; keys that edit the path are taken here.
    PromptAnswer HandleKey(const SDL_KeyboardEvent& key);
    /// Text typed into the path prompt.
    void HandleText(const SDL_TextInputEvent& text);

    /// The lines to draw, for the drawing `name` and, at the reopen prompt, the map `source`.
    std::vector<std::string> Lines(const std::string& name, const std::string& source) const;

private:
    ViewerScreen& m_Screen;
    PromptKind m_Kind = PromptKind::None;
    std::string m_Note;             ///< an extra line: why the last attempt failed
    std::string m_Field;            ///< the path being typed in the path prompt
    bool m_ConfirmReplace = false;  ///< the typed path names another file: Enter again replaces
    std::vector<std::string> m_Choices;  ///< the open prompt's recent files
    int m_Choice = -1;                   ///< the one in the field, -1 for none
    Uint32 m_OpenedAt = 0;          ///< text typed with the key that opened the prompt is not
                                    ///< part of the field
};

#endif
