/*
 * objectInfo.cpp --
 *
 *     The info method of every object: its class, variables, methods with
 *     their arguments, defaults and bodies, mixins and filters with their
 *     guards and computed orders, precedence, children and parent,
 *     forwarders, parameter commands and assertions.
 */
#include "introspection/introspection.h"
#include <quarn.h>
#include "dispatch/dispatch.h"
#include "methods/methods.h"

#include <vector>

namespace quarn {
namespace {

/* One call of the method: the receiver and the parsed words. */
struct InfoCall {
    Tcl_Interp *interp;
    QuarnObject *obj;
    QuarnRuntimeState *rs;
    // Plain pointers without references of their own, so they are usable only while the words of
    // the running call exist.
    InfoArgs args;
};

using InfoHandler = int (*)(InfoCall &call);

// One row of the option table. The name is compared whole and case-sensitively, so abbreviations
// of an option do not match.
struct InfoOption {
    const char *name;
    InfoHandler handler;
};

/* The count rule of this option table beside the shared ones (introspection.h). */
inline bool
PatternAfterModifiers(const InfoArgs &a)
{
    return a.count - a.modifiers <= 1;
}

inline int
Usage(InfoCall &call, const char *usage)
{
    return QuarnObjErrArgCnt(call.interp, call.obj->nameObj, usage);
}

inline int
Answer(InfoCall &call, Tcl_Obj *resultObj)
{
    Tcl_SetObjResult(call.interp, resultObj);
    return TCL_OK;
}

inline int
Empty(InfoCall &call)
{
    Tcl_ResetResult(call.interp);
    return TCL_OK;
}

inline const char *
Pattern(InfoCall &call)
{
    return InfoArgString(&call.args);
}

inline const char *
FirstWord(InfoCall &call)
{
    return Tcl_GetString(call.args.words[0]);
}

inline AssertionStore *
ObjectAssertions(QuarnObject *obj)
{
    return obj->options ? obj->options->assertions : nullptr;
}

/* ---------------------------------------------------------------------
 * Methods and their definitions
 * ------------------------------------------------------------------- */

int
ArgsOption(InfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info args <proc>");
    }
    return ArgsInfo(call.interp, call.obj->ns, call.obj->nonposDefinitions, call.args.arg);
}

int
BodyOption(InfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info body <proc>");
    }
    return BodyInfo(call.interp, call.obj->ns, call.args.arg);
}

int
DefaultOption(InfoCall &call)
{
    if (call.args.count != 3 || call.args.modifiers != 0) {
        return Usage(call, "info default <proc> <arg> <var>");
    }
    Tcl_Obj *const *w = call.args.words;
    return DefaultInfo(call.interp, call.obj->ns, call.obj->nonposDefinitions, w[0], w[1], w[2]);
}

int
NonposargsOption(InfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info nonposargs <proc>");
    }
    return NonposArgsInfo(call.interp, call.obj->nonposDefinitions, call.args.arg);
}

int
CommandsOption(InfoCall &call)
{
    if (!OptionalPattern(call.args)) {
        return Usage(call, "info commands ?pattern?");
    }
    return Answer(call, ListHashKeys(NamespaceCommands(call.obj->ns), Pattern(call)));
}

/* A method listing over the object's own namespace. */
int
ListOwnMethods(InfoCall &call, unsigned switches)
{
    Tcl_HashTable *table = NamespaceCommands(call.obj->ns);
    if (!table) {
        return Empty(call);
    }
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    ListMethods(call.rs, listObj, table, Pattern(call), switches);
    return Answer(call, listObj);
}

int
ProcsOption(InfoCall &call)
{
    if (!OptionalPattern(call.args)) {
        return Usage(call, "info procs ?pattern?");
    }
    return ListOwnMethods(call, LIST_PROCS_ONLY);
}

int
ParametercmdOption(InfoCall &call)
{
    if (!OptionalPattern(call.args)) {
        return Usage(call, "info parametercmd ?pattern?");
    }
    return ListOwnMethods(call, LIST_NO_PROCS | LIST_PARAMETERCMDS_ONLY);
}

