/*
 * Checks how a book's file name is built from its serial and the configured folder, and that
 * deleting one book's file leaves its neighbour alone. Both tests write the folder into the global
 * srvParms.PATH, which TearDown empties again so that a later test does not inherit it.
 */
#include <sys/stat.h>

#include "core/SrvParms.h"
#include "interact/books.h"
#include "support/support.h"
#include "world/items.h"

namespace {

class BooksTest : public TempDirTest {
protected:
    void TearDown() override {
        srvParms.PATH[0] = '\0';
        TempDirTest::TearDown();
    }
};

TEST_F(BooksTest, FileNameIsTheSerialInTheBookFolder) {
    cWorldItem book;
    book.serial = 0x40000A1F;
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"", "40000a1f.bok"},
        {"books", "books/40000a1f.bok"},
        {"books\\", "books/40000a1f.bok"},
        {"books/", "books/40000a1f.bok"},
        {"save\\books", "save/books/40000a1f.bok"},
    };
    // The serial becomes eight lower-case hex digits. Backslashes turn into slashes and a
    // separator is added only where it is missing, so three spellings of the folder give one name.
    for (const auto& c : cases) {
        snprintf(srvParms.PATH, sizeof srvParms.PATH, "%s", c.path);
        EXPECT_EQ(cBooks::BookFileName(&book), c.name) << c.path;
    }
    book.serial = 0x40000001;
    srvParms.PATH[0] = '\0';
    EXPECT_EQ(cBooks::BookFileName(&book), "40000001.bok");
}

TEST_F(BooksTest, DeleteRemovesOnlyThatBooksFile) {
    ASSERT_EQ(mkdir("books", 0755), 0);
    snprintf(srvParms.PATH, sizeof srvParms.PATH, "%s", "books\\");
    cWorldItem book;
    book.serial = 0x40000010;
    ASSERT_TRUE(WriteFileText("books/40000010.bok", "pages"));
    ASSERT_TRUE(WriteFileText("books/40000011.bok", "pages"));
    cBooks::DeleteBookFile(&book);
    EXPECT_FALSE(FileExists("books/40000010.bok"));
    EXPECT_TRUE(FileExists("books/40000011.bok"));
    cBooks::DeleteBookFile(&book);  // already gone: nothing happens
    cBooks::DeleteBookFile(nullptr);
    EXPECT_TRUE(FileExists("books/40000011.bok"));
}

}  // namespace
