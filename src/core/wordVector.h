/*
 * wordVector.h --
 *
 *     A vector of words (Tcl values) built for one call: N slots inline,
 *     on the C stack of the function that owns it, and heap memory for a
 *     longer one. Commands that pass a call on with changed words (an
 *     inserted method name, a replaced first word) build their words in
 *     it. The vector holds no references: the values it points to are
 *     kept alive by whoever gave them, for as long as the call runs.
 */
#ifndef QUARN_CORE_WORDVECTOR_H
#define QUARN_CORE_WORDVECTOR_H

#include "core/records.h"

namespace quarn {

template <int N> class WordVector {
  public:
    /* An empty vector; reserve gives it room. */
    WordVector() : words(inlineWords) {}
    /* A vector with room for count words. */
    explicit WordVector(int count) : words(count <= N ? inlineWords : Allocate(count)) {}
    WordVector(const WordVector &) = delete;
    WordVector &operator=(const WordVector &) = delete;
    ~WordVector()
    {
        if (words != inlineWords) {
            QuarnFree(words);
        }
    }

    /* Gives an empty vector room for count words; answers the storage. */
    Tcl_Obj **reserve(int count)
    {
        if (count > N) {
            words = Allocate(count);
        }
        return words;
    }
    Tcl_Obj *&operator[](int i) { return words[i]; }
    Tcl_Obj **data() { return words; }
    /* True when `p` is this vector's inline storage: it goes with the
     * owner's C stack frame and may not be kept beyond it. */
    bool isInline(Tcl_Obj *const *p) const { return p == inlineWords; }
    /* Hands the heap storage, if any, to the caller, who frees it with
     * QuarnFree; nullptr when the words are inline (they stay usable until
     * the vector goes). */
    Tcl_Obj **release()
    {
        if (words == inlineWords) {
            return nullptr;
        }
        Tcl_Obj **heap = words;
        words = inlineWords;
        return heap;
    }

  private:
    static Tcl_Obj **Allocate(int count)
    {
        return static_cast<Tcl_Obj **>(QuarnAlloc(sizeof(Tcl_Obj *) * count));
    }

    Tcl_Obj **words; /* inlineWords, or heap memory this vector frees. */
    Tcl_Obj *inlineWords[N];
};

} // namespace quarn

#endif
