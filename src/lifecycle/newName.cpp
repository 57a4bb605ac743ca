/*
 * newName.cpp --
 *
 *     The class method new, which creates an object under a generated
 *     name, and the per-interpreter name counter it draws those names
 *     from: a string of digits over a 62-character alphabet that grows to
 *     the left without limit.
 */
#include "lifecycle/lifecycle.h"
#include <quarn.h>
#include "dispatch/dispatch.h"

#include <cstring>
#include <vector>

namespace quarn {
namespace {

constexpr char DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int DIGIT_COUNT = sizeof(DIGITS) - 1;
constexpr int COUNTER_BLOCK = 8;

/* Maps each digit character to its position plus one, every other byte
 * (the zero byte of a fresh counter included) to 0. Built at compile
 * time: a table filled at start-up would be rewritten by each new
 * interpreter while counters of other threads read it. */
struct DigitRanks {
    unsigned char rank[256];
};

constexpr DigitRanks
MakeDigitRanks()
{
    DigitRanks table{};
    for (int i = 0; i < DIGIT_COUNT; i++) {
        table.rank[static_cast<unsigned char>(DIGITS[i])] = static_cast<unsigned char>(i + 1);
    }
    return table;
}

constexpr DigitRanks digitRanks = MakeDigitRanks();

/* Gives the counter one more byte on the left, moving the digits into a
 * buffer COUNTER_BLOCK bytes larger when the old one is full. */
void
GrowLeft(NameCounter *counter)
{
    if (counter->start == counter->buffer) {
        int newSize = counter->bufSize + COUNTER_BLOCK;
        char *newBuffer = static_cast<char *>(ckalloc(newSize));
        std::memset(newBuffer, 0, COUNTER_BLOCK);
        std::memcpy(newBuffer + COUNTER_BLOCK, counter->buffer, counter->bufSize);
        counter->start = newBuffer + COUNTER_BLOCK + (counter->start - counter->buffer);
        ckfree(counter->buffer);
        counter->buffer = newBuffer;
        counter->bufSize = newSize;
    }
    counter->start--;
    counter->start[0] = '\0';
    counter->length++;
}

/* Advances the counter to its next value: "0" .. "9", "A" .. "Z",
 * "a" .. "z", "00", "01", ... */
void
AdvanceCounter(NameCounter *counter)
{
    int pos = counter->length - 1;
    for (;;) {
        unsigned char rank = digitRanks.rank[static_cast<unsigned char>(counter->start[pos])];
        if (rank < DIGIT_COUNT) {
            counter->start[pos] = DIGITS[rank];
            return;
        }
        counter->start[pos] = DIGITS[0]; /* carry */
        if (pos == 0) {
            GrowLeft(counter);
            /* The new leftmost byte is zero; its successor is "0". */
        } else {
            pos--;
        }
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * InitNameCounter --
 *
 *     Sets the runtime state's name counter to its initial state: one
 *     position holding a zero byte (no digit yet) in a zero-filled buffer
 *     of COUNTER_BLOCK bytes, followed by the terminating zero.
 *
 *----------------------------------------------------------------------
 */
void
InitNameCounter(QuarnRuntimeState *rs)
{
    NameCounter *counter = &rs->newNameCounter;
    counter->buffer = static_cast<char *>(ckalloc(COUNTER_BLOCK));
    std::memset(counter->buffer, 0, COUNTER_BLOCK);
    counter->bufSize = COUNTER_BLOCK;
    counter->start = counter->buffer + COUNTER_BLOCK - 2;
    counter->length = 1;
}

/*
 *----------------------------------------------------------------------
 *
 * FreeNameCounter --
 *
 *     Frees the counter's buffer (at shutdown).
 *
 *----------------------------------------------------------------------
 */
void
FreeNameCounter(QuarnRuntimeState *rs)
{
    NameCounter *counter = &rs->newNameCounter;
    if (counter->buffer) {
        ckfree(counter->buffer);
    }
    counter->buffer = nullptr;
    counter->start = nullptr;
    counter->bufSize = 0;
    counter->length = 0;
}

/*
 *----------------------------------------------------------------------
 *
 * ClassNewMethod --
 *
 *     Implements "cl new ?-childof obj? ?args?": creates an instance
 *     named "::quarn::__#" (or "<obj>::__#" with -childof) followed by the
 *     next counter value under which no command exists, through the
 *     method create with the remaining arguments.
 *
 * Results:
 *     The result of the create call, or TCL_ERROR for a parent that is
 *     not an object.
 *
 *----------------------------------------------------------------------
 */
int
ClassNewMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *receiver = static_cast<QuarnObject *>(clientData);
    if (!IsClass(receiver)) {
        return QuarnObjErrType(interp, objv[0], "Class");
    }
    QuarnClass *cl = AsClass(receiver);
    QuarnRuntimeState *rs = GetRuntimeState(interp);

    int first = 1;
    Tcl_DString name;
    Tcl_DStringInit(&name);
    if (objc >= 3 && std::strcmp(Tcl_GetString(objv[1]), "-childof") == 0) {
        QuarnObject *parent = nullptr;
        if (GetObjectFromObj(interp, objv[2], &parent) != TCL_OK || !parent) {
            Tcl_DStringFree(&name);
            return QuarnErrMsg(interp, "not a valid object specified as child", TCL_STATIC);
        }
        Tcl_DStringAppend(&name, ObjectName(parent), -1);
        Tcl_DStringAppend(&name, "::__#", -1);
        first = 3;
    } else {
        Tcl_DStringAppend(&name, "::quarn::__#", -1);
    }

    int prefixLength = Tcl_DStringLength(&name);
    NameCounter *counter = &rs->newNameCounter;
    do {
        Tcl_DStringSetLength(&name, prefixLength);
        AdvanceCounter(counter);
        Tcl_DStringAppend(&name, counter->start, counter->length);
    } while (Tcl_FindCommand(interp, Tcl_DStringValue(&name), nullptr, TCL_GLOBAL_ONLY) != nullptr);

    std::vector<Tcl_Obj *> args;
    args.reserve(static_cast<size_t>(objc - first + 1));
    Tcl_Obj *nameObj = Tcl_NewStringObj(Tcl_DStringValue(&name), Tcl_DStringLength(&name));
    Tcl_DStringFree(&name);
    Tcl_IncrRefCount(nameObj);
    args.push_back(nameObj);
    for (int i = first; i < objc; i++) {
        args.push_back(objv[i]);
    }
    int result = CallMethodByName(
        &cl->object, interp, MethodName(rs, MN_CREATE), static_cast<int>(args.size()) + 2,
        args.data(), 0);
    Tcl_DecrRefCount(nameObj);
    return result;
}

} // namespace quarn
