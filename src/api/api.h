/*
 * api.h --
 *
 *     What the files of the exported native interface share: the stubs
 *     table and the checks of the handles that extensions pass in; and
 *     the auxiliary commands of ::quarn that start-up registers. The
 *     exported functions themselves are declared in the public header
 *     quarn.h (include/ at the top of the repository).
 */
#ifndef QUARN_API_API_H
#define QUARN_API_API_H

#include <quarn.h>
#include "core/records.h"

namespace quarn {

/* The stubs table handed out with the package (stubsTable.cpp). */
extern const QuarnStubs stubsTable;

/* TCL_OK when obj can take a call in interp: a record given, the runtime
 * of interp running, and obj an object of interp whose teardown has not
 * begun. Otherwise TCL_ERROR with a message naming `function` (nothing
 * is written to a null interpreter). */
int CheckHandle(Tcl_Interp *interp, QuarnObject *obj, const char *function);
/* The same test without a message. */
bool HandleUsable(Tcl_Interp *interp, QuarnObject *obj);

/* auxCommands.cpp */
/* ::quarn::configure filter|softrecreate ?on|off? */
int ConfigureCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
/* ::quarn::deprecated oldcmd ?newcmd? */
int DeprecatedCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
/* ::quarn::interp: Tcl's interp, giving each interpreter it creates the
 * object system. */
int InterpCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

} // namespace quarn

#endif /* QUARN_API_API_H */