int
ForwardOption(InfoCall &call)
{
    constexpr const char usage[] = "info forward ?-definition name? ?pattern?";
    bool definition = InfoHasModifier(&call.args, "-definition");
    int rest = call.args.count - call.args.modifiers;
    if (rest > 1 || (definition && rest != 1)) {
        return Usage(call, usage);
    }
    return ForwardInfo(call.interp, call.obj->ns, call.args.arg, definition);
}

/*
 * The mixin classes of the object's mixin order in which "info methods"
 * looks for methods. With incontext, only those whose guard holds for the
 * object; the guards run with a guard entry for the object on the call
 * stack, as they do when a call is dispatched. The order is copied first,
 * since a guard may change the object's mixins.
 */
void
ListMixinMethods(InfoCall &call, Tcl_Obj *listObj, unsigned switches, bool incontext)
{
    Tcl_Interp *interp = call.interp;
    QuarnObject *obj = call.obj;
    if (!(obj->flags & MIXINS_CURRENT)) {
        RefreshMixinOrder(interp, obj);
    }
    const char *pattern = Pattern(call);
    if (!incontext || GuardDepth(call.rs) > 0) {
        for (CommandList *e = obj->mixinOrder; e; e = e->next) {
            QuarnClass *cl = GetClassFromCmd(e->cmdPtr);
            if (cl) {
                ListMethods(
                    call.rs, listObj, NamespaceCommands(cl->classNs), pattern,
                    switches | LIST_UNIQUE);
            }
        }
        return;
    }

    struct Entry {
        Tcl_Command cmd;   /* Preserved until the copy is released. */
        Tcl_Obj *guardObj; /* One reference held, or nullptr. */
    };
    std::vector<Entry> entries;
    for (CommandList *e = obj->mixinOrder; e; e = e->next) {
        auto *guardObj = static_cast<Tcl_Obj *>(e->clientData);
        CommandPreserve(e->cmdPtr);
        if (guardObj) {
            Tcl_IncrRefCount(guardObj);
        }
        entries.push_back({e->cmdPtr, guardObj});
    }
    for (const Entry &entry : entries) {
        QuarnClass *cl = GetClassFromCmd(entry.cmd);
        if (!cl) {
            continue;
        }
        if (entry.guardObj) {
            if (PushStackEntry(interp, obj, cl, nullptr, FRAME_GUARD) != TCL_OK) {
                continue;
            }
            int holds = RunGuard(interp, entry.guardObj, false);
            PopStackEntry(interp);
            if (holds != TCL_OK) {
                continue;
            }
            /* The guard may have deleted the class. */
            cl = GetClassFromCmd(entry.cmd);
            if (!cl) {
                continue;
            }
        }
        ListMethods(
            call.rs, listObj, NamespaceCommands(cl->classNs), pattern, switches | LIST_UNIQUE);
    }
    for (const Entry &entry : entries) {
        if (entry.guardObj) {
            Tcl_DecrRefCount(entry.guardObj);
        }
        CommandRelease(entry.cmd);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * MethodsOption --
 *
 *     Implements "info methods ?-noprocs? ?-nocmds? ?-nomixins?
 *     ?-incontext? ?pattern?": the object's own methods, then those of
 *     its mixin classes, then those of the classes of its class's
 *     precedence order, each name once.
 *
 * Side effects:
 *     Computes the mixin order when it is not valid; with -incontext,
 *     evaluates mixin guards.
 *
 *----------------------------------------------------------------------
 */
int
MethodsOption(InfoCall &call)
{
    if (!PatternAfterModifiers(call.args)) {
        return Usage(call, "info methods ?-noprocs? ?-nocmds? ?-nomixins? ?-incontext? ?pattern?");
    }
    unsigned switches = 0;
    if (InfoHasModifier(&call.args, "-noprocs")) {
        switches |= LIST_NO_PROCS;
    }
    if (InfoHasModifier(&call.args, "-nocmds")) {
        switches |= LIST_PROCS_ONLY;
    }
    bool nomixins = InfoHasModifier(&call.args, "-nomixins");
    bool incontext = InfoHasModifier(&call.args, "-incontext");
    QuarnObject *obj = call.obj;
    const char *pattern = Pattern(call);
    ObjectHold hold(obj);

    /* Held, so that nothing the guards of -incontext run can reach it. */
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(listObj);
    ListMethods(call.rs, listObj, NamespaceCommands(obj->ns), pattern, switches);
    if (!nomixins) {
        ListMixinMethods(call, listObj, switches, incontext);
    }
    if (obj->objClass) {
        for (ClassList *o = GetPrecedenceOrder(obj->objClass); o; o = o->next) {
            ListMethods(
                call.rs, listObj, NamespaceCommands(o->cl->classNs), pattern,
                switches | LIST_UNIQUE);
        }
    }
    Tcl_SetObjResult(call.interp, listObj);
    Tcl_DecrRefCount(listObj);
    return TCL_OK;
}

/* ---------------------------------------------------------------------
 * Mixins, filters and guards
 * ------------------------------------------------------------------- */

int
MixinOption(InfoCall &call)
{
    if (!PatternAfterModifiers(call.args)) {
        return Usage(call, "info mixin ?-guards? ?-order? ?class?");
    }
    bool guards = InfoHasModifier(&call.args, "-guards");
    bool order = InfoHasModifier(&call.args, "-order");
    if (call.args.modifiers > 0 && !guards && !order) {
        return QuarnVarErrMsg(
            call.interp, "info mixin: unknown modifier . ", FirstWord(call), nullptr);
    }
    ClassArgument arg;
    if (!ResolveClassArgument(call.interp, call.args.arg, &arg)) {
        return Empty(call);
    }
    QuarnObject *obj = call.obj;
    Tcl_Obj *listObj;
    if (order) {
        if (!(obj->flags & MIXINS_CURRENT)) {
            RefreshMixinOrder(call.interp, obj);
        }
        listObj = ListMixins(obj->mixinOrder, &arg, guards);
    } else {
        listObj = obj->options ? ListMixins(obj->options->mixins, &arg, guards) : Tcl_NewObj();
    }
    ReleaseClassArgument(&arg);
    return Answer(call, listObj);
}

int
FilterOption(InfoCall &call)
{
    if (!PatternAfterModifiers(call.args)) {
        return Usage(call, "info filter ?-guards? ?-order? ?pattern?");
    }
    bool guards = InfoHasModifier(&call.args, "-guards");
    bool order = InfoHasModifier(&call.args, "-order");
    if (call.args.modifiers > 0 && !guards && !order) {
        return QuarnVarErrMsg(
            call.interp, "info filter: unknown modifier ", FirstWord(call), nullptr);
    }
    QuarnObject *obj = call.obj;
    if (order) {
        if (!(obj->flags & FILTERS_CURRENT)) {
            RefreshFilterOrder(call.interp, obj);
        }
        return Answer(
            call, ListFilters(call.interp, obj->filterOrder, Pattern(call), guards, true));
    }
    if (!obj->options) {
        return Empty(call);
    }
    return Answer(
        call, ListFilters(call.interp, obj->options->filters, Pattern(call), guards, false));
}

int
FilterguardOption(InfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info filterguard filter");
    }
    if (!call.obj->options) {
        return Empty(call);
    }
    return GuardInfo(call.interp, call.obj->options->filters, call.args.arg);
}

int
MixinguardOption(InfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info mixinguard mixin");
    }
    if (!call.obj->options) {
        return Empty(call);
    }
    return GuardInfo(call.interp, call.obj->options->mixins, call.args.arg);
}

