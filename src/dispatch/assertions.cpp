/*
 * assertions.cpp --
 *
 *     Invariant, pre- and post-condition checks around method calls.
 *     No conditions can be stored yet, so every check passes.
 */
#include "dispatch/dispatch.h"

namespace quarn {

int CheckInvariants(Tcl_Interp *, QuarnObject *) { return TCL_OK; }
int CheckPreConditions(Tcl_Interp *, QuarnObject *, QuarnClass *, const char *) { return TCL_OK; }
int CheckPostConditions(Tcl_Interp *, QuarnObject *, QuarnClass *, const char *) { return TCL_OK; }

} // namespace quarn
