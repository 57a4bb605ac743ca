/*
 * create.cpp --
 *
 *     Bringing objects and classes into existence: the class methods
 *     alloc, create, recreate and unknown, and the initialisation sequence
 *     (parameter defaults, configure, init) that create and recreate share.
 */
#include "lifecycle/lifecycle.h"
#include <quarn.h>
#include "dispatch/dispatch.h"
#include "methods/methods.h"
#include "relations/relations.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quarn {
namespace {

/* The receiver of a class method, or nullptr after reporting the wrong
 * type when the method was called without a class. */
QuarnClass *
ClassReceiver(Tcl_Interp *interp, ClientData clientData, Tcl_Obj *methodWord)
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!IsClass(obj)) {
        QuarnObjErrType(interp, methodWord, "Class");
        return nullptr;
    }
    return AsClass(obj);
}

/* True when an object that has been deleted can no longer take calls. */
inline bool
ObjectGone(const QuarnObject *obj)
{
    return (obj->flags & COMMAND_GONE) || obj->ownerInterp == nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * NameIsLegal --
 *
 *     The name check of create, applied to the name as the caller wrote
 *     it: illegal are the empty name, a name ending in ":", a name whose
 *     first character is a single ":", and any name containing ":::".
 *
 *----------------------------------------------------------------------
 */
bool
NameIsLegal(const char *name, int length)
{
    if (length == 0 || name[length - 1] == ':') {
        return false;
    }
    if (name[0] == ':' && (length < 2 || name[1] != ':')) {
        return false;
    }
    for (int i = 0; i + 2 < length; i++) {
        if (name[i] == ':' && name[i + 1] == ':' && name[i + 2] == ':') {
            return false;
        }
    }
    return true;
}

/* Sets the interpreter result to the message of a failed alloc. */
int
AllocFailed(Tcl_Interp *interp, bool isClass, Tcl_Obj *nameObj)
{
    return QuarnVarErrMsg(
        interp, isClass ? "Class alloc failed for '" : "Object alloc failed for '",
        Tcl_GetString(nameObj), "' (possibly parent namespace does not exist)", nullptr);
}

/* The report of a creation whose class was destroyed by the creation
 * itself (by replacing the class's command, or a parent of the class). */
int
ClassDestroyedMeanwhile(Tcl_Interp *interp, QuarnClass *cl, Tcl_Obj *nameObj)
{
    return QuarnVarErrMsg(
        interp, "can't create '", Tcl_GetString(nameObj), "': its class ", ClassName(cl),
        " was destroyed meanwhile", nullptr);
}

/* Calls a method with the given argument words (without the receiver's
 * name and the method word) through the dispatcher. */
inline int
CallWithArgs(
    QuarnObject *obj,
    Tcl_Interp *interp,
    Tcl_Obj *method,
    int argc,
    Tcl_Obj *const argv[],
    int flags = 0)
{
    return CallMethodByName(obj, interp, method, argc + 2, argv, flags);
}

/*
 * The work of alloc: makes the record and command of a new object named
 * by the fully qualified name value (of a new class when cl is a
 * metaclass). Returns the record, or nullptr with the error reported.
 */
QuarnObject *
AllocateRecord(Tcl_Interp *interp, QuarnClass *cl, Tcl_Obj *qualifiedName)
{
    const char *name = Tcl_GetString(qualifiedName);
    if (ReservedObjectName(interp, name)) {
        ReservedNameError(interp, "cannot create object", name);
        return nullptr;
    }

    QuarnObject *newObj;
    bool isClass = ClassIsMeta(interp, cl);
    if (isClass) {
        QuarnClass *newCl = CreateClassRecord(interp, name, cl);
        newObj = newCl ? &newCl->object : nullptr;
    } else {
        newObj = CreateObjectRecordNamed(interp, qualifiedName, cl);
    }
    if (!newObj) {
        /* No record is made once the shutdown began (CreateRecordCommand);
         * the test is made here, off the path of a creation that works. */
        if (QuarnRuntimeState *rs = GetRuntimeState(interp);
            !rs || rs->shutdownPhase != SHUTDOWN_NONE) {
            QuarnVarErrMsg(interp, "can't create object ", name, " during shutdown", nullptr);
        } else if (ObjectGone(&cl->object)) {
            /* The call of alloc holds cl, also when making the command
             * destroyed it (see CreateObjectRecord). */
            ClassDestroyedMeanwhile(interp, cl, qualifiedName);
        } else {
            AllocFailed(interp, isClass, qualifiedName);
        }
    }
    return newObj;
}

} // namespace

