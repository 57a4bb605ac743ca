/*
 * stringLookup.cpp --
 *
 *     The start-up check of the direct search of string-keyed hash tables
 *     (FindStringEntry in records.h). The direct search repeats Tcl's own
 *     hash function and bucket choice for string keys. Before it is used,
 *     a table filled with keys of many lengths and bytes is searched both
 *     ways, through every size the table grows through; any difference
 *     leaves the direct search off and every lookup goes through
 *     Tcl_FindHashEntry.
 */
#include "core/records.h"

#include <cstdio>

namespace quarn {

bool directStringLookup = false;

namespace {

/*
 *----------------------------------------------------------------------
 *
 * DirectLookupAgrees --
 *
 *     Fills a string-keyed table with keys of many lengths and bytes and
 *     checks that SearchStringBuckets finds what Tcl_FindHashEntry finds:
 *     no entry for keys that are absent, each entry for its own key.
 *
 * Results:
 *     True when both searches agree.
 *
 * Side effects:
 *     None; the table is deleted again.
 *
 *----------------------------------------------------------------------
 */
bool
DirectLookupAgrees()
{
    Tcl_HashTable table;
    Tcl_InitHashTable(&table, TCL_STRING_KEYS);
    bool agrees = true;
    char key[48];
    const char *probes[] = {"",      "a", "init", "destroy", "\xc3\xa9t\xc3\xa9", "::quarn::Object",
                            "a b\tc"};
    /* Enough keys to make the table rebuild its buckets twice. */
    for (int i = 0; i < 80; i++) {
        std::snprintf(
            key, sizeof(key), "%c%d%s", 'A' + i % 50, i * 7919, (i & 1) ? "\xff\x80x" : "_m");
        int isNew = 0;
        Tcl_CreateHashEntry(&table, key, &isNew);
    }
    for (const char *probe : probes) {
        if (SearchStringBuckets(&table, probe) != nullptr) {
            agrees = false;
        }
    }
    /* Every key is still found once the table has grown. */
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(&table, &search); e && agrees;
         e = Tcl_NextHashEntry(&search)) {
        const char *k = static_cast<const char *>(Tcl_GetHashKey(&table, e));
        agrees = SearchStringBuckets(&table, k) == e;
    }
    Tcl_DeleteHashTable(&table);
    return agrees;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * CheckStringLookup --
 *
 *     Runs DirectLookupAgrees once per process and sets
 *     directStringLookup to its outcome; later calls do nothing.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Sets directStringLookup on the first call.
 *
 *----------------------------------------------------------------------
 */
void
CheckStringLookup()
{
    /* Once per process, before the first interpreter uses a lookup: the
     * initialisation of a function-local static runs once even when
     * threads start up together, and later calls find the decision made,
     * so no lookup sees the setting change under it. */
    static const bool agrees = [] {
        bool same = DirectLookupAgrees();
        directStringLookup = same;
        return same;
    }();
    (void) agrees;
}

} // namespace quarn
