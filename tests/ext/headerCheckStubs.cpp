// The public header in a C++ translation unit with stubs: every name
// stands for its slot.
#define USE_TCL_STUBS
#define USE_QUARN_STUBS
#include "quarn.h"

extern "C" int
QuarnHeaderCheckCxxStubs(Tcl_Interp *interp)
{
    if (Quarn_InitStubs(interp, QUARN_VERSION, 0) == nullptr) {
        return 0;
    }
    QuarnObject *obj = QuarnGetObject(interp, "::quarn::Object");
    return QuarnIsClass(interp, obj) != nullptr;
}
