/*
 * classInfo.cpp --
 *
 *     The info method of classes: superclasses, subclasses and heritage,
 *     instances, instance methods with their arguments, defaults and
 *     bodies, instmixins and instfilters with their guards, the users of
 *     a class as mixin, instance forwarders and parameter commands,
 *     instance assertions, parameters, slots and child classes. Every
 *     other option is answered by the object info method.
 */
#include "introspection/introspection.h"
#include <quarn.h>
#include "dispatch/dispatch.h"
#include "methods/methods.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

namespace quarn {
namespace {

// Lives on the stack of ClassInfoMethod for one call and is handed by reference to the chosen
// handler. In args, count includes the modifiers, so count less modifiers is the number of plain
// words.
struct ClassInfoCall {
    Tcl_Interp *interp;
    QuarnClass *cl;
    QuarnRuntimeState *rs;
    InfoArgs args;
};

using ClassInfoHandler = int (*)(ClassInfoCall &call);

struct ClassInfoOption {
    const char *name;
    ClassInfoHandler handler;
};

/* The count rule of this option table beside the shared ones (introspection.h). */
inline bool
PatternAfterModifiers(const InfoArgs &a, int maxModifiers)
{
    return a.count - a.modifiers <= 1 && a.modifiers <= maxModifiers;
}

inline int
Usage(ClassInfoCall &call, const char *usage)
{
    return QuarnObjErrArgCnt(call.interp, call.cl->object.nameObj, usage);
}

inline int
Answer(ClassInfoCall &call, Tcl_Obj *resultObj)
{
    Tcl_SetObjResult(call.interp, resultObj);
    return TCL_OK;
}

inline int
Empty(ClassInfoCall &call)
{
    Tcl_ResetResult(call.interp);
    return TCL_OK;
}

inline const char *
Pattern(ClassInfoCall &call)
{
    return InfoArgString(&call.args);
}

/* The error of a modifier other than the one an option knows. */
inline int
UnknownModifier(ClassInfoCall &call, const char *option)
{
    return QuarnVarErrMsg(
        call.interp, "info ", option, ": unknown modifier ", Tcl_GetString(call.args.words[0]),
        nullptr);
}

inline ClassOptions *
Options(ClassInfoCall &call)
{
    return call.cl->classOptions;
}

inline AssertionStore *
ClassAssertions(QuarnClass *cl)
{
    return cl->classOptions ? cl->classOptions->assertions : nullptr;
}

/*
 * A selection of classes or objects: either one exact record, which ends
 * the walk when it is met, or the records whose fully qualified names
 * match a pattern, collected in a list.
 */
struct Selection {
    // The list is created without a reference. FinishSelection either returns it, for the
    // interpreter result to hold, or frees it, so a walk that has created a selection must end
    // there.
    const ClassArgument *arg;
    Tcl_Obj *listObj; /* Matches, when there is no exact record. */
    Tcl_Obj *found;   /* The exact record's answer, once met. */
};

/* Frees a value nobody holds a reference on. */
inline void
FreeUnreferenced(Tcl_Obj *valueObj)
{
    Tcl_IncrRefCount(valueObj);
    Tcl_DecrRefCount(valueObj);
}

/* Offers a record to the selection; element (a new value without
 * references, or nullptr for the record's name) is what is listed for it.
 * Returns true when the walk ends because the exact record was met. */
bool
Offer(Selection *sel, QuarnObject *obj, Tcl_Obj *element = nullptr)
{
    bool exact = sel->arg->exact != nullptr;
    if (exact && obj == sel->arg->exact) {
        sel->found = element ? element : obj->nameObj;
        return true;
    }
    if (!exact && ClassArgumentSelects(sel->arg, obj)) {
        Tcl_ListObjAppendElement(nullptr, sel->listObj, element ? element : obj->nameObj);
    } else if (element) {
        FreeUnreferenced(element);
    }
    return false;
}

/* The answer of a selection: with an exact record its form or the empty
 * string, else the list. */
Tcl_Obj *
FinishSelection(Selection *sel)
{
    if (!sel->arg->exact) {
        return sel->listObj;
    }
    FreeUnreferenced(sel->listObj);
    return sel->found ? sel->found : Tcl_NewObj();
}

/* Sets the answer of a selection and releases the class argument. */
int
AnswerSelection(ClassInfoCall &call, Selection *sel, ClassArgument *arg)
{
    Tcl_SetObjResult(call.interp, FinishSelection(sel));
    ReleaseClassArgument(arg);
    return TCL_OK;
}

/* ---------------------------------------------------------------------
 * Superclasses, subclasses, heritage and instances
 * ------------------------------------------------------------------- */

int
SuperclassOption(ClassInfoCall &call)
{
    if (!PatternAfterModifiers(call.args, 1)) {
        return Usage(call, "info superclass ?-closure? ?pattern?");
    }
    bool closure = InfoHasModifier(&call.args, "-closure");
    if (call.args.modifiers == 1 && !closure) {
        return UnknownModifier(call, "superclass");
    }
    ClassArgument arg;
    if (!ResolveClassArgument(call.interp, call.args.arg, &arg)) {
        return Empty(call);
    }
    Selection sel{&arg, Tcl_NewListObj(0, nullptr), nullptr};
    if (closure) {
        ClassList *order = GetPrecedenceOrder(call.cl);
        for (ClassList *o = order ? order->next : nullptr; o; o = o->next) {
            if (Offer(&sel, AsObject(o->cl))) {
                break;
            }
        }
    } else {
        /* Stored most recently added first: the reverse of the declaration. */
        std::vector<QuarnClass *> supers;
        for (ClassList *s = call.cl->superClasses; s; s = s->next) {
            supers.push_back(s->cl);
        }
        for (auto it = supers.rbegin(); it != supers.rend(); ++it) {
            if (Offer(&sel, AsObject(*it))) {
                break;
            }
        }
    }
    return AnswerSelection(call, &sel, &arg);
}

int
SubclassOption(ClassInfoCall &call)
{
    if (!PatternAfterModifiers(call.args, 1)) {
        return Usage(call, "info subclass ?-closure? ?pattern?");
    }
    bool closure = InfoHasModifier(&call.args, "-closure");
    if (call.args.modifiers == 1 && !closure) {
        return UnknownModifier(call, "subclass");
    }
    ClassArgument arg;
    if (!ResolveClassArgument(call.interp, call.args.arg, &arg)) {
        return Empty(call);
    }
    Selection sel{&arg, Tcl_NewListObj(0, nullptr), nullptr};
    if (closure) {
        /* Computed for this call only; the cached order stays as it is. */
        ClassList *order = ComputeClassOrder(call.cl, OrderDirection::Sub);
        for (ClassList *o = order ? order->next : nullptr; o; o = o->next) {
            if (Offer(&sel, AsObject(o->cl))) {
                break;
            }
        }
        ClassListFree(order);
    } else {
        for (ClassList *s = call.cl->subClasses; s; s = s->next) {
            if (Offer(&sel, AsObject(s->cl))) {
                break;
            }
        }
    }
    return AnswerSelection(call, &sel, &arg);
}

int
HeritageOption(ClassInfoCall &call)
{
    if (!OptionalPattern(call.args)) {
        return Usage(call, "info heritage ?pattern?");
    }
    const char *pattern = Pattern(call);
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    ClassList *order = GetPrecedenceOrder(call.cl);
    for (ClassList *o = order ? order->next : nullptr; o; o = o->next) {
        if (PatternMatches(pattern, ClassName(o->cl))) {
            Tcl_ListObjAppendElement(nullptr, listObj, o->cl->object.nameObj);
        }
    }
    return Answer(call, listObj);
}

/* The instances of cl and, with closure, of its subclasses, depth first
 * (a class reachable along several paths once per path). The walk keeps
 * its own stack of the subclass lists still to visit: a subclass chain
 * may be far deeper than the C stack. Offering runs no script, so the
 * lists and instance tables stay as they are during the walk. Returns
 * true when the exact instance was met. */
bool
SelectInstances(QuarnClass *cl, Selection *sel, bool closure)
{
    std::vector<ClassList *> pending;
    while (cl) {
        for (int i = 0; i < cl->instances.count; i++) {
            if (Offer(sel, cl->instances.items[i])) {
                return true;
            }
        }
        if (closure && cl->subClasses) {
            pending.push_back(cl->subClasses);
        }
        cl = nullptr;
        while (!cl && !pending.empty()) {
            ClassList *&next = pending.back();
            if (next) {
                cl = next->cl;
                next = next->next;
            } else {
                pending.pop_back();
            }
        }
    }
    return false;
}

int
InstancesOption(ClassInfoCall &call)
{
    if (!PatternAfterModifiers(call.args, 1)) {
        return Usage(call, "info instances ?-closure? ?pattern?");
    }
    bool closure = InfoHasModifier(&call.args, "-closure");
    if (call.args.modifiers == 1 && !closure) {
        return UnknownModifier(call, "instances");
    }
    ClassArgument arg;
    if (!ResolveClassArgument(call.interp, call.args.arg, &arg)) {
        return Empty(call);
    }
    Selection sel{&arg, Tcl_NewListObj(0, nullptr), nullptr};
    SelectInstances(call.cl, &sel, closure);
    return AnswerSelection(call, &sel, &arg);
}

/* ---------------------------------------------------------------------
 * Instance methods
 * ------------------------------------------------------------------- */

int
InstargsOption(ClassInfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info instargs <instproc>");
    }
    return ArgsInfo(call.interp, call.cl->classNs, call.cl->instNonposDefinitions, call.args.arg);
}

int
InstbodyOption(ClassInfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info instbody <instproc>");
    }
    return BodyInfo(call.interp, call.cl->classNs, call.args.arg);
}

