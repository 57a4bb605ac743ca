/*
 * deprecated.cpp --
 *
 *     The deprecation notice on the standard error stream.
 */
#include <quarn.h>

#include <cstdio>

extern "C" void
QuarnDeprecatedMsg(const char *oldName, const char *newName)
{
    std::fprintf(
        stderr, "**\n**\n** The command/method <%s> is deprecated.\n", oldName ? oldName : "");
    if (newName) {
        std::fprintf(stderr, "** Use <%s> instead.\n", newName);
    }
    std::fprintf(stderr, "**\n");
}
