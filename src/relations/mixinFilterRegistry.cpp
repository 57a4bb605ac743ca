/*
 * mixinFilterRegistry.cpp --
 *
 *     Mixin and filter registrations: the relation types mixin, instmixin,
 *     filter and instfilter of ::quarn::setrelation, the guard methods, the
 *     lookups filtersearch and procsearch, the back references that tell a
 *     class who uses it as a mixin, and the invalidation of the computed
 *     mixin and filter orders when registrations or the class graph change.
 */
#include "relations/relations.h"
#include <quarn.h>
#include "dispatch/dispatch.h"

#include <deque>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quarn {
namespace {

/* A record whose object has not been torn down. */
inline bool
RecordAlive(const QuarnObject *obj)
{
    return obj && obj->ownerInterp && !(obj->flags & COMMAND_GONE);
}

/* A class that can be registered as a mixin: one whose teardown has not
 * begun. A class being torn down is still found by name while its
 * deletion callback runs (its command leaves the table only afterwards),
 * but it has given up its command already, and its teardown has dropped
 * (or is dropping) the registrations that name it. */
inline bool
MixinUsable(const QuarnClass *cl)
{
    return cl && RecordAlive(&cl->object) && cl->object.cmdToken;
}

/* Drops both computed orders of an object. The filter order is built from
 * the mixin order, so it goes whenever the mixin order goes. */
inline void
DiscardOrders(QuarnObject *obj)
{
    FreeMixinOrder(obj);
    FreeFilterOrder(obj);
}

/* cl and all its direct and indirect subclasses, each once, cl first. The
 * walk follows the subclass links directly, so it neither disturbs cached
 * precedence orders nor depends on the graph being free of cycles. */
std::vector<QuarnClass *>
ClassAndSubclasses(QuarnClass *cl)
{
    std::vector<QuarnClass *> result{cl};
    std::unordered_set<QuarnClass *> seen{cl};
    for (size_t i = 0; i < result.size(); i++) {
        for (ClassList *s = result[i]->subClasses; s; s = s->next) {
            if (seen.insert(s->cl).second) {
                result.push_back(s->cl);
            }
        }
    }
    return result;
}

/* The instances of a class, copied out of its instance array. */
std::vector<QuarnObject *>
InstancesOf(QuarnClass *cl)
{
    return std::vector<QuarnObject *>(
        cl->instances.items, cl->instances.items + cl->instances.count);
}

/* Discards the orders of the objects that have cl as per-object mixin. */
void
DiscardOrdersOfMixinUsers(QuarnClass *cl)
{
    if (!cl->classOptions) {
        return;
    }
    for (CommandList *u = cl->classOptions->objectMixinUsers; u; u = u->next) {
        if (QuarnObject *user = GetObjectFromCmd(u->cmdPtr)) {
            DiscardOrders(user);
        }
    }
}

/* One element of a registration list: "name" or "name -guard guard".
 * Both parts are held, since resolving the name may run scripts. */
class RegistrationElement {
  public:
    explicit RegistrationElement(Tcl_Obj *elementObj)
    {
        int elemc = 0;
        Tcl_Obj **elemv = nullptr;
        if (Tcl_ListObjGetElements(nullptr, elementObj, &elemc, &elemv) == TCL_OK && elemc == 3 &&
            std::strcmp(Tcl_GetString(elemv[1]), "-guard") == 0) {
            nameObj = elemv[0];
            guardObj = elemv[2];
            Tcl_IncrRefCount(guardObj); /* Released in the destructor. */
        } else {
            nameObj = elementObj;
        }
        Tcl_IncrRefCount(nameObj); /* Released in the destructor. */
    }
    RegistrationElement(const RegistrationElement &) = delete;
    RegistrationElement &operator=(const RegistrationElement &) = delete;
    ~RegistrationElement()
    {
        Tcl_DecrRefCount(nameObj);
        if (guardObj) {
            Tcl_DecrRefCount(guardObj);
        }
    }
    Tcl_Obj *name() const { return nameObj; }
    /* Gives the entry the guard, or removes the guard it had. */
    void ApplyGuard(Tcl_Interp *interp, CommandList *entry) const
    {
        if (guardObj) {
            SetGuard(interp, entry, guardObj);
        } else {
            ReleaseGuard(entry);
        }
    }