int
InstdefaultOption(ClassInfoCall &call)
{
    if (call.args.count != 3 || call.args.modifiers != 0) {
        return Usage(call, "info instdefault <instproc> <arg> <var>");
    }
    Tcl_Obj *const *w = call.args.words;
    return DefaultInfo(
        call.interp, call.cl->classNs, call.cl->instNonposDefinitions, w[0], w[1], w[2]);
}

int
InstnonposargsOption(ClassInfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info instnonposargs <instproc>");
    }
    return NonposArgsInfo(call.interp, call.cl->instNonposDefinitions, call.args.arg);
}

int
InstcommandsOption(ClassInfoCall &call)
{
    if (!OptionalPattern(call.args)) {
        return Usage(call, "info instcommands ?pattern?");
    }
    return Answer(call, ListHashKeys(NamespaceCommands(call.cl->classNs), Pattern(call)));
}

int
ListInstanceMethods(ClassInfoCall &call, unsigned switches)
{
    Tcl_HashTable *table = NamespaceCommands(call.cl->classNs);
    if (!table) {
        return Empty(call);
    }
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    ListMethods(call.rs, listObj, table, Pattern(call), switches);
    return Answer(call, listObj);
}

int
InstprocsOption(ClassInfoCall &call)
{
    if (!OptionalPattern(call.args)) {
        return Usage(call, "info instprocs ?pattern?");
    }
    return ListInstanceMethods(call, LIST_PROCS_ONLY);
}

