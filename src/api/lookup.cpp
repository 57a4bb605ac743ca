/*
 * lookup.cpp --
 *
 *     Exported lookups: the class test of a handle and finding objects
 *     and classes by name.
 */
#include "api/api.h"

using namespace quarn;

extern "C" QuarnClass *
QuarnIsClass(Tcl_Interp *, QuarnObject *obj)
{
    return IsClass(obj) ? AsClass(obj) : nullptr;
}

/* Relative names are taken from the current namespace, as Tcl looks
 * commands up; null for anything that is not an object (or class). */
extern "C" QuarnObject *
QuarnGetObject(Tcl_Interp *interp, const char *name)
{
    if (!interp || !name || !GetRuntimeState(interp)) {
        return nullptr;
    }
    return LookupObject(interp, name);
}

extern "C" QuarnClass *
QuarnGetClass(Tcl_Interp *interp, const char *name)
{
    if (!interp || !name || !GetRuntimeState(interp)) {
        return nullptr;
    }
    return LookupClass(interp, name);
}
