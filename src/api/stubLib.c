/*
 * stubLib.c --
 *
 *     The stub library libquarnstub.a, linked into extensions built with
 *     USE_QUARN_STUBS: Quarn_InitStubs finds the stubs table of the
 *     package "Quarn" in the interpreter, and every Quarn function the
 *     extension calls goes through it. Built with USE_TCL_STUBS, so that
 *     an extension needs no other library than Tcl's and this stub
 *     library. Not part of the package's shared library.
 */
#ifndef USE_TCL_STUBS
#define USE_TCL_STUBS
#endif
#ifndef USE_QUARN_STUBS
#define USE_QUARN_STUBS
#endif
#include "quarn.h"

#include <string.h>

const QuarnStubs *quarnStubsPtr = NULL;

/* True when actual is version or a version below it ("1.6" matches
 * "1.6.2", not "1.60"). */
static int
SameVersionLine(const char *version, const char *actual)
{
    size_t length = strlen(version);
    return strncmp(version, actual, length) == 0 &&
           (actual[length] == '\0' || actual[length] == '.');
}

/*
 *----------------------------------------------------------------------
 *
 * Quarn_InitStubs --
 *
 *     Requires the package "Quarn" in interp (version and exact as for
 *     Tcl_PkgRequireEx, except that an exact version without a patch
 *     level, such as "1.6", accepts every 1.6.x) and takes its stubs
 *     table. The extension must have called Tcl_InitStubs before.
 *
 * Results:
 *     The version of the package found, or NULL with a message in interp
 *     when the package is missing, its version does not fit, the version
 *     string is no version, or the package provides no usable stubs table.
 *
 * Side effects:
 *     May load the package; sets quarnStubsPtr.
 *
 *----------------------------------------------------------------------
 */
const char *
Quarn_InitStubs(Tcl_Interp *interp, const char *version, int exact)
{
    const QuarnStubs *stubs = NULL;
    const char *actual;

    if (interp == NULL) {
        return NULL;
    }
    actual = Tcl_PkgRequireEx(interp, "Quarn", version, 0, (void *) &stubs);
    if (actual == NULL) {
        return NULL;
    }
    if (exact && version != NULL && !SameVersionLine(version, actual)) {
        /* Tcl words the conflict itself. */
        if (Tcl_PkgRequireEx(interp, "Quarn", version, 1, NULL) != NULL) {
            Tcl_ResetResult(interp);
            Tcl_AppendResult(
                interp, "version conflict for package \"Quarn\": have ", actual, ", need exactly ",
                version, NULL);
        }
        return NULL;
    }
    if (stubs == NULL) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(
            interp, "package Quarn ", actual,
            " provides no stubs table: it is not the object system's library", NULL);
        return NULL;
    }
    if (stubs->magic != TCL_STUB_MAGIC || stubs->hooks == NULL ||
        stubs->hooks->quarnIntStubs == NULL ||
        stubs->hooks->quarnIntStubs->magic != TCL_STUB_MAGIC) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(
            interp, "package Quarn ", actual, " has a damaged stubs table (wrong magic number)",
            NULL);
        return NULL;
    }
    quarnStubsPtr = stubs;
    return actual;
}
