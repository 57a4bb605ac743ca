/*
 * forward.cpp --
 *
 *     Forwarders: methods that pass their call on to another command after
 *     rewriting the argument list with a small "%" substitution language.
 *     The methods "forward" (per object) and "instforward" (per class)
 *     define them; the forwarder command procedure runs them.
 */
#include <quarn.h>
#include "dispatch/dispatch.h"
#include "methods/methods.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace quarn {
namespace {

/* What a word of the definition (the target or a fixed argument) is, told
 * once when the forwarder is defined: a word without "%" passed as it is,
 * the three substitutions every slot's property method uses, or any other
 * "%" word, substituted by SubstituteWord at each call. */
enum class WordKind : unsigned char { LITERAL, SELF, PROC, FIRST_ARG, OTHER };

/* Client data of a forwarder command. The dispatcher writes the receiving
 * object into the first field before each call through the command. */
struct ForwarderRecord {
    QuarnObject *object;
    Tcl_Obj *target; /* Reference held. */
    Tcl_Obj *args;   /* Fixed arguments, or nullptr; reference held. */
    int nrArgs;
    Tcl_Obj *subcommands; /* The -default list, or nullptr; reference held. */
    int nrSubcommands;
    Tcl_Obj *prefix; /* The -methodprefix string, or nullptr; reference held. */
    bool objscope;
    bool verbose;
    bool needObjMap;
    Tcl_ObjCmdProc *objProc; /* The early-bound target, or nullptr. */
    ClientData clientData;
    bool passthrough;
    /* The bound command, kept alive (its reference count) so that a call
     * can tell when it was deleted and its client data is gone. */
    Command *boundCmd;
    /* The object or class the forwarder was defined on, held; it answers
     * for the current object when the command is called without going
     * through the dispatcher. */
    QuarnObject *owner;
    /* The forwarder's own command, by which a call recognises the
     * call-stack entry the dispatcher pushed for it. No reference: it is
     * only compared with the entries' commands, never followed, and the
     * record goes with the command (ForwarderDeleted). */
    Tcl_Command self;
    /* The kinds of the target (element 0) and of the fixed arguments, in
     * their order; owned, freed with the record. */
    WordKind *kinds;
    /* True when every word is LITERAL, SELF, PROC or FIRST_ARG and none
     * has a position: the words are built without SubstituteWord. */
    bool simpleWords;
    /* The calls running through the record, and whether its command was
     * deleted meanwhile: the last call to return frees it then
     * (ForwarderDeleted, ForwarderProc). One interpreter, one thread. */
    int activeCalls;
    bool commandDeleted;
};
static_assert(
    offsetof(ForwarderRecord, object) == 0,
    "InvokeMethod writes the receiver through the client data");

/* The options come before the target: ParseForwarder takes the first word
 * that is no option as the target. */
constexpr const char FORWARD_USAGE[] =
    "forward method ?-default list? ?-methodprefix string? ?-objscope? "
    "?-earlybinding? ?-verbose? ?target? ?args?";
constexpr const char INSTFORWARD_USAGE[] =
    "instforward method ?-default list? ?-methodprefix string? ?-objscope? "
    "?-earlybinding? ?-verbose? ?target? ?args?";

/* Frees a forwarder record (once no call runs through it): releases its
 * values, its reference on the bound command and its hold on the owner,
 * which may free the owner's record. */
void
FreeForwarderRecord(ForwarderRecord *rec)
{
    for (Tcl_Obj *value : {rec->target, rec->args, rec->subcommands, rec->prefix}) {
        if (value) {
            Tcl_DecrRefCount(value);
        }
    }
    if (rec->boundCmd) {
        TclCleanupCommand(rec->boundCmd);
    }
    if (rec->owner) {
        ReleaseObjectRecord(rec->owner);
    }
    if (rec->kinds) {
        QuarnFree(rec->kinds);
    }
    QuarnFree(rec);
}

/* The command's delete procedure; a running call keeps the record until
 * it returns. */
void
ForwarderDeleted(ClientData clientData)
{
    auto *rec = static_cast<ForwarderRecord *>(clientData);
    if (rec->activeCalls > 0) {
        rec->commandDeleted = true;
    } else {
        FreeForwarderRecord(rec);
    }
}

/* ---------------------------------------------------------------------
 * Call
 * ------------------------------------------------------------------- */

/* The output words of one call. Every word holds one reference, released
 * when the call ends; positions exist only when the forwarder uses "%@". */
struct Output {
    Tcl_Obj **words;
    int *positions; /* -1: no position. */
    int count;
};

/* Appends word, with a reference of its own, and its position. */
void
OutputAppend(Output *out, Tcl_Obj *word, int position)
{
    Tcl_IncrRefCount(word);
    out->words[out->count] = word;
    if (out->positions) {
        out->positions[out->count] = position;
    }
    out->count++;
}

/* What one call needs to know while substituting. */
struct CallState {
    Tcl_Interp *interp;
    QuarnObject *obj;
    ForwarderRecord *rec;
    int objc;
    Tcl_Obj *const *objv;
    int nextArg; /* Index in objv of the first call argument not consumed. */
};

int
ForwardError(Tcl_Interp *interp, const char *a, const char *b, const char *c)
{
    return QuarnVarErrMsg(interp, a, b, c, nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * SubstituteFirstArg --
 *
 *     "%1" with the default list D (nullptr: none): the next call
 *     argument not consumed yet; when the call has fewer arguments than D
 *     has elements, the element of D at the number of arguments left.
 *
 * Results:
 *     TCL_OK with the word in *resultPtr (no reference taken), or
 *     TCL_ERROR when there is neither an argument nor a default, or D is
 *     no list (without a message: the caller reports it).
 *
 * Side effects:
 *     May consume one call argument (st->nextArg).
 *
 *----------------------------------------------------------------------
 */
int
SubstituteFirstArg(CallState *st, Tcl_Obj *defaults, Tcl_Obj **resultPtr)
{
    int n = 0;
    Tcl_Obj **elements = nullptr;
    if (defaults && Tcl_ListObjGetElements(nullptr, defaults, &n, &elements) != TCL_OK) {
        return TCL_ERROR; /* Reported by the caller. */
    }
    int available = st->objc - st->nextArg;
    if (n == 0 && available == 0) {
        return QuarnObjErrArgCnt(st->interp, st->objv[0], "no argument given");
    }
    if (available >= n) {
        *resultPtr = st->objv[st->nextArg++];
    } else {
        *resultPtr = elements[available];
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SubstitutePercent --
 *
 *     Substitutes a word that begins with "%" (and no position): %self,
 *     %proc, %1 with the forwarder's -default list, "%1 D" with its own
 *     default list, "%argclindex L" (the element of L at the number of
 *     call arguments), %% (the rest of the word literally); any other word
 *     is evaluated as a script without its "%".
 *
 * Results:
 *     TCL_OK with the word in *resultPtr, or TCL_ERROR with a message. The
 *     word may be an existing value or a new one without references; the
 *     caller takes the reference (OutputAppend).
 *
 * Side effects:
 *     The evaluated script runs in the current frame and may do anything,
 *     delete the forwarder included; it sets the interpreter result.
 *
 *----------------------------------------------------------------------
 */
int
SubstitutePercent(CallState *st, Tcl_Obj *word, const char *text, Tcl_Obj **resultPtr)
{
    Tcl_Interp *interp = st->interp;
    if (std::strcmp(text, "%self") == 0) {
        *resultPtr = st->obj->nameObj;
        return TCL_OK;
    }
    if (std::strcmp(text, "%proc") == 0) {
        *resultPtr = st->objv[0];
        return TCL_OK;
    }
    if (std::strcmp(text, "%1") == 0) {
        return SubstituteFirstArg(st, st->rec->subcommands, resultPtr);
    }
    if (std::strncmp(text, "%1 ", 3) == 0) {
        int length = 0;
        Tcl_Obj **elements = nullptr;
        if (Tcl_ListObjGetElements(nullptr, word, &length, &elements) != TCL_OK) {
            return ForwardError(interp, "forward: %1 must by a valid list, given: '", text, "'");
        }
        Tcl_Obj *defaults = length > 1 ? elements[1] : nullptr;
        int n = 0;
        if (defaults && Tcl_ListObjLength(nullptr, defaults, &n) != TCL_OK) {
            return ForwardError(
                interp, "forward: %1 contains invalid list '", Tcl_GetString(defaults), "'");
        }
        return SubstituteFirstArg(st, defaults, resultPtr);
    }
    if (std::strncmp(text, "%argc", 5) == 0) {
        int length = 0;
        Tcl_Obj **elements = nullptr;
        if (Tcl_ListObjGetElements(nullptr, word, &length, &elements) != TCL_OK) {
            return ForwardError(
                interp, "forward: %argclindex must by a valid list, given: '", text, "'");
        }
        int n = 0;
        Tcl_Obj **choices = nullptr;
        if (length > 1 && Tcl_ListObjGetElements(nullptr, elements[1], &n, &choices) != TCL_OK) {
            return ForwardError(
                interp, "forward: %argclindex contains invalid list '", Tcl_GetString(elements[1]),
                "'");
        }
        int argc = st->objc - 1;
        if (n <= argc) {
            return ForwardError(
                interp, "forward: not enough elements in specified list of ARGC argument ", text,
                "");
        }
        *resultPtr = choices[argc];
        return TCL_OK;
    }
    if (text[1] == '%') {
        *resultPtr = Tcl_NewStringObj(text + 1, -1);
        return TCL_OK;
    }
    if (Tcl_EvalEx(interp, text + 1, -1, 0) != TCL_OK) {
        return TCL_ERROR;
    }
    *resultPtr = Tcl_DuplicateObj(Tcl_GetObjResult(interp));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SubstituteWord --
 *
 *     Substitutes one word (the target or a fixed argument) and appends it
 *     to the output, with its position when it begins with "%@". A word
 *     without "%" is appended as it is; "%@pos word" places word (itself
 *     substituted when it begins with "%") at pos, an integer or "end",
 *     counted from the end when negative.
 *
 * Results:
 *     TCL_OK, or TCL_ERROR with a message for a bad position or syntax or
 *     from the substitution.
 *
 * Side effects:
 *     Those of SubstitutePercent; appends to out.
 *
 *----------------------------------------------------------------------
 */
int
SubstituteWord(CallState *st, Tcl_Obj *word, Output *out)
{
    const char *text = Tcl_GetString(word);
    if (text[0] != '%') {
        OutputAppend(out, word, -1);
        return TCL_OK;
    }
    if (text[1] != '@') {
        Tcl_Obj *result = nullptr;
        if (SubstitutePercent(st, word, text, &result) != TCL_OK) {
            return TCL_ERROR;
        }
        OutputAppend(out, result, -1);
        return TCL_OK;
    }
    int end = st->rec->nrArgs + st->objc - 1;
    const char *digits = text + 2;
    char *rest = nullptr;
    long position = std::strtol(digits, &rest, 0);
    if (rest == digits) {
        if (std::strncmp(digits, "end", 3) != 0) {
            return ForwardError(
                st->interp, "forward: invalid index specified in argument ", text, "");
        }
        position = end;
        rest = const_cast<char *>(digits) + 3;
    }
    if (position > end || position < -end) {
        return ForwardError(st->interp, "forward: invalid index specified in argument ", text, "");
    }
    if (*rest != ' ') {
        return QuarnVarErrMsg(
            st->interp, "forward: invaild syntax in '", text, "' use: %@<pos> <cmd>", nullptr);
    }
    if (position < 0) {
        position += end;
    }
    const char *inner = rest + 1;
    Tcl_Obj *innerWord = Tcl_NewStringObj(inner, -1);
    Tcl_IncrRefCount(innerWord);
    Tcl_Obj *result = innerWord;
    int code = TCL_OK;
    if (inner[0] == '%') {
        result = nullptr;
        code = SubstitutePercent(st, innerWord, inner, &result);
    }
    if (code == TCL_OK) {
        OutputAppend(out, result, static_cast<int>(position));
    }
    Tcl_DecrRefCount(innerWord);
    return code;
}

/* Moves every word with a position to that position, walking upward. */
void
ReorderOutput(Output *out)
{
    for (int i = 0; i < out->count; i++) {
        int p = out->positions[i];
        if (p < 0 || p == i) {
            continue;
        }
        if (p >= out->count) {
            p = out->count - 1;
        }
        Tcl_Obj *word = out->words[i];
        if (p > i) {
            std::memmove(&out->words[i], &out->words[i + 1], (p - i) * sizeof(Tcl_Obj *));
            std::memmove(&out->positions[i], &out->positions[i + 1], (p - i) * sizeof(int));
        } else {
            std::memmove(&out->words[p + 1], &out->words[p], (i - p) * sizeof(Tcl_Obj *));
            std::memmove(&out->positions[p + 1], &out->positions[p], (i - p) * sizeof(int));
        }
        out->words[p] = word;
        out->positions[p] = -1;
    }
}

/* Replaces word 1 by the prefix followed by its text. */
void
ApplyPrefix(Output *out, Tcl_Obj *prefix)
{
    if (!prefix || out->count < 2) {
        return;
    }
    Tcl_Obj *word = Tcl_DuplicateObj(prefix);
    Tcl_AppendObjToObj(word, out->words[1]);
    Tcl_IncrRefCount(word);
    Tcl_DecrRefCount(out->words[1]);
    out->words[1] = word;
}

/* The object a target word names directly, dispatched to without Tcl's
 * evaluation: a value of the object type, or a command reference (the
 * representation Tcl gives the word once it evaluated it) to an object's
 * own command. nullptr for any other word, and for a reference to any
 * other command; Tcl evaluates those. Nothing is kept: the record is
 * found again at every call, and used at once. */
QuarnObject *
ObjectTarget(Tcl_Interp *interp, Tcl_Obj *word)
{
    QuarnObject *obj = nullptr;
    if (word->typePtr == &quarnObjectType) {
        return GetObjectFromObj(interp, word, &obj) == TCL_OK ? obj : nullptr;
    }
    if (word->typePtr == CmdNameType()) {
        return GetObjectFromCmd(Tcl_GetCommandFromObj(interp, word));
    }
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * InvokeOutput --
 *
 *     Runs the output words: the bound procedure, a known object, or Tcl's
 *     evaluation. Nothing of the record is read here, since the target may
 *     delete the forwarder. With verbose the words are printed on stderr
 *     first; with objscope they run in an object scope of obj.
 *
 * Results:
 *     The code and result of the target.
 *
 * Side effects:
 *     Those of the target: any script may run. The object scope holds a
 *     reference on obj while the target runs.
 *
 *----------------------------------------------------------------------
 */
int
InvokeOutput(
    Tcl_Interp *interp,
    QuarnObject *obj,
    bool objscope,
    bool verbose,
    Tcl_ObjCmdProc *proc,
    ClientData clientData,
    int objc,
    Tcl_Obj *const objv[])
{
    if (verbose) {
        Tcl_Obj *listObj = Tcl_NewListObj(objc, objv);
        Tcl_IncrRefCount(listObj);
        std::fprintf(stderr, "calling %s\n", Tcl_GetString(listObj));
        Tcl_DecrRefCount(listObj);
    }
    ObjectScope scope;
    if (objscope) {
        EnterObjectScope(interp, obj, &scope);
    }
    int result;
    QuarnObject *targetObj = nullptr;
    if (proc) {
        result = proc(clientData, interp, objc, objv);
    } else if ((targetObj = ObjectTarget(interp, objv[0]))) {
        result = DispatchObjectCall(targetObj, interp, objc, objv, 0);
    } else {
        result = Tcl_EvalObjv(interp, objc, objv, 0);
    }
    if (objscope) {
        LeaveObjectScope(interp, &scope);
    }
    return result;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ForwarderProc --
 *
 *     The command procedure of a forwarder method: builds the output words
 *     from the target, the fixed arguments (with their "%" substitutions)
 *     and the call arguments, applies the method prefix and runs them. The
 *     object is the one the dispatcher wrote into the record when this
 *     call's own entry is on top of the call stack, else the owner the
 *     forwarder was defined on. An early-bound target whose command was
 *     deleted is looked up by name again.
 *
 * Results:
 *     The code and result of the target, or TCL_ERROR with a message from
 *     the substitution.
 *
 * Side effects:
 *     Holds the object's record and the forwarder record (activeCalls)
 *     for the call, and a reference on every output word until it ends.
 *     Called through the dispatcher, records the current variable frame
 *     as the procedure frame of the call's entry. Substitutions and the
 *     target run scripts.
 *
 *----------------------------------------------------------------------
 */
int
ForwarderProc(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!RuntimeStateOrError(interp)) {
        return TCL_ERROR;
    }
    auto *rec = static_cast<ForwarderRecord *>(clientData);
    if (!rec || !rec->object) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    /* Called through the dispatcher, the top entry is this call's; called
     * directly as a command, the recorded object may be long gone. */
    StackEntry *top = TopStackEntry(interp);
    QuarnObject *obj = rec->object;
    if (!top || top->self != obj || top->cmdPtr != rec->self) {
        obj = rec->owner;
    } else {
        top->procFrame =
            reinterpret_cast<Tcl_CallFrame *>(reinterpret_cast<Interp *>(interp)->varFramePtr);
    }
    ObjectHold objHold(obj);
    rec->activeCalls++; /* Given up below; see ForwarderDeleted. */

    Tcl_ObjCmdProc *proc = rec->objProc;
    ClientData procData = rec->clientData;
    bool bound = proc != nullptr;
    if (bound && (rec->boundCmd->flags & CMD_IS_DELETED)) {
        /* The bound command is gone: look the target up by name. */
        proc = nullptr;
        procData = nullptr;
    }
    /* The words of a short call live on the C stack. */
    constexpr int INLINE_WORDS = 16;
    Tcl_Obj *inlineWords[INLINE_WORDS];
    int inlinePositions[INLINE_WORDS];
    int capacity = rec->nrArgs + objc + 3;
    bool inlined = capacity <= INLINE_WORDS;
    Output out{};
    out.words =
        inlined ? inlineWords : static_cast<Tcl_Obj **>(ckalloc(capacity * sizeof(Tcl_Obj *)));
    if (rec->needObjMap) {
        out.positions =
            inlined ? inlinePositions : static_cast<int *>(ckalloc(capacity * sizeof(int)));
    }
    int result = TCL_OK;
    if (rec->nrArgs == 0 && rec->kinds[0] == WordKind::LITERAL) {
        /* The common cases: the call words with the target (or, when the
         * bound procedure takes them unchanged, the method name) first. */
        OutputAppend(&out, (rec->passthrough && proc) ? objv[0] : rec->target, -1);
        for (int i = 1; i < objc; i++) {
            OutputAppend(&out, objv[i], -1);
        }
    } else if (rec->simpleWords) {
        /* Literal words, %self, %proc and %1 (a slot's property method):
         * no script runs while the words are built. */
        CallState st{interp, obj, rec, objc, objv, 1};
        Tcl_Obj **fixed = nullptr;
        int nrFixed = 0;
        if (rec->args) {
            Tcl_ListObjGetElements(nullptr, rec->args, &nrFixed, &fixed);
        }
        for (int i = 0; result == TCL_OK && i <= nrFixed && i <= rec->nrArgs; i++) {
            Tcl_Obj *word = i == 0 ? rec->target : fixed[i - 1];
            switch (rec->kinds[i]) {
            case WordKind::SELF:
                word = obj->nameObj;
                break;
            case WordKind::PROC:
                word = objv[0];
                break;
            case WordKind::FIRST_ARG:
                result = SubstituteFirstArg(&st, rec->subcommands, &word);
                break;
            case WordKind::LITERAL:
            case WordKind::OTHER: /* not in a record with simpleWords */
                break;
            }
            if (result == TCL_OK) {
                OutputAppend(&out, word, -1);
            }
        }
        for (int i = st.nextArg; result == TCL_OK && i < objc; i++) {
            OutputAppend(&out, objv[i], -1);
        }
    } else {
        CallState st{interp, obj, rec, objc, objv, 1};
        result = SubstituteWord(&st, rec->target, &out);
        Tcl_Obj **fixed = nullptr;
        int nrFixed = 0;
        if (result == TCL_OK && rec->args) {
            Tcl_ListObjGetElements(nullptr, rec->args, &nrFixed, &fixed);
        }
        for (int i = 0; result == TCL_OK && i < nrFixed; i++) {
            result = SubstituteWord(&st, fixed[i], &out);
        }
        if (result == TCL_OK) {
            for (int i = st.nextArg; i < objc; i++) {
                OutputAppend(&out, objv[i], -1);
            }
            if (out.positions) {
                ReorderOutput(&out);
            }
        }
    }
    if (result == TCL_OK) {
        ApplyPrefix(&out, rec->prefix);
        Tcl_ResetResult(interp);
        result = InvokeOutput(
            interp, obj, rec->objscope, rec->verbose, proc, procData, out.count, out.words);
    }
    for (int i = 0; i < out.count; i++) {
        Tcl_DecrRefCount(out.words[i]);
    }
    if (!inlined) {
        ckfree(out.words);
        if (out.positions) {
            ckfree(out.positions);
        }
    }
    /* The target may have deleted the forwarder: the last call frees it. */
    if (--rec->activeCalls == 0 && rec->commandDeleted) {
        FreeForwarderRecord(rec);
    }
    return result;
}

namespace {

/* ---------------------------------------------------------------------
 * Definition
 * ------------------------------------------------------------------- */

/* The words "forward" takes after the method name that recreate rec. */
} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ForwarderDefinition --
 *
 *     The words that follow the method name in a "forward" call that
 *     would define this forwarder again (for introspection). -earlybinding
 *     and -verbose are not among them.
 *
 * Results:
 *     A new list value without references.
 *
 * Side effects:
 *     None.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
ForwarderDefinition(ClientData clientData)
{
    auto *rec = static_cast<ForwarderRecord *>(clientData);
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    if (rec->prefix) {
        Tcl_ListObjAppendElement(nullptr, listObj, Tcl_NewStringObj("-methodprefix", -1));
        Tcl_ListObjAppendElement(nullptr, listObj, rec->prefix);
    }
    if (rec->subcommands) {
        Tcl_ListObjAppendElement(nullptr, listObj, Tcl_NewStringObj("-default", -1));
        Tcl_ListObjAppendElement(nullptr, listObj, rec->subcommands);
    }
    if (rec->objscope) {
        Tcl_ListObjAppendElement(nullptr, listObj, Tcl_NewStringObj("-objscope", -1));
    }
    Tcl_ListObjAppendElement(nullptr, listObj, rec->target);
    if (rec->args) {
        Tcl_ListObjAppendList(nullptr, listObj, rec->args);
    }
    return listObj;
}

namespace {

/* Stores value in a field that holds a reference, releasing the old one. */
void
SetHeld(Tcl_Obj **field, Tcl_Obj *value)
{
    Tcl_IncrRefCount(value);
    if (*field) {
        Tcl_DecrRefCount(*field);
    }
    *field = value;
}

/* The kind of a word, as SubstituteWord and SubstitutePercent tell it. */
WordKind
KindOfWord(Tcl_Obj *word)
{
    const char *text = Tcl_GetString(word);
    if (text[0] != '%') {
        return WordKind::LITERAL;
    }
    if (std::strcmp(text, "%self") == 0) {
        return WordKind::SELF;
    }
    if (std::strcmp(text, "%proc") == 0) {
        return WordKind::PROC;
    }
    if (std::strcmp(text, "%1") == 0) {
        return WordKind::FIRST_ARG;
    }
    return WordKind::OTHER;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseForwarder --
 *
 *     Builds the record from the words after the method name (objv[1] is
 *     the method name): the options, then the target (the method name when
 *     none is given) and the fixed arguments. With -objscope a relative
 *     target is qualified in the calling namespace; with -earlybinding the
 *     target's command procedure is bound unless it is an object or a Tcl
 *     procedure.
 *
 * Results:
 *     The new record (object and owner not set yet), or nullptr after
 *     reporting an error.
 *
 * Side effects:
 *     The record holds references on its values and, when bound, on the
 *     bound command.
 *
 *----------------------------------------------------------------------
 */
ForwarderRecord *
ParseForwarder(
    Tcl_Interp *interp, QuarnObject *receiver, const char *usage, int objc, Tcl_Obj *const objv[])
{
    auto *rec = NewZeroed<ForwarderRecord>();
    auto fail = [rec]() -> ForwarderRecord * {
        FreeForwarderRecord(rec);
        return nullptr;
    };
    bool earlyBinding = false;
    int i = 2;
    for (; i < objc; i++) {
        const char *word = Tcl_GetString(objv[i]);
        if (std::strcmp(word, "-default") == 0 || std::strcmp(word, "-methodprefix") == 0) {
            if (i + 1 >= objc) {
                QuarnObjErrArgCnt(interp, receiver->nameObj, usage);
                return fail();
            }
            i++;
            if (word[1] == 'd') {
                if (Tcl_ListObjLength(interp, objv[i], &rec->nrSubcommands) != TCL_OK) {
                    return fail();
                }
                SetHeld(&rec->subcommands, objv[i]);
            } else {
                SetHeld(&rec->prefix, objv[i]);
            }
        } else if (std::strcmp(word, "-objscope") == 0) {
            rec->objscope = true;
        } else if (std::strcmp(word, "-earlybinding") == 0) {
            earlyBinding = true;
        } else if (std::strcmp(word, "-verbose") == 0) {
            rec->verbose = true;
        } else {
            break;
        }
    }
    if (i < objc) {
        SetHeld(&rec->target, objv[i]);
        rec->needObjMap = std::strncmp(Tcl_GetString(objv[i]), "%@", 2) == 0;
        i++;
        if (i < objc) {
            SetHeld(&rec->args, Tcl_NewListObj(objc - i, objv + i));
            rec->nrArgs = objc - i;
            for (; i < objc; i++) {
                if (std::strncmp(Tcl_GetString(objv[i]), "%@", 2) == 0) {
                    rec->needObjMap = true;
                }
            }
        }
    } else {
        SetHeld(&rec->target, objv[1]);
    }
    const char *target = Tcl_GetString(rec->target);
    if (rec->objscope && !(target[0] == ':' && target[1] == ':')) {
        Tcl_Namespace *ns = CallingNamespace(interp);
        if (!ns) {
            ns = Tcl_GetCurrentNamespace(interp);
        }
        Tcl_Obj *qualified = Tcl_NewStringObj(ns->fullName, -1);
        if (std::strcmp(ns->fullName, "::") != 0) {
            Tcl_AppendToObj(qualified, "::", 2);
        }
        Tcl_AppendObjToObj(qualified, rec->target);
        SetHeld(&rec->target, qualified);
    }
    if (earlyBinding) {
        Tcl_Command cmd = Tcl_GetCommandFromObj(interp, rec->target);
        if (!cmd) {
            QuarnVarErrMsg(
                interp, "cannot lookup command '", Tcl_GetString(rec->target), "'", nullptr);
            return fail();
        }
        Command *cmdPtr = reinterpret_cast<Command *>(cmd);
        if (cmdPtr->objProc != ObjectCmdProc && cmdPtr->objProc != ObjectAliasCmdProc &&
            !TclIsProc(cmdPtr)) {
            rec->objProc = cmdPtr->objProc;
            rec->clientData = cmdPtr->objClientData;
            rec->boundCmd = cmdPtr;
            cmdPtr->refCount++;
        }
    }
    rec->kinds = static_cast<WordKind *>(QuarnAlloc((rec->nrArgs + 1) * sizeof(WordKind)));
    rec->kinds[0] = KindOfWord(rec->target);
    rec->simpleWords = !rec->needObjMap && rec->kinds[0] != WordKind::OTHER;
    Tcl_Obj **fixed = nullptr;
    int nrFixed = 0;
    if (rec->args) {
        Tcl_ListObjGetElements(nullptr, rec->args, &nrFixed, &fixed);
    }
    for (int k = 0; k < rec->nrArgs; k++) {
        rec->kinds[k + 1] = KindOfWord(fixed[k]);
        rec->simpleWords = rec->simpleWords && rec->kinds[k + 1] != WordKind::OTHER;
    }
    rec->passthrough = rec->nrArgs == 0 && rec->kinds[0] == WordKind::LITERAL && rec->objProc;
    return rec;
}

/* The text after the last "::" of a method name. */
const char *
NameTail(const char *name)
{
    const char *tail = name;
    for (const char *p = name; *p; p++) {
        if (p[0] == ':' && p[1] == ':') {
            tail = p + 2;
        }
    }
    return tail;
}

/*
 *----------------------------------------------------------------------
 *
 * DefineForwarder --
 *
 *     Defines the forwarder for a class (instance forwarder) or an object:
 *     parses the definition and makes the method command, named by the
 *     last component of the given name.
 *
 * Results:
 *     TCL_OK with an empty result, or TCL_ERROR with a message.
 *
 * Side effects:
 *     Creates the method command, replacing one of the name, which runs its
 *     delete traces. The record holds receiver (released when the record is
 *     freed); the command owns the record. rec->self is set to the
 *     command found under the method's name once it is made.
 *
 *----------------------------------------------------------------------
 */
int
DefineForwarder(
    Tcl_Interp *interp,
    QuarnObject *receiver,
    QuarnClass *cl,
    const char *usage,
    int objc,
    Tcl_Obj *const objv[])
{
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, receiver->nameObj, usage);
    }
    ForwarderRecord *rec = ParseForwarder(interp, receiver, usage, objc, objv);
    if (!rec) {
        return TCL_ERROR;
    }
    rec->object = receiver;
    rec->owner = receiver;
    receiver->refCount++; /* rec->owner's; released by FreeForwarderRecord. */
    const char *name = NameTail(Tcl_GetString(objv[1]));
    int result = cl ? AddInstanceMethod(interp, cl, name, ForwarderProc, rec, ForwarderDeleted)
                    : AddObjectMethod(interp, receiver, name, ForwarderProc, rec, ForwarderDeleted);
    if (result != TCL_OK) {
        FreeForwarderRecord(rec);
        if (cl) {
            return QuarnVarErrMsg(
                interp, "cannot define instforward '", name, "' on ", ClassName(cl),
                ": its method namespace is gone", nullptr);
        }
        return TCL_ERROR;
    }
    /* Replacing a method of that name ran its deletion traces, which may
     * have deleted the method namespace; Tcl then put the forwarder into
     * a new plain namespace of the same name, which owns it from now on. */
    Tcl_Namespace *ns = cl ? cl->classNs : receiver->ns;
    if (!ns) {
        return QuarnVarErrMsg(
            interp, "cannot define forward '", name, "' on ",
            ObjectName(cl ? AsObject(cl) : receiver), ": its method namespace is gone", nullptr);
    }
    Tcl_DString full;
    Tcl_DStringInit(&full);
    Tcl_DStringAppend(&full, ns->fullName, -1);
    Tcl_DStringAppend(&full, "::", 2);
    Tcl_DStringAppend(&full, name, -1);
    rec->self = Tcl_FindCommand(interp, Tcl_DStringValue(&full), nullptr, TCL_GLOBAL_ONLY);
    Tcl_DStringFree(&full);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

} // namespace

/* The built-in methods forward (on objects) and instforward (on classes). */
int
ObjForwardMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    return DefineForwarder(interp, obj, nullptr, FORWARD_USAGE, objc, objv);
}

int
ClassInstforwardMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!IsClass(obj)) {
        return QuarnObjErrType(interp, objv[0], "Class");
    }
    return DefineForwarder(interp, obj, AsClass(obj), INSTFORWARD_USAGE, objc, objv);
}

} // namespace quarn
