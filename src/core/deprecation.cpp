/*
 * deprecation.cpp --
 *
 *     The notice that a command or method is deprecated, written to the
 *     standard error stream by ::quarn::deprecated and by extensions
 *     through the native interface.
 */
#include "core/records.h"

#include <cstdio>

namespace quarn {

/*
 *----------------------------------------------------------------------
 *
 * PrintDeprecation --
 *
 *     Writes the deprecation notice of oldName (nullptr counts as the
 *     empty name): a frame of "**" lines around the line naming oldName
 *     and, when newName is not nullptr, the line naming it as the
 *     replacement.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Writes to the process's standard error stream, with one call per
 *     notice, so that the notice is not split by other output written
 *     meanwhile through the same stream.
 *
 *----------------------------------------------------------------------
 */
void
PrintDeprecation(const char *oldName, const char *newName)
{
    if (!oldName) {
        oldName = "";
    }
    if (newName) {
        std::fprintf(
            stderr, "**\n**\n** The command/method <%s> is deprecated.\n** Use <%s> instead.\n**\n",
            oldName, newName);
    } else {
        std::fprintf(stderr, "**\n**\n** The command/method <%s> is deprecated.\n**\n", oldName);
    }
    std::fflush(stderr);
}

} // namespace quarn
