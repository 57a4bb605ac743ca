/*
 * shadowedCommands.cpp --
 *
 *     Calling the saved implementations of the Tcl commands the runtime
 *     remembers (expr, subst, info and rename); lifecycle/replacedCommands.cpp
 *     saves them and installs the replacements.
 */
#include "core/records.h"
#include "core/wordVector.h"

namespace quarn {

/*
 *----------------------------------------------------------------------
 *
 * CallShadowed --
 *
 *     Calls the saved implementation of the Tcl command index names
 *     (SHADOW_EXPR and the ones after it) with objv, its first word
 *     replaced by the command's own name.
 *
 * Results:
 *     The result of the saved command, or TCL_ERROR with a message when
 *     the runtime has no saved implementation.
 *
 * Side effects:
 *     Whatever the saved command does; it may run scripts.
 *
 *----------------------------------------------------------------------
 */
int
CallShadowed(Tcl_Interp *interp, int index, int objc, Tcl_Obj *const objv[])
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (!rs || !rs->shadowedCommands) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("shadowed command is not available", -1));
        return TCL_ERROR;
    }
    ShadowedCommand &saved = rs->shadowedCommands->entries[index - SHADOW_EXPR];
    if (!saved.proc) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("shadowed command is not available", -1));
        return TCL_ERROR;
    }
    WordVector<8> words(objc);
    words[0] = MethodName(rs, static_cast<MethodNameIndex>(index));
    for (int i = 1; i < objc; i++) {
        words[i] = objv[i];
    }
    return saved.proc(saved.clientData, interp, objc, words.data());
}

} // namespace quarn