int
PrecedenceOption(InfoCall &call)
{
    if (!PatternAfterModifiers(call.args) || call.args.modifiers > 1) {
        return Usage(call, "info precedence ?-intrinsic? ?pattern?");
    }
    QuarnObject *obj = call.obj;
    const char *pattern = Pattern(call);
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    if (!InfoHasModifier(&call.args, "-intrinsic")) {
        if (!(obj->flags & MIXINS_CURRENT)) {
            RefreshMixinOrder(call.interp, obj);
        }
        for (CommandList *e = obj->mixinOrder; e; e = e->next) {
            QuarnClass *cl = GetClassFromCmd(e->cmdPtr);
            if (cl && PatternMatches(pattern, ClassName(cl))) {
                Tcl_ListObjAppendElement(nullptr, listObj, cl->object.nameObj);
            }
        }
    }
    if (obj->objClass) {
        for (ClassList *o = GetPrecedenceOrder(obj->objClass); o; o = o->next) {
            if (PatternMatches(pattern, ClassName(o->cl))) {
                Tcl_ListObjAppendElement(nullptr, listObj, o->cl->object.nameObj);
            }
        }
    }
    return Answer(call, listObj);
}

/* ---------------------------------------------------------------------
 * Assertions
 * ------------------------------------------------------------------- */