namespace {

/* ---------------------------------------------------------------------
 * Creation plans
 *
 * Which configure and init methods the dispatcher would find for a new
 * instance of a class, whether that init is the built-in empty one, and
 * which searchDefaults the parameter class runs hardly ever change. A
 * plan remembers them per class (a few plans per thread), holding the
 * commands it found. It stays valid while the lookup epoch is unchanged
 * (every change of a precedence order or class namespace bumps it), while
 * the class namespaces along the order hold as many commands as before (a
 * method defined later in one of them is noticed) and while the commands
 * it holds are not deleted. Whatever can change without any of these
 * (mixins, filters, assertion checks, per-object methods, variables,
 * traces) is checked at every creation.
 * ------------------------------------------------------------------- */

constexpr int PLAN_ORDER_MAX = 8;
constexpr unsigned PLAN_SLOTS = 16;

/* The class pointers of a plan are compared, never followed: the release
 * of a class record bumps the lookup epoch, so a plan naming a freed class
 * is never taken for a record allocated at its address. The interpreter's
 * plans go with its runtime state (ForgetCreationPlans). */
struct CreationPlan {
    Tcl_Interp *interp;                /* Interpreter of the class; nullptr: unused. */
    QuarnClass *cl;                    /* Class whose instances the plan is for. */
    std::uint64_t epoch;               /* Lookup epoch when made. */
    int orderLength;                   /* Classes in the precedence order. */
    int commandCounts[PLAN_ORDER_MAX]; /* Commands of their namespaces. */
    Tcl_Command configureCmd;          /* configure along the order (held). */
    Tcl_Command initCmd;               /* init along the order (held). */
    QuarnClass *initClass;             /* The class providing it: live
                                        * while the epoch is unchanged. */
    ClientData initProc;               /* Its procedure record when it is one
                                     * (compared with initCmd's data). */
    bool initEmpty;                    /* The built-in empty init. */
    QuarnClass *paramClass;            /* Parameter class last used. */
    Tcl_Obj *paramName;                /* An absolute parameter class name
                                        * (a reference), resolved to: */
    QuarnClass *paramResolved;         /* live while the epoch is unchanged;
                                        * its teardown is checked at use. */
    Tcl_Command searchDefaultsCmd;     /* Its searchDefaults (held). */
};

[[gnu::tls_model("initial-exec")]] thread_local CreationPlan *creationPlans = nullptr;

inline int
CommandCount(const QuarnClass *cl)
{
    return cl->classNs ? reinterpret_cast<Namespace *>(cl->classNs)->cmdTable.numEntries : -1;
}

inline void
HoldCommand(Tcl_Command *slot, Tcl_Command cmd)
{
    *slot = cmd;
    if (cmd) {
        CommandPreserve(cmd);
    }
}

inline void
DropCommand(Tcl_Command *slot)
{
    if (*slot) {
        CommandRelease(*slot);
        *slot = nullptr;
    }
}

void
ClearPlan(CreationPlan *plan)
{
    DropCommand(&plan->configureCmd);
    DropCommand(&plan->initCmd);
    DropCommand(&plan->searchDefaultsCmd);
    if (plan->paramName) {
        Tcl_DecrRefCount(plan->paramName);
    }
    std::memset(plan, 0, sizeof(*plan));
}

/* True when cmd is a Tcl procedure taking just "args" whose body is only
 * the method prologue: the built-in default init. */
bool
IsEmptyInitProc(QuarnRuntimeState *rs, Tcl_Command cmd)
{
    Command *c = reinterpret_cast<Command *>(cmd);
    if (c->objProc != rs->procCommandProc) {
        return false;
    }
    Proc *procPtr = static_cast<Proc *>(c->objClientData);
    CompiledLocal *first = procPtr->firstLocalPtr;
    if (procPtr->numArgs != 1 || !first || first->nameLength != 4 ||
        std::memcmp(first->name, "args", 4) != 0 || first->defValuePtr) {
        return false;
    }
    int bodyLength = 0;
    const char *body = Tcl_GetStringFromObj(procPtr->bodyPtr, &bodyLength);
    return bodyLength == METHOD_PROLOGUE_LENGTH &&
           std::memcmp(body, METHOD_PROLOGUE, METHOD_PROLOGUE_LENGTH) == 0;
}

/* The valid plan for instances of cl, made when there is none; nullptr
 * when cl's precedence order is missing or too long for a plan. A plan
 * may be replaced by any script run later: callers ask again after one. */
CreationPlan *
CurrentPlan(Tcl_Interp *interp, QuarnRuntimeState *rs, QuarnClass *cl)
{
    if (!creationPlans) {
        creationPlans = static_cast<CreationPlan *>(QuarnAlloc(sizeof(CreationPlan) * PLAN_SLOTS));
        std::memset(creationPlans, 0, sizeof(CreationPlan) * PLAN_SLOTS);
    }
    CreationPlan *plan =
        &creationPlans[(reinterpret_cast<std::uintptr_t>(cl) >> 5) & (PLAN_SLOTS - 1)];
    ClassList *order = GetPrecedenceOrder(cl);
    std::uint64_t epoch = MethodLookupEpoch();
    if (plan->interp == interp && plan->cl == cl && plan->epoch == epoch && order) {
        bool valid = !(plan->configureCmd && CommandIsDeleted(plan->configureCmd)) &&
                     !(plan->initCmd && CommandIsDeleted(plan->initCmd));
        int i = 0;
        for (ClassList *o = order; o && valid; o = o->next, i++) {
            valid = i < plan->orderLength && plan->commandCounts[i] == CommandCount(o->cl);
        }
        if (valid && i == plan->orderLength) {
            return plan;
        }
    }

    ClearPlan(plan);
    int length = 0;
    for (ClassList *o = order; o; o = o->next) {
        if (length == PLAN_ORDER_MAX) {
            return nullptr;
        }
        plan->commandCounts[length++] = CommandCount(o->cl);
    }
    if (length == 0) {
        return nullptr;
    }
    plan->interp = interp;
    plan->cl = cl;
    plan->epoch = epoch;
    plan->orderLength = length;
    Tcl_Command cmd = nullptr;
    LookupMethodInOrder(cl, Tcl_GetString(MethodName(rs, MN_CONFIGURE)), &cmd);
    HoldCommand(&plan->configureCmd, cmd);
    plan->initClass = LookupMethodInOrder(cl, Tcl_GetString(MethodName(rs, MN_INIT)), &cmd);
    HoldCommand(&plan->initCmd, cmd);
    if (cmd) {
        plan->initProc = reinterpret_cast<Command *>(cmd)->objClientData;
        plan->initEmpty = IsEmptyInitProc(rs, cmd);
    }
    return plan;
}

/* The searchDefaults command of the parameter class pc as the plan knows
 * it, found again when the plan was made for another parameter class or
 * the command went. */
Tcl_Command
PlanSearchDefaults(CreationPlan *plan, QuarnClass *pc)
{
    if (plan->paramClass != pc || !plan->searchDefaultsCmd ||
        CommandIsDeleted(plan->searchDefaultsCmd)) {
        DropCommand(&plan->searchDefaultsCmd);
        plan->paramClass = pc;
        HoldCommand(&plan->searchDefaultsCmd, LookupMethodInNs("searchDefaults", pc->object.ns));
    }
    return plan->searchDefaultsCmd;
}

/* The parameter class named by name as ResolveClass finds it, taken from
 * the plan when it resolved the same absolute name value before (no
 * autoloading then, and the name can only come to mean another class by
 * a rename, which bumps the epoch, or by the teardown of the class it
 * named). *planPtr is asked for again after a resolution, which may run
 * scripts. */
int ResolveParamClass(
    Tcl_Interp *interp,
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Obj *name,
    CreationPlan **planPtr,
    QuarnClass **clPtr);

/* The plan for obj's class, or nullptr. */
inline CreationPlan *
PlanFor(QuarnRuntimeState *rs, QuarnObject *obj)
{
    return obj->objClass && obj->ownerInterp ? CurrentPlan(obj->ownerInterp, rs, obj->objClass)
                                             : nullptr;
}

int
ResolveParamClass(
    Tcl_Interp *interp,
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Obj *name,
    CreationPlan **planPtr,
    QuarnClass **clPtr)
{
    CreationPlan *plan = PlanFor(rs, obj);
    if (plan && plan->paramName == name) {
        QuarnClass *pc = plan->paramResolved;
        if (!(pc->object.flags & COMMAND_GONE) && pc->object.ownerInterp == interp) {
            *planPtr = plan;
            *clPtr = pc;
            return TCL_OK;
        }
    }
    int result = ResolveClass(interp, name, clPtr, true);
    plan = PlanFor(rs, obj);
    *planPtr = plan;
    if (result != TCL_OK || !plan) {
        return result;
    }
    if (plan->paramName) {
        Tcl_DecrRefCount(plan->paramName);
        plan->paramName = nullptr;
    }
    const char *text = Tcl_GetString(name);
    if (text[0] == ':' && text[1] == ':') {
        plan->paramName = name;
        Tcl_IncrRefCount(name);
        plan->paramResolved = *clPtr;
    }
    return TCL_OK;
}

/* True when nothing but the dispatch to the method found along the class
 * order can take part in a call of `method` on obj: no filter, mixin or
 * assertion check, no per-object method of that name, no trace. */
[[gnu::always_inline]] inline bool
OnlyClassMethodCounts(QuarnObject *obj, Tcl_Obj *method)
{
    return DispatchIsPlain(obj) && obj->objClass && obj->ownerInterp &&
           !reinterpret_cast<Interp *>(obj->ownerInterp)->tracePtr &&
           !(obj->ns && LookupMethodInNs(Tcl_GetString(method), obj->ns));
}

inline bool
Untraced(Tcl_Command cmd)
{
    return !(reinterpret_cast<Command *>(cmd)->flags & CMD_HAS_EXEC_TRACES);
}

/* True when the plan's init command is still the untraced Tcl procedure
 * the plan saw. */
inline bool
CurrentPlanInit(QuarnRuntimeState *rs, const CreationPlan *plan)
{
    auto *c = reinterpret_cast<Command *>(plan->initCmd);
    return c && Untraced(plan->initCmd) && c->objProc == rs->procCommandProc &&
           c->objClientData == plan->initProc;
}

/*
 * True when calling init on obj could have no effect: the method the
 * dispatcher would run is the built-in default init (a Tcl procedure
 * taking just "args" whose body is only the method prologue), no filter,
 * mixin or assertion check is involved and nothing traces the call
 * (onlyClass: OnlyClassMethodCounts for init). Creation then skips the
 * call, which otherwise costs a procedure frame.
 */
bool
InitIsEmpty(QuarnRuntimeState *rs, QuarnObject *obj, CreationPlan *plan, bool onlyClass)
{
    if (!onlyClass) {
        return false;
    }
    if (plan) {
        return plan->initEmpty && CurrentPlanInit(rs, plan);
    }
    Tcl_Command cmd = nullptr;
    return CachedLookupMethodInOrder(rs, obj->objClass, MethodName(rs, MN_INIT), &cmd) && cmd &&
           Untraced(cmd) && IsEmptyInitProc(rs, cmd);
}

/*
 * The Tcl procedure a call of init on obj would run and nothing else
 * (onlyClass: OnlyClassMethodCounts for init), as the plan knows it, with
 * the class providing it in *clPtr; nullptr when the plan does not tell
 * or init is no untraced Tcl procedure.
 */
Tcl_Command
PlainInitProc(QuarnRuntimeState *rs, CreationPlan *plan, bool onlyClass, QuarnClass **clPtr)
{
    if (!onlyClass || !plan || !plan->initClass || !CurrentPlanInit(rs, plan)) {
        return nullptr;
    }
    *clPtr = plan->initClass;
    return plan->initCmd;
}

/*
 * True when a call of configure on obj would run the built-in configure
 * and nothing else (see OnlyClassMethodCounts).
 */
bool
ConfigureIsBuiltin(QuarnRuntimeState *rs, QuarnObject *obj, CreationPlan *plan)
{
    if (!OnlyClassMethodCounts(obj, MethodName(rs, MN_CONFIGURE))) {
        return false;
    }
    Tcl_Command cmd = nullptr;
    if (plan) {
        cmd = plan->configureCmd;
    } else {
        CachedLookupMethodInOrder(rs, obj->objClass, MethodName(rs, MN_CONFIGURE), &cmd);
    }
    Command *c = reinterpret_cast<Command *>(cmd);
    return c && c->objProc == ObjConfigureMethod && !c->objClientData && Untraced(cmd);
}

/*
 * Brings the mixin and filter orders of a new object up to date without
 * computing them, when that is certain to give empty orders: the object
 * has no option block (so no per-object mixins or filters) and no class
 * of its precedence order has instmixins or instfilters. Orders already
 * current, or any doubt, are left to the dispatcher's refresh.
 */
void
SettleEmptyOrders(QuarnObject *obj)
{
    constexpr unsigned short current = MIXINS_CURRENT | FILTERS_CURRENT;
    if ((obj->flags & current) == current || obj->options || obj->mixinOrder || obj->filterOrder ||
        !obj->objClass) {
        return;
    }
    for (ClassList *o = GetPrecedenceOrder(obj->objClass); o; o = o->next) {
        ClassOptions *opt = o->cl->classOptions;
        if (opt && (opt->instmixins || opt->instfilters)) {
            return;
        }
    }
    obj->flags =
        static_cast<unsigned short>((obj->flags | current) & ~(MIXINS_PRESENT | FILTERS_PRESENT));
}

/*
 * True when searching the defaults of obj could have no effect: the
 * parameter class runs the built-in searchDefaults unrefined (no filter,
 * mixin, assertion check or trace), obj has no mixins, and no class of its
 * precedence order holds a __defaults or __initcmds variable.
 */
bool
DefaultsSearchIsEmpty(
    Tcl_Interp *interp, QuarnObject *obj, QuarnClass *paramClass, CreationPlan *plan)
{
    QuarnObject *pc = &paramClass->object;
    if (!DispatchIsPlain(pc) || !pc->ns || reinterpret_cast<Interp *>(interp)->tracePtr ||
        !obj->objClass) {
        return false;
    }
    if (!(obj->flags & MIXINS_CURRENT)) {
        RefreshMixinOrder(interp, obj);
    }
    if (!(obj->flags & MIXINS_CURRENT) || (obj->flags & MIXINS_PRESENT)) {
        return false;
    }
    for (ClassList *o = GetPrecedenceOrder(obj->objClass); o; o = o->next) {
        QuarnObject *k = &o->cl->object;
        TclVarHashTable *vars =
            k->ns ? &reinterpret_cast<Namespace *>(k->ns)->varTable : k->varTable;
        if (vars && vars->table.numEntries > 0 &&
            (ObjectFindVar(k, "__defaults") || ObjectFindVar(k, "__initcmds"))) {
            return false;
        }
    }
    Tcl_Command cmd =
        plan ? PlanSearchDefaults(plan, paramClass) : LookupMethodInNs("searchDefaults", pc->ns);
    return cmd && reinterpret_cast<Command *>(cmd)->objProc == SearchDefaultsMethod &&
           Untraced(cmd);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ForgetCreationPlans --
 *
 *     Releases the creation plans made for classes of interp, with the
 *     commands they hold; called when the interpreter's runtime state
 *     goes.
 *
 *----------------------------------------------------------------------
 */
void
ForgetCreationPlans(Tcl_Interp *interp)
{
    if (!creationPlans) {
        return;
    }
    bool anyLeft = false;
    for (unsigned i = 0; i < PLAN_SLOTS; i++) {
        if (creationPlans[i].interp == interp) {
            ClearPlan(&creationPlans[i]);
        }
        anyLeft = anyLeft || creationPlans[i].interp;
    }
    if (!anyLeft) {
        QuarnFree(creationPlans);
        creationPlans = nullptr;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * InitializeObject --
 *
 *     The initialisation sequence shared by create and recreate: apply the
 *     parameter defaults (unless init already ran), run configure with the
 *     creation arguments, then call init with the leading arguments that
 *     configure did not consume, unless configuration ran init or noinit.
 *
 * Results:
 *     TCL_OK with successResult as the interpreter result (without it,
 *     the result as it was on entry), or the error of the first failing
 *     step.
 *
 * Side effects:
 *     Clears INIT_RUN before configure and sets it once init has been
 *     called. A failure leaves the object as far as it got.
 *
 *----------------------------------------------------------------------
 */

int
InitializeObject(
    Tcl_Interp *interp,     /* Current interpreter. */
    QuarnObject *obj,       /* The object being initialised. */
    int objc,               /* Number of creation arguments. */
    Tcl_Obj *const objv[],  /* The creation arguments (after the name). */
    Tcl_Obj *successResult) /* The result to leave on success (held by the
                             * caller); nullptr: the result on entry. */
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    ObjectHold objHold(obj);
    ObjRef nameHold(obj->nameObj); /* The record drops its own when destroyed. */
    ObjRef savedResult(successResult ? nullptr : Tcl_GetObjResult(interp));
    bool resultTouched = false; /* Set before any step that may change it. */
    int result;

    SettleEmptyOrders(obj);
    /* The plan is asked for again after every step that may have run a
     * script. */
    CreationPlan *plan = nullptr;
    if (obj->flags & INIT_RUN) {
        plan = PlanFor(rs, obj);
    } else {
        QuarnClass *cl = obj->objClass;
        Tcl_Obj *paramClassName = (cl && cl->classOptions && cl->classOptions->parameterClass)
                                      ? cl->classOptions->parameterClass
                                      : MethodName(rs, MN_PARAM_CL);
        ObjRef paramClassHold(paramClassName);
        QuarnClass *paramClass = nullptr;
        if (ResolveParamClass(interp, rs, obj, paramClassName, &plan, &paramClass) != TCL_OK) {
            return QuarnErrMsg(interp, "create: can't find parameter class", TCL_STATIC);
        }
        if (!DefaultsSearchIsEmpty(interp, obj, paramClass, plan)) {
            resultTouched = true;
            Tcl_Obj *nameObj = nameHold.get();
            result = CallWithArgs(
                &paramClass->object, interp, MethodName(rs, MN_SEARCH_DEFAULTS), 1, &nameObj);
            if (result != TCL_OK) {
                return result;
            }
            plan = PlanFor(rs, obj);
        }
    }

    obj->flags &= ~INIT_RUN;
    /* configure answers how many leading words are not method calls. The
     * built-in one, given no words, consumes none and answers 0 after
     * resetting the result: without anything refining it the call is left
     * out, and only a reset that would do more than empty the result (which
     * is restored below anyway) is made. */
    int count = objc;
    if (!ObjectGone(obj)) {
        if (objc == 0 && ConfigureIsBuiltin(rs, obj, plan)) {
            rs->destroyedInCall = 0;
            if (!ErrorStateClear(interp)) {
                resultTouched = true;
                Tcl_ResetResult(interp);
            }
        } else {
            resultTouched = true;
            result = CallBuiltinMethod(
                obj, interp, MethodName(rs, MN_CONFIGURE), ObjConfigureMethod, objc, objv);
            if (result != TCL_OK) {
                return result;
            }
            /* A count outside 0..objc is not a usable count. */
            int answered = 0;
            if (Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp), &answered) == TCL_OK &&
                answered >= 0 && answered < objc) {
                count = answered;
            }
            plan = PlanFor(rs, obj);
        }
    }

    if (!(obj->flags & INIT_RUN) && !ObjectGone(obj)) {
        result = TCL_OK;
        Tcl_Obj *initMethod = MethodName(rs, MN_INIT);
        bool onlyClass = OnlyClassMethodCounts(obj, initMethod);
        if (!InitIsEmpty(rs, obj, plan, onlyClass)) {
            resultTouched = true;
            QuarnClass *initClass = nullptr;
            if (Tcl_Command initCmd = PlainInitProc(rs, plan, onlyClass, &initClass)) {
                result = CallClassProcMethod(
                    rs, obj, interp, initCmd, initClass, initMethod, count, objv);
            } else {
                result = CallWithArgs(obj, interp, initMethod, count, objv);
            }
        }
        obj->flags |= INIT_RUN;
        if (result != TCL_OK) {
            return result;
        }
    }

    if (successResult) {
        Tcl_SetObjResult(interp, successResult);
    } else if (resultTouched) {
        Tcl_SetObjResult(interp, savedResult.get());
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ClassAllocMethod --
 *
 *     Implements "cl alloc <obj/cl> ?args?": makes the record and command
 *     of a new object, or of a new class when cl is a metaclass, without
 *     running the initialisation sequence. Further words are ignored.
 *
 * Results:
 *     TCL_OK with the new object's name value, or TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */
int
ClassAllocMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnClass *cl = ClassReceiver(interp, clientData, objv[0]);
    if (!cl) {
        return TCL_ERROR;
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, cl->object.nameObj, "alloc <obj/cl> ?args?");
    }
    QualifiedName nameHold(interp, objv[1]);
    QuarnObject *newObj = AllocateRecord(interp, cl, nameHold.get());
    if (!newObj) {
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, newObj->nameObj);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ClassCreateMethod --
 *
 *     Implements "cl create <obj> ?args?". An existing object of the same
 *     kind (class or plain object) is re-created through the method
 *     recreate and keeps its record; otherwise the name is checked, the
 *     method alloc makes the object, and the initialisation sequence runs
 *     with the creation arguments.
 *
 * Results:
 *     TCL_OK with the object's name value, or the error of the failing
 *     step. During shutdown TCL_ERROR with the interpreter result left as
 *     it was.
 *
 * Side effects:
 *     A failure after alloc leaves the allocated object in place.
 *
 *----------------------------------------------------------------------
 */
int
ClassCreateMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnClass *cl = ClassReceiver(interp, clientData, objv[0]);
    if (!cl) {
        return TCL_ERROR;
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, cl->object.nameObj, "create <obj> ?args?");
    }
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    int nameLength = 0;
    const char *written = Tcl_GetStringFromObj(objv[1], &nameLength);
    if (rs->shutdownPhase != SHUTDOWN_NONE) {
        std::fprintf(stderr, "### Can't create object %s during shutdown\n", written);
        return TCL_ERROR;
    }