int
InstparametercmdOption(ClassInfoCall &call)
{
    if (!OptionalPattern(call.args)) {
        return Usage(call, "info instparametercmd ?pattern?");
    }
    return ListInstanceMethods(call, LIST_NO_PROCS | LIST_PARAMETERCMDS_ONLY);
}

int
InstforwardOption(ClassInfoCall &call)
{
    bool definition = InfoHasModifier(&call.args, "-definition");
    int rest = call.args.count - call.args.modifiers;
    if (rest > 1 || (definition && rest != 1)) {
        return Usage(call, "info instforward ?-definition? ?name?");
    }
    return ForwardInfo(call.interp, call.cl->classNs, call.args.arg, definition);
}

/* ---------------------------------------------------------------------
 * Instmixins, instfilters and the users of a class as mixin
 * ------------------------------------------------------------------- */

/* The walk of "info instmixin -closure": the instmixins of a class, each
 * followed by the classes its own instmixins lead to, then the same for
 * the class's superclasses; each class once. The walk keeps its own stack
 * of the classes being walked, with the place it goes on from in each: a
 * superclass chain may be far deeper than the C stack. Offering runs no
 * script, so the lists stay as they are during the walk. */
struct InstmixinWalk {
    // The selection, guard switch and visited set are shared by the whole recursion, so a class
    // met on one branch is not listed again on another.
    Selection sel;
    bool withGuards;
    std::unordered_set<const void *> seen;
};