int
CheckOption(InfoCall &call)
{
    if (!NoWords(call.args)) {
        return Usage(call, "info check");
    }
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    if (ObjectOptions *opt = call.obj->options) {
        static const struct {
            unsigned short bit;
            const char *word;
        } checks[] = {
            {CHECK_INVAR, "invar"},
            {CHECK_INSTINVAR, "instinvar"},
            {CHECK_PRE, "pre"},
            {CHECK_POST, "post"}};
        for (const auto &check : checks) {
            if (opt->checkOptions & check.bit) {
                Tcl_ListObjAppendElement(nullptr, listObj, Tcl_NewStringObj(check.word, -1));
            }
        }
    }
    return Answer(call, listObj);
}

int
InvarOption(InfoCall &call)
{
    if (!NoWords(call.args)) {
        return Usage(call, "info invar");
    }
    return Answer(call, AssertionStoreText(ObjectAssertions(call.obj), nullptr, false));
}

int
PreOption(InfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info pre <proc>");
    }
    return Answer(
        call, AssertionStoreText(ObjectAssertions(call.obj), Tcl_GetString(call.args.arg), false));
}

int
PostOption(InfoCall &call)
{
    if (!OneName(call.args)) {
        return Usage(call, "info post <proc>");
    }
    return Answer(
        call, AssertionStoreText(ObjectAssertions(call.obj), Tcl_GetString(call.args.arg), true));
}

/* ---------------------------------------------------------------------
 * Class, namespace, children and variables
 * ------------------------------------------------------------------- */

int
ClassOption(InfoCall &call)
{
    if (!NoWords(call.args)) {
        return Usage(call, "info class");
    }
    QuarnClass *cl = call.obj->objClass;
    return cl ? Answer(call, cl->object.nameObj) : Empty(call);
}

int
ChildrenOption(InfoCall &call)
{
    if (!OptionalPattern(call.args)) {
        return Usage(call, "info children ?pattern?");
    }
    return ChildrenInfo(call.interp, call.obj, Pattern(call), false);
}

int
ParentOption(InfoCall &call)
{
    if (!NoWords(call.args)) {
        return Usage(call, "info parent");
    }
    return Answer(call, ParentNamespaceName(call.obj));
}

int
HasNamespaceOption(InfoCall &call)
{
    return Answer(call, Tcl_NewBooleanObj(NamespaceCommands(call.obj->ns) != nullptr));
}

/*
 *----------------------------------------------------------------------
 *
 * VarsOption --
 *
 *     Implements "info vars ?pattern?": the names of the object's
 *     variables that hold a value, from its namespace or, without one,
 *     from its private variable table. A pattern without glob characters
 *     names one variable.
 *
 *----------------------------------------------------------------------
 */
