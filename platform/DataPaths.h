#pragma once
// Where the program keeps the files it writes for itself: the node base and the page
// file. A program directory the user can write to (a copied, portable program) holds
// both, as it always has. An installed program (under /usr, read-only) keeps the node
// base in the user's data directory, $XDG_DATA_HOME/Tervan/<application name>/, and
// its page file in a private temporary directory of its own.
//
// Two programs running at once never share a page file: in a shared directory the
// first takes "temp.html" and later ones "temp2.html", "temp3.html"..., each held by a
// lock for the life of the process.

#include <string>

// The application name: settings, data directory. "Kvelmar" until set.
void SetDataAppName(const std::string& strName);
const std::string& DataAppName();

// The application name of an executable: its base name with the first letter in
// capitals ("kvelmar" -> "Kvelmar"), so the installed program shares its settings
// with kvelmar-batch and a renamed copy keeps settings of its own.
std::string AppNameOfExecutable(const std::string& strExePath);

// True when the program directory can be written to.
bool ProgramDirWritable();

// Full path of NodeBase.dat by the rule above, to read it from. A program directory
// that cannot be written to may still hold a base (copied there with the program): it
// is read until the user's own copy exists. The data directory is created when needed
// (its failure shows later, when the base is saved).
std::string NodeBasePath();
// Where a base read from strPath is written: the user's data directory in place of a
// program directory that cannot be written to, strPath otherwise.
std::string NodeBaseWritePath(const std::string& strPath);

// Full path of this process's page file by the rule above; the same path for the
// whole run (per program directory).
std::string PageFilePath();

// Removes the private page directory (if one was made) and the page file; at exit.
void RemovePageFiles();
