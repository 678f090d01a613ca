#include "interact/books.h"

#include <cstdio>

#include "core/SrvParms.h"
#include "platform/paths.h"
#include "world/items.h"

std::string cBooks::BookFileName(const cWorldItem* book) {
    char name[32];
    snprintf(name, sizeof name, "%08x.bok", static_cast<unsigned>(book->serial));
    return JoinPath(NormalisePath(srvParms.PATH), name);
}

void cBooks::DeleteBookFile(const cWorldItem* book) {
    if (book == nullptr) return;
    std::remove(BookFileName(book).c_str());
}