  private:
    Tcl_Obj *nameObj = nullptr;
    Tcl_Obj *guardObj = nullptr;
};

/* Searches a mixin registration list for a filter method: the first
 * registered class whose precedence order has the method; that class is
 * the owner even when a superclass of it defines the method. */
Tcl_Command
SearchMixinsForFilter(CommandList *mixins, const char *name, QuarnClass **ownerPtr)
{
    for (CommandList *m = mixins; m; m = m->next) {
        QuarnClass *mixin = GetClassFromCmd(m->cmdPtr);
        if (!mixin) {
            continue;
        }
        Tcl_Command cmd = nullptr;
        if (LookupMethodInOrder(mixin, name, &cmd) && cmd) {
            *ownerPtr = mixin;
            return cmd;
        }
    }
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * ReresolveFilters --
 *
 *     Looks every filter of a registration list up again by name from the
 *     given start: a filter follows its name to whatever method the
 *     lookup finds now, and is dropped when the lookup finds none.
 *
 * Side effects:
 *     Drops registrations of deleted methods and of names no longer
 *     found; retargets the others (guards stay).
 *
 *----------------------------------------------------------------------
 */
void
ReresolveFilters(Tcl_Interp *interp, CommandList **list, QuarnObject *startObj, QuarnClass *startCl)
{
    CommandListPurge(list, ReleaseFilterEntry);
    CommandList **link = list;
    while (*link) {
        CommandList *entry = *link;
        QuarnClass *owner = nullptr;
        Tcl_Command found =
            FindFilterMethod(interp, CommandTail(entry->cmdPtr), startObj, startCl, &owner);
        if (!found) {
            *link = entry->next;
            CommandListDeleteEntry(entry, ReleaseFilterEntry);
            continue;
        }
        if (found != entry->cmdPtr) {
            CommandPreserve(found); /* Released with the entry. */
            CommandRelease(entry->cmdPtr);
            entry->cmdPtr = found;
            if (owner) {
                AsObject(owner)->refCount++; /* Released in ReleaseFilterEntry. */
            }
            if (entry->owner) {
                ReleaseObjectRecord(AsObject(entry->owner));
            }
            entry->owner = owner;
        }
        link = &entry->next;
    }
}

/* Removes the entry for cmd from a list, if there is one. */
void
RemoveCommand(CommandList **list, Tcl_Command cmd, CommandListCleanup cleanup)
{
    if (CommandList *entry = CommandListFindCmd(cmd, *list)) {
        CommandListUnlink(list, entry);
        CommandListDeleteEntry(entry, cleanup);
    }
}

/* ---------------------------------------------------------------------
 * The four registration relations
 * ------------------------------------------------------------------- */

/* The parsed elements of a registration list, held while the list is
 * resolved and installed. */
using RegistrationElements = std::deque<RegistrationElement>;

void
ParseElements(const std::vector<Tcl_Obj *> &elements, RegistrationElements *parsed)
{
    for (Tcl_Obj *elementObj : elements) {
        parsed->emplace_back(elementObj);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ResolveMixins --
 *
 *     Resolves every class of a mixin list before the registration
 *     changes, so that a name that is no usable class leaves the
 *     relation as it was. The first pass may run the class-loading hook;
 *     the second resolves again without it, so no script runs between it
 *     and the update: the records it returns stay live until then.
 *
 * Results:
 *     TCL_OK with one class per element in classes; TCL_ERROR with the
 *     message in the interpreter, the type error naming holderType when
 *     the hook destroyed the holder.
 *
 *----------------------------------------------------------------------
 */
int
ResolveMixins(
    Tcl_Interp *interp,
    const RegistrationElements &parsed,
    QuarnObject *holder,
    const char *holderType,
    std::vector<QuarnClass *> *classes)
{
    for (int pass = 0; pass < 2; pass++) {
        classes->clear();
        for (const RegistrationElement &element : parsed) {
            QuarnClass *mixin = nullptr;
            int resolved = ResolveClass(interp, element.name(), &mixin, pass == 0);
            if (!RecordAlive(holder)) {
                return QuarnObjErrType(interp, holder->nameObj, holderType);
            }
            if (resolved != TCL_OK || !MixinUsable(mixin)) {
                return QuarnErrBadVal(
                    interp, "mixin", "a class as mixin", Tcl_GetString(element.name()));
            }
            classes->push_back(mixin);
        }
    }
    return TCL_OK;
}

/* Looks every filter of a list up before the registration changes, so
 * that a name no method answers leaves the relation as it was. The
 * lookups run no script. */
int
FindFilters(
    Tcl_Interp *interp,
    const RegistrationElements &parsed,
    QuarnObject *obj,
    QuarnClass *cl,
    std::vector<std::pair<Tcl_Command, QuarnClass *>> *found)
{
    for (const RegistrationElement &element : parsed) {
        const char *name = Tcl_GetString(element.name());
        QuarnClass *owner = nullptr;
        Tcl_Command cmd = FindFilterMethod(interp, name, obj, cl, &owner);
        if (!cmd) {
            return obj ? QuarnVarErrMsg(
                             interp, "filter: can't find filterproc on: ", ObjectName(obj),
                             " - proc: ", name, nullptr)
                       : QuarnVarErrMsg(
                             interp, "instfilter: can't find filterproc on: ", ClassName(cl),
                             " - proc: ", name, nullptr);
        }
        found->emplace_back(cmd, owner);
    }
    return TCL_OK;
}

/* Fills an emptied filter registration list with the filters found and
 * the guards of their elements. */
void
AppendFilters(
    Tcl_Interp *interp,
    CommandList **list,
    const RegistrationElements &parsed,
    const std::vector<std::pair<Tcl_Command, QuarnClass *>> &found)
{
    for (size_t i = 0; i < found.size(); i++) {
        CommandList *entry = AppendFilterEntry(list, found[i].first, found[i].second, true);
        parsed[i].ApplyGuard(interp, entry);
    }
}

int
SetObjectMixins(Tcl_Interp *interp, QuarnObject *obj, const std::vector<Tcl_Obj *> &elements)
{
    RegistrationElements parsed;
    ParseElements(elements, &parsed);
    std::vector<QuarnClass *> classes;
    if (ResolveMixins(interp, parsed, obj, "Object", &classes) != TCL_OK) {
        return TCL_ERROR;
    }

    ObjectOptions *opt = RequireObjectOptions(obj);
    if (opt->mixins) {
        DropObjectMixinRefs(obj->cmdToken, opt->mixins);
        CommandListClear(&opt->mixins, ReleaseGuard);
    }
    DiscardOrders(obj);
    for (size_t i = 0; i < classes.size(); i++) {
        QuarnClass *mixin = classes[i];
        CommandList *entry = CommandListAppend(&opt->mixins, mixin->object.cmdToken, nullptr, true);
        parsed[i].ApplyGuard(interp, entry);
        if (obj->cmdToken) {
            ClassOptions *mixinOpt = RequireClassOptions(mixin);
            CommandListAppend(&mixinOpt->objectMixinUsers, obj->cmdToken, nullptr, true);
        }
    }
    RefreshMixinOrder(interp, obj);
    RefreshFilterOrder(interp, obj);
    return TCL_OK;
}

int
SetClassInstmixins(Tcl_Interp *interp, QuarnClass *cl, const std::vector<Tcl_Obj *> &elements)
{
    QuarnObject *clObj = AsObject(cl);
    RegistrationElements parsed;
    ParseElements(elements, &parsed);
    std::vector<QuarnClass *> classes;
    if (ResolveMixins(interp, parsed, clObj, "Class", &classes) != TCL_OK) {
        return TCL_ERROR;
    }

    ClassOptions *opt = RequireClassOptions(cl);
    if (opt->instmixins) {
        DropClassMixinRefs(clObj->cmdToken, opt->instmixins);
        CommandListClear(&opt->instmixins, ReleaseGuard);
    }
    InvalidateMixinOrders(interp, cl);
    InvalidateFilterOrders(interp, cl);
    for (size_t i = 0; i < classes.size(); i++) {
        QuarnClass *mixin = classes[i];
        CommandList *entry =
            CommandListAppend(&opt->instmixins, mixin->object.cmdToken, nullptr, true);
        parsed[i].ApplyGuard(interp, entry);
        if (clObj->cmdToken) {
            ClassOptions *mixinOpt = RequireClassOptions(mixin);
            CommandListAppend(&mixinOpt->classMixinUsers, clObj->cmdToken, nullptr, true);
        }
    }
    return TCL_OK;
}

int
SetObjectFilters(Tcl_Interp *interp, QuarnObject *obj, const std::vector<Tcl_Obj *> &elements)
{
    RegistrationElements parsed;
    ParseElements(elements, &parsed);
    std::vector<std::pair<Tcl_Command, QuarnClass *>> found;
    if (FindFilters(interp, parsed, obj, nullptr, &found) != TCL_OK) {
        return TCL_ERROR;
    }
    ObjectOptions *opt = RequireObjectOptions(obj);
    if (opt->filters) {
        CommandListClear(&opt->filters, ReleaseFilterEntry);
    }
    FreeFilterOrder(obj);
    AppendFilters(interp, &opt->filters, parsed, found);
    return TCL_OK;
}

int
SetClassInstfilters(Tcl_Interp *interp, QuarnClass *cl, const std::vector<Tcl_Obj *> &elements)
{
    RegistrationElements parsed;
    ParseElements(elements, &parsed);
    std::vector<std::pair<Tcl_Command, QuarnClass *>> found;
    if (FindFilters(interp, parsed, nullptr, cl, &found) != TCL_OK) {
        return TCL_ERROR;
    }
    ClassOptions *opt = RequireClassOptions(cl);
    if (opt->instfilters) {
        CommandListClear(&opt->instfilters, ReleaseFilterEntry);
    }
    InvalidateFilterOrders(interp, cl);
    AppendFilters(interp, &opt->instfilters, parsed, found);
    return TCL_OK;
}

/* Visits a class for CollectInstmixinUsers. Answers 1 when it is stopAt,
 * -1 when it was in the set already, 0 when it was newly entered. */
int
VisitMixinUser(
    Tcl_Interp *interp,
    Tcl_HashTable *set,
    QuarnClass *cl,
    bool appendResult,
    const char *pattern,
    QuarnClass *stopAt)
{
    int isNew = 0;
    Tcl_CreateHashEntry(set, reinterpret_cast<const char *>(cl), &isNew);
    if (!isNew) {
        return -1;
    }
    if (cl == stopAt) {
        return 1;
    }
    if (appendResult && (!pattern || Tcl_StringMatch(ClassName(cl), pattern))) {
        Tcl_AppendElement(interp, ClassName(cl));
    }
    return 0;
}

/* The walk of CollectInstmixinUsers. A class entered is expanded: first
 * its subclasses (when includeSelf, or below the start), then the classes
 * using it as instmixin, each new one expanded in turn before the next.
 * The walk keeps its own stack of the classes being expanded, with the
 * place it goes on from in each: a subclass chain may be far deeper than
 * the C stack. Entering a class runs no script, so the lists stay as they
 * are during the walk. */
int
CollectUsers(
    Tcl_Interp *interp,
    Tcl_HashTable *set,
    QuarnClass *cl,
    bool includeSelf,
    bool appendResult,
    const char *pattern,
    QuarnClass *stopAt)
{
    struct Frame {
        QuarnClass *cl;
        ClassList *sub;    /* The next subclass to enter. */
        CommandList *user; /* The next class using cl as instmixin. */
        bool usersStarted; /* Whether the subclasses are done. */
    };
    if (includeSelf) {
        int visit = VisitMixinUser(interp, set, cl, appendResult, pattern, stopAt);
        if (visit == 1) {
            return 1;
        }
        /* A class already in the set is (being) expanded by whoever
         * entered it; going down again would only repeat that. */
        if (visit == -1) {
            return 0;
        }
    }
    std::vector<Frame> stack;
    stack.push_back({cl, includeSelf ? cl->subClasses : nullptr, nullptr, false});
    while (!stack.empty()) {
        Frame &top = stack.back();
        QuarnClass *next = nullptr;
        if (top.sub) {
            next = top.sub->cl;
            top.sub = top.sub->next;
        } else if (!top.usersStarted) {
            top.usersStarted = true;
            top.user = top.cl->classOptions ? top.cl->classOptions->classMixinUsers : nullptr;
            continue;
        } else if (top.user) {
            next = GetClassFromCmd(top.user->cmdPtr);
            top.user = top.user->next;
            if (!next) {
                continue;
            }
        } else {
            stack.pop_back();
            continue;
        }
        int visit = VisitMixinUser(interp, set, next, appendResult, pattern, stopAt);
        if (visit == 1) {
            return 1;
        }
        if (visit == 0) {
            stack.push_back({next, next->subClasses, nullptr, false});
        }
    }
    return 0;
}

/* The classes affected through cl as an instmixin: cl, its subclasses,
 * the classes using any of them as instmixin, their subclasses and so on. */
std::vector<QuarnClass *>
AffectedClasses(Tcl_Interp *interp, QuarnClass *cl)
{
    Tcl_HashTable set;
    Tcl_InitHashTable(&set, TCL_ONE_WORD_KEYS);
    CollectInstmixinUsers(interp, &set, cl, true, false, nullptr, nullptr);
    std::vector<QuarnClass *> result;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&set, &search); h; h = Tcl_NextHashEntry(&search)) {
        result.push_back(reinterpret_cast<QuarnClass *>(Tcl_GetHashKey(&set, h)));
    }
    Tcl_DeleteHashTable(&set);
    return result;
}

/* The receiver checks of the object and class methods. */
inline QuarnObject *
Receiver(ClientData clientData)
{
    return static_cast<QuarnObject *>(clientData);
}

inline QuarnClass *
ClassReceiver(ClientData clientData)
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    return IsClass(obj) ? AsClass(obj) : nullptr;
}

/* The entry of a mixin registration list for the class named by nameObj. */
CommandList *
FindMixinEntry(Tcl_Interp *interp, Tcl_Obj *nameObj, CommandList *mixins)
{
    if (!mixins) {
        return nullptr;
    }
    QuarnClass *mixin = LookupClass(interp, Tcl_GetString(nameObj));
    if (!mixin || !mixin->object.cmdToken) {
        return nullptr;
    }
    return CommandListFindCmd(mixin->object.cmdToken, mixins);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * SetMixinFilterRelation --
 *
 *     The registration relations of ::quarn::setrelation: kind is
 *     RELATION_MIXIN or RELATION_FILTER for an object, RELATION_INSTMIXIN
 *     or RELATION_INSTFILTER for a class (obj is then the class record).
 *     The given list replaces the registrations as a whole.
 *
 * Results:
 *     TCL_OK with the result untouched, or TCL_ERROR with the message of
 *     the first element that could not be registered; the elements before
 *     it stay registered.
 *
 * Side effects:
 *     Replaces the registrations and back references; invalidates or
 *     recomputes the mixin and filter orders concerned. Resolving mixin
 *     names may run the class-loading hook.
 *
 *----------------------------------------------------------------------
 */
int
SetMixinFilterRelation(
    Tcl_Interp *interp, int kind, QuarnObject *obj, int objc, Tcl_Obj *const elemv[])
{
    /* Scripts run while resolving may change the list value the elements
     * came from; hold the elements and the receiver. */
    std::vector<Tcl_Obj *> elements(elemv, elemv + objc);
    for (Tcl_Obj *element : elements) {
        Tcl_IncrRefCount(element); /* Released below. */
    }
    ObjectHold hold(obj);

    int result = TCL_ERROR;
    switch (kind) {
    case RELATION_MIXIN:
        result = SetObjectMixins(interp, obj, elements);
        break;
    case RELATION_INSTMIXIN:
        result = IsClass(obj) ? SetClassInstmixins(interp, AsClass(obj), elements)
                              : QuarnObjErrType(interp, obj->nameObj, "Class");
        break;
    case RELATION_FILTER:
        result = SetObjectFilters(interp, obj, elements);
        break;
    case RELATION_INSTFILTER:
        result = IsClass(obj) ? SetClassInstfilters(interp, AsClass(obj), elements)
                              : QuarnObjErrType(interp, obj->nameObj, "Class");
        break;
    default:
        result = QuarnErrMsg(interp, "unknown registration relation", TCL_STATIC);
        break;
    }
    for (Tcl_Obj *element : elements) {
        Tcl_DecrRefCount(element);
    }
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * FindFilterMethod --
 *
 *     The filter lookup: the per-object mixins of startObj, the instmixins
 *     of the start class (startObj's class when startObj is given), the
 *     per-object methods of startObj, the precedence order of the start
 *     class and finally that of the start class's own class.
 *
 * Results:
 *     The method's command or nullptr; *ownerPtr is the mixin class or
 *     class where it was found, or startObj for a per-object method.
 *
 *----------------------------------------------------------------------
 */
Tcl_Command
FindFilterMethod(
    Tcl_Interp * /* unused */,
    const char *name,
    QuarnObject *startObj,
    QuarnClass *startCl,
    QuarnClass **ownerPtr)
{
    *ownerPtr = nullptr;
    if (startObj) {
        startCl = startObj->objClass;
        if (startObj->options && startObj->options->mixins) {
            if (Tcl_Command cmd =
                    SearchMixinsForFilter(startObj->options->mixins, name, ownerPtr)) {
                return cmd;
            }
        }
    }
    if (startCl && startCl->classOptions && startCl->classOptions->instmixins) {
        if (Tcl_Command cmd =
                SearchMixinsForFilter(startCl->classOptions->instmixins, name, ownerPtr)) {
            return cmd;
        }
    }
    if (startObj && startObj->ns) {
        if (Tcl_Command cmd = LookupMethodInNs(name, startObj->ns)) {
            *ownerPtr = AsClass(startObj);
            return cmd;
        }
    }
    if (startCl) {
        Tcl_Command cmd = nullptr;
        if (QuarnClass *found = LookupMethodInOrder(startCl, name, &cmd)) {
            *ownerPtr = found;
            return cmd;
        }
        if (QuarnClass *meta = startCl->object.objClass) {
            if (QuarnClass *found = LookupMethodInOrder(meta, name, &cmd)) {
                *ownerPtr = found;
                return cmd;
            }
        }
    }
    return nullptr;
}

/* ---------------------------------------------------------------------
 * Invalidation
 * ------------------------------------------------------------------- */

void
InvalidateObjectOrders(QuarnObject *obj)
{
    DiscardOrders(obj);
}

/*
 *----------------------------------------------------------------------
 *
 * InvalidateMixinOrders --
 *
 *     Discards the mixin orders that may depend on cl: those of the
 *     instances of cl and its subclasses, of the objects that have one of
 *     them as per-object mixin, and the same for every class that uses cl
 *     (or a class using it, and so on) as instmixin.
 *
 * Side effects:
 *     The orders (and the filter orders built from them) are recomputed
 *     on next use.
 *
 *----------------------------------------------------------------------
 */
void
InvalidateMixinOrders(Tcl_Interp *interp, QuarnClass *cl)
{
    for (QuarnClass *k : ClassAndSubclasses(cl)) {
        DiscardOrdersOfMixinUsers(k);
        for (QuarnObject *inst : InstancesOf(k)) {
            DiscardOrders(inst);
        }
    }
    for (QuarnClass *k : AffectedClasses(interp, cl)) {
        DiscardOrdersOfMixinUsers(k);
        for (QuarnObject *inst : InstancesOf(k)) {
            DiscardOrders(inst);
        }
    }
}

/*
 *----------------------------------------------------------------------
 *
 * InvalidateFilterOrders --
 *
 *     Re-resolves the filter registrations of cl, its subclasses and
 *     their instances by name, and discards the filter orders of those
 *     instances and of every object that sees cl's methods or instfilters
 *     through a mixin.
 *
 *----------------------------------------------------------------------
 */
void
InvalidateFilterOrders(Tcl_Interp *interp, QuarnClass *cl)
{
    for (QuarnClass *k : ClassAndSubclasses(cl)) {
        if (k->classOptions) {
            ReresolveFilters(interp, &k->classOptions->instfilters, nullptr, k);
        }
        for (QuarnObject *inst : InstancesOf(k)) {
            FreeFilterOrder(inst);
            if (inst->options) {
                ReresolveFilters(interp, &inst->options->filters, inst, nullptr);
            }
        }
    }
    for (QuarnClass *k : AffectedClasses(interp, cl)) {
        if (k->classOptions) {
            for (CommandList *u = k->classOptions->objectMixinUsers; u; u = u->next) {
                if (QuarnObject *user = GetObjectFromCmd(u->cmdPtr)) {
                    FreeFilterOrder(user);
                }
            }
        }
        for (QuarnObject *inst : InstancesOf(k)) {
            FreeFilterOrder(inst);
        }
    }
}

/*
 *----------------------------------------------------------------------
 *
 * DropFiltersOwnedBy --
 *
 *     Removes from the instfilters of cl and its subclasses, and from the
 *     per-object filters of their instances, every registration whose
 *     owner is `owner`.
 *
 *----------------------------------------------------------------------
 */
void
DropFiltersOwnedBy(QuarnClass *cl, QuarnClass *owner)
{
    auto dropFrom = [owner](CommandList **list) {
        CommandList **link = list;
        while (*link) {
            CommandList *entry = *link;
            if (entry->owner == owner) {
                *link = entry->next;
                CommandListDeleteEntry(entry, ReleaseFilterEntry);
            } else {
                link = &entry->next;
            }
        }
    };
    for (QuarnClass *k : ClassAndSubclasses(cl)) {
        if (k->classOptions) {
            dropFrom(&k->classOptions->instfilters);
        }
        for (QuarnObject *inst : InstancesOf(k)) {
            FreeFilterOrder(inst);
            if (inst->options) {
                dropFrom(&inst->options->filters);
            }
        }
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CollectInstmixinUsers --
 *
 *     Collects into `set` (keyed by class record) the classes affected
 *     through cl as an instmixin. With includeSelf: cl, its subclasses,
 *     the classes using any of them as instmixin, their subclasses, and so
 *     on; without it only what is reached through the back references.
 *     With appendResult, the name of every class entered (that matches
 *     pattern, when given) is appended to the result as a list element.
 *
 * Results:
 *     1 when stopAt was met (the walk ends there), otherwise 0.
 *
 *----------------------------------------------------------------------
 */
int
CollectInstmixinUsers(
    Tcl_Interp *interp,
    Tcl_HashTable *set,
    QuarnClass *cl,
    bool includeSelf,
    bool appendResult,
    const char *pattern,
    QuarnClass *stopAt)
{
    return CollectUsers(interp, set, cl, includeSelf, appendResult, pattern, stopAt);
}

/* ---------------------------------------------------------------------
 * Back references
 * ------------------------------------------------------------------- */

void
DropObjectMixinRefs(Tcl_Command objCmd, CommandList *mixins)
{
    if (!objCmd) {
        return;
    }
    for (CommandList *m = mixins; m; m = m->next) {
        QuarnClass *mixin = GetClassFromCmd(m->cmdPtr);
        if (mixin && mixin->classOptions) {
            RemoveCommand(&mixin->classOptions->objectMixinUsers, objCmd, nullptr);
        }
    }
}

void
DropClassMixinRefs(Tcl_Command clCmd, CommandList *instmixins)
{
    if (!clCmd) {
        return;
    }
    for (CommandList *m = instmixins; m; m = m->next) {
        QuarnClass *mixin = GetClassFromCmd(m->cmdPtr);
        if (mixin && mixin->classOptions) {
            RemoveCommand(&mixin->classOptions->classMixinUsers, clCmd, nullptr);
        }
    }
}

void
DropMixinFromObjects(Tcl_Command clCmd, CommandList *users)
{
    for (CommandList *u = users; u; u = u->next) {
        QuarnObject *user = GetObjectFromCmd(u->cmdPtr);
        if (user && user->options) {
            RemoveCommand(&user->options->mixins, clCmd, ReleaseGuard);
            DiscardOrders(user);
        }
    }
}

void
DropMixinFromClasses(Tcl_Command clCmd, CommandList *users)
{
    for (CommandList *u = users; u; u = u->next) {
        QuarnClass *user = GetClassFromCmd(u->cmdPtr);
        if (user && user->classOptions) {
            RemoveCommand(&user->classOptions->instmixins, clCmd, ReleaseGuard);
            DiscardOrders(AsObject(user));
        }
    }
}

/* ---------------------------------------------------------------------
 * Guard methods
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * ObjMixinguardMethod --
 *
 *     Implements "obj mixinguard mixin guards": replaces the guard of a
 *     per-object mixin (an empty guard removes it).
 *
 *----------------------------------------------------------------------
 */
int
ObjMixinguardMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnObject *obj = Receiver(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 3) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "mixinguard mixin guards");
    }
    CommandList *entry =
        FindMixinEntry(interp, objv[1], obj->options ? obj->options->mixins : nullptr);
    if (!entry) {
        return QuarnVarErrMsg(
            interp, "Mixinguard: can't find mixin ", Tcl_GetString(objv[1]), " on ",
            ObjectName(obj), nullptr);
    }
    SetGuard(interp, entry, objv[2]);
    DiscardOrders(obj);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjFilterguardMethod --
 *
 *     Implements "obj filterguard filtername filterGuards".
 *
 *----------------------------------------------------------------------
 */
int
ObjFilterguardMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnObject *obj = Receiver(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 3) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "filterguard filtername filterGuards");
    }
    CommandList *entry =
        obj->options ? CommandListFindName(interp, Tcl_GetString(objv[1]), obj->options->filters)
                     : nullptr;
    if (!entry) {
        return QuarnVarErrMsg(
            interp, "Filterguard: can't find filter ", Tcl_GetString(objv[1]), " on ",
            ObjectName(obj), nullptr);
    }
    SetGuard(interp, entry, objv[2]);
    FreeFilterOrder(obj);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ClassInstmixinguardMethod --
 *
 *     Implements "cl instmixinguard mixin guard".
 *
 *----------------------------------------------------------------------
 */
int
ClassInstmixinguardMethod(
    ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnClass *cl = ClassReceiver(clientData);
    if (!cl) {
        return QuarnObjErrType(interp, objv[0], "Class");
    }
    if (objc != 3) {
        return QuarnObjErrArgCnt(interp, cl->object.nameObj, "instmixinguard mixin guard");
    }
    CommandList *entry =
        FindMixinEntry(interp, objv[1], cl->classOptions ? cl->classOptions->instmixins : nullptr);
    if (!entry) {
        return QuarnVarErrMsg(
            interp, "Instmixinguard: can't find mixin ", Tcl_GetString(objv[1]), " on ",
            ClassName(cl), nullptr);
    }
    SetGuard(interp, entry, objv[2]);
    InvalidateMixinOrders(interp, cl);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ClassInstfilterguardMethod --
 *
 *     Implements "cl instfilterguard filtername filterGuard".
 *
 *----------------------------------------------------------------------
 */
int
ClassInstfilterguardMethod(
    ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnClass *cl = ClassReceiver(clientData);
    if (!cl) {
        return QuarnObjErrType(interp, objv[0], "Class");
    }
    if (objc != 3) {
        return QuarnObjErrArgCnt(
            interp, cl->object.nameObj, "instfilterguard filtername filterGuard");
    }
    CommandList *entry =
        cl->classOptions
            ? CommandListFindName(interp, Tcl_GetString(objv[1]), cl->classOptions->instfilters)
            : nullptr;
    if (!entry) {
        return QuarnVarErrMsg(
            interp, "Instfilterguard: can't find filter ", Tcl_GetString(objv[1]), " on ",
            ClassName(cl), nullptr);
    }
    SetGuard(interp, entry, objv[2]);
    InvalidateFilterOrders(interp, cl);
    return TCL_OK;
}

/* ---------------------------------------------------------------------
 * Lookups
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * ObjFiltersearchMethod --
 *
 *     Implements "obj filtersearch name": the description of the first
 *     filter of obj's filter order with that name.
 *
 * Results:
 *     The list {owner kind name}, or the empty result.
 *
 *----------------------------------------------------------------------
 */
int
ObjFiltersearchMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnObject *obj = Receiver(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "filtersearch name");
    }
    Tcl_ResetResult(interp);
    if (!(obj->flags & FILTERS_CURRENT)) {
        RefreshFilterOrder(interp, obj);
    }
    if (!(obj->flags & FILTERS_PRESENT)) {
        return TCL_OK;
    }
    CommandList *entry = CommandListFindName(interp, Tcl_GetString(objv[1]), obj->filterOrder);
    if (!entry) {
        return TCL_OK;
    }
    QuarnObject *ownerObj = entry->owner ? AsObject(entry->owner) : obj;
    bool classOwner = ownerObj != obj && IsClass(ownerObj);
    Tcl_SetObjResult(
        interp, MethodDescription(
                    interp, CommandTail(entry->cmdPtr), classOwner ? nullptr : ownerObj,
                    classOwner ? AsClass(ownerObj) : nullptr, entry->cmdPtr));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjProcsearchMethod --
 *
 *     Implements "obj procsearch name": the method a call of name would
 *     reach, filters left aside: from the mixin order, the per-object
 *     methods or the precedence order of obj's class.
 *
 * Results:
 *     The list {owner kind name}, or the empty result.
 *
 *----------------------------------------------------------------------
 */
int
ObjProcsearchMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnObject *obj = Receiver(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "procsearch name");
    }
    const char *name = Tcl_GetString(objv[1]);
    Tcl_ResetResult(interp);
    if (!(obj->flags & MIXINS_CURRENT)) {
        RefreshMixinOrder(interp, obj);
    }
    Tcl_Command cmd = nullptr;
    QuarnClass *cl = nullptr;
    for (CommandList *m = obj->mixinOrder; m && !cmd; m = m->next) {
        if (QuarnClass *mixin = GetClassFromCmd(m->cmdPtr)) {
            cl = LookupMethodInOrder(mixin, name, &cmd);
        }
    }
    if (!cmd && obj->ns) {
        cmd = LookupMethodInNs(name, obj->ns);
        cl = nullptr;
    }
    if (!cmd && obj->objClass) {
        cl = LookupMethodInOrder(obj->objClass, name, &cmd);
    }
    if (cmd) {
        Tcl_SetObjResult(interp, MethodDescription(interp, name, obj, cl, cmd));
    }
    return TCL_OK;
}

} // namespace quarn
