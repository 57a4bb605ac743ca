/*
 * nonposArgs.cpp --
 *
 *     Non-positional arguments of Tcl-defined methods: parsing and storing
 *     their definitions, binding the actual arguments at call time
 *     (::quarn::interpretNonpositionalArgs) and the built-in checkers of
 *     ::quarn::NonposArgs.
 */
#include "methods/methods.h"
#include "api/quarn.h"
#include "dispatch/dispatch.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {
namespace {

/* Holds one reference for the life of a scope. */
class ObjRef {
  public:
    explicit ObjRef(Tcl_Obj *valueObj) : held(valueObj) { Tcl_IncrRefCount(held); }
    ObjRef(const ObjRef &) = delete;
    ObjRef &operator=(const ObjRef &) = delete;
    ~ObjRef() { Tcl_DecrRefCount(held); }
    Tcl_Obj *get() const { return held; }

  private:
    Tcl_Obj *held;
};

/* The elements of a list, each with a reference held, so that scripts run
 * meanwhile (variable traces, checkers) cannot free them by changing the
 * list value's representation. */
class ElementCopy {
  public:
    ElementCopy() = default;
    ElementCopy(const ElementCopy &) = delete;
    ElementCopy &operator=(const ElementCopy &) = delete;
    ~ElementCopy() { Release(); }
    /* False when the value is not a list. */
    bool Split(Tcl_Obj *listObj)
    {
        Release();
        int n = 0;
        Tcl_Obj **v = nullptr;
        if (Tcl_ListObjGetElements(nullptr, listObj, &n, &v) != TCL_OK) {
            return false;
        }
        items.assign(v, v + n);
        for (Tcl_Obj *e : items) {
            Tcl_IncrRefCount(e);
        }
        return true;
    }
    size_t Size() const { return items.size(); }
    Tcl_Obj *operator[](size_t i) const { return items[i]; }

