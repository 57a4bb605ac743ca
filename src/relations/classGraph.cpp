/*
 * classGraph.cpp --
 *
 *     Changes of the class graph at run time: the command
 *     ::quarn::setrelation with its relation types, replacing the
 *     superclasses of a class and changing the class of an object.
 */
#include "relations/relations.h"
#include <quarn.h>
#include "dispatch/dispatch.h"

#include <vector>

namespace quarn {
namespace {

/* The relation types, in the order of the index table (abbreviations are
 * accepted as by every Tcl_GetIndexFromObj table). */
const char *const relationTypeNames[] = {"mixin", "instmixin",  "filter", "instfilter",
                                         "class", "superclass", nullptr};

static_assert(
    RELATION_MIXIN == 0 && RELATION_INSTMIXIN == 1 && RELATION_FILTER == 2 &&
    RELATION_INSTFILTER == 3 && RELATION_CLASS == 4 && RELATION_SUPERCLASS == 5);

/* The command word comes from the call (objv[0]); the usage is the rest. */
constexpr const char *SETRELATION_USAGE = "obj reltype classes";

/* Holds the memory of class records across calls that may run scripts
 * (the class-loading hook), so that a class destroyed meanwhile can be
 * recognised instead of being read after it was freed. */
class ClassHolds {
  public:
    ClassHolds() = default;
    ClassHolds(const ClassHolds &) = delete;
    ClassHolds &operator=(const ClassHolds &) = delete;
    ~ClassHolds()
    {
        for (QuarnClass *cl : held) {
            ReleaseObjectRecord(AsObject(cl));
        }
    }
    void Add(QuarnClass *cl)
    {
        AsObject(cl)->refCount++; /* Released in the destructor. */
        held.push_back(cl);
    }
    const std::vector<QuarnClass *> &Classes() const { return held; }

