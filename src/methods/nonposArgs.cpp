/*
 * nonposArgs.cpp --
 *
 *     Non-positional arguments of Tcl-defined methods: parsing and storing
 *     their definitions, binding the actual arguments at call time
 *     (::quarn::interpretNonpositionalArgs) and the built-in checkers of
 *     ::quarn::NonposArgs.
 */
#include "methods/methods.h"
#include <quarn.h>
#include "dispatch/dispatch.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace quarn {

/*
 * The call-time form of a definition, built when the method is defined.
 * Every call binds from these arrays instead of splitting the stored lists
 * again. Each variable the call sets has a slot that remembers where the
 * method's procedure frame keeps it among its compiled locals, so that an
 * ordinary local can be set in place, as Tcl's bytecode does for its own
 * variable accesses, instead of being looked up by name.
 */
struct NonposArgsParsed {
    struct LocalSlot {
        Tcl_Obj *nameObj;  /* The variable name; one reference held. */
        Tcl_Obj *localObj; /* The frame's name of compiled local index when the
                            * slot was last resolved (one reference held, so
                            * that the pointer identifies it); nullptr when
                            * that frame had no such compiled local. */
        int index;         /* Index into the frame's compiled locals. */
        bool plain;        /* The name is neither qualified nor an array
                            * element: Tcl looks it up among the compiled
                            * locals. */
    };
    struct Checker {
        Tcl_Obj *wordObj;   /* The checker as stored; one reference held. */
        Tcl_Obj *selectObj; /* For "checkobj obj" the object that runs the
                             * following checkers (one reference held);
                             * nullptr for a checker to run. */
    };
    struct Option {
        LocalSlot var;       /* The local named by the option. */
        const char *name;    /* String of var.nameObj, which is held and shared,
                              * so the string stays. */
        int nameLength;      /* Its length in bytes. */
        Tcl_Obj *defaultObj; /* One reference held; nullptr without default. */
        bool isSwitch;       /* The checker list is exactly "switch". */
        Checker *checkers;   /* Owned; nullptr when the checker list is empty. */
        int checkerCount;    /* Elements of checkers. */
    };
    struct Ordinary {
        LocalSlot var;       /* The local the argument binds. */
        Tcl_Obj *defaultObj; /* The default when the element is a name-default
                              * pair (one reference held); nullptr otherwise. */
    };

    Tcl_Obj *methodNameObj;  /* The name the definition is stored under; one
                              * reference held. */
    bool ordinarySplit;      /* False when the stored ordinary list is no list:
                              * every call fails then. */
    bool takesRest;          /* The last ordinary argument is exactly "args". */
    bool hasCheckers;        /* Some option has a checker list. */
    Option *options;         /* Owned; in definition order. */
    int optionCount;         /* Elements of options (at least one). */
    Ordinary *ordinary;      /* Owned, in list order; nullptr when there are none. */
    int ordinaryCount;       /* Elements of ordinary. */
    LocalSlot argsVar;       /* The local "args". */
    Tcl_Obj *falseObj;       /* The value a switch starts with or toggles to;
                              * one reference held; nullptr without switches. */
    Tcl_Obj *trueObj;        /* Likewise. */
    Tcl_Obj *emptyObj;       /* Value of "args" without trailing words; one
                              * reference held; nullptr unless takesRest. */
    LocalCache *resolvedFor; /* The compiled-local names the slots were last
                              * resolved against; compared, never read. */
};