  private:
    void Release()
    {
        for (Tcl_Obj *e : items) {
            Tcl_DecrRefCount(e);
        }
        items.clear();
    }
    std::vector<Tcl_Obj *> items;
};

/* One parsed definition: {name checkers ?default?}. */
struct NonposArg {
    Tcl_Obj *name;
    Tcl_Obj *checkers;
    Tcl_Obj *defaultValue; /* nullptr without default */
};

inline std::string_view
StringOf(Tcl_Obj *obj)
{
    int length = 0;
    const char *s = Tcl_GetStringFromObj(obj, &length);
    return std::string_view(s, static_cast<size_t>(length));
}

inline bool
IsSwitch(Tcl_Obj *checkers)
{
    return StringOf(checkers) == "switch";
}

void
FreeDefinition(NonposArgsDefinition *def)
{
    Tcl_DecrRefCount(def->nonposArgs);
    Tcl_DecrRefCount(def->ordinaryArgs);
    QuarnFree(def);
}

/* Trims Tcl's white space from both ends. */
std::string_view
Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

/*
 *----------------------------------------------------------------------
 *
 * BuildDefinition --
 *
 *     Turns the specification "-name" or "-name:checker,..." and an
 *     optional default into the stored form {name checkers ?default?}.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
BuildDefinition(Tcl_Obj *specObj, Tcl_Obj *defaultObj)
{
    std::string_view spec = StringOf(specObj).substr(1);
    size_t colon = spec.find(':');
    std::string_view name = spec.substr(0, colon);
    Tcl_Obj *checkersObj;
    if (colon == std::string_view::npos) {
        checkersObj = Tcl_NewObj();
    } else {
        checkersObj = Tcl_NewListObj(0, nullptr);
        std::string_view rest = spec.substr(colon + 1);
        for (;;) {
            size_t comma = rest.find(',');
            std::string_view piece = Trim(rest.substr(0, comma));
            Tcl_ListObjAppendElement(
                nullptr, checkersObj,
                Tcl_NewStringObj(piece.data(), static_cast<int>(piece.size())));
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    Tcl_Obj *words[3] = {
        Tcl_NewStringObj(name.data(), static_cast<int>(name.size())), checkersObj, defaultObj};
    return Tcl_NewListObj(defaultObj ? 3 : 2, words);
}

/*
 *----------------------------------------------------------------------
 *
 * SplitDefinitions --
 *
 *     Reads the stored definitions into args (references held by the
 *     element copies).
 *
 * Results:
 *     False when a stored value does not read as a list.
 *
 *----------------------------------------------------------------------
 */
bool
SplitDefinitions(
    const ElementCopy &defs, std::vector<ElementCopy> &parts, std::vector<NonposArg> &args)
{
    parts = std::vector<ElementCopy>(defs.Size());
    for (size_t i = 0; i < defs.Size(); i++) {
        if (!parts[i].Split(defs[i]) || parts[i].Size() < 2) {
            return false;
        }
        args.push_back({parts[i][0], parts[i][1], parts[i].Size() > 2 ? parts[i][2] : nullptr});
    }
    return true;
}

inline int
SetLocal(Tcl_Interp *interp, Tcl_Obj *nameObj, Tcl_Obj *valueObj)
{
    return Tcl_ObjSetVar2(interp, nameObj, nullptr, valueObj, TCL_LEAVE_ERR_MSG) ? TCL_OK
                                                                                 : TCL_ERROR;
}

/* The variable an ordinary argument binds: its first word when it is a
 * name with a default. */
Tcl_Obj *
OrdinaryName(Tcl_Obj *argObj)
{
    int n = 0;
    Tcl_Obj **v = nullptr;
    if (Tcl_ListObjGetElements(nullptr, argObj, &n, &v) == TCL_OK && n == 2) {
        return v[0];
    }
    return argObj;
}

/* The message of a call that leaves an ordinary argument without value
 * (prefix "wrong # args for method '") or gives too many (prefix "unknown
 * argument '...' for method '"). */
int
ArgumentError(
    Tcl_Interp *interp,
    const std::string &prefix,
    const char *methodName,
    Tcl_Obj *nonposArgs,
    Tcl_Obj *ordinaryArgs)
{
    ObjRef formatted(FormatNonposArgs(nonposArgs));
    return QuarnVarErrMsg(
        interp, prefix.c_str(), methodName, "': valid arguments ", Tcl_GetString(formatted.get()),
        " ", Tcl_GetString(ordinaryArgs), nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * BindDefaults --
 *
 *     Gives every ordinary argument from position k up to (not
 *     including) end its default value.
 *
 * Results:
 *     TCL_OK, or TCL_ERROR with the "wrong # args" message at the first
 *     argument that has no default.
 *
 *----------------------------------------------------------------------
 */
int
BindDefaults(
    Tcl_Interp *interp,
    const ElementCopy &ordinary,
    size_t k,
    size_t end,
    const char *methodName,
    Tcl_Obj *nonposArgs,
    Tcl_Obj *ordinaryArgs)
{
    for (; k < end; k++) {
        int n = 0;
        Tcl_Obj **v = nullptr;
        if (Tcl_ListObjGetElements(nullptr, ordinary[k], &n, &v) != TCL_OK || n != 2) {
            return ArgumentError(
                interp, "wrong # args for method '", methodName, nonposArgs, ordinaryArgs);
        }
        ObjRef nameObj(v[0]);
        ObjRef valueObj(v[1]);
        if (SetLocal(interp, nameObj.get(), valueObj.get()) != TCL_OK) {
            return TCL_ERROR;
        }
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * RunCheckers --
 *
 *     Runs the checkers of every argument that has some: each checker is
 *     called as a method of the checker object (::quarn::nonposArgs
 *     unless "checkobj obj" selected another) with the argument's name
 *     and, when the variable has a value, that value.
 *
 * Results:
 *     TCL_OK, or the first other code of a checker with its result.
 *
 *----------------------------------------------------------------------
 */
int
RunCheckers(Tcl_Interp *interp, const std::vector<NonposArg> &args)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    for (const NonposArg &arg : args) {
        if (StringOf(arg.checkers).empty()) {
            continue;
        }
        ElementCopy checkers;
        if (!checkers.Split(arg.checkers)) {
            continue;
        }
        Tcl_Obj *checkObj = MethodName(rs, MN_NONPOS_OBJ);
        ElementCopy selected; /* Holds the words of a "checkobj obj" checker. */
        for (size_t i = 0; i < checkers.Size(); i++) {
            ElementCopy words;
            if (words.Split(checkers[i]) && words.Size() == 2 && StringOf(words[0]) == "checkobj") {
                selected.Split(checkers[i]);
                checkObj = selected[1];
                continue;
            }
            Tcl_Obj *valueObj = Tcl_ObjGetVar2(interp, arg.name, nullptr, 0);
            Tcl_Obj *cmd[4] = {checkObj, checkers[i], arg.name, valueObj};
            int n = valueObj ? 4 : 3;
            for (int w = 0; w < n; w++) {
                Tcl_IncrRefCount(cmd[w]);
            }
            int result = Tcl_EvalObjv(interp, n, cmd, 0);
            for (int w = 0; w < n; w++) {
                Tcl_DecrRefCount(cmd[w]);
            }
            if (result != TCL_OK) {
                return result;
            }
        }
    }
    return TCL_OK;
}

} // namespace

/* ---------------------------------------------------------------------
 * Definition tables
 * ------------------------------------------------------------------- */

NonposArgsDefinition *
FindNonposDefinition(Tcl_HashTable *table, const char *methodName)
{
    if (!table) {
        return nullptr;
    }
    Tcl_HashEntry *h = Tcl_FindHashEntry(table, methodName);
    return h ? static_cast<NonposArgsDefinition *>(Tcl_GetHashValue(h)) : nullptr;
}

void
RemoveNonposDefinition(Tcl_HashTable *table, const char *methodName)
{
    if (!table) {
        return;
    }
    if (Tcl_HashEntry *h = Tcl_FindHashEntry(table, methodName)) {
        FreeDefinition(static_cast<NonposArgsDefinition *>(Tcl_GetHashValue(h)));
        Tcl_DeleteHashEntry(h);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * FreeNonposDefinitions --
 *
 *     Frees a definition table with all its records.
 *
 * Side effects:
 *     *tablePtr becomes nullptr.
 *
 *----------------------------------------------------------------------
 */
void
FreeNonposDefinitions(Tcl_HashTable **tablePtr)
{
    Tcl_HashTable *table = *tablePtr;
    if (!table) {
        return;
    }
    *tablePtr = nullptr;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h; h = Tcl_NextHashEntry(&search)) {
        FreeDefinition(static_cast<NonposArgsDefinition *>(Tcl_GetHashValue(h)));
    }
    Tcl_DeleteHashTable(table);
    QuarnFree(table);
}

/*
 *----------------------------------------------------------------------
 *
 * ParseNonposArgs --
 *
 *     Parses the non-positional list of method methodName. Each element
 *     is a specification beginning with "-", optionally followed by a
 *     default.
 *
 * Results:
 *     TCL_OK, or TCL_ERROR with a message when the list or one of its
 *     elements is malformed (nothing is stored then).
 *
 * Side effects:
 *     When at least one argument was defined, stores a new definition
 *     record under methodName, replacing an older one; creates the table
 *     when missing.
 *
 *----------------------------------------------------------------------
 */
int
ParseNonposArgs(
    Tcl_Interp *interp,
    Tcl_HashTable **tablePtr,
    const char *methodName,
    Tcl_Obj *nonposList,
    Tcl_Obj *ordinaryArgs,
    bool *definedPtr)
{
    *definedPtr = false;
    ObjRef listHold(nonposList);
    ElementCopy elems;
    if (!elems.Split(nonposList)) {
        return QuarnVarErrMsg(
            interp, "cannot break down non-positional args: ", Tcl_GetString(nonposList), nullptr);
    }
    if (elems.Size() == 0) {
        return TCL_OK;
    }

    ObjRef defsObj(Tcl_NewListObj(0, nullptr));
    for (size_t i = 0; i < elems.Size(); i++) {
        ElementCopy words;
        if (!words.Split(elems[i]) || words.Size() < 1 || words.Size() > 2) {
            return QuarnVarErrMsg(
                interp, "wrong # of elements in non-positional args ",
                "(should be 1 or 2 list elements): ", Tcl_GetString(nonposList), nullptr);
        }
        if (StringOf(words[0]).substr(0, 1) != "-") {
            return QuarnVarErrMsg(
                interp, "non-positional args does not start with '-': ", Tcl_GetString(words[0]),
                " in: ", Tcl_GetString(nonposList), nullptr);
        }
        Tcl_ListObjAppendElement(
            nullptr, defsObj.get(),
            BuildDefinition(words[0], words.Size() == 2 ? words[1] : nullptr));
    }

    if (!*tablePtr) {
        *tablePtr = static_cast<Tcl_HashTable *>(QuarnAlloc(sizeof(Tcl_HashTable)));
        Tcl_InitHashTable(*tablePtr, TCL_STRING_KEYS);
    }
    int isNew = 0;
    Tcl_HashEntry *h = Tcl_CreateHashEntry(*tablePtr, methodName, &isNew);
    if (!isNew) {
        FreeDefinition(static_cast<NonposArgsDefinition *>(Tcl_GetHashValue(h)));
    }
    auto *def = NewZeroed<NonposArgsDefinition>();
    def->nonposArgs = defsObj.get();
    Tcl_IncrRefCount(def->nonposArgs); /* Released in FreeDefinition. */
    def->ordinaryArgs = ordinaryArgs;
    Tcl_IncrRefCount(def->ordinaryArgs); /* Released in FreeDefinition. */
    Tcl_SetHashValue(h, def);
    *definedPtr = true;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * FormatNonposArgs --
 *
 *     The definitions as they would be written: one element per
 *     argument, "-name" with ":" and the checkers joined by "," when it
 *     has checkers, and the default as second word. Definitions that do
 *     not read as lists are left out.
 *
 * Results:
 *     A new list value without references.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
FormatNonposArgs(Tcl_Obj *nonposArgs)
{
    Tcl_Obj *resultObj = Tcl_NewListObj(0, nullptr);
    ElementCopy defs;
    if (!defs.Split(nonposArgs)) {
        return resultObj;
    }
    for (size_t i = 0; i < defs.Size(); i++) {
        ElementCopy parts;
        if (!parts.Split(defs[i]) || parts.Size() < 2) {
            continue;
        }
        Tcl_Obj *specObj = Tcl_NewStringObj("-", 1);
        Tcl_AppendObjToObj(specObj, parts[0]);
        if (!StringOf(parts[1]).empty()) {
            Tcl_AppendToObj(specObj, ":", 1);
            ElementCopy checkers;
            if (checkers.Split(parts[1])) {
                for (size_t c = 0; c < checkers.Size(); c++) {
                    if (c > 0) {
                        Tcl_AppendToObj(specObj, ",", 1);
                    }
                    Tcl_AppendObjToObj(specObj, checkers[c]);
                }
            } else {
                Tcl_AppendObjToObj(specObj, parts[1]);
            }
        }
        Tcl_Obj *words[2] = {specObj, parts.Size() > 2 ? parts[2] : nullptr};
        Tcl_ListObjAppendElement(nullptr, resultObj, Tcl_NewListObj(words[1] ? 2 : 1, words));
    }
    return resultObj;
}

/*
 *----------------------------------------------------------------------
 *
 * InterpretNonposArgsCmd --
 *
 *     Implements "::quarn::interpretNonpositionalArgs args", the second
 *     line of the body of a method with non-positional arguments. Runs in
 *     the method's procedure frame: binds the options, switches and
 *     ordinary arguments of the call to local variables, gives absent
 *     ones their defaults and runs the checkers.
 *
 * Results:
 *     TCL_OK with an empty result; TCL_ERROR with a message for a call
 *     that does not fit the definition; a checker's code and result when
 *     a checker does not answer TCL_OK.
 *
 *----------------------------------------------------------------------
 */
int
InterpretNonposArgsCmd(ClientData /* unused */, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
        return QuarnObjErrArgCnt(interp, nullptr, "::quarn::interpretNonpositionalArgs <args>");
    }
    StackEntry *entry = CurrentStackEntry(interp);
    QuarnObject *self = entry->self;
    if (!self) {
        return QuarnErrMsg(interp, "Non positional args: can't find self/self class", TCL_STATIC);
    }
    ObjRef methodNameObj(Tcl_NewStringObj(entry->cmdPtr ? CommandTail(entry->cmdPtr) : "", -1));
    const char *methodName = Tcl_GetString(methodNameObj.get());
    Tcl_HashTable *table = entry->cl ? entry->cl->instNonposDefinitions : self->nonposDefinitions;
    NonposArgsDefinition *def = FindNonposDefinition(table, methodName);
    if (!def) {
        return QuarnVarErrMsg(
            interp, "Non positional args: can't find hash entry for: ", methodName, nullptr);
    }

    /* The method may be redefined by a trace or a checker while this runs,
     * which frees def: keep its values. */
    ObjRef nonposArgs(def->nonposArgs);
    ObjRef ordinaryArgs(def->ordinaryArgs);
    ElementCopy defs, ordinary, actual;
    std::vector<ElementCopy> defParts;
    std::vector<NonposArg> args;
    if (!defs.Split(nonposArgs.get()) || !ordinary.Split(ordinaryArgs.get()) ||
        !actual.Split(objv[1]) || !SplitDefinitions(defs, defParts, args)) {
        return QuarnVarErrMsg(
            interp, "Cannot split non positional args list: ", methodName, nullptr);
    }

    /* Defaults; a switch without default starts false. */
    for (const NonposArg &arg : args) {
        Tcl_Obj *valueObj = arg.defaultValue;
        if (!valueObj && IsSwitch(arg.checkers)) {
            valueObj = Tcl_NewBooleanObj(0);
        }
        if (valueObj && SetLocal(interp, arg.name, valueObj) != TCL_OK) {
            return TCL_ERROR;
        }
    }

    const size_t nOrdinary = ordinary.Size();
    const bool takesRest = nOrdinary > 0 && StringOf(ordinary[nOrdinary - 1]) == "args";
    Tcl_Obj *argsNameObj = MethodName(GetRuntimeState(interp), MN_ARGS);
    size_t j = 0;

    /* Options, up to "--" or the first word that is not one. */
    while (j < actual.Size()) {
        std::string_view word = StringOf(actual[j]);
        if (word == "--") {
            j++;
            break;
        }
        const NonposArg *option = nullptr;
        if (!word.empty() && word[0] == '-') {
            for (const NonposArg &arg : args) {
                if (StringOf(arg.name) == word.substr(1)) {
                    option = &arg;
                    break;
                }
            }
        }
        if (!option) {
            break;
        }
        if (IsSwitch(option->checkers)) {
            Tcl_Obj *currentObj = Tcl_ObjGetVar2(interp, option->name, nullptr, 0);
            int value = 0;
            if (!currentObj || Tcl_GetBooleanFromObj(nullptr, currentObj, &value) != TCL_OK) {
                return QuarnVarErrMsg(
                    interp, "Non positional arg '", Tcl_GetString(actual[j]), "': no boolean value",
                    nullptr);
            }
            if (SetLocal(interp, option->name, Tcl_NewBooleanObj(!value)) != TCL_OK) {
                return TCL_ERROR;
            }
            j++;
        } else {
            if (j + 1 >= actual.Size()) {
                return QuarnVarErrMsg(
                    interp, "Non positional arg '", Tcl_GetString(actual[j]), "': value missing",
                    nullptr);
            }
            if (SetLocal(interp, option->name, actual[j + 1]) != TCL_OK) {
                return TCL_ERROR;
            }
            j += 2;
        }
    }

    /* Ordinary arguments. */
    size_t k = 0;
    bool restBound = false;
    for (; j < actual.Size(); j++) {
        if (k == nOrdinary) {
            std::string prefix = "unknown argument '";
            prefix += Tcl_GetString(actual[j]);
            prefix += "' for method '";
            return ArgumentError(interp, prefix, methodName, nonposArgs.get(), ordinaryArgs.get());
        }
        if (takesRest && k == nOrdinary - 1) {
            std::vector<Tcl_Obj *> rest;
            for (size_t r = j; r < actual.Size(); r++) {
                rest.push_back(actual[r]);
            }
            if (SetLocal(
                    interp, argsNameObj,
                    Tcl_NewListObj(static_cast<int>(rest.size()), rest.data())) != TCL_OK) {
                return TCL_ERROR;
            }
            restBound = true;
            break;
        }
        ObjRef nameObj(OrdinaryName(ordinary[k]));
        if (SetLocal(interp, nameObj.get(), actual[j]) != TCL_OK) {
            return TCL_ERROR;
        }
        k++;
    }

    /* Arguments left without a value get their defaults. */
    if (!takesRest) {
        if (BindDefaults(
                interp, ordinary, k, nOrdinary, methodName, nonposArgs.get(), ordinaryArgs.get()) !=
            TCL_OK) {
            return TCL_ERROR;
        }
        Tcl_UnsetVar2(interp, "args", nullptr, 0);
    } else if (!restBound) {
        if (BindDefaults(
                interp, ordinary, k, nOrdinary - 1, methodName, nonposArgs.get(),
                ordinaryArgs.get()) != TCL_OK) {
            return TCL_ERROR;
        }
        if (SetLocal(interp, argsNameObj, Tcl_NewObj()) != TCL_OK) {
            return TCL_ERROR;
        }
    }

    int result = RunCheckers(interp, args);
    if (result != TCL_OK) {
        return result;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/* ---------------------------------------------------------------------
 * The built-in checkers of ::quarn::NonposArgs
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * NonposRequiredMethod --
 *
 *     Implements the checker "required name ?value?": fails when the
 *     argument got no value.
 *
 *----------------------------------------------------------------------
 */
int
NonposRequiredMethod(
    ClientData clientData, /* Receiving checker object. */
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    if (!clientData) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 2 && objc != 3) {
        return QuarnObjErrArgCnt(
            interp, nullptr, "::quarn::nonposArgs required <args> ?currentValue?");
    }
    if (objc == 2) {
        return QuarnVarErrMsg(
            interp, "required arg: '", Tcl_GetString(objv[1]), "' missing", nullptr);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * NonposSwitchMethod --
 *
 *     Implements the checkers "boolean name ?value?" and "switch name
 *     ?value?": a given value must be a boolean. The test converts a
 *     copy, so that the caller's value keeps its representation.
 *
 *----------------------------------------------------------------------
 */
int
NonposSwitchMethod(
    ClientData clientData, /* Receiving checker object. */
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    if (!clientData) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 2 && objc != 3) {
        return QuarnObjErrArgCnt(interp, nullptr, "::quarn::nonposArgs boolean name ?value?");
    }
    if (objc == 3) {
        ObjRef copy(Tcl_DuplicateObj(objv[2]));
        int value = 0;
        if (Tcl_GetBooleanFromObj(nullptr, copy.get(), &value) != TCL_OK) {
            return QuarnVarErrMsg(
                interp, "non-positional argument: '", Tcl_GetString(objv[1]), "' with value '",
                Tcl_GetString(objv[2]), "' is not of type boolean", nullptr);
        }
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

} // namespace quarn