int
VarsOption(InfoCall &call)
{
    if (!OptionalPattern(call.args)) {
        return Usage(call, "info vars ?pattern?");
    }
    QuarnObject *obj = call.obj;
    /* A namespace whose tables are gone (NamespaceCommands tells) has no
     * variables either. */
    TclVarHashTable *table = nullptr;
    if (obj->ns) {
        table = NamespaceCommands(obj->ns) ? &N(obj->ns)->varTable : nullptr;
    } else {
        table = obj->varTable;
    }
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    if (!table) {
        return Answer(call, listObj);
    }

    /* Collect the names first: the existence test enters the object's
     * scope, which must not happen while the table is being walked. */
    const char *pattern = Pattern(call);
    Tcl_Obj *candidatesObj = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(candidatesObj);
    if (pattern && !HasGlobChars(pattern)) {
        if (VarTableFind(table, pattern)) {
            Tcl_ListObjAppendElement(nullptr, candidatesObj, call.args.arg);
        }
    } else {
        Tcl_HashSearch search;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&table->table, &search); h;
             h = Tcl_NextHashEntry(&search)) {
            auto *nameObj = reinterpret_cast<Tcl_Obj *>(h->key.objPtr);
            if (PatternMatches(pattern, Tcl_GetString(nameObj))) {
                Tcl_ListObjAppendElement(nullptr, candidatesObj, nameObj);
            }
        }
    }
    int count = 0;
    Tcl_Obj **names = nullptr;
    Tcl_ListObjGetElements(nullptr, candidatesObj, &count, &names);
    for (int i = 0; i < count; i++) {
        if (ObjectVarExists(call.interp, obj, Tcl_GetString(names[i]), nullptr, false, true)) {
            Tcl_ListObjAppendElement(nullptr, listObj, names[i]);
        }
    }
    Tcl_DecrRefCount(candidatesObj);
    return Answer(call, listObj);
}

int
InfoOption_(InfoCall &call)
{
    if (!NoWords(call.args)) {
        return Usage(call, "info info");
    }
    static const char *const objectWords[] = {
        "vars",     "body",   "default",     "args",    "procs",     "commands", "class",
        "children", "filter", "filterguard", "forward", "info",      "invar",    "mixin",
        "methods",  "parent", "pre",         "post",    "precedence"};
    static const char *const classWords[] = {
        "superclass",      "subclass",    "heritage",      "instances",   "instcommands",
        "instprocs",       "instdefault", "instbody",      "instmixin",   "instforward",
        "instmixinof",     "mixinof",     "classchildren", "classparent", "instfilter",
        "instfilterguard", "instinvar",   "instpre",       "instpost",    "parameter"};
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    for (const char *word : objectWords) {
        Tcl_ListObjAppendElement(nullptr, listObj, Tcl_NewStringObj(word, -1));
    }
    if (IsClass(call.obj)) {
        for (const char *word : classWords) {
            Tcl_ListObjAppendElement(nullptr, listObj, Tcl_NewStringObj(word, -1));
        }
    }
    return Answer(call, listObj);
}

// Searched from the top by string comparison, so the alphabetical order is only for the reader;
// names must be unique, as the first match wins.
const InfoOption objectOptions[] = {
    {"args", ArgsOption},
    {"body", BodyOption},
    {"check", CheckOption},
    {"children", ChildrenOption},
    {"class", ClassOption},
    {"commands", CommandsOption},
    {"default", DefaultOption},
    {"filter", FilterOption},
    {"filterguard", FilterguardOption},
    {"forward", ForwardOption},
    {"hasNamespace", HasNamespaceOption},
    {"info", InfoOption_},
    {"invar", InvarOption},
    {"methods", MethodsOption},
    {"mixin", MixinOption},
    {"mixinguard", MixinguardOption},
    {"nonposargs", NonposargsOption},
    {"parametercmd", ParametercmdOption},
    {"parent", ParentOption},
    {"post", PostOption},
    {"pre", PreOption},
    {"precedence", PrecedenceOption},
    {"procs", ProcsOption},
    {"vars", VarsOption},
};

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ObjInfoMethod --
 *
 *     Implements "obj info option ?arg ...?" for every object; also
 *     answers the options of classes that are not class options.
 *
 * Results:
 *     TCL_OK with the option's answer; TCL_ERROR without receiver, with
 *     a wrong word count, an unknown option or a failing lookup.
 *
 *----------------------------------------------------------------------
 */
int
ObjInfoMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "info <opt> ?args?");
    }
    InfoCall call{interp, obj, GetRuntimeState(interp), {}};
    ParseInfoArgs(objc, objv, &call.args);
    const char *option = Tcl_GetString(objv[1]);
    for (const InfoOption &o : objectOptions) {
        if (std::strcmp(o.name, option) == 0) {
            return o.handler(call);
        }
    }
    return QuarnErrBadVal(
        interp, "info", "an info option (use 'info info' to list all info options)", option);
}

} // namespace quarn
