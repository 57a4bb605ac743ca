/*
 * classRecord.cpp --
 *
 *     The class fields of a class record: their initialisation and the
 *     superclass links.
 */
#include "core/records.h"

namespace quarn {

/*
 *----------------------------------------------------------------------
 *
 * InitClassRecord --
 *
 *     Makes the object record of cl a class record: marks it a class,
 *     sets its namespace, and starts its superclass list with the root
 *     class. A soft re-creation keeps the subclass list and the instance
 *     table; a re-creation keeps the instance table and the class options.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Resets the superclass list, the cached order, the parameters and the
 *     instance nonpositional definitions without freeing them (the caller
 *     has released them or they are new). Links cl below the root class
 *     (see LinkSuperclass). No script runs.
 *
 *----------------------------------------------------------------------
 */
void
InitClassRecord(
    Tcl_Interp *interp, QuarnClass *cl, Tcl_Namespace *ns, bool softrecreate, bool recreate)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    cl->object.flags |= CLASS_RECORD;
    cl->classNs = ns;
    if (!softrecreate) {
        cl->subClasses = nullptr;
    }
    cl->superClasses = nullptr;
    LinkSuperclass(cl, rs ? rs->rootClass : nullptr);
    cl->color = WHITE;
    cl->order = nullptr;
    cl->orderNsEpoch = 0; /* A re-creation keeps the buffer, not its entries. */
    cl->parameters = nullptr;
    /* A re-created class keeps its array: its teardown left it valid,
     * holding at most the class itself or the root class, which stay
     * registered there. */
    if (!softrecreate && !recreate) {
        cl->instances = InstanceArray{};
    }
    if (!recreate) {
        cl->classOptions = nullptr;
    }
    cl->instNonposDefinitions = nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * LinkSuperclass --
 *
 *     Enters super as a superclass of cl and cl as a subclass of super,
 *     each once. Nothing is linked when either is null or has finished its
 *     teardown.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     May add a link to cl->superClasses and super->subClasses. Cached
 *     orders are not flushed here; callers that change the graph of an
 *     existing class flush them.
 *
 *----------------------------------------------------------------------
 */
void
LinkSuperclass(QuarnClass *cl, QuarnClass *super)
{
    /* A class whose teardown is over is in no list any more, and must not
     * be entered in one again: nothing would remove it before its memory
     * goes. */
    if (cl && super && !((cl->object.flags | super->object.flags) & COMMAND_GONE)) {
        AddClassLink(cl, super);
    }
}

} // namespace quarn
