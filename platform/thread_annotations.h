// Lock annotations that clang's thread-safety analysis (-Wthread-safety) checks at compile time:
// which lock guards a field, which locks a function needs, takes or gives back, and in which order
// locks are taken. Every other compiler (g++ natively, the MinGW g++ of the Windows build) sees
// nothing, so the annotations never change a symbol, a layout or a calling convention.
//
// A capability is named by an expression: a lock object (`filterLock`), a pointer to one
// (`stateLock`, `section`) or a call that returns one (`StateLock()`); clang treats a pointer and the
// object it points to as the same capability.
#pragma once

#if defined(__clang__)
#define THREAD_ANNOTATION(x) __attribute__((x))
#else
#define THREAD_ANNOTATION(x)
#endif

// On a type: its objects are locks; `kind` only names them in the compiler's messages.
#define CAPABILITY(kind) THREAD_ANNOTATION(capability(kind))
// On a class: an object that holds a lock from its construction to its destruction.
#define SCOPED_CAPABILITY THREAD_ANNOTATION(scoped_lockable)

// On a field: read and written only with the lock held.
#define GUARDED_BY(lock) THREAD_ANNOTATION(guarded_by(lock))
// On a pointer field: what it points to is read and written only with the lock held.
#define PT_GUARDED_BY(lock) THREAD_ANNOTATION(pt_guarded_by(lock))

// On a lock field: the lock order. Where both are held, this lock was taken before each of `locks`
// (ACQUIRED_BEFORE) or after each of them (ACQUIRED_AFTER). A field names a lock of every object of
// its class. Checked by -Wthread-safety-beta, where both acquisitions are visible in one function.
#define ACQUIRED_BEFORE(...) THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) THREAD_ANNOTATION(acquired_after(__VA_ARGS__))

// On a function: the caller holds the locks, and still holds them on return.
#define REQUIRES(...) THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// On a function: the caller does not hold the locks (the function takes them itself).
#define EXCLUDES(...) THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// On a function: takes the locks and returns holding them; with no argument in a scoped class's
// constructor, the lock named by the constructor's own annotation.
#define ACQUIRE(...) THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// On a function: gives back locks the caller held; with no argument in a scoped class's
// destructor, the lock its constructor took.
#define RELEASE(...) THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// On a function: takes the locks only when it returns `success` (the first argument).
#define TRY_ACQUIRE(...) THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// On a function: returns only when the calling thread holds the lock (a run-time check).
#define ASSERT_CAPABILITY(lock) THREAD_ANNOTATION(assert_capability(lock))
// On a function that returns a lock: which lock, so that callers' uses of the result match it.
#define LOCK_RETURNED(lock) THREAD_ANNOTATION(lock_returned(lock))

// On a function: not checked at all. The last resort, always with a line that says why.
#define NO_THREAD_SAFETY_ANALYSIS THREAD_ANNOTATION(no_thread_safety_analysis)
