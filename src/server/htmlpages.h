#pragma once
// The status pages a web server can publish, written from the templates of
// htmlstrm.scp: the online page while the server runs, the offline page at
// shutdown. A page is replaced whole, never left half written.
#include <string>

void WriteOfflineHtmlPage();
// Makes the folder each page template names when it is missing, so the
// pages can live in a folder of their own; called at start-up.
void MakeHtmlPageFolders();
void WriteOnlineHtmlPage();

// Text with the characters that carry meaning in HTML (& < > " ') written as
// entities, so a name shows as text and cannot add markup.
std::string HtmlEscape(const char* text);
