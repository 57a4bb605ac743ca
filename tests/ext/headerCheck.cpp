// The public header in a C++ translation unit without stubs.
#include "quarn.h"

extern "C" int
QuarnHeaderCheckCxx(Tcl_Interp *interp)
{
    QuarnObject *obj = QuarnGetObject(interp, "::quarn::Object");
    return QuarnIsClass(interp, obj) != nullptr && QUARN_NEEDS_STACK_ENTRY != nullptr;
}