bool
WalkInstmixins(InstmixinWalk *walk, QuarnClass *cl)
{
    struct Frame {
        CommandList *mixin; /* The next instmixin registration to take. */
        ClassList *super;   /* The next superclass, once the instmixins are done. */
    };
    auto frameOf = [](QuarnClass *c) {
        return Frame{c->classOptions ? c->classOptions->instmixins : nullptr, c->superClasses};
    };
    std::vector<Frame> stack{frameOf(cl)};
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (CommandList *e = top.mixin) {
            top.mixin = e->next;
            QuarnClass *mixin = GetClassFromCmd(e->cmdPtr);
            if (!mixin || !walk->seen.insert(mixin).second) {
                continue;
            }
            auto *guardObj = static_cast<Tcl_Obj *>(e->clientData);
            Tcl_Obj *element = nullptr;
            if (walk->withGuards && guardObj) {
                Tcl_Obj *words[3] = {
                    mixin->object.nameObj, Tcl_NewStringObj("-guard", -1), guardObj};
                element = Tcl_NewListObj(3, words);
            }
            if (Offer(&walk->sel, AsObject(mixin), element)) {
                return true;
            }
            stack.push_back(frameOf(mixin));
        } else if (ClassList *s = top.super) {
            top.super = s->next;
            stack.push_back(frameOf(s->cl));
        } else {
            stack.pop_back();
        }
    }
    return false;
}

int
InstmixinOption(ClassInfoCall &call)
{
    if (!PatternAfterModifiers(call.args, 2)) {
        return Usage(call, "info instmixin ?-closure? ?-guards? ?pattern?");
    }
    bool closure = InfoHasModifier(&call.args, "-closure");
    bool guards = InfoHasModifier(&call.args, "-guards");
    if (call.args.modifiers > 0 && !closure && !guards) {
        return UnknownModifier(call, "instmixin");
    }
    if (!closure && !Options(call)) {
        return Empty(call);
    }
    ClassArgument arg;
    if (!ResolveClassArgument(call.interp, call.args.arg, &arg)) {
        return Empty(call);
    }
    if (!closure) {
        Tcl_SetObjResult(call.interp, ListMixins(Options(call)->instmixins, &arg, guards));
        ReleaseClassArgument(&arg);
        return TCL_OK;
    }
    InstmixinWalk walk{{&arg, Tcl_NewListObj(0, nullptr), nullptr}, guards, {}};
    WalkInstmixins(&walk, call.cl);
    return AnswerSelection(call, &walk.sel, &arg);
}

int
InstmixinguardOption(ClassInfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info instmixinguard mixin");
    }
    if (!Options(call)) {
        return Empty(call);
    }
    return GuardInfo(call.interp, Options(call)->instmixins, call.args.arg);
}

int
InstfilterOption(ClassInfoCall &call)
{
    if (call.args.count - call.args.modifiers > 1) {
        return Usage(call, "info instfilter ?-guards? ?pattern?");
    }
    bool guards = InfoHasModifier(&call.args, "-guards");
    if (call.args.modifiers > 0 && !guards) {
        return UnknownModifier(call, "instfilter");
    }
    if (!Options(call)) {
        return Empty(call);
    }
    return Answer(
        call, ListFilters(call.interp, Options(call)->instfilters, Pattern(call), guards, false));
}

int
InstfilterguardOption(ClassInfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info instfilterguard filter");
    }
    if (!Options(call)) {
        return Empty(call);
    }
    return GuardInfo(call.interp, Options(call)->instfilters, call.args.arg);
}