    /* The calls of recreate and of a refined alloc take a copy of the
     * words with the name qualified. */
    QualifiedName nameHold(interp, objv[1]);
    int argc = objc - 1;
    auto qualifiedWords = [&](WordVector<16> &wordVector) {
        Tcl_Obj **words = wordVector.data();
        words[0] = nameHold.get();
        for (int i = 1; i < argc; i++) {
            words[i] = objv[i + 1];
        }
        return words;
    };

    /* The note of an absent name points into nameHold's value: it goes
     * when this call ends, before nameHold lets the value go. The state
     * is found again then, since the scripts run meanwhile may have ended
     * the runtime. */
    struct AbsenceNote {
        Tcl_Interp *interp;
        ~AbsenceNote()
        {
            if (QuarnRuntimeState *state = GetRuntimeState(interp)) {
                ForgetNotedAbsence(state);
            }
        }
    } absenceNote{interp};
    QuarnObject *existing = LookupObjectNotingAbsence(interp, nameHold.get());
    if (existing && ClassIsMeta(interp, existing->objClass) == ClassIsMeta(interp, cl)) {
        if (ReservedObjectName(interp, Tcl_GetString(nameHold.get()))) {
            /* The runtime's own objects are not re-created by scripts
             * either; alloc refuses the name of any other creation. */
            return ReservedNameError(interp, "cannot create object", Tcl_GetString(nameHold.get()));
        }
        ObjectHold existingHold(existing);
        ObjRef existingName(existing->nameObj);
        WordVector<16> wordVector(argc);
        int result = CallWithArgs(
            &cl->object, interp, MethodName(rs, MN_RECREATE), argc, qualifiedWords(wordVector));
        if (result == TCL_OK) {
            Tcl_SetObjResult(interp, existingName.get());
        }
        return result;
    }

