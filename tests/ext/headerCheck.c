/* The public header in a C99 translation unit without stubs. */
#include "quarn.h"

int
QuarnHeaderCheckC(Tcl_Interp *interp)
{
    QuarnClass *cl = QuarnGetClass(interp, "::quarn::Object");
    return cl != NULL && QuarnIsClass(interp, (QuarnObject *) cl) == cl;
}
