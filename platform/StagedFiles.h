#pragma once
// Output files that appear together or not at all. Each file is written to a private
// temporary name in its own folder and synced; Commit renames them all into place. A
// rename replaces whatever has the file's name, a symbolic link included, without
// following it. Files not committed are removed when the object goes.

#include <string>
#include <vector>

class CStagedFiles
{
public:
    CStagedFiles() = default;
    ~CStagedFiles();
    CStagedFiles(const CStagedFiles&) = delete;
    CStagedFiles& operator=(const CStagedFiles&) = delete;

    // Writes the bytes beside strPath and syncs them; 0, or the errno of the failure
    // (nothing is left behind then).
    int Stage(const std::string& strPath, const std::string& strBytes);
    // Renames every staged file into place, in the order staged, and syncs their
    // folders; 0, or the errno of the first failure (the files not yet renamed are
    // removed).
    int Commit();
    // Removes every staged file that has not been committed.
    void Discard();

    // One file on its own: Stage and Commit.
    static int WriteReplacing(const std::string& strPath, const std::string& strBytes);

private:
    struct Staged
    {
        std::string strTemp;
        std::string strPath;
    };
    std::vector<Staged> m_Staged;
};
