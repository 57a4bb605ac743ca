/*
 * instvarCompile.cpp --
 *
 *     A method body that starts with "my instvar name ..." usually runs
 *     that call with nobody but the built-in instvar taking part: no
 *     filter, no mixin, no refinement of instvar, no checks. Such a call
 *     costs a command invocation and a method dispatch on every run, where
 *     the work itself is linking a few locals. The call stays a method
 *     call (a filter or mixin registered later must still see it), but in
 *     the common case the linking is done while Tcl sets the method's
 *     frame up, and the body skips the call.
 *
 *     The byte-code compiler meets the call as the first command of a
 *     method body (right after the prologue) and compiles it as
 *
 *         existScalar  <done>        ; set up by the frame?
 *         jumpTrue     skip
 *         push my; push instvar; push name ...
 *         invokeStk    the call itself, as ever
 *         jump         end
 *     skip:
 *         push ""                    ; the call's result
 *     end:
 *
 *     where <done> is a hidden local made by the compiler, after the
 *     locals of the names. The namespace the body runs in is given a
 *     compiled-variable resolver (when it has none of someone else's) that
 *     recognises the hidden local by its name: when Tcl sets up a frame of
 *     the body, its fetch procedure checks that the call would reach the
 *     built-in instvar directly (the tests of CallMyMethod and
 *     ObjInstvarMethod), links the named locals exactly as that call would
 *     (LinkFreshInstvarLocals) and answers a defined variable of the
 *     runtime, so that <done> exists; otherwise it answers nothing, <done>
 *     stays undefined and the body makes the call. Whatever prevents the
 *     set-up from doing the work (the procedure moved to another
 *     namespace, a resolver set by someone else, a filter, a trace) only
 *     means that the call runs.
 *
 *     A resolver on a namespace makes Tcl set up the frames of all its
 *     procedures through it: a few instructions per local variable.
 *
 *     The hidden local's name is removed from the body's local name cache
 *     when it is resolved, so that no script can reach it by name and
 *     [info vars] does not list it.
 */
#include "methods/methods.h"

#include <tclCompile.h>
#include <quarn.h>
#include "dispatch/dispatch.h"

#include <cstring>