    if (!NameIsLegal(written, nameLength)) {
        return QuarnVarErrMsg(
            interp, "Cannot create object -- illegal name '", written, "'", nullptr);
    }

    /* alloc is called for its work when nothing refines it (a straight
     * call, see CallBuiltinMethod): its result is the new record's name,
     * which is made the result once the initialisation succeeded (the
     * procedures it may run start with the result emptied, which is then
     * left alone when nothing had set it). */
    Tcl_Obj *allocMethod = MethodName(rs, MN_ALLOC);
    QuarnObject *newObj = nullptr;
    Tcl_Obj *allocName = nullptr;
    bool resultPending = false;
    if (QuarnClass *provider =
            DirectBuiltinClass(interp, rs, &cl->object, allocMethod, ClassAllocMethod)) {
        DirectBuiltinCall call(rs, &cl->object, provider);
        newObj = AllocateRecord(interp, cl, nameHold.get());
        if (!newObj) {
            return call.Finish(interp, TCL_ERROR, allocMethod);
        }
        allocName = newObj->nameObj;
        resultPending = true;
    } else {
        WordVector<16> wordVector(argc);
        int result = CallBuiltinMethod(
            &cl->object, interp, allocMethod, ClassAllocMethod, argc, qualifiedWords(wordVector));
        if (result != TCL_OK) {
            return result;
        }
        allocName = Tcl_GetObjResult(interp);
        if (GetObjectFromObj(interp, allocName, &newObj) != TCL_OK || !newObj) {
            return QuarnErrMsg(interp, "couldn't find result of alloc", TCL_STATIC);
        }
    }
    ObjRef allocResult(allocName);

