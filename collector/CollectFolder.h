#pragma once
// The output folder of a collection run: what a run killed half way left in it.

#include <string>

bool FileExists(const std::string& strPath);

// Removes what a run killed with its files half staged left behind: device folders
// staged beside their place and a summary never renamed into place.
void RemoveLeftovers(const std::string& strOut);