/* The walk of "info instmixinof -closure": the classes that use a class
 * as instmixin, their subclasses, and again the users of those, each
 * class once. It keeps its own stack of the classes being walked, with
 * the place it goes on from in each: a subclass chain may be far deeper
 * than the C stack. Offering runs no script, so the lists stay as they
 * are during the walk. */
struct MixinUserWalk {
    Selection sel;
    std::unordered_set<const void *> seen;
};

bool
WalkMixinUsers(MixinUserWalk *walk, QuarnClass *cl, bool withClass)
{
    struct Frame {
        QuarnClass *cl;
        ClassList *sub;    /* The next subclass to walk. */
        CommandList *user; /* The next class using cl as instmixin. */
        bool usersStarted; /* Whether the subclasses are done. */
    };
    std::vector<Frame> stack;
    /* Enters c: offers it when it is new (a class met again is still
     * walked below, as each path to it is); answers true when the walk
     * ends there. */
    auto enter = [walk, &stack](QuarnClass *c, bool withSelf) {
        if (withSelf && walk->seen.insert(c).second && Offer(&walk->sel, AsObject(c))) {
            return true;
        }
        stack.push_back({c, withSelf ? c->subClasses : nullptr, nullptr, false});
        return false;
    };
    if (enter(cl, withClass)) {
        return true;
    }
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (ClassList *s = top.sub) {
            top.sub = s->next;
            if (enter(s->cl, true)) {
                return true;
            }
        } else if (!top.usersStarted) {
            top.usersStarted = true;
            top.user = top.cl->classOptions ? top.cl->classOptions->classMixinUsers : nullptr;
        } else if (CommandList *e = top.user) {
            top.user = e->next;
            QuarnClass *user = GetClassFromCmd(e->cmdPtr);
            if (!user || !walk->seen.insert(user).second) {
                continue;
            }
            if (Offer(&walk->sel, AsObject(user)) || enter(user, true)) {
                return true;
            }
        } else {
            stack.pop_back();
        }
    }
    return false;
}

int
InstmixinofOption(ClassInfoCall &call)
{
    if (!PatternAfterModifiers(call.args, 1)) {
        return Usage(call, "info instmixinof ?-closure? ?class?");
    }
    bool closure = InfoHasModifier(&call.args, "-closure");
    if (call.args.modifiers == 1 && !closure) {
        return UnknownModifier(call, "instmixinof");
    }
    if (!Options(call)) {
        return Empty(call);
    }
    ClassArgument arg;
    if (!ResolveClassArgument(call.interp, call.args.arg, &arg)) {
        return Empty(call);
    }
    MixinUserWalk walk{{&arg, Tcl_NewListObj(0, nullptr), nullptr}, {}};
    if (closure) {
        WalkMixinUsers(&walk, call.cl, false);
    } else {
        for (CommandList *e = Options(call)->classMixinUsers; e; e = e->next) {
            QuarnObject *user = GetObjectFromCmd(e->cmdPtr);
            if (user && Offer(&walk.sel, user)) {
                break;
            }
        }
    }
    return AnswerSelection(call, &walk.sel, &arg);
}

/* The walk of "info mixinof -closure": the objects that use a class, one
 * of its subclasses, or a class using any of those as instmixin, as
 * per-object mixin; each class visited once, each object listed once. A
 * class lists its own users after its subclasses and the classes using
 * it as instmixin are done. The walk keeps its own stack of the classes
 * being visited, with the place it goes on from in each: a subclass chain
 * may be far deeper than the C stack. Listing runs no script, so the
 * lists stay as they are during the walk. */
struct ObjectMixinUserWalk {
    // Holds the pattern as a string instead of a Selection. No exact record can end this walk,
    // which is why the walking function returns nothing.
    const char *pattern;
    Tcl_Obj *listObj;
    std::unordered_set<const void *> visitedClasses;
    std::unordered_set<const void *> listedObjects;
};

