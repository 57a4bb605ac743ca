/*
 * objectScope.cpp --
 *
 *     The object scope: the one way an object's variables become the
 *     current variables of a Tcl operation. An object with a namespace
 *     keeps its variables there; an object without one keeps them in a
 *     private table that a procedure frame on ::quarn::fakeNS presents as
 *     its locals. Also here: reading and writing an object variable, the
 *     existence test with its namespace-only variable resolver, and the
 *     lookup of a variable in an object's own container.
 */
#include "core/objectScope.h"

namespace quarn {
namespace {

/* The namespace that holds the object's variables, or nullptr when the
 * object has none (or only the remains of one that Tcl finished deleting). */
inline Namespace *
LiveNamespace(QuarnObject *obj)
{
    auto *ns = reinterpret_cast<Namespace *>(obj->ns);
    if (ns && (ns->flags & NS_DEAD)) {
        return nullptr;
    }
    return ns;
}

/*
 *----------------------------------------------------------------------
 *
 * NamespaceOnlyResolver --
 *
 *     Variable resolver installed on an object's namespace for the length
 *     of an existence test. It answers a name only from the namespace's own
 *     variable table, so that the test never falls back to a global
 *     variable of the same name.
 *
 * Results:
 *     TCL_OK with the variable in *varPtr when the namespace has it;
 *     TCL_ERROR (lookup fails at once) otherwise.
 *
 *----------------------------------------------------------------------
 */
int
NamespaceOnlyResolver(
    Tcl_Interp * /* unused */,
    const char *name,
    Tcl_Namespace *context,
    int /* flags */,
    Tcl_Var *varPtr) noexcept
{
    Var *var = VarTableFind(&reinterpret_cast<Namespace *>(context)->varTable, name);
    if (var == nullptr) {
        return TCL_ERROR;
    }
    *varPtr = reinterpret_cast<Tcl_Var>(var);
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * EnterObjectScope --
 *
 *     Makes the variables of obj the current variables. With a namespace,
 *     a plain (non-procedure) frame is pushed on it. Without one, a
 *     procedure frame is pushed on ::quarn::fakeNS whose procedure is the
 *     runtime's dummy procedure and whose local table is the object's
 *     private table (possibly still absent). The frame lives in *scope;
 *     nothing is allocated.
 *
 * Side effects:
 *     Pushes a Tcl call frame; takes a reference on the record, released
 *     by LeaveObjectScope.
 *
 *----------------------------------------------------------------------
 */
void
EnterObjectScope(Tcl_Interp *interp, QuarnObject *obj, ObjectScope *scope)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    Namespace *ns = LiveNamespace(obj);

    /* Released in LeaveObjectScope: a trace run inside the scope may
     * destroy the object. */
    obj->refCount++;
    scope->obj = obj;
    scope->entered = true;
    if (ns) {
        scope->isProcFrame = false;
        scope->initialTable = nullptr;
        Tcl_PushCallFrame(
            interp, reinterpret_cast<Tcl_CallFrame *>(&scope->frame),
            reinterpret_cast<Tcl_Namespace *>(ns), 0);
        return;
    }
    scope->isProcFrame = true;
    scope->initialTable = obj->varTable;
    Tcl_Namespace *fakeNs = FakeNamespace(interp, rs);
    if (!fakeNs) {
        fakeNs = Tcl_GetGlobalNamespace(interp);
    }
    Tcl_PushCallFrame(
        interp, reinterpret_cast<Tcl_CallFrame *>(&scope->frame), fakeNs, FRAME_IS_PROC);
    scope->frame.procPtr = &rs->scopeProc;
    scope->frame.varTablePtr = obj->varTable;
}

/*
 *----------------------------------------------------------------------
 *
 * LeaveObjectScope --
 *
 *     Pops the frame pushed by EnterObjectScope. In the procedure-frame
 *     case a local table that Tcl created during the operation becomes the
 *     object's private table; the table and the procedure are detached
 *     from the frame first, so that popping it leaves the variables alone.
 *
 * Side effects:
 *     Pops a Tcl call frame; releases the record reference taken on entry.
 *     A table created by Tcl that the object can no longer take (it got a
 *     namespace or another table meanwhile) is deleted.
 *
 *----------------------------------------------------------------------
 */
void
LeaveObjectScope(Tcl_Interp *interp, ObjectScope *scope)
{
    if (!scope->entered) {
        return;
    }
    scope->entered = false;
    QuarnObject *obj = scope->obj;
    TclVarHashTable *orphan = nullptr;

    if (scope->isProcFrame) {
        TclVarHashTable *table = scope->frame.varTablePtr;
        if (table && table != obj->varTable) {
            if (table != scope->initialTable && !obj->varTable && !obj->ns &&
                !(obj->flags & COMMAND_GONE)) {
                obj->varTable = table;
            } else {
                /* Made by Tcl for this scope but not wanted, or the
                 * object's table that the object gave up (destroyed or
                 * moved into a namespace) while the scope ran. */
                orphan = table;
            }
        }
        scope->frame.varTablePtr = nullptr;
        scope->frame.procPtr = nullptr;
    }
    Tcl_PopCallFrame(interp);
    if (orphan) {
        /* An enclosing scope of the same object frees it in its turn. */
        VarTableFree(interp, orphan);
    }
    ReleaseObjectRecord(obj);
}

/*
 *----------------------------------------------------------------------
 *
 * ObjectVarGetSet --
 *
 *     Reads (newValue == nullptr) or writes the variable named by nameObj
 *     in obj's scope. A name with an index in parentheses designates an
 *     array element. Objects with a namespace look the name up in that
 *     namespace only.
 *
 * Results:
 *     TCL_OK with the value as the interpreter result, or TCL_ERROR with
 *     Tcl's own message.
 *
 *----------------------------------------------------------------------
 */
int
ObjectVarGetSet(Tcl_Interp *interp, QuarnObject *obj, Tcl_Obj *nameObj, Tcl_Obj *newValue)
{
    ObjectScope scope;
    EnterObjectScope(interp, obj, &scope);
    int flags = TCL_LEAVE_ERR_MSG | (scope.isProcFrame ? 0 : TCL_NAMESPACE_ONLY);
    Tcl_Obj *resultObj = newValue ? Tcl_ObjSetVar2(interp, nameObj, nullptr, newValue, flags)
                                  : Tcl_ObjGetVar2(interp, nameObj, nullptr, flags);
    if (resultObj) {
        Tcl_SetObjResult(interp, resultObj);
    }
    LeaveObjectScope(interp, &scope);
    return resultObj ? TCL_OK : TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjectVarExists --
 *
 *     Tests whether obj has the variable name (element index of it, when
 *     index is given). With triggerTrace, read traces on the variable
 *     fire, and an undefined variable never counts. Otherwise the variable
 *     is looked up without traces; requireDefined decides whether an
 *     existing but undefined variable counts as missing. For an object
 *     with a namespace, the name is looked up in that namespace only,
 *     qualified names included.
 *
 * Results:
 *     true when the variable was found (and is defined, if required).
 *
 *----------------------------------------------------------------------
 */
bool
ObjectVarExists(
    Tcl_Interp *interp,
    QuarnObject *obj,
    const char *name,
    const char *index,
    bool triggerTrace,
    bool requireDefined)
{
    Namespace *ns = LiveNamespace(obj);
    Tcl_ResolveVarProc *savedResolver = nullptr;
    if (ns) {
        /* Only the variable resolver changes; the namespace's command and
         * compiled-variable resolution and its epochs stay untouched. */
        savedResolver = ns->varResProc;
        ns->varResProc = NamespaceOnlyResolver;
    }

    ObjectScope scope;
    EnterObjectScope(interp, obj, &scope);
    Var *var;
    if (triggerTrace) {
        if (index) {
            Tcl_DString full;
            Tcl_DStringInit(&full);
            Tcl_DStringAppend(&full, name, -1);
            Tcl_DStringAppend(&full, "(", 1);
            Tcl_DStringAppend(&full, index, -1);
            Tcl_DStringAppend(&full, ")", 1);
            var = TclVarTraceExists(interp, Tcl_DStringValue(&full));
            Tcl_DStringFree(&full);
        } else {
            var = TclVarTraceExists(interp, name);
        }
    } else {
        Var *arrayPtr = nullptr;
        var = TclLookupVar(interp, name, index, 0, "access", 0, 0, &arrayPtr);
    }
    bool found = var != nullptr && !(requireDefined && TclIsVarUndefined(var));

    /* Restore while the frame still keeps the namespace alive: popping it
     * may complete a deletion requested meanwhile. */
    if (ns) {
        ns->varResProc = savedResolver;
    }
    LeaveObjectScope(interp, &scope);
    return found;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjectFindVar --
 *
 *     Looks a simple name up in obj's own variable container (its
 *     namespace, else its private table) without creating anything.
 *
 * Results:
 *     The variable, or nullptr.
 *
 *----------------------------------------------------------------------
 */
Var *
ObjectFindVar(QuarnObject *obj, const char *name)
{
    if (Namespace *ns = LiveNamespace(obj)) {
        return VarTableFind(&ns->varTable, name);
    }
    if (obj->varTable) {
        return VarTableFind(obj->varTable, name);
    }
    return nullptr;
}

} // namespace quarn