namespace {

using LocalSlot = NonposArgsParsed::LocalSlot;
using ParsedOption = NonposArgsParsed::Option;

/* The elements of a list, each with a reference held, so that scripts run
 * meanwhile cannot free them by changing the list value's representation.
 * Short lists need no memory of their own. */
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
        if (n > INLINE_COUNT) {
            items = static_cast<Tcl_Obj **>(QuarnAlloc(sizeof(Tcl_Obj *) * static_cast<size_t>(n)));
        }
        for (int i = 0; i < n; i++) {
            items[i] = v[i];
            Tcl_IncrRefCount(items[i]);
        }
        count = n;
        return true;
    }
    int Size() const { return count; }
    Tcl_Obj *operator[](int i) const { return items[i]; }

  private:
    void Release()
    {
        for (int i = 0; i < count; i++) {
            Tcl_DecrRefCount(items[i]);
        }
        if (items != inlineItems) {
            QuarnFree(items);
            items = inlineItems;
        }
        count = 0;
    }
    static constexpr int INLINE_COUNT = 8;
    Tcl_Obj *inlineItems[INLINE_COUNT];
    Tcl_Obj **items = inlineItems;
    int count = 0;
};

/* A value's string, without a call when it has one already. */
inline const char *
StringOf(Tcl_Obj *obj, int *lengthPtr)
{
    if (obj->bytes) {
        *lengthPtr = obj->length;
        return obj->bytes;
    }
    return Tcl_GetStringFromObj(obj, lengthPtr);
}

inline std::string_view
StringOf(Tcl_Obj *obj)
{
    int length = 0;
    const char *s = StringOf(obj, &length);
    return std::string_view(s, static_cast<size_t>(length));
}

inline Tcl_Obj *
Held(Tcl_Obj *obj)
{
    Tcl_IncrRefCount(obj);
    return obj;
}

inline void
ReleaseIf(Tcl_Obj *obj)
{
    if (obj) {
        Tcl_DecrRefCount(obj);
    }
}

inline void
FreeIf(void *memory)
{
    if (memory) {
        QuarnFree(memory);
    }
}

