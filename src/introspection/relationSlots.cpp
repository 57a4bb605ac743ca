/*
 * relationSlots.cpp --
 *
 *     The add and delete methods of the relation slots, the slot objects
 *     behind the relation methods superclass, class, mixin, filter,
 *     instmixin and instfilter: "o mixin add M ?pos?" inserts one entry
 *     into the relation, "o mixin delete M" removes one (or every entry
 *     matching a glob pattern). The built-in script aliases the commands
 *     of ::quarn::slotcmd onto ::quarn::InfoSlot (entries without guards)
 *     and ::quarn::InterceptorSlot (entries that keep their guards).
 *
 *     A method reads the relation as info does and writes the whole new
 *     list through ::quarn::setrelation, the command the slots' assign
 *     method is an alias of. It calls the listing and setrelation
 *     directly rather than through the object's info and property
 *     methods: nothing but the registration changes, and filters or
 *     mixins of the object see no info or property call of their own.
 *     When the object word names no object command directly, or the
 *     property is no relation these functions read, the reading and the
 *     writing are evaluated as Tcl commands in ::quarn, where the method
 *     bodies of the slot classes run; so is the writing when the slot's
 *     assign method is not setrelation.
 */
#include "introspection/introspection.h"
#include <quarn.h>
#include "core/objectScope.h"
#include "dispatch/dispatch.h"
#include "relations/relations.h"

#include <cstring>
#include <vector>

namespace quarn {
namespace {

/* A value held for the life of a block, that can be replaced. */
class HeldValue {
  public:
    HeldValue() = default;
    HeldValue(const HeldValue &) = delete;
    HeldValue &operator=(const HeldValue &) = delete;
    ~HeldValue() { Set(nullptr); }
    void Set(Tcl_Obj *value)
    {
        if (value) {
            Tcl_IncrRefCount(value);
        }
        if (held) {
            Tcl_DecrRefCount(held);
        }
        held = value;
    }
    Tcl_Obj *get() const { return held; }

  private:
    Tcl_Obj *held = nullptr; /* One reference, released by Set and the destructor. */
};

/* Holds the memory of a record found part way through a block, from then
 * on until the block ends. */
class LaterHold {
  public:
    LaterHold() = default;
    LaterHold(const LaterHold &) = delete;
    LaterHold &operator=(const LaterHold &) = delete;
    ~LaterHold()
    {
        if (held) {
            ReleaseObjectRecord(held);
        }
    }
    void Take(QuarnObject *obj)
    {
        if (obj && !held) {
            obj->refCount++; /* Released by the destructor. */
            held = obj;
        }
    }