    /* A refined alloc may have produced an instance of another class; an
     * instance of cl already is where it belongs. A script run by alloc
     * may have destroyed cl (held by this call's dispatch): a class takes
     * no instances once its teardown began. */
    if (newObj->objClass != cl) {
        if (ObjectGone(&cl->object)) {
            return ClassDestroyedMeanwhile(interp, cl, allocResult.get());
        }
        if (newObj->objClass) {
            UnregisterInstance(newObj, newObj->objClass);
        }
        RegisterInstance(newObj, cl);
    }

    /* Initialisation that succeeds leaves alloc's result in place. */
    return InitializeObject(
        interp, newObj, objc - 2, objv + 2, resultPending ? allocResult.get() : nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * ClassRecreateMethod --
 *
 *     Implements "cl recreate <obj> ?args?": moves an existing object to
 *     class cl, resets it with its cleanup method and runs the
 *     initialisation sequence again. The object keeps its record, command
 *     and name.
 *
 * Results:
 *     TCL_OK with the given name value, or the error of the first failing
 *     step.
 *
 * Side effects:
 *     Sets RECREATING on the object (cleanup clears the flag word) and
 *     removes pending destruction marks from the call stack.
 *
 *----------------------------------------------------------------------
 */
int
ClassRecreateMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnClass *cl = ClassReceiver(interp, clientData, objv[0]);
    if (!cl) {
        return TCL_ERROR;
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, cl->object.nameObj, "recreate <obj> ?args?");
    }
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    QuarnObject *obj = nullptr;
    if (GetObjectFromObj(interp, objv[1], &obj) != TCL_OK || !obj) {
        return QuarnVarErrMsg(
            interp, "can't recreate not existing obj ", Tcl_GetString(objv[1]), nullptr);
    }
    if (ReservedObjectName(interp, ObjectName(obj))) {
        return ReservedNameError(interp, "cannot recreate object", ObjectName(obj));
    }
    ObjRef nameHold(objv[1]);
    ObjectHold objHold(obj);
    obj->flags |= RECREATING;