void
WalkObjectMixinUsers(ObjectMixinUserWalk *walk, QuarnClass *cl)
{
    struct Frame {
        QuarnClass *cl;
        ClassList *sub;    /* The next subclass to visit. */
        CommandList *user; /* The next class using cl as instmixin. */
        bool usersStarted; /* Whether the subclasses are done. */
    };
    std::vector<Frame> stack;
    auto enter = [walk, &stack](QuarnClass *c) {
        if (walk->visitedClasses.insert(c).second) {
            stack.push_back({c, c->subClasses, nullptr, false});
        }
    };
    enter(cl);
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (ClassList *s = top.sub) {
            top.sub = s->next;
            enter(s->cl);
            continue;
        }
        ClassOptions *opt = top.cl->classOptions;
        if (!opt) {
            stack.pop_back();
            continue;
        }
        if (!top.usersStarted) {
            top.usersStarted = true;
            top.user = opt->classMixinUsers;
        }
        if (CommandList *e = top.user) {
            top.user = e->next;
            if (QuarnClass *user = GetClassFromCmd(e->cmdPtr)) {
                enter(user);
            }
            continue;
        }
        stack.pop_back();
        for (CommandList *e = opt->objectMixinUsers; e; e = e->next) {
            QuarnObject *user = GetObjectFromCmd(e->cmdPtr);
            if (user && walk->listedObjects.insert(user).second &&
                PatternMatches(walk->pattern, ObjectName(user))) {
                Tcl_ListObjAppendElement(nullptr, walk->listObj, user->nameObj);
            }
        }
    }
}

int
MixinofOption(ClassInfoCall &call)
{
    if (!PatternAfterModifiers(call.args, 1)) {
        return Usage(call, "info mixinof ?-closure? ?pattern?");
    }
    bool closure = InfoHasModifier(&call.args, "-closure");
    if (call.args.modifiers == 1 && !closure) {
        return UnknownModifier(call, "mixinof");
    }
    if (closure) {
        ObjectMixinUserWalk walk{Pattern(call), Tcl_NewListObj(0, nullptr), {}, {}};
        WalkObjectMixinUsers(&walk, call.cl);
        return Answer(call, walk.listObj);
    }
    if (!Options(call)) {
        return Empty(call);
    }
    ClassArgument arg;
    if (!ResolveClassArgument(call.interp, call.args.arg, &arg)) {
        return Empty(call);
    }
    Selection sel{&arg, Tcl_NewListObj(0, nullptr), nullptr};
    for (CommandList *e = Options(call)->objectMixinUsers; e; e = e->next) {
        QuarnObject *user = GetObjectFromCmd(e->cmdPtr);
        if (user && Offer(&sel, user)) {
            break;
        }
    }
    return AnswerSelection(call, &sel, &arg);
}

/* ---------------------------------------------------------------------
 * Assertions
 * ------------------------------------------------------------------- */

int
InstinvarOption(ClassInfoCall &call)
{
    if (!NoWords(call.args)) {
        return Usage(call, "info instinvar");
    }
    return Answer(call, AssertionStoreText(ClassAssertions(call.cl), nullptr, false));
}

int
InstpreOption(ClassInfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info instpre <proc>");
    }
    return Answer(
        call, AssertionStoreText(ClassAssertions(call.cl), Tcl_GetString(call.args.arg), false));
}

int
InstpostOption(ClassInfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info instpost <proc>");
    }
    return Answer(
        call, AssertionStoreText(ClassAssertions(call.cl), Tcl_GetString(call.args.arg), true));
}

/* ---------------------------------------------------------------------
 * Parameters, slots and children
 * ------------------------------------------------------------------- */

/* The slot container of a class: the object named by its name and "::slot". */
QuarnObject *
SlotContainer(ClassInfoCall &call, Tcl_Obj **nameObjPtr)
{
    Tcl_Obj *nameObj = Tcl_DuplicateObj(call.cl->object.nameObj);
    Tcl_AppendToObj(nameObj, "::slot", -1);
    Tcl_IncrRefCount(nameObj);
    *nameObjPtr = nameObj;
    return LookupObject(call.interp, Tcl_GetString(nameObj));
}

