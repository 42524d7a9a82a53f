// SPDX-License-Identifier: MIT
// ViewerFiles: opening another file from inside the window (Ctrl+O, a dropped file) and the
// list of files opened lately.
#include <sys/stat.h>

#include <iostream>

#include "ModelFile.h"
#include "ViewerDocument.h"
#include "ViewerFiles.h"
#include "ViewerScreen.h"

void ViewerFiles::AskOpen()
{
    // The field starts with the drawing's folder, so that a name beside it is quick to type.
    m_Interrupt();
    const std::size_t slash = m_Path.find_last_of('/');
    m_Prompt.Open(PromptKind::OpenPath, "",
                  slash == std::string::npos ? "" : m_Path.substr(0, slash + 1));
    m_Prompt.SetChoices(m_Recent.Paths());
}

void ViewerFiles::AcceptOpenPath()
{
    const std::string path = m_Prompt.Field();
    if (path.empty()) {
        return;
    }
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        // Stay in the prompt, so that the name can be corrected.
        m_Prompt.SetNote(path + (S_ISDIR(st.st_mode) ? " is a folder" : " does not exist"));
        return;
    }
    m_Prompt.Close();
    OpenOther(path);
}

void ViewerFiles::OpenOther(const std::string& path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        m_Screen.Say("not opened: " + path +
                     (S_ISDIR(st.st_mode) ? " is a folder" : " does not exist"));
        return;
    }
    m_OpenTarget = path;
    Request(Action::Open);  // the unsaved changes are asked about first
}

void ViewerFiles::OpenNow()
{
    // The names in use are kept until the file has read: a file that does not read leaves
    // the drawing shown saving where it did.
    if (!m_Previous) {
        m_Previous = std::make_unique<Names>(Names{m_Source, m_Path, m_OwnPath, m_FileUnreadable});
    }
    m_Source = m_OpenTarget;
    m_Path = DrawingNameFor(m_Source);
    m_OwnPath = m_Path == m_Source;
    m_FileUnreadable = false;
    m_OpenTarget.clear();
    Open();  // may ask which drawing to open when a map has one beside it
}

void ViewerFiles::RestorePrevious()
{
    if (!m_Previous) {
        return;
    }
    m_Source = m_Previous->source;
    m_Path = m_Previous->path;
    m_OwnPath = m_Previous->ownPath;
    m_FileUnreadable = m_Previous->unreadable;
    m_Previous.reset();
}

void ViewerFiles::Opened()
{
    if (m_Previous) {
        // Another drawing now: an autosave offered or opened for the earlier one is its own.
        m_Previous.reset();
        m_Recovered.clear();
    }
    std::string problem;
    if (m_KeepRecent && !m_Recent.Add(m_Source, problem)) {
        m_Screen.Trace("recent files: " + problem);
    }
}