  private:
    std::vector<QuarnClass *> held;
};

/* A held record whose class is no longer alive. */
inline bool
ClassGone(const QuarnClass *cl)
{
    return (cl->object.flags & COMMAND_GONE) || cl->object.ownerInterp == nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * AnyAtOrBelow --
 *
 *     Tells whether one of the classes is cl or one of its direct or
 *     indirect subclasses: linking them as superclasses of cl would make
 *     a cycle. The walk goes down from cl only, so it costs what cl's
 *     subclasses are (which flushing cl's orders visits anyway), however
 *     deep the classes are above.
 *
 * Results:
 *     True when there is such a class.
 *
 * Side effects:
 *     Uses the color fields; all are WHITE again on return. No script
 *     runs.
 *
 *----------------------------------------------------------------------
 */
bool
AnyAtOrBelow(QuarnClass *cl, const std::vector<QuarnClass *> &classes)
{
    for (QuarnClass *c : classes) {
        c->color = GRAY;
    }
    bool found = false;
    std::vector<QuarnClass *> visited;
    std::vector<QuarnClass *> pending{cl};
    while (!found && !pending.empty()) {
        QuarnClass *c = pending.back();
        pending.pop_back();
        if (c->color == GRAY) {
            found = true;
        } else if (c->color == WHITE) {
            c->color = BLACK;
            visited.push_back(c);
            for (ClassList *s = c->subClasses; s; s = s->next) {
                pending.push_back(s->cl);
            }
        }
    }
    for (QuarnClass *c : visited) {
        c->color = WHITE;
    }
    for (QuarnClass *c : classes) {
        c->color = WHITE;
    }
    return found;
}

/*
 *----------------------------------------------------------------------
 *
 * DropInheritedFilters --
 *
 *     Forgets the filter registrations of cl, its subclasses and their
 *     instances that were resolved to methods of a class of cl's current
 *     precedence order above cl itself. They are not re-resolved after
 *     the superclasses change.
 *
 *     The mixin and filter registry does the work (DropFiltersOwnedBy).
 *
 *----------------------------------------------------------------------
 */
void
DropInheritedFilters(QuarnClass *cl)
{
    for (ClassList *c = GetPrecedenceOrder(cl); c; c = c->next) {
        if (c->cl == cl) {
            continue;
        }
        DropFiltersOwnedBy(cl, c->cl);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * SetRegistrationRelation --
 *
 *     The four registration types (mixin, instmixin, filter,
 *     instfilter), after the common entry has checked the receiver and
 *     split the list.
 *
 *     The mixin and filter registry carries them out
 *     (SetMixinFilterRelation).
 *
 *----------------------------------------------------------------------
 */
int
SetRegistrationRelation(
    Tcl_Interp *interp,
    int kind,              /* RELATION_MIXIN .. RELATION_INSTFILTER */
    QuarnObject *obj,      /* Receiver: an object, or a class for the inst* kinds. */
    int objc,              /* Number of list elements. */
    Tcl_Obj *const objv[]) /* The elements. */
{
    return SetMixinFilterRelation(interp, kind, obj, objc, objv);
}

/*
 *----------------------------------------------------------------------
 *
 * SetSuperclasses --
 *
 *     Replaces the direct superclasses of cl by the classes named in
 *     objv, given in precedence order.
 *
 * Results:
 *     TCL_OK with an empty result; TCL_ERROR with the bad-value error
 *     when a name is not a class, the classes are not in dependence
 *     order, or the new graph would have a cycle. In these cases the
 *     superclasses stay as they were.
 *
 * Side effects:
 *     Forgets inherited filters, invalidates mixin, filter and
 *     precedence orders that depend on cl.
 *
 *----------------------------------------------------------------------
 */
int
SetSuperclasses(
    Tcl_Interp *interp,
    QuarnClass *cl,
    int objc,
    Tcl_Obj *const objv[],
    Tcl_Obj *listValue) /* The argument as the caller gave it, for messages. */
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    const char *listText = Tcl_GetString(listValue);

    DropInheritedFilters(cl);
    InvalidateMixinOrders(interp, cl);
    InvalidateFilterOrders(interp, cl);

    /* Resolving may run the class-loading hook, which may destroy classes:
     * hold every record and check afterwards that all are still alive. */
    ClassHolds holds;
    holds.Add(cl);
    std::vector<QuarnClass *> classes;
    classes.reserve(static_cast<size_t>(objc));
    for (int i = 0; i < objc; i++) {
        QuarnClass *c = nullptr;
        if (ResolveClass(interp, objv[i], &c, true) != TCL_OK || !c) {
            return QuarnErrBadVal(interp, "superclass", "a list of classes", listText);
        }
        holds.Add(c);
        classes.push_back(c);
    }
    for (QuarnClass *c : holds.Classes()) {
        if (ClassGone(c)) {
            return QuarnErrBadVal(interp, "superclass", "a list of classes", listText);
        }
    }

    /* A class may not come before one of its own subclasses. */
    for (size_t j = 1; j < classes.size(); j++) {
        ClassList *order = GetPrecedenceOrder(classes[j]);
        if (!order) {
            continue;
        }
        for (size_t i = 0; i < j; i++) {
            if (ClassListContains(order, classes[i])) {
                return QuarnErrBadVal(
                    interp, "superclass", "classes in dependence order", listText);
            }
        }
    }

    /* Checked before anything changes: the graph stays free of cycles. */
    if (AnyAtOrBelow(cl, classes)) {
        return QuarnErrBadVal(interp, "superclass", "a cycle-free graph", listText);
    }

    while (cl->superClasses) {
        RemoveSuperEntry(cl->superClasses);
    }
    for (QuarnClass *c : classes) {
        LinkSuperclass(cl, c);
    }
    /* The root class has no superclass; every other class has at least
     * the root class. */
    if (!cl->superClasses && cl != rs->rootClass) {
        LinkSuperclass(cl, rs->rootClass);
    }
    /* The precedence order of cl is computed when it is next needed. */
    FlushPrecedenceOrders(cl);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ChangeSuperclasses --
 *
 *     Replaces the direct superclasses of cl by the classes named by the
 *     objc values of objv (see SetSuperclasses).
 *
 *----------------------------------------------------------------------
 */
int
ChangeSuperclasses(Tcl_Interp *interp, QuarnClass *cl, int objc, Tcl_Obj *const objv[])
{
    Tcl_Obj *listObj = Tcl_NewListObj(objc, objv);
    Tcl_IncrRefCount(listObj);
    int result = SetSuperclasses(interp, cl, objc, objv, listObj);
    Tcl_DecrRefCount(listObj);
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * ChangeClass --
 *
 *     Makes cl the class of obj. A class can move only between
 *     metaclasses, a plain object only between classes that are not
 *     metaclasses. The object keeps its variables, methods, per-object
 *     mixins and filters and its name.
 *
 * Results:
 *     TCL_OK, or TCL_ERROR with a message when the move would turn an
 *     object into a class or a class into an object.
 *
 * Side effects:
 *     Moves obj between the instance tables and recomputes its mixin
 *     and filter orders.
 *
 *----------------------------------------------------------------------
 */
int
ChangeClass(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl)
{
    if (obj->objClass == cl) {
        return TCL_OK;
    }
    /* A class takes no instances once its teardown began (it would not
     * move them away again); callers that hold a class record across
     * scripts, such as recreate, can meet one. */
    if (ClassGone(cl)) {
        return QuarnVarErrMsg(interp, "class ", ClassName(cl), " does not exist any more", nullptr);
    }
    bool toMeta = ClassIsMeta(interp, cl);
    if (toMeta && !ClassIsMeta(interp, obj->objClass)) {
        return QuarnErrMsg(interp, "cannot turn object into a class", TCL_STATIC);
    }
    if (!toMeta && (obj->flags & CLASS_RECORD)) {
        return QuarnErrMsg(interp, "cannot turn class into an object ", TCL_STATIC);
    }
    UnregisterInstance(obj, obj->objClass);
    RegisterInstance(obj, cl);
    RefreshMixinOrder(interp, obj);
    RefreshFilterOrder(interp, obj);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SetRelationCmd --
 *
 *     Implements "::quarn::setrelation obj reltype classes": the common
 *     entry of the class-graph relations (class, superclass) and the
 *     mixin and filter registrations. Words after the fourth are
 *     ignored.
 *
 * Results:
 *     A Tcl result code; the result is left by the relation.
 *
 *----------------------------------------------------------------------
 */
int
SetRelationCmd(ClientData /* unused */, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!RuntimeStateOrError(interp)) {
        return TCL_ERROR;
    }
    if (objc < 4) {
        return QuarnObjErrArgCnt(interp, objv[0], SETRELATION_USAGE);
    }
    int kind = 0;
    if (Tcl_GetIndexFromObj(interp, objv[2], relationTypeNames, "relation type", 0, &kind) !=
        TCL_OK) {
        return TCL_ERROR;
    }

    QuarnObject *obj = nullptr;
    switch (kind) {
    case RELATION_MIXIN:
    case RELATION_FILTER:
        if (GetObjectFromObj(interp, objv[1], &obj) != TCL_OK || !obj) {
            return QuarnObjErrType(interp, objv[1], "Object");
        }
        RequireObjectOptions(obj);
        break;
    case RELATION_INSTMIXIN:
    case RELATION_INSTFILTER:
    case RELATION_SUPERCLASS: {
        QuarnClass *cl = nullptr;
        if (ResolveClass(interp, objv[1], &cl, true) != TCL_OK || !cl) {
            return QuarnObjErrType(interp, objv[1], "Class");
        }
        if (kind != RELATION_SUPERCLASS) {
            RequireClassOptions(cl);
        }
        obj = AsObject(cl);
        break;
    }
    case RELATION_CLASS: {
        if (GetObjectFromObj(interp, objv[1], &obj) != TCL_OK || !obj) {
            return QuarnObjErrType(interp, objv[1], "Object");
        }
        /* The class-loading hook may destroy the object meanwhile. */
        obj->refCount++; /* Released below. */
        QuarnClass *cl = nullptr;
        int result;
        if (ResolveClass(interp, objv[3], &cl, true) != TCL_OK || !cl) {
            result = QuarnErrBadVal(interp, "class", "a class", Tcl_GetString(objv[3]));
        } else if ((obj->flags & COMMAND_GONE) || !obj->ownerInterp) {
            result = QuarnObjErrType(interp, objv[1], "Object");
        } else {
            result = ChangeClass(interp, obj, cl);
        }
        ReleaseObjectRecord(obj);
        return result;
    }
    }

    int elemc = 0;
    Tcl_Obj **elemv = nullptr;
    Tcl_Obj *listObj = objv[3];
    Tcl_IncrRefCount(listObj); /* Keeps elemv valid; released below. */
    int result = Tcl_ListObjGetElements(interp, listObj, &elemc, &elemv);
    if (result == TCL_OK) {
        if (kind == RELATION_SUPERCLASS) {
            /* Copy the elements: resolving may run scripts that change the
             * list value's representation. */
            std::vector<Tcl_Obj *> elems(elemv, elemv + elemc);
            for (Tcl_Obj *e : elems) {
                Tcl_IncrRefCount(e);
            }
            result = SetSuperclasses(interp, AsClass(obj), elemc, elems.data(), listObj);
            for (Tcl_Obj *e : elems) {
                Tcl_DecrRefCount(e);
            }
        } else {
            result = SetRegistrationRelation(interp, kind, obj, elemc, elemv);
        }
    }
    Tcl_DecrRefCount(listObj);
    return result;
}

} // namespace quarn