  private:
    QuarnObject *held = nullptr;
};

/* What one call of a slot method works on. */
struct SlotCall {
    Tcl_Interp *interp;
    QuarnRuntimeState *rs;
    QuarnObject *slot; /* The receiving slot; held by the caller. */
    bool guards;       /* InterceptorSlot: entries keep their guards. */
    Tcl_Obj *objWord;  /* The object as given. */
    Tcl_Obj *prop;     /* The property (the relation's name). */
    /* The object, found when the relation is read; nullptr when the words
     * go through Tcl (kind < 0). Held by `hold` from then on. */
    QuarnObject *obj;
    int kind; /* RelationType, or -1: through Tcl. */
};

inline bool
Qualified(const char *name)
{
    return name[0] == ':' && name[1] == ':';
}

/* Reads an instance variable of the slot as its parameter command does
 * ("::quarn::my multivalued"). TCL_OK with the value in *valuePtr. */
int
SlotParameter(SlotCall &c, MethodNameIndex name, HeldValue *valuePtr)
{
    if (ObjectVarGetSet(c.interp, c.slot, MethodName(c.rs, name), nullptr) != TCL_OK) {
        return TCL_ERROR;
    }
    valuePtr->Set(Tcl_GetObjResult(c.interp));
    return TCL_OK;
}

/* Element 0 of a list value, as lindex answers it (an empty value for an
 * empty list). A value whose text holds no character of list syntax is
 * its own first element; it is answered without parsing, which would
 * replace the representation of a shared name value. */
int
FirstElement(Tcl_Interp *interp, Tcl_Obj *value, HeldValue *elementPtr)
{
    const char *text = Tcl_GetString(value);
    if (text[0] && !std::strpbrk(text, " \t\n\v\f\r{}\"\\")) {
        elementPtr->Set(value);
        return TCL_OK;
    }
    ObjRef copy(Tcl_DuplicateObj(value));
    Tcl_Obj *element = nullptr;
    if (Tcl_ListObjIndex(interp, copy.get(), 0, &element) != TCL_OK) {
        return TCL_ERROR;
    }
    elementPtr->Set(element ? element : Tcl_NewObj());
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * QualifyInCaller --
 *
 *     A relative class name qualified in the namespace the property
 *     method was called from: the current namespace (a built-in method
 *     pushes no frame); while that is ::quarn, where the object system's
 *     own methods run, the namespace of the frame that called further
 *     up, as ::quarn::__qualify answers in a method of ::quarn.
 *
 * Results:
 *     A new value without references.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
QualifyInCaller(SlotCall &c, Tcl_Obj *name)
{
    Tcl_Namespace *ns = Tcl_GetCurrentNamespace(c.interp);
    CallFrame *frame = I(c.interp)->framePtr;
    while (ns == c.rs->rootNs) {
        if (frame) {
            ns = reinterpret_cast<Tcl_Namespace *>(frame->nsPtr);
            frame = frame->callerPtr;
        } else {
            ns = Tcl_GetGlobalNamespace(c.interp);
        }
    }
    Tcl_Obj *result = Tcl_NewStringObj(ns->fullName, -1);
    if (std::strcmp(ns->fullName, "::") != 0) {
        Tcl_AppendToObj(result, "::", 2);
    }
    Tcl_AppendObjToObj(result, name);
    return result;
}

inline bool
NamesObject(Tcl_Interp *interp, Tcl_Obj *name)
{
    return GetObjectFromObj(interp, name, nullptr) == TCL_OK;
}

/* ---------------------------------------------------------------------
 * Reading and writing the relation
 * ------------------------------------------------------------------- */

/* The relation type named exactly by the property, -1 for any other. */
int
RelationOfProperty(Tcl_Obj *prop, bool guards)
{
    static const char *const names[] = {"mixin",      "instmixin", "filter",
                                        "instfilter", "class",     "superclass"};
    static_assert(
        RELATION_MIXIN == 0 && RELATION_INSTMIXIN == 1 && RELATION_FILTER == 2 &&
        RELATION_INSTFILTER == 3 && RELATION_CLASS == 4 && RELATION_SUPERCLASS == 5);
    const char *text = Tcl_GetString(prop);
    /* Only mixins and filters have guards to list. */
    int count = guards ? RELATION_CLASS : RELATION_SUPERCLASS + 1;
    for (int kind = 0; kind < count; kind++) {
        if (std::strcmp(text, names[kind]) == 0) {
            return kind;
        }
    }
    return -1;
}

/* The object command the word names as a command of the method body
 * would find it (relative names from ::quarn, then globally); nullptr
 * for any other command or none. */
QuarnObject *
ObjectOfWord(SlotCall &c)
{
    const char *name = Tcl_GetString(c.objWord);
    QuarnObject *obj = nullptr;
    if (Qualified(name)) {
        if (GetObjectFromObj(c.interp, c.objWord, &obj) != TCL_OK) {
            obj = nullptr;
        }
    } else if (c.rs->rootNs) {
        obj = GetObjectFromCmd(Tcl_FindCommand(c.interp, name, c.rs->rootNs, 0));
    }
    return obj && obj->ownerInterp ? obj : nullptr;
}

/* Evaluates words as a command of a method body of the slot classes:
 * command names are resolved from ::quarn. */
int
EvalInSlotNamespace(SlotCall &c, int objc, Tcl_Obj *const objv[])
{
    Tcl_Namespace *ns = c.rs->rootNs ? c.rs->rootNs : Tcl_GetGlobalNamespace(c.interp);
    Tcl_CallFrame frame;
    if (Tcl_PushCallFrame(c.interp, &frame, ns, 0) != TCL_OK) {
        return TCL_ERROR;
    }
    int result = Tcl_EvalObjv(c.interp, objc, objv, 0);
    Tcl_PopCallFrame(c.interp);
    return result;
}

/* "info superclass" order: stored most recently added first. */
Tcl_Obj *
ListSuperclasses(QuarnClass *cl)
{
    std::vector<Tcl_Obj *> names;
    for (ClassList *s = cl->superClasses; s; s = s->next) {
        names.push_back(s->cl->object.nameObj);
    }
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        Tcl_ListObjAppendElement(nullptr, listObj, *it);
    }
    return listObj;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadRelation --
 *
 *     The value "$obj info $prop" (with -guards for an InterceptorSlot)
 *     answers: listed directly when the word names an object and the
 *     property is a relation of it, else by evaluating the info call.
 *     Finds c.obj and c.kind.
 *
 * Results:
 *     TCL_OK with the list in *listPtr, or TCL_ERROR with a message.
 *
 *----------------------------------------------------------------------
 */
int
ReadRelation(SlotCall &c, HeldValue *listPtr)
{
    c.obj = ObjectOfWord(c);
    c.kind = c.obj ? RelationOfProperty(c.prop, c.guards) : -1;
    QuarnObject *obj = c.obj;
    QuarnClass *cl = IsClass(obj) ? AsClass(obj) : nullptr;
    ClassOptions *clOpt = cl ? cl->classOptions : nullptr;
    ClassArgument all{nullptr, nullptr};
    switch (c.kind) {
    case RELATION_MIXIN:
        listPtr->Set(
            obj->options ? ListMixins(obj->options->mixins, &all, c.guards) : Tcl_NewObj());
        return TCL_OK;
    case RELATION_FILTER:
        listPtr->Set(
            obj->options ? ListFilters(c.interp, obj->options->filters, nullptr, c.guards, false)
                         : Tcl_NewObj());
        return TCL_OK;
    case RELATION_CLASS:
        /* A value of its own: the list operations that follow would
         * replace the representation of the class's name value. */
        listPtr->Set(obj->objClass ? Tcl_NewStringObj(ClassName(obj->objClass), -1) : Tcl_NewObj());
        return TCL_OK;
    case RELATION_INSTMIXIN:
        if (!cl) {
            break;
        }
        listPtr->Set(clOpt ? ListMixins(clOpt->instmixins, &all, c.guards) : Tcl_NewObj());
        return TCL_OK;
    case RELATION_INSTFILTER:
        if (!cl) {
            break;
        }
        listPtr->Set(
            clOpt ? ListFilters(c.interp, clOpt->instfilters, nullptr, c.guards, false)
                  : Tcl_NewObj());
        return TCL_OK;
    case RELATION_SUPERCLASS:
        if (!cl) {
            break;
        }
        listPtr->Set(ListSuperclasses(cl));
        return TCL_OK;
    default:
        break;
    }
    /* An object that is no class has no inst* relation or superclass of
     * its own: its info method gives the message. */
    c.obj = nullptr;
    c.kind = -1;
    ObjRef guardsWord(c.guards ? Tcl_NewStringObj("-guards", -1) : nullptr);
    Tcl_Obj *words[4] = {c.objWord, MethodName(c.rs, MN_INFO), c.prop, guardsWord.get()};
    if (EvalInSlotNamespace(c, c.guards ? 4 : 3, words) != TCL_OK) {
        return TCL_ERROR;
    }
    listPtr->Set(Tcl_GetObjResult(c.interp));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * AssignIsSetRelation --
 *
 *     Whether the slot's assign method, which the property method calls
 *     with the new list, is ::quarn::setrelation as the slot's dispatch
 *     would find it: no mixin class defines assign, no filter or
 *     assertion check takes part, and the per-object or class method is
 *     the alias of setrelation (as for every relation slot of the object
 *     system; the assign of a plain InfoSlot sets a variable).
 *
 *----------------------------------------------------------------------
 */
bool
AssignIsSetRelation(SlotCall &c)
{
    QuarnObject *slot = c.slot;
    RefreshOrders(c.interp, slot);
    constexpr unsigned short current = MIXINS_CURRENT | FILTERS_CURRENT;
    if ((slot->flags & (current | FILTERS_PRESENT)) != current ||
        (slot->options && slot->options->checkOptions) || !slot->objClass || !slot->ownerInterp) {
        return false;
    }
    Tcl_Obj *assign = MethodName(c.rs, MN_ASSIGN);
    const char *name = Tcl_GetString(assign);
    if (slot->flags & MIXINS_PRESENT) {
        for (CommandList *e = slot->mixinOrder; e; e = e->next) {
            QuarnClass *mixin = GetClassFromCmd(e->cmdPtr);
            if (!mixin || (mixin->classNs && LookupMethodInNs(name, mixin->classNs))) {
                return false;
            }
        }
    }
    Tcl_Command cmd = slot->ns ? LookupMethodInNs(name, slot->ns) : nullptr;
    if (!cmd) {
        CachedLookupMethodInOrder(c.rs, slot->objClass, assign, &cmd);
    }
    auto *cmdPtr = reinterpret_cast<Command *>(cmd);
    return cmdPtr && cmdPtr->objProc == SetRelationCmd && !cmdPtr->objClientData;
}

/* "$obj $prop $list": ::quarn::setrelation when that is what the
 * property method would come to, else the property method evaluated.
 * The result is the one the assignment leaves. */
int
WriteRelation(SlotCall &c, Tcl_Obj *listObj)
{
    ObjRef list(listObj);
    if (c.kind < 0 || !AssignIsSetRelation(c)) {
        Tcl_Obj *words[3] = {c.objWord, c.prop, listObj};
        return EvalInSlotNamespace(c, 3, words);
    }
    /* The object's name value, as the property method passes it on. */
    ObjRef name(c.obj->nameObj);
    /* setrelation reads its command word only for its usage message. */
    Tcl_Obj *words[4] = {c.prop, name.get(), c.prop, listObj};
    Tcl_ResetResult(c.interp);
    return SetRelationCmd(nullptr, c.interp, 4, words);
}

/* A new list: the elements of listObj without the one at index skip. */
Tcl_Obj *
ListWithout(Tcl_Obj *listObj, int skip)
{
    int n = 0;
    Tcl_Obj **elements = nullptr;
    Tcl_ListObjGetElements(nullptr, listObj, &n, &elements);
    Tcl_Obj *result = Tcl_NewListObj(skip, elements);
    Tcl_ListObjReplace(nullptr, result, skip, 0, n - skip - 1, elements + skip + 1);
    return result;
}

/* The names of the entries (element 0 of each, as lindex answers it). */
int
EntryNames(Tcl_Interp *interp, Tcl_Obj *listObj, HeldValue *namesPtr)
{
    int n = 0;
    Tcl_Obj **elements = nullptr;
    if (Tcl_ListObjGetElements(interp, listObj, &n, &elements) != TCL_OK) {
        return TCL_ERROR;
    }
    namesPtr->Set(Tcl_NewListObj(0, nullptr));
    for (int i = 0; i < n; i++) {
        HeldValue name;
        if (FirstElement(interp, elements[i], &name) != TCL_OK) {
            return TCL_ERROR;
        }
        Tcl_ListObjAppendElement(nullptr, namesPtr->get(), name.get());
    }
    return TCL_OK;
}

/* Index of the element equal to value, -1 for none. */
int
FindExact(Tcl_Obj *listObj, Tcl_Obj *value)
{
    int n = 0;
    Tcl_Obj **elements = nullptr;
    Tcl_ListObjGetElements(nullptr, listObj, &n, &elements);
    int length = 0;
    const char *text = Tcl_GetStringFromObj(value, &length);
    for (int i = 0; i < n; i++) {
        int elementLength = 0;
        const char *element = Tcl_GetStringFromObj(elements[i], &elementLength);
        if (elementLength == length &&
            std::memcmp(element, text, static_cast<size_t>(length)) == 0) {
            return i;
        }
    }
    return -1;
}

int
SlotMethodNeedsObject(Tcl_Interp *interp, Tcl_Obj *word)
{
    return QuarnObjErrType(interp, word, "Object");
}

/* ---------------------------------------------------------------------
 * add
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * SlotAdd --
 *
 *     "slot add obj prop value ?pos?": inserts value into the relation
 *     at pos (a list index, 0 by default). The property must be
 *     multivalued and pos a valid index; then a relative class name that
 *     starts the entry (the element type is not empty) is qualified in
 *     the caller's namespace when that names an object.
 *
 * Results:
 *     The result of the assignment, or TCL_ERROR with a message; on
 *     every error the relation is as it was.
 *
 * Side effects:
 *     Reads the slot's variables (traces may run); the assignment may
 *     run the class-loading hook.
 *
 *----------------------------------------------------------------------
 */
int
SlotAdd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], bool guards)
{
    auto *slot = static_cast<QuarnObject *>(clientData);
    if (!slot) {
        return SlotMethodNeedsObject(interp, objv[0]);
    }
    if (objc != 4 && objc != 5) {
        Tcl_WrongNumArgs(interp, 1, objv, "obj prop value ?pos?");
        return TCL_ERROR;
    }
    ObjectHold slotHold(slot);
    SlotCall c{interp, GetRuntimeState(interp), slot, guards, objv[1], objv[2], nullptr, -1};
    Tcl_Obj *value = objv[3];
    ObjRef pos(objc == 5 ? objv[4] : MethodName(c.rs, MN_ZERO));

    /* "if {![::quarn::my multivalued]} ...": a condition's truth. */
    HeldValue multivalued;
    int isMultivalued = 0;
    if (SlotParameter(c, MN_MULTIVALUED, &multivalued) != TCL_OK ||
        Tcl_GetBooleanFromObj(interp, multivalued.get(), &isMultivalued) != TCL_OK) {
        return TCL_ERROR;
    }
    if (!isMultivalued) {
        HeldValue domain;
        if (SlotParameter(c, MN_DOMAIN, &domain) != TCL_OK) {
            return TCL_ERROR;
        }
        return QuarnVarErrMsg(
            interp, "Property ", Tcl_GetString(c.prop), " of ", Tcl_GetString(domain.get()), "->",
            Tcl_GetString(c.objWord), " ist not multivalued", nullptr);
    }
    int index = 0;
    if (TclGetIntForIndex(nullptr, pos.get(), 0, &index) != TCL_OK) {
        return QuarnVarErrMsg(
            interp, "can't add \"", Tcl_GetString(value), "\" to ", Tcl_GetString(c.prop), " of ",
            Tcl_GetString(c.objWord), ": bad position \"", Tcl_GetString(pos.get()),
            "\": must be an integer, end or end-integer", nullptr);
    }

    /* The entry, its class name qualified when the caller's namespace has
     * an object of that name. */
    HeldValue entry;
    entry.Set(value);
    HeldValue name, elementType;
    if (FirstElement(interp, value, &name) != TCL_OK ||
        SlotParameter(c, MN_ELEMENTTYPE, &elementType) != TCL_OK) {
        return TCL_ERROR;
    }
    if (Tcl_GetString(elementType.get())[0] && !Qualified(Tcl_GetString(name.get()))) {
        ObjRef qualified(QualifyInCaller(c, name.get()));
        if (NamesObject(interp, qualified.get())) {
            int n = 0;
            Tcl_Obj **elements = nullptr;
            Tcl_ListObjGetElements(nullptr, value, &n, &elements);
            Tcl_Obj *replaced = Tcl_NewListObj(n, elements);
            Tcl_Obj *first = qualified.get();
            Tcl_ListObjReplace(nullptr, replaced, 0, n > 0 ? 1 : 0, 1, &first);
            entry.Set(replaced);
        }
    }

    HeldValue old;
    if (ReadRelation(c, &old) != TCL_OK) {
        return TCL_ERROR;
    }
    LaterHold objHold;
    objHold.Take(c.obj);
    int length = 0;
    if (Tcl_ListObjLength(interp, old.get(), &length) != TCL_OK) {
        return TCL_ERROR;
    }
    TclGetIntForIndex(nullptr, pos.get(), length, &index);
    index = index < 0 ? 0 : (index > length ? length : index);
    Tcl_Obj *updated = Tcl_DuplicateObj(old.get());
    Tcl_Obj *inserted = entry.get();
    Tcl_ListObjReplace(nullptr, updated, index, 0, 1, &inserted);
    return WriteRelation(c, updated);
}

/* ---------------------------------------------------------------------
 * delete
 * ------------------------------------------------------------------- */

constexpr const char DELETE_ARGUMENTS[] =
    "' for method 'delete': valid arguments -nocomplain:switch obj prop value";

/*
 *----------------------------------------------------------------------
 *
 * ElementOfValue --
 *
 *     The object a value given to delete names, of the element type: a
 *     relative name is qualified in the caller's namespace, else taken
 *     as global.
 *
 * Results:
 *     TCL_OK with the qualified name in *namePtr, or TCL_ERROR with the
 *     message for a value that names no object or one of another type.
 *
 * Side effects:
 *     The istype call may run the class-loading hook.
 *
 *----------------------------------------------------------------------
 */
int
ElementOfValue(SlotCall &c, Tcl_Obj *value, Tcl_Obj *type, HeldValue *namePtr)
{
    Tcl_Interp *interp = c.interp;
    namePtr->Set(value);
    if (!Qualified(Tcl_GetString(value))) {
        namePtr->Set(QualifyInCaller(c, value));
        if (!NamesObject(interp, namePtr->get())) {
            Tcl_Obj *global = Tcl_NewStringObj("::", 2);
            Tcl_AppendObjToObj(global, value);
            namePtr->Set(global);
        }
    }
    QuarnObject *element = nullptr;
    if (GetObjectFromObj(interp, namePtr->get(), &element) != TCL_OK || !element) {
        return QuarnVarErrMsg(
            interp, Tcl_GetString(value), " does not appear to be an object", nullptr);
    }
    /* "$value istype $type", a method call on the element. */
    int result =
        CallBuiltinMethod(element, interp, MethodName(c.rs, MN_ISTYPE), ObjIstypeMethod, 1, &type);
    int isType = 0;
    if (result != TCL_OK ||
        Tcl_GetBooleanFromObj(interp, Tcl_GetObjResult(interp), &isType) != TCL_OK) {
        return TCL_ERROR;
    }
    if (!isType) {
        return QuarnVarErrMsg(
            interp, Tcl_GetString(namePtr->get()), " does not appear to be of type ",
            Tcl_GetString(type), nullptr);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SlotDelete --
 *
 *     "slot delete ?-nocomplain? obj prop value": removes the entry
 *     named value from the relation; a value with "*" or "[" is a glob
 *     pattern and removes every entry it matches. A class name is
 *     qualified (patterns globally) and must name an object of the
 *     element type. Entries are matched by their names, and the ones
 *     that stay keep their guards. -nocomplain is accepted and changes
 *     nothing.
 *
 * Results:
 *     The result of the assignment, or TCL_ERROR with a message; on
 *     every error the relation is as it was.
 *
 * Side effects:
 *     As SlotAdd.
 *
 *----------------------------------------------------------------------
 */
int
SlotDelete(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], bool guards)
{
    auto *slot = static_cast<QuarnObject *>(clientData);
    if (!slot) {
        return SlotMethodNeedsObject(interp, objv[0]);
    }
    /* The switch, repeated at will, up to "--" or the first other word. */
    int j = 1;
    while (j < objc) {
        int length = 0;
        const char *word = Tcl_GetStringFromObj(objv[j], &length);
        if (length == 0 || word[0] != '-') {
            break;
        }
        if (std::strcmp(word, "--") == 0) {
            j++;
            break;
        }
        if (std::strcmp(word, "-nocomplain") != 0) {
            break;
        }
        j++;
    }
    if (objc - j < 3) {
        return QuarnVarErrMsg(interp, "wrong # args", DELETE_ARGUMENTS + 1, nullptr);
    }
    if (objc - j > 3) {
        return QuarnVarErrMsg(
            interp, "unknown argument '", Tcl_GetString(objv[j + 3]), DELETE_ARGUMENTS, nullptr);
    }
    ObjectHold slotHold(slot);
    SlotCall c{interp, GetRuntimeState(interp), slot, guards, objv[j], objv[j + 1], nullptr, -1};
    Tcl_Obj *value = objv[j + 2];

    HeldValue old, names, elementType;
    if (ReadRelation(c, &old) != TCL_OK) {
        return TCL_ERROR;
    }
    LaterHold objHold;
    objHold.Take(c.obj);
    /* Entries are matched by their names: InfoSlot's are names. */
    if (guards) {
        if (EntryNames(interp, old.get(), &names) != TCL_OK) {
            return TCL_ERROR;
        }
    } else {
        int count = 0;
        if (Tcl_ListObjLength(interp, old.get(), &count) != TCL_OK) {
            return TCL_ERROR;
        }
        names.Set(old.get());
    }
    if (SlotParameter(c, MN_ELEMENTTYPE, &elementType) != TCL_OK) {
        return TCL_ERROR;
    }
    bool typed = Tcl_GetString(elementType.get())[0] != '\0';
    int n = 0;
    Tcl_Obj **entries = nullptr;
    Tcl_Obj **entryNames = nullptr;
    Tcl_ListObjGetElements(nullptr, old.get(), &n, &entries);
    Tcl_ListObjGetElements(nullptr, names.get(), &n, &entryNames);

    if (HasGlobChars(Tcl_GetString(value))) {
        HeldValue pattern;
        pattern.Set(value);
        if (typed && !Qualified(Tcl_GetString(value))) {
            Tcl_Obj *global = Tcl_NewStringObj("::", 2);
            Tcl_AppendObjToObj(global, value);
            pattern.Set(global);
        }
        const char *glob = Tcl_GetString(pattern.get());
        Tcl_Obj *keep = Tcl_NewListObj(0, nullptr);
        for (int i = 0; i < n; i++) {
            if (!Tcl_StringMatch(Tcl_GetString(entryNames[i]), glob)) {
                Tcl_ListObjAppendElement(nullptr, keep, entries[i]);
            }
        }
        return WriteRelation(c, keep);
    }

    HeldValue element;
    element.Set(value);
    if (typed && ElementOfValue(c, value, elementType.get(), &element) != TCL_OK) {
        return TCL_ERROR;
    }
    int p = FindExact(names.get(), element.get());
    if (p < 0) {
        return QuarnVarErrMsg(
            interp, Tcl_GetString(element.get()), " is not a ", Tcl_GetString(c.prop), " of ",
            Tcl_GetString(c.objWord), " (valid are: ", Tcl_GetString(names.get()), ")", nullptr);
    }
    return WriteRelation(c, ListWithout(old.get(), p));
}

} // namespace

/* The methods add and delete of ::quarn::InfoSlot and ::quarn::InterceptorSlot. */
int
InfoSlotAddMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return SlotAdd(clientData, interp, objc, objv, false);
}

int
InfoSlotDeleteMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return SlotDelete(clientData, interp, objc, objv, false);
}

int
InterceptorSlotAddMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return SlotAdd(clientData, interp, objc, objv, true);
}

int
InterceptorSlotDeleteMethod(
    ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return SlotDelete(clientData, interp, objc, objv, true);
}

} // namespace quarn
