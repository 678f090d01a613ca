/*
 * Sends the text of a bad index to log and console.
 */
#include "core/CArray.h"

#include "core/console.h"
#include "core/log.h"

void ReportBadIndex(const char* text) {
    LOG_TEXT('E', text);
    console.Write(text);
}
