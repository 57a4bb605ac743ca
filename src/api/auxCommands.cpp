/*
 * auxCommands.cpp --
 *
 *     The auxiliary commands of ::quarn: configure reads and switches the
 *     runtime settings (filters, soft re-creation), deprecated prints the
 *     deprecation notice, interp is Tcl's interp that also gives each
 *     interpreter it creates the object system.
 */
#include "api/api.h"
#include "core/records.h"
#include "core/wordVector.h"

#include <cstring>

namespace quarn {

/*
 *----------------------------------------------------------------------
 *
 * ConfigureCmd --
 *
 *     Implements "::quarn::configure filter|softrecreate ?on|off?". The
 *     option may be abbreviated; the value is any Tcl boolean.
 *
 * Results:
 *     The setting's value before the call, 0 or 1; Tcl's error for an
 *     unknown option or a value that is no boolean, which changes
 *     nothing.
 *
 * Side effects:
 *     With a value, switches filters on or off for every following call
 *     of this interpreter, or soft re-creation.
 *
 *----------------------------------------------------------------------
 */
int
ConfigureCmd(ClientData /* unused */, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnRuntimeState *rs = RuntimeStateOrError(interp);
    if (!rs) {
        return TCL_ERROR;
    }
    if (objc < 2 || objc > 3) {
        /* The command word comes from the call (objv[0]). */
        return QuarnObjErrArgCnt(interp, objv[0], "filter|softrecreate ?on|off?");
    }
    static const char *const options[] = {"filter", "softrecreate", nullptr};
    enum { OPTION_FILTER, OPTION_SOFTRECREATE };
    int option;
    if (Tcl_GetIndexFromObj(interp, objv[1], options, "option", 0, &option) != TCL_OK) {
        return TCL_ERROR;
    }
    int on = 0;
    if (objc == 3 && Tcl_GetBooleanFromObj(interp, objv[2], &on) != TCL_OK) {
        return TCL_ERROR;
    }
    bool was = option == OPTION_FILTER ? FiltersSwitchedOn(rs) : rs->softrecreateEnabled != 0;
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(was));
    if (objc == 3) {
        if (option == OPTION_SOFTRECREATE) {
            rs->softrecreateEnabled = on ? 1 : 0;
        } else if (on) {
            rs->filterBlock &= ~FILTERS_SWITCHED_OFF;
        } else {
            rs->filterBlock |= FILTERS_SWITCHED_OFF;
        }
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * DeprecatedCmd --
 *
 *     Implements "::quarn::deprecated oldcmd ?newcmd?".
 *
 * Results:
 *     The empty result, or the argument-count error.
 *
 * Side effects:
 *     Writes the deprecation notice to the standard error stream
 *     (PrintDeprecation).
 *
 *----------------------------------------------------------------------
 */
int
DeprecatedCmd(ClientData /* unused */, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc < 2 || objc > 3) {
        return QuarnObjErrArgCnt(interp, nullptr, "deprecated oldcmd ?newcmd?");
    }
    PrintDeprecation(Tcl_GetString(objv[1]), objc == 3 ? Tcl_GetString(objv[2]) : nullptr);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

namespace {

/* True when word names interp's subcommand create: Tcl takes any prefix
 * of it from "cr" on ("c" alone is ambiguous, and Tcl has rejected it by
 * the time this is asked). */
bool
IsCreateSubcommand(Tcl_Obj *word)
{
    int length;
    const char *text = Tcl_GetStringFromObj(word, &length);
    return length >= 2 && length <= 6 && std::strncmp(text, "create", length) == 0;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * InterpCmd --
 *
 *     Implements "::quarn::interp subcommand ?arg ...?": evaluates Tcl's
 *     interp with the same words in the caller's context. Tcl's command
 *     is called by its global name, so that an interp command of the
 *     calling namespace (::quarn::interp itself, called from ::quarn)
 *     is not taken for it. After a create, the new interpreter, whose
 *     path is the result of Tcl's create in all its forms (named or not,
 *     -safe, --), gets the object system.
 *
 * Results:
 *     The code and result of Tcl's interp; after a create, TCL_ERROR with
 *     a message naming the new interpreter when the object system could
 *     not be started in it. That interpreter then stays, with the error
 *     of the start-up as its result.
 *
 * Side effects:
 *     Those of Tcl's interp; starts the object system (Quarn_Init) in
 *     a created interpreter, which runs the built-in script there.
 *
 *----------------------------------------------------------------------
 */
int
InterpCmd(ClientData /* unused */, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    Tcl_Obj *command = Tcl_NewStringObj("::interp", -1);
    Tcl_IncrRefCount(command);
    WordVector<8> words(objc);
    words[0] = command;
    for (int i = 1; i < objc; i++) {
        words[i] = objv[i];
    }
    int code = Tcl_EvalObjv(interp, objc, words.data(), 0);
    Tcl_DecrRefCount(command);
    if (code != TCL_OK || objc < 2 || !IsCreateSubcommand(objv[1])) {
        return code;
    }

    Tcl_Obj *path = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(path);
    Tcl_Interp *child = Tcl_GetSlave(interp, Tcl_GetString(path));
    if (child == interp) {
        /* The child was named by the empty word: Tcl answers that word,
         * which as a path (an empty list) names this interpreter; as a
         * path of one word it names the child. */
        child = Tcl_GetSlave(interp, "{}");
    }
    if (!child) {
        Tcl_DecrRefCount(path);
        Tcl_SetObjResult(interp, Tcl_NewStringObj("Creation of slave interpreter failed", -1));
        return TCL_ERROR;
    }
    if (Quarn_Init(child) != TCL_OK) {
        Tcl_Obj *message = Tcl_ObjPrintf(
            "cannot start the object system in interpreter \"%s\"", Tcl_GetString(path));
        const char *reason = Tcl_GetStringResult(child);
        if (reason[0] != '\0') {
            Tcl_AppendStringsToObj(message, ": ", reason, nullptr);
        }
        Tcl_SetObjResult(interp, message);
        Tcl_DecrRefCount(path);
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, path);
    Tcl_DecrRefCount(path);
    return TCL_OK;
}

} // namespace quarn