int
ParameterOption(ClassInfoCall &call)
{
    Tcl_Obj *slotNameObj = nullptr;
    QuarnObject *slot = SlotContainer(call, &slotNameObj);
    if (!slot) {
        Tcl_ResetResult(call.interp);
    } else {
        Tcl_Obj *varNameObj = Tcl_NewStringObj("__parameter", -1);
        Tcl_IncrRefCount(varNameObj);
        if (ObjectVarGetSet(call.interp, slot, varNameObj, nullptr) != TCL_OK) {
            std::fprintf(stderr, "info parameters: No value for %s\n", Tcl_GetString(slotNameObj));
            Tcl_ResetResult(call.interp);
        }
        Tcl_DecrRefCount(varNameObj);
    }
    Tcl_DecrRefCount(slotNameObj);
    return TCL_OK;
}

int
ParameterclassOption(ClassInfoCall &call)
{
    ClassOptions *opt = Options(call);
    if (opt && opt->parameterClass) {
        return Answer(call, opt->parameterClass);
    }
    return Answer(call, MethodName(call.rs, MN_PARAM_CL));
}

int
SlotsOption(ClassInfoCall &call)
{
    Tcl_Obj *slotNameObj = nullptr;
    QuarnObject *slot = SlotContainer(call, &slotNameObj);
    Tcl_DecrRefCount(slotNameObj);
    if (!slot) {
        return Empty(call);
    }
    return ChildrenInfo(call.interp, slot, nullptr, false);
}

int
ClasschildrenOption(ClassInfoCall &call)
{
    if (!OptionalPattern(call.args)) {
        return Usage(call, "info classchildren ?pattern?");
    }
    return ChildrenInfo(call.interp, AsObject(call.cl), Pattern(call), true);
}

int
ClassparentOption(ClassInfoCall &call)
{
    if (!NoWords(call.args)) {
        return Usage(call, "info classparent");
    }
    return Answer(call, ParentNamespaceName(AsObject(call.cl)));
}

// Searched from top to bottom by exact name, so the alphabetical order is for readers alone. A
// name entered here is answered by its handler for classes and no longer reaches ObjInfoMethod for
// them.
const ClassInfoOption classOptions[] = {
    {"classchildren", ClasschildrenOption},
    {"classparent", ClassparentOption},
    {"heritage", HeritageOption},
    {"instances", InstancesOption},
    {"instargs", InstargsOption},
    {"instbody", InstbodyOption},
    {"instcommands", InstcommandsOption},
    {"instdefault", InstdefaultOption},
    {"instfilter", InstfilterOption},
    {"instfilterguard", InstfilterguardOption},
    {"instforward", InstforwardOption},
    {"instinvar", InstinvarOption},
    {"instmixin", InstmixinOption},
    {"instmixinguard", InstmixinguardOption},
    {"instmixinof", InstmixinofOption},
    {"instnonposargs", InstnonposargsOption},
    {"instparametercmd", InstparametercmdOption},
    {"instpost", InstpostOption},
    {"instpre", InstpreOption},
    {"instprocs", InstprocsOption},
    {"mixinof", MixinofOption},
    {"parameter", ParameterOption},
    {"parameterclass", ParameterclassOption},
    {"slots", SlotsOption},
    {"subclass", SubclassOption},
    {"superclass", SuperclassOption},
};

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ClassInfoMethod --
 *
 *     Implements "cls info option ?arg ...?" for the class options; any
 *     other option, and any receiver that is not a class, goes unchanged
 *     to the object info method.
 *
 *----------------------------------------------------------------------
 */
int
ClassInfoMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!IsClass(obj)) {
        return ObjInfoMethod(clientData, interp, objc, objv);
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "info <opt> ?args?");
    }
    ClassInfoCall call{interp, AsClass(obj), GetRuntimeState(interp), {}};
    ParseInfoArgs(objc, objv, &call.args);
    const char *option = Tcl_GetString(objv[1]);
    for (const ClassInfoOption &o : classOptions) {
        if (std::strcmp(o.name, option) == 0) {
            return o.handler(call);
        }
    }
    return ObjInfoMethod(clientData, interp, objc, objv);
}

} // namespace quarn
