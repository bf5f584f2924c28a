/*
 * Builds pages as strings. HtmlEscape and UrlEncode work byte by byte, so UTF-8 letters pass
 * HtmlEscape untouched while UrlEncode writes each of their bytes as %XX. PageFrame wraps a body
 * in the head, the header with optional navigation, and the heading.
 */
#include "web/Html.h"

#include "web/WebTexts.h"

std::string HtmlEscape(const std::string& strText)
{
    std::string strOut;
    // The input size is a lower bound: entities only make the text longer.
    strOut.reserve(strText.size());
    for (const char c : strText)
    {
        switch (c)
        {
        case '&':
            strOut += "&amp;";
            break;
        case '<':
            strOut += "&lt;";
            break;
        case '>':
            strOut += "&gt;";
            break;
        case '"':
            strOut += "&quot;";
            break;
        case '\'':
            strOut += "&#39;";
            break;
        default:
            strOut += c;
        }
    }
    return strOut;
}

std::string UrlEncode(const std::string& strText)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string strOut;
    for (const char c : strText)
    {
        // Read as unsigned so bytes above 0x7F index kHex correctly: the UTF-8 bytes D1 8F become
        // %D1%8F, and a space becomes %20.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '~')
            strOut += c;
        else
        {
            strOut += '%';
            strOut += kHex[b >> 4];
            strOut += kHex[b & 15];
        }
    }
    return strOut;
}

std::string PageFrame(const std::string& strTitle, const std::string& strBody, bool bSignedIn,
                      const std::string& strScript)
{
    std::string strPage = "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    strPage += HtmlEscape(strTitle) + " - " + web_text::kProduct;
    strPage += "</title>\n<link rel=\"stylesheet\" href=\"/static/web.css\">\n";
    // The script name goes into src as it is, unescaped; chart.min.js comes first, and defer keeps
    // that order when they run.
    if (!strScript.empty())
    {
        strPage += "<script src=\"/static/chart.min.js\" defer></script>\n";
        strPage += "<script src=\"/static/" + strScript + "\" defer></script>\n";
    }
    strPage += "</head>\n<body>\n<header><span class=\"product\">";
    strPage += web_text::kProduct;
    strPage += "</span>";
    if (bSignedIn)
    {
        strPage += "<nav><a href=\"/fleet\">";
        strPage += web_text::kNavFleet;
        strPage += "</a> <a href=\"/runs\">";
        strPage += web_text::kNavRuns;
        strPage += "</a> <a href=\"/billing\">";
        strPage += web_text::kNavBilling;
        // Signing out is a POST form, not a link.
        strPage += "</a></nav><form method=\"post\" action=\"/signout\" class=\"signout\"><button type=\"submit\">";
        strPage += web_text::kSignOut;
        strPage += "</button></form>";
    }
    strPage += "</header>\n<main>\n<h1>" + HtmlEscape(strTitle) + "</h1>\n";
    // Inserted as it is: every text in the body must already be escaped by the caller.
    strPage += strBody;
    strPage += "\n</main>\n</body>\n</html>\n";
    return strPage;
}
