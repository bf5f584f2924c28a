#pragma once
// A folder whose files are replaced all at once. The new files are written into a staging
// folder beside it; Commit carries over (as hard links) the files of the old folder that
// the new set does not replace and then exchanges the two folders in one rename, so that
// whoever looks, and a run killed at any moment, sees either the whole old folder or the
// whole new one. What is left of the old one is removed afterwards.
//
// Staging folders are named ".<name>.stage-XXXXXX" beside the folder; RemoveLeftovers
// clears those of a run that was killed (the lock of the run makes sure nobody else is
// writing there).

#include <string>

class CStagedFolder
{
public:
    CStagedFolder() = default;
    ~CStagedFolder();
    CStagedFolder(const CStagedFolder&) = delete;
    CStagedFolder& operator=(const CStagedFolder&) = delete;

    // Creates the staging folder for strFolder (whose parent must exist); 0 or the errno.
    int Begin(const std::string& strFolder);
    // Where the new files go.
    const std::string& StagingPath() const { return m_strStage; }
    // Swaps the staging folder in; 0 or the errno (then the old folder is as it was).
    int Commit();
    // Removes the staging folder and what is in it.
    void Discard();

    // Removes the staging folders of killed runs found directly in strParent; restores a
    // folder that a killed two-step swap (file systems without an exchanging rename) had
    // already moved aside.
    static void RemoveLeftovers(const std::string& strParent);

private:
    int CarryOldFiles() const;

    std::string m_strFolder;
    std::string m_strStage;
};