template <typename T>
T *
NewZeroedArray(int n)
{
    if (n <= 0) {
        return nullptr;
    }
    size_t size = sizeof(T) * static_cast<size_t>(n);
    void *p = QuarnAlloc(size);
    std::memset(p, 0, size);
    return static_cast<T *>(p);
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
 *     Turns the option word "-name" or "-name:checker,..." and an
 *     optional default into the stored form {name checkers ?default?}.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
BuildDefinition(Tcl_Obj *optionObj, Tcl_Obj *defaultObj)
{
    std::string_view option = StringOf(optionObj).substr(1);
    size_t colon = option.find(':');
    std::string_view name = option.substr(0, colon);
    Tcl_Obj *checkersObj;
    if (colon == std::string_view::npos) {
        checkersObj = Tcl_NewObj();
    } else {
        checkersObj = Tcl_NewListObj(0, nullptr);
        std::string_view rest = option.substr(colon + 1);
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

/* ---------------------------------------------------------------------
 * The call-time form
 * ------------------------------------------------------------------- */

/* Tcl looks a variable name up among a procedure's compiled locals unless
 * it is qualified or names an array element. */
bool
IsPlainLocalName(std::string_view name)
{
    return name.find("::") == std::string_view::npos && name.find('(') == std::string_view::npos;
}

void
InitSlot(LocalSlot &slot, Tcl_Obj *nameObj)
{
    slot.nameObj = Held(nameObj);
    slot.localObj = nullptr;
    slot.index = -1;
    slot.plain = IsPlainLocalName(StringOf(nameObj));
}

void
ReleaseSlot(LocalSlot &slot)
{
    ReleaseIf(slot.nameObj);
    ReleaseIf(slot.localObj);
}

/*
 *----------------------------------------------------------------------
 *
 * BuildParsed --
 *
 *     Reads the stored definitions (as BuildDefinition made them) and the
 *     ordinary argument list into the call-time form.
 *
 * Results:
 *     A new record with references held on everything it keeps.
 *
 *----------------------------------------------------------------------
 */
NonposArgsParsed *
BuildParsed(Tcl_Obj *defsObj, Tcl_Obj *ordinaryArgs, const char *methodName)
{
    auto *p = NewZeroed<NonposArgsParsed>();
    p->methodNameObj = Held(Tcl_NewStringObj(methodName, -1));
    InitSlot(p->argsVar, Tcl_NewStringObj("args", 4));

    ElementCopy defs;
    defs.Split(defsObj);
    p->optionCount = defs.Size();
    p->options = NewZeroedArray<ParsedOption>(p->optionCount);
    bool anySwitch = false;
    for (int i = 0; i < defs.Size(); i++) {
        ParsedOption &option = p->options[i];
        ElementCopy parts;
        parts.Split(defs[i]); /* {name checkers ?default?}, built above. */
        InitSlot(option.var, parts[0]);
        option.name = StringOf(option.var.nameObj, &option.nameLength);
        option.defaultObj = parts.Size() > 2 ? Held(parts[2]) : nullptr;
        std::string_view checkerList = StringOf(parts[1]);
        option.isSwitch = checkerList == "switch";
        anySwitch = anySwitch || option.isSwitch;
        ElementCopy checkers;
        if (checkerList.empty() || !checkers.Split(parts[1])) {
            continue;
        }
        option.checkerCount = checkers.Size();
        option.checkers = NewZeroedArray<NonposArgsParsed::Checker>(option.checkerCount);
        for (int c = 0; c < checkers.Size(); c++) {
            option.checkers[c].wordObj = Held(checkers[c]);
            ElementCopy words;
            if (words.Split(checkers[c]) && words.Size() == 2 && StringOf(words[0]) == "checkobj") {
                option.checkers[c].selectObj = Held(words[1]);
            }
        }
        p->hasCheckers = p->hasCheckers || option.checkerCount > 0;
    }
    if (anySwitch) {
        p->falseObj = Held(Tcl_NewBooleanObj(0));
        p->trueObj = Held(Tcl_NewBooleanObj(1));
    }

    ElementCopy ordinary;
    p->ordinarySplit = ordinary.Split(ordinaryArgs);
    p->ordinaryCount = ordinary.Size();
    p->ordinary = NewZeroedArray<NonposArgsParsed::Ordinary>(p->ordinaryCount);
    for (int k = 0; k < ordinary.Size(); k++) {
        int n = 0;
        Tcl_Obj **v = nullptr;
        if (Tcl_ListObjGetElements(nullptr, ordinary[k], &n, &v) == TCL_OK && n == 2) {
            /* Take the default first: the name's slot holds both words. */
            p->ordinary[k].defaultObj = Held(v[1]);
            InitSlot(p->ordinary[k].var, v[0]);
        } else {
            InitSlot(p->ordinary[k].var, ordinary[k]);
        }
    }
    p->takesRest = p->ordinaryCount > 0 && StringOf(ordinary[p->ordinaryCount - 1]) == "args";
    if (p->takesRest) {
        p->emptyObj = Held(Tcl_NewObj());
    }
    return p;
}

void
FreeParsed(NonposArgsParsed *p)
{
    for (int i = 0; i < p->optionCount; i++) {
        ParsedOption &option = p->options[i];
        ReleaseSlot(option.var);
        ReleaseIf(option.defaultObj);
        for (int c = 0; c < option.checkerCount; c++) {
            ReleaseIf(option.checkers[c].wordObj);
            ReleaseIf(option.checkers[c].selectObj);
        }
        FreeIf(option.checkers);
    }
    FreeIf(p->options);
    for (int k = 0; k < p->ordinaryCount; k++) {
        ReleaseSlot(p->ordinary[k].var);
        ReleaseIf(p->ordinary[k].defaultObj);
    }
    FreeIf(p->ordinary);
    ReleaseSlot(p->argsVar);
    ReleaseIf(p->methodNameObj);
    ReleaseIf(p->falseObj);
    ReleaseIf(p->trueObj);
    ReleaseIf(p->emptyObj);
    QuarnFree(p);
}

/* Drops one hold on a definition record; the last frees it. */
void
ReleaseDefinition(NonposArgsDefinition *def)
{
    if (--def->refCount > 0) {
        return;
    }
    Tcl_DecrRefCount(def->nonposArgs);
    Tcl_DecrRefCount(def->ordinaryArgs);
    FreeParsed(def->parsed);
    QuarnFree(def);
}

/* ---------------------------------------------------------------------
 * Local variables of the method frame
 * ------------------------------------------------------------------- */

/* One running interpretation: the definition (held), the actual words and
 * the procedure frame whose compiled locals may be set in place (nullptr
 * when every access goes through Tcl's variable lookup). The words are
 * the argument list's own elements until the first access that may run a
 * script (a variable trace could change the list's representation and
 * free its element array); from then on they are copies with references
 * held. */
struct Call {
    Tcl_Interp *interp;        /* Current interpreter. */
    NonposArgsDefinition *def; /* The method's definition; held for the call. */
    NonposArgsParsed *parsed;  /* def->parsed. */
    CallFrame *frame;          /* See DirectFrame; nullptr for lookups by name. */
    Tcl_Obj **words;           /* The actual words. */
    int wordCount;             /* Elements of words. */
    bool pinned;               /* words are held copies. */
    Tcl_Obj *inlineWords[16];  /* Room for the copies of a short list. */
};

/* Makes the words held copies, before something that may run a script. */
void
PinWords(Call &call)
{
    if (call.pinned) {
        return;
    }
    Tcl_Obj **copies = call.inlineWords;
    if (call.wordCount > static_cast<int>(sizeof(call.inlineWords) / sizeof(Tcl_Obj *))) {
        copies = static_cast<Tcl_Obj **>(
            QuarnAlloc(sizeof(Tcl_Obj *) * static_cast<size_t>(call.wordCount)));
    }
    for (int i = 0; i < call.wordCount; i++) {
        copies[i] = call.words[i];
        Tcl_IncrRefCount(copies[i]); /* Released in UnpinWords. */
    }
    call.words = copies;
    call.pinned = true;
}

void
UnpinWords(Call &call)
{
    if (!call.pinned) {
        return;
    }
    for (int i = 0; i < call.wordCount; i++) {
        Tcl_DecrRefCount(call.words[i]);
    }
    if (call.words != call.inlineWords) {
        QuarnFree(call.words);
    }
    call.pinned = false;
}

/*
 * The frame whose compiled locals a call may use directly: the current
 * variable frame when it is a procedure frame with compiled locals and no
 * variable resolver could answer a name before them; otherwise nullptr.
 */
CallFrame *
DirectFrame(Tcl_Interp *interp)
{
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    CallFrame *frame = iPtr->varFramePtr;
    if (!frame || !(frame->isProcCallFrame & FRAME_IS_PROC) || !frame->localCachePtr ||
        !frame->compiledLocals || frame->numCompiledLocals <= 0 ||
        frame->numCompiledLocals > frame->localCachePtr->numVars || iPtr->resolverPtr ||
        (frame->nsPtr && frame->nsPtr->varResProc)) {
        return nullptr;
    }
    return frame;
}

/* Finds the compiled local of the slot's name in frame, as Tcl's lookup
 * by name would (the first local of that name). */
void
ResolveSlot(CallFrame *frame, LocalSlot &slot)
{
    Tcl_Obj *foundObj = nullptr;
    int index = -1;
    if (slot.plain) {
        int length = 0;
        const char *name = StringOf(slot.nameObj, &length);
        Tcl_Obj **names = &frame->localCachePtr->varName0;
        for (int i = 0; i < frame->numCompiledLocals; i++) {
            if (!names[i]) {
                continue;
            }
            int localLength = 0;
            const char *localName = StringOf(names[i], &localLength);
            if (localLength == length && std::memcmp(localName, name, length) == 0) {
                foundObj = names[i];
                index = i;
                break;
            }
        }
    }
    if (foundObj) {
        Tcl_IncrRefCount(foundObj); /* Released by the next resolution or FreeParsed. */
    }
    ReleaseIf(slot.localObj);
    slot.localObj = foundObj;
    slot.index = index;
}

void
ResolveSlots(NonposArgsParsed *p, CallFrame *frame)
{
    p->resolvedFor = frame->localCachePtr;
    for (int i = 0; i < p->optionCount; i++) {
        ResolveSlot(frame, p->options[i].var);
    }
    for (int k = 0; k < p->ordinaryCount; k++) {
        ResolveSlot(frame, p->ordinary[k].var);
    }
    ResolveSlot(frame, p->argsVar);
}

/* The compiled local of the frame that the slot names, or nullptr: the
 * slot holds the local's name value, so an equal pointer is that local. */
inline Var *
SlotVar(const Call &call, const LocalSlot &slot)
{
    CallFrame *frame = call.frame;
    if (frame && slot.localObj && slot.index < frame->numCompiledLocals &&
        (&frame->localCachePtr->varName0)[slot.index] == slot.localObj) {
        return &frame->compiledLocals[slot.index];
    }
    return nullptr;
}

/* SlotVar for a slot that did not match: a slot resolved against other
 * compiled locals (a call in another frame resolved it since) is resolved
 * again. */
Var *
ResolvedSlotVar(const Call &call, LocalSlot &slot)
{
    if (!call.frame || !slot.localObj) {
        return nullptr;
    }
    ResolveSlot(call.frame, slot);
    return SlotVar(call, slot);
}

/* A scalar compiled local without write traces takes a value in place, as
 * Tcl's own store into a compiled local does. */
inline void
StoreInPlace(Var *varPtr, Tcl_Obj *valueObj)
{
    Tcl_Obj *oldObj = varPtr->value.objPtr;
    varPtr->value.objPtr = valueObj;
    Tcl_IncrRefCount(valueObj); /* The variable's reference. */
    ReleaseIf(oldObj);
}

/* SetLocal for everything but a matching, directly writable compiled
 * local: links, arrays, traces and variables outside the compiled locals
 * go through Tcl_ObjSetVar2. */
int
SetLocalSlow(Call &call, LocalSlot &slot, Tcl_Obj *valueObj)
{
    Var *varPtr = ResolvedSlotVar(call, slot);
    if (varPtr && TclIsVarDirectWritable(varPtr)) {
        StoreInPlace(varPtr, valueObj);
        return TCL_OK;
    }
    PinWords(call);
    return Tcl_ObjSetVar2(call.interp, slot.nameObj, nullptr, valueObj, TCL_LEAVE_ERR_MSG)
               ? TCL_OK
               : TCL_ERROR;
}

/* Sets a local variable, with Tcl's message on failure. */
inline int
SetLocal(Call &call, LocalSlot &slot, Tcl_Obj *valueObj)
{
    Var *varPtr = SlotVar(call, slot);
    if (varPtr && TclIsVarDirectWritable(varPtr)) {
        StoreInPlace(varPtr, valueObj);
        return TCL_OK;
    }
    return SetLocalSlow(call, slot, valueObj);
}

/* Reads a local variable without a message; nullptr when it has no value.
 * Read traces fire. */
Tcl_Obj *
GetLocal(Call &call, LocalSlot &slot)
{
    Var *varPtr = SlotVar(call, slot);
    if (!varPtr) {
        varPtr = ResolvedSlotVar(call, slot);
    }
    if (varPtr && !(varPtr->flags & (VAR_ARRAY | VAR_LINK | VAR_TRACED_READ))) {
        return varPtr->value.objPtr;
    }
    PinWords(call);
    return Tcl_ObjGetVar2(call.interp, slot.nameObj, nullptr, 0);
}

/* Unsets a local variable, ignoring a failure. A compiled local without
 * traces, links or array state just loses its value. */
void
UnsetLocal(Call &call, LocalSlot &slot)
{
    Var *varPtr = SlotVar(call, slot);
    if (!varPtr) {
        varPtr = ResolvedSlotVar(call, slot);
    }
    if (varPtr && !(varPtr->flags & (VAR_ARRAY | VAR_LINK | VAR_ALL_TRACES | VAR_SEARCH_ACTIVE |
                                     VAR_TRACE_ACTIVE | VAR_NAMESPACE_VAR))) {
        Tcl_Obj *oldObj = varPtr->value.objPtr;
        varPtr->value.objPtr = nullptr;
        ReleaseIf(oldObj);
        return;
    }
    PinWords(call);
    Tcl_UnsetVar2(call.interp, Tcl_GetString(slot.nameObj), nullptr, 0);
}

/* ---------------------------------------------------------------------
 * Binding the actual arguments
 * ------------------------------------------------------------------- */

/* The message of a call that leaves an ordinary argument without value
 * (wordObj nullptr) or gives the surplus word wordObj. */
int
ArgumentError(const Call &call, Tcl_Obj *wordObj)
{
    ObjRef formatted(FormatNonposArgs(call.def->nonposArgs));
    const char *methodName = Tcl_GetString(call.parsed->methodNameObj);
    const char *definitions = Tcl_GetString(formatted.get());
    const char *ordinary = Tcl_GetString(call.def->ordinaryArgs);
    /* No separator before an empty list of ordinary arguments (the
     * message would end in a space). */
    const char *separator = ordinary[0] != '\0' ? " " : "";
    if (wordObj) {
        return QuarnVarErrMsg(
            call.interp, "unknown argument '", Tcl_GetString(wordObj), "' for method '", methodName,
            "': valid arguments ", definitions, separator, ordinary, nullptr);
    }
    return QuarnVarErrMsg(
        call.interp, "wrong # args for method '", methodName, "': valid arguments ", definitions,
        separator, ordinary, nullptr);
}

/* Option names are short: compare them in place. */
inline bool
SameBytes(const char *a, const char *b, int length)
{
    for (int i = 0; i < length; i++) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

/* The first option of the given name (without its "-"). */
inline ParsedOption *
FindOption(NonposArgsParsed *p, const char *name, int length)
{
    for (int i = 0; i < p->optionCount; i++) {
        ParsedOption &option = p->options[i];
        if (option.nameLength == length && SameBytes(option.name, name, length)) {
            return &option;
        }
    }
    return nullptr;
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
BindDefaults(Call &call, int k, int end)
{
    for (; k < end; k++) {
        NonposArgsParsed::Ordinary &arg = call.parsed->ordinary[k];
        if (!arg.defaultObj) {
            return ArgumentError(call, nullptr);
        }
        if (SetLocal(call, arg.var, arg.defaultObj) != TCL_OK) {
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
RunCheckers(Call &call)
{
    NonposArgsParsed *p = call.parsed;
    Tcl_Obj *defaultCheckObj = MethodName(GetRuntimeState(call.interp), MN_NONPOS_OBJ);
    for (int i = 0; i < p->optionCount; i++) {
        ParsedOption &option = p->options[i];
        Tcl_Obj *checkObj = defaultCheckObj;
        for (int c = 0; c < option.checkerCount; c++) {
            if (option.checkers[c].selectObj) {
                checkObj = option.checkers[c].selectObj;
                continue;
            }
            Tcl_Obj *valueObj = GetLocal(call, option.var);
            Tcl_Obj *cmd[4] = {checkObj, option.checkers[c].wordObj, option.var.nameObj, valueObj};
            int n = valueObj ? 4 : 3;
            for (int w = 0; w < n; w++) {
                Tcl_IncrRefCount(cmd[w]);
            }
            int result = Tcl_EvalObjv(call.interp, n, cmd, 0);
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

/*
 *----------------------------------------------------------------------
 *
 * BindArguments --
 *
 *     The work of ::quarn::interpretNonpositionalArgs once the definition
 *     is found: defaults, options, ordinary arguments, completion and
 *     checkers.
 *
 * Results:
 *     TCL_OK with an empty result, or an error or a checker's code.
 *
 *----------------------------------------------------------------------
 */
int
BindArguments(Call &call)
{
    NonposArgsParsed *p = call.parsed;
    if (call.frame && call.frame->localCachePtr != p->resolvedFor) {
        ResolveSlots(p, call.frame);
    }

    /* Defaults; a switch without default starts false. */
    for (int i = 0; i < p->optionCount; i++) {
        ParsedOption &option = p->options[i];
        Tcl_Obj *valueObj = option.defaultObj;
        if (!valueObj && option.isSwitch) {
            valueObj = p->falseObj;
        }
        if (valueObj && SetLocal(call, option.var, valueObj) != TCL_OK) {
            return TCL_ERROR;
        }
    }

    /* Options, up to "--" or the first word that is not one. */
    int j = 0;
    while (j < call.wordCount) {
        int length = 0;
        const char *word = StringOf(call.words[j], &length);
        if (length == 0 || word[0] != '-') {
            break;
        }
        if (length == 2 && word[1] == '-') {
            j++;
            break;
        }
        ParsedOption *option = FindOption(p, word + 1, length - 1);
        if (!option) {
            break;
        }
        if (option->isSwitch) {
            Tcl_Obj *currentObj = GetLocal(call, option->var);
            int value = 0;
            if (!currentObj || Tcl_GetBooleanFromObj(nullptr, currentObj, &value) != TCL_OK) {
                return QuarnVarErrMsg(
                    call.interp, "Non positional arg '", Tcl_GetString(call.words[j]),
                    "': no boolean value", nullptr);
            }
            if (SetLocal(call, option->var, value ? p->falseObj : p->trueObj) != TCL_OK) {
                return TCL_ERROR;
            }
            j++;
        } else {
            if (j + 1 >= call.wordCount) {
                return QuarnVarErrMsg(
                    call.interp, "Non positional arg '", Tcl_GetString(call.words[j]),
                    "': value missing", nullptr);
            }
            if (SetLocal(call, option->var, call.words[j + 1]) != TCL_OK) {
                return TCL_ERROR;
            }
            j += 2;
        }
    }

    /* Ordinary arguments. */
    int k = 0;
    bool restBound = false;
    for (; j < call.wordCount; j++) {
        if (k == p->ordinaryCount) {
            return ArgumentError(call, call.words[j]);
        }
        if (p->takesRest && k == p->ordinaryCount - 1) {
            Tcl_Obj *restObj = Tcl_NewListObj(call.wordCount - j, call.words + j);
            if (SetLocal(call, p->argsVar, restObj) != TCL_OK) {
                return TCL_ERROR;
            }
            restBound = true;
            break;
        }
        if (SetLocal(call, p->ordinary[k].var, call.words[j]) != TCL_OK) {
            return TCL_ERROR;
        }
        k++;
    }

    /* Arguments left without a value get their defaults. */
    if (!p->takesRest) {
        if (BindDefaults(call, k, p->ordinaryCount) != TCL_OK) {
            return TCL_ERROR;
        }
        UnsetLocal(call, p->argsVar);
    } else if (!restBound) {
        if (BindDefaults(call, k, p->ordinaryCount - 1) != TCL_OK) {
            return TCL_ERROR;
        }
        if (SetLocal(call, p->argsVar, p->emptyObj) != TCL_OK) {
            return TCL_ERROR;
        }
    }

    if (p->hasCheckers) {
        int result = RunCheckers(call);
        if (result != TCL_OK) {
            return result;
        }
    }
    Tcl_ResetResult(call.interp);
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
        ReleaseDefinition(static_cast<NonposArgsDefinition *>(Tcl_GetHashValue(h)));
        Tcl_DeleteHashEntry(h);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * FreeNonposDefinitions --
 *
 *     Frees a definition table with all its records (a record still used
 *     by a running call goes when that call ends).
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
        ReleaseDefinition(static_cast<NonposArgsDefinition *>(Tcl_GetHashValue(h)));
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
 *     is an option word beginning with "-", optionally followed by a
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
    for (int i = 0; i < elems.Size(); i++) {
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
        ReleaseDefinition(static_cast<NonposArgsDefinition *>(Tcl_GetHashValue(h)));
    }
    auto *def = NewZeroed<NonposArgsDefinition>();
    def->nonposArgs = defsObj.get();
    Tcl_IncrRefCount(def->nonposArgs); /* Released in ReleaseDefinition. */
    def->ordinaryArgs = ordinaryArgs;
    Tcl_IncrRefCount(def->ordinaryArgs); /* Released in ReleaseDefinition. */
    def->parsed = BuildParsed(def->nonposArgs, def->ordinaryArgs, methodName);
    def->refCount = 1; /* The table entry's; dropped in ReleaseDefinition. */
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
    for (int i = 0; i < defs.Size(); i++) {
        ElementCopy parts;
        if (!parts.Split(defs[i]) || parts.Size() < 2) {
            continue;
        }
        Tcl_Obj *optionObj = Tcl_NewStringObj("-", 1);
        Tcl_AppendObjToObj(optionObj, parts[0]);
        if (!StringOf(parts[1]).empty()) {
            Tcl_AppendToObj(optionObj, ":", 1);
            ElementCopy checkers;
            if (checkers.Split(parts[1])) {
                for (int c = 0; c < checkers.Size(); c++) {
                    if (c > 0) {
                        Tcl_AppendToObj(optionObj, ",", 1);
                    }
                    Tcl_AppendObjToObj(optionObj, checkers[c]);
                }
            } else {
                Tcl_AppendObjToObj(optionObj, parts[1]);
            }
        }
        Tcl_Obj *words[2] = {optionObj, parts.Size() > 2 ? parts[2] : nullptr};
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
 *     command of the body of a method with non-positional arguments. Runs in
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
    if (!RuntimeStateOrError(interp)) {
        return TCL_ERROR;
    }
    if (objc != 2) {
        return QuarnObjErrArgCnt(interp, nullptr, "::quarn::interpretNonpositionalArgs <args>");
    }
    StackEntry *entry = CurrentStackEntry(interp);
    QuarnObject *self = entry->self;
    if (!self) {
        return QuarnErrMsg(interp, "Non positional args: can't find self/self class", TCL_STATIC);
    }
    /* The name is the command's key in its table: no script runs before it
     * is last used here. */
    const char *methodName = entry->cmdPtr ? CommandTail(entry->cmdPtr) : "";
    Tcl_HashTable *table = entry->cl ? entry->cl->instNonposDefinitions : self->nonposDefinitions;
    NonposArgsDefinition *def = FindNonposDefinition(table, methodName);
    if (!def) {
        return QuarnVarErrMsg(
            interp, "Non positional args: can't find hash entry for: ", methodName, nullptr);
    }
    int wordCount = 0;
    Tcl_Obj **listWords = nullptr;
    if (!def->parsed->ordinarySplit ||
        Tcl_ListObjGetElements(nullptr, objv[1], &wordCount, &listWords) != TCL_OK) {
        return QuarnVarErrMsg(
            interp, "Cannot split non positional args list: ", methodName, nullptr);
    }

    /* A variable trace or checker run while binding may redefine the
     * method, which releases def: hold it. */
    def->refCount++; /* Dropped by ReleaseDefinition below. */
    Call call;
    call.interp = interp;
    call.def = def;
    call.parsed = def->parsed;
    call.frame = DirectFrame(interp);
    call.words = listWords;
    call.wordCount = wordCount;
    call.pinned = false;
    int result = BindArguments(call);
    UnpinWords(call);
    ReleaseDefinition(def);
    return result;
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