namespace quarn {
namespace {

/* The hidden local's name: this prefix, then "\x01name" for each name
 * linked. Names linked directly never contain control characters
 * (IsDirectInstvarName), so the separator is unambiguous. */
constexpr char DONE_PREFIX[] = "\x01quarn-instvar";
constexpr int DONE_PREFIX_LENGTH = sizeof(DONE_PREFIX) - 1;
constexpr int MAX_NAMES = 16;

/* What the resolver gives the hidden local: the names and the frame
 * indices of their locals. Owned by the compiled local (Tcl calls
 * FreeDoneInfo when the body is recompiled or the procedure goes); the
 * names are references. */
struct InstvarDoneInfo {
    Tcl_ResolvedVarInfo base;
    int count;
    int indices[MAX_NAMES];
    Tcl_Obj *names[MAX_NAMES];
};

void
FreeDoneInfo(Tcl_ResolvedVarInfo *vinfo)
{
    auto *info = reinterpret_cast<InstvarDoneInfo *>(vinfo);
    for (int i = 0; i < info->count; i++) {
        Tcl_DecrRefCount(info->names[i]);
    }
    QuarnFree(info);
}

/* The runtime's defined variable that the hidden local links to, made on
 * first use; nullptr when a script reached it through a link and unset or
 * traced it (the calls then run). */
Var *
DoneVariable(QuarnRuntimeState *rs)
{
    if (!rs->instvarDone) {
        rs->instvarDoneTable = VarTableAlloc(nullptr);
        int isNew = 0;
        ObjRef key(Tcl_NewStringObj("done", -1));
        Var *var = VarTableCreate(rs->instvarDoneTable, key.get(), &isNew);
        var->value.objPtr = MethodName(rs, MN_ONE);
        Tcl_IncrRefCount(var->value.objPtr);
        rs->instvarDone = var;
    }
    Var *var = rs->instvarDone;
    constexpr int special = VAR_ARRAY | VAR_LINK | VAR_ALL_TRACES | VAR_TRACE_ACTIVE;
    if ((var->flags & special) || var->value.objPtr == nullptr) {
        return nullptr;
    }
    return var;
}

/*
 *----------------------------------------------------------------------
 *
 * FetchInstvarDone --
 *
 *     The fetch procedure of the hidden local, called by Tcl for every
 *     frame of the body while it sets the frame up (the frame is the
 *     interpreter's current one, its locals before the hidden one already
 *     initialised). Does the call's work when the call would reach the
 *     built-in instvar directly, as "my" on a plain dispatch does: self
 *     has no filters, mixins or checks (none of its chains is running
 *     either, which would make instvar work in another frame), no
 *     per-object method and no class before the built-in takes the name,
 *     and no trace watches the interpreter's commands.
 *
 * Results:
 *     The runtime's done variable when the locals are linked, else
 *     nullptr.
 *
 *----------------------------------------------------------------------
 */
Tcl_Var
FetchInstvarDone(Tcl_Interp *interp, Tcl_ResolvedVarInfo *vinfo)
{
    auto *info = reinterpret_cast<InstvarDoneInfo *>(vinfo);
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (!rs || rs->callStackTop == rs->callStack) {
        return nullptr;
    }
    Interp *iPtr = I(interp);
    CallFrame *frame = iPtr->framePtr;
    if (!frame || frame != iPtr->varFramePtr || !(frame->isProcCallFrame & FRAME_IS_PROC) ||
        iPtr->tracePtr || (iPtr->flags & DONT_COMPILE_CMDS_INLINE)) {
        return nullptr;
    }
    /* The tests of a direct call of the built-in; a running filter or
     * mixin chain of self would make instvar work in another frame. */
    QuarnObject *obj = CurrentSelf(interp);
    if (!obj ||
        !DirectBuiltinClass(interp, rs, obj, MethodName(rs, MN_INSTVAR), ObjInstvarMethod) ||
        obj->filterStack || obj->mixinStack) {
        return nullptr;
    }
    Var *done = DoneVariable(rs);
    if (!done || !LinkFreshInstvarLocals(obj, frame, info->count, info->names, info->indices)) {
        return nullptr;
    }
    /* What the call does before its method runs. */
    rs->destroyedInCall = 0;
    return reinterpret_cast<Tcl_Var>(done);
}

/*
 *----------------------------------------------------------------------
 *
 * ResolveInstvarDone --
 *
 *     The compiled-variable resolver of method namespaces. Tcl asks it for
 *     each local of a body compiled in the namespace, once per
 *     compilation, while it sets the body's first frame up. Only the
 *     hidden local of a leading "my instvar" is answered; every other name
 *     is left to Tcl.
 *
 * Results:
 *     TCL_OK with *rPtr set for the hidden local, TCL_CONTINUE otherwise.
 *
 * Side effects:
 *     Drops the hidden local's name from the body's local name cache.
 *
 *----------------------------------------------------------------------
 */
int
ResolveInstvarDone(
    Tcl_Interp *interp, const char *name, int length, Tcl_Namespace *, Tcl_ResolvedVarInfo **rPtr)
{
    if (length <= DONE_PREFIX_LENGTH || std::memcmp(name, DONE_PREFIX, DONE_PREFIX_LENGTH) != 0 ||
        name[DONE_PREFIX_LENGTH] != '\x01') {
        return TCL_CONTINUE;
    }
    CallFrame *frame = I(interp)->framePtr;
    Proc *procPtr = frame ? frame->procPtr : nullptr;
    if (!procPtr || !frame->localCachePtr) {
        return TCL_CONTINUE;
    }
    /* Tcl passes the compiled local's own name: the local is found by it. */
    CompiledLocal *doneLocal = procPtr->firstLocalPtr;
    while (doneLocal && doneLocal->name != name) {
        doneLocal = doneLocal->nextPtr;
    }
    if (!doneLocal || doneLocal->frameIndex >= frame->localCachePtr->numVars) {
        return TCL_CONTINUE;
    }

    auto *info = static_cast<InstvarDoneInfo *>(QuarnAlloc(sizeof(InstvarDoneInfo)));
    info->base.fetchProc = FetchInstvarDone;
    info->base.deleteProc = FreeDoneInfo;
    info->count = 0;
    const char *end = name + length;
    const char *p = name + DONE_PREFIX_LENGTH;
    while (p < end) {
        const char *start = p + 1; /* after the separator */
        const char *q = start;
        while (q < end && *q != '\x01') {
            q++;
        }
        int nameLength = static_cast<int>(q - start);
        /* The local of the name precedes the hidden one: Tcl initialises
         * it before it asks for the hidden one, which links it. */
        CompiledLocal *local = procPtr->firstLocalPtr;
        while (local && local != doneLocal &&
               (local->nameLength != nameLength ||
                (local->flags & (VAR_ARGUMENT | VAR_TEMPORARY)) ||
                std::memcmp(local->name, start, nameLength) != 0)) {
            local = local->nextPtr;
        }
        if (!local || local == doneLocal || info->count == MAX_NAMES) {
            FreeDoneInfo(&info->base);
            return TCL_CONTINUE;
        }
        info->indices[info->count] = local->frameIndex;
        info->names[info->count] = Tcl_NewStringObj(start, nameLength);
        Tcl_IncrRefCount(info->names[info->count]);
        info->count++;
        p = q;
    }
    if (info->count == 0) {
        FreeDoneInfo(&info->base);
        return TCL_CONTINUE;
    }
    /* No script finds the hidden local by name, and introspection does
     * not list it: its name leaves the cache the frames look names up in. */
    Tcl_Obj **names = &frame->localCachePtr->varName0;
    if (Tcl_Obj *cached = names[doneLocal->frameIndex]) {
        names[doneLocal->frameIndex] = nullptr;
        Tcl_DecrRefCount(cached);
    }
    *rPtr = &info->base;
    return TCL_OK;
}

/* A compiled local of the body being compiled, made as Tcl's compiler
 * makes one (Tcl frees it with the procedure); its frame index, or -1
 * when the name is an argument. */
int
CompiledLocalFor(Proc *procPtr, const char *name, int length)
{
    for (CompiledLocal *local = procPtr->firstLocalPtr; local; local = local->nextPtr) {
        if (!(local->flags & VAR_TEMPORARY) && local->nameLength == length &&
            std::memcmp(local->name, name, length) == 0) {
            return (local->flags & VAR_ARGUMENT) ? -1 : local->frameIndex;
        }
    }
    auto *local = static_cast<CompiledLocal *>(
        ckalloc(static_cast<unsigned>(offsetof(CompiledLocal, name) + length + 1)));
    local->nextPtr = nullptr;
    local->nameLength = length;
    local->frameIndex = procPtr->numCompiledLocals;
    local->flags = 0;
    local->defValuePtr = nullptr;
    local->resolveInfo = nullptr;
    std::memcpy(local->name, name, length);
    local->name[length] = '\0';
    if (procPtr->firstLocalPtr == nullptr) {
        procPtr->firstLocalPtr = procPtr->lastLocalPtr = local;
    } else {
        procPtr->lastLocalPtr->nextPtr = local;
        procPtr->lastLocalPtr = local;
    }
    procPtr->numCompiledLocals++;
    return local->frameIndex;
}

/* Gives ns, the namespace the body is compiled and run in, the resolver of
 * the hidden locals, unless it has it already. Resolvers that a script or
 * an extension gave the namespace are kept: false then, and the call is
 * compiled as any other. The field is set directly, without the change of
 * the namespace's resolver epoch that Tcl_SetNamespaceResolvers makes: the
 * epoch makes Tcl compile the namespace's code again, also the code that
 * is running (every command of a running body would be compiled anew each
 * time it runs), and nothing compiled before has hidden locals to resolve.
 * The resolver answers nothing but the hidden locals, so the namespace's
 * other procedures run as before. */
bool
GiveInstvarResolver(Tcl_Namespace *ns)
{
    auto *nsPtr = reinterpret_cast<Namespace *>(ns);
    if (nsPtr->cmdResProc || nsPtr->varResProc || (nsPtr->flags & (NS_DYING | NS_DEAD))) {
        return false;
    }
    if (!nsPtr->compiledVarResProc) {
        nsPtr->compiledVarResProc = ResolveInstvarDone;
    }
    return nsPtr->compiledVarResProc == ResolveInstvarDone;
}

/* Room for n more code bytes. */
inline void
ReserveCode(CompileEnv *envPtr, int n)
{
    while (envPtr->codeNext + n > envPtr->codeEnd) {
        TclExpandCodeArray(envPtr);
    }
}

inline void
Emit1(CompileEnv *envPtr, unsigned char op, int operand)
{
    *envPtr->codeNext++ = op;
    *envPtr->codeNext++ = static_cast<unsigned char>(operand);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * CompileMyInstvar --
 *
 *     The compile procedure of "my" (and of its imported copies, which
 *     Tcl gives the original's; CompileContextCommand makes those run the
 *     original's procedures): compiles a leading "my instvar name ..."
 *     of a method body as described at the top of this file. A call
 *     anywhere else, with other words, or when Tcl would not compile
 *     commands inline, is left to Tcl.
 *
 * Results:
 *     TCL_OK when the call was compiled; TCL_ERROR makes Tcl compile an
 *     ordinary invocation.
 *
 * Side effects:
 *     Adds the locals of the names and the hidden local to the procedure.
 *
 *----------------------------------------------------------------------
 */
int
CompileMyInstvar(Tcl_Interp *interp, Tcl_Parse *parsePtr, Command *cmdPtr, CompileEnv *envPtr)
{
    /* An imported copy runs the original's procedures from now on. */
    CompileContextCommand(interp, parsePtr, cmdPtr, envPtr);
    if (!cmdPtr || (cmdPtr->flags & CMD_IS_DELETED)) {
        return TCL_ERROR;
    }
    /* The first command after the prologue of a method body, at the top
     * level of the body (a nested script would count its enclosing
     * command too). */
    Proc *procPtr = envPtr->procPtr;
    int nWords = parsePtr->numWords;
    if (!procPtr || envPtr->numCommands != 2 || nWords < 3 || nWords - 2 > MAX_NAMES ||
        (cmdPtr->flags & CMD_HAS_EXEC_TRACES) || (I(interp)->flags & DONT_COMPILE_CMDS_INLINE) ||
        envPtr->numSrcBytes < METHOD_PROLOGUE_LENGTH ||
        std::memcmp(envPtr->source, METHOD_PROLOGUE, METHOD_PROLOGUE_LENGTH) != 0) {
        return TCL_ERROR;
    }
    struct Word {
        const char *text;
        int length;
    };
    Word words[MAX_NAMES + 2];
    Tcl_Token *token = parsePtr->tokenPtr;
    for (int i = 0; i < nWords; i++, token += token->numComponents + 1) {
        if (token->type != TCL_TOKEN_SIMPLE_WORD) {
            return TCL_ERROR;
        }
        words[i] = {token[1].start, token[1].size};
    }
    if (words[1].length != 7 || std::memcmp(words[1].text, "instvar", 7) != 0) {
        return TCL_ERROR;
    }
    for (int i = 2; i < nWords; i++) {
        if (!IsDirectInstvarName(words[i].text, words[i].length)) {
            return TCL_ERROR;
        }
        for (int j = 2; j < i; j++) {
            if (words[j].length == words[i].length &&
                std::memcmp(words[j].text, words[i].text, words[i].length) == 0) {
                return TCL_ERROR;
            }
        }
        for (CompiledLocal *local = procPtr->firstLocalPtr; local; local = local->nextPtr) {
            if ((local->flags & VAR_ARGUMENT) && local->nameLength == words[i].length &&
                std::memcmp(local->name, words[i].text, words[i].length) == 0) {
                /* The call reports that the variable exists already. */
                return TCL_ERROR;
            }
        }
    }

    /* Frames of the body are set up in the namespace of the procedure's
     * command record (Tcl compiles the body there too). */
    if (!procPtr->cmdPtr || !procPtr->cmdPtr->nsPtr ||
        !GiveInstvarResolver(reinterpret_cast<Tcl_Namespace *>(procPtr->cmdPtr->nsPtr))) {
        return TCL_ERROR;
    }

    /* The literals: the words as written, and the empty result. */
    int literals[MAX_NAMES + 2];
    for (int i = 0; i < nWords; i++) {
        literals[i] = TclRegisterLiteral(
            envPtr, const_cast<char *>(words[i].text), words[i].length,
            i == 0 ? LITERAL_CMD_NAME : 0);
        if (literals[i] < 0 || literals[i] > 255) {
            return TCL_ERROR;
        }
    }
    int empty = TclRegisterLiteral(envPtr, const_cast<char *>(""), 0, 0);
    if (empty < 0 || empty > 255) {
        return TCL_ERROR;
    }

    /* The locals of the names first, then the hidden one naming them. */
    Tcl_DString doneName;
    Tcl_DStringInit(&doneName);
    Tcl_DStringAppend(&doneName, DONE_PREFIX, DONE_PREFIX_LENGTH);
    for (int i = 2; i < nWords; i++) {
        CompiledLocalFor(procPtr, words[i].text, words[i].length);
        Tcl_DStringAppend(&doneName, "\x01", 1);
        Tcl_DStringAppend(&doneName, words[i].text, words[i].length);
    }
    int done = CompiledLocalFor(procPtr, Tcl_DStringValue(&doneName), Tcl_DStringLength(&doneName));
    Tcl_DStringFree(&doneName);
    if (done < 0) {
        return TCL_ERROR;
    }

    /* existScalar(5) jumpTrue1(2) push1 x nWords invokeStk1(2) jump1(2)
     * push1(2) */
    ReserveCode(envPtr, 5 + 2 + 2 * nWords + 2 + 2 + 2);
    int depth = envPtr->currStackDepth;
    *envPtr->codeNext++ = INST_EXIST_SCALAR;
    TclStoreInt4AtPtr(done, envPtr->codeNext);
    envPtr->codeNext += 4;
    /* Past the pushes, the invocation and the jump, to the empty push. */
    Emit1(envPtr, INST_JUMP_TRUE1, 2 + 2 * nWords + 2 + 2);
    for (int i = 0; i < nWords; i++) {
        Emit1(envPtr, INST_PUSH1, literals[i]);
    }
    TclAdjustStackDepth(nWords, envPtr);
    Emit1(envPtr, INST_INVOKE_STK1, nWords);
    TclAdjustStackDepth(1 - nWords, envPtr);
    Emit1(envPtr, INST_JUMP1, 2 + 2);
    Emit1(envPtr, INST_PUSH1, empty);
    /* Either way one value more than before. */
    envPtr->currStackDepth = depth + 1;
    if (envPtr->maxStackDepth < envPtr->currStackDepth) {
        envPtr->maxStackDepth = envPtr->currStackDepth;
    }
    if (envPtr->atCmdStart < 2) {
        envPtr->atCmdStart = 0;
    }
    return TCL_OK;
}

/* Frees the runtime's done variable with the runtime state. */
void
FreeInstvarDone(Tcl_Interp *interp, QuarnRuntimeState *rs)
{
    if (rs->instvarDoneTable) {
        VarTableFree(interp, rs->instvarDoneTable);
        rs->instvarDoneTable = nullptr;
        rs->instvarDone = nullptr;
    }
}

} // namespace quarn
