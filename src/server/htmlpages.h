#pragma once
// The status pages a web server can publish, written from the templates of
// htmlstrm.scp: the online page while the server runs, the offline page at
// shutdown. A page is replaced whole, never left half written.
#include <string>

void WriteOfflineHtmlPage();
void WriteOnlineHtmlPage();

// Text with the characters that carry meaning in HTML (& < > " ') written as
// entities, so a name shows as text and cannot add markup.
std::string HtmlEscape(const char* text);