    /* An object waiting for its deferred deletion is alive again. */
    for (StackEntry *entry = rs->callStack + 1; entry <= rs->callStackTop; entry++) {
        if (entry->self == obj && entry->destroyedCmd) {
            UndoDestroyMarks(interp, obj);
            break;
        }
    }

    int result = ChangeClass(interp, obj, cl);
    if (result != TCL_OK) {
        return result;
    }
    if (ObjectGone(obj)) {
        return QuarnVarErrMsg(
            interp, "can't recreate not existing obj ", Tcl_GetString(objv[1]), nullptr);
    }
    result = CallWithArgs(obj, interp, MethodName(rs, MN_CLEANUP), 0, nullptr);
    if (result != TCL_OK) {
        return result;
    }
    if (ObjectGone(obj)) {
        return QuarnVarErrMsg(
            interp, "can't recreate not existing obj ", Tcl_GetString(objv[1]), nullptr);
    }
    result = InitializeObject(interp, obj, objc - 2, objv + 2, nullptr);
    if (result == TCL_OK) {
        Tcl_SetObjResult(interp, nameHold.get());
    }
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * ClassUnknownMethod --
 *
 *     Implements "cl unknown name ?args?", reached when a class is called
 *     with a word that is not one of its methods: creates an object of
 *     that name through the method create.
 *
 *----------------------------------------------------------------------
 */
int
ClassUnknownMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnClass *cl = ClassReceiver(interp, clientData, objv[0]);
    if (!cl) {
        return TCL_ERROR;
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, objv[0], "message ?args .. args?");
    }
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    return CallWithArgs(&cl->object, interp, MethodName(rs, MN_CREATE), objc - 1, objv + 1);
}

} // namespace quarn
