/*
 * deprecated.cpp --
 *
 *     The deprecation notice on the standard error stream, for extensions;
 *     ::quarn::deprecated writes the same notice (core/deprecation.cpp).
 */
#include "api/api.h"

extern "C" void
QuarnDeprecatedMsg(const char *oldName, const char *newName)
{
    quarn::PrintDeprecation(oldName, newName);
}
