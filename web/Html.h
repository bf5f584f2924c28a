#pragma once
// Pieces of the pages: escaping of every text that goes into HTML, links with their
// query values encoded, and the frame every page is drawn in.

#include <string>

// The text as HTML shows it: & < > " ' become entities; every other byte stays.
std::string HtmlEscape(const std::string& strText);
// A query value: everything but letters, digits and -_.~ as %XX.
std::string UrlEncode(const std::string& strText);

// The whole page: heading, navigation (when signed in), body. strTitle is escaped here,
// strBody is HTML already. strScript: a /static/ script of ours to load, or empty.
std::string PageFrame(const std::string& strTitle, const std::string& strBody, bool bSignedIn,
                      const std::string& strScript = {});
