/* The C interface of a control provider: a shared library that stands for a device maker's automation control
 * (an object the maker's software drives by dispatch ids). The program loads a provider by the control's name,
 * "lib<name>.so" or "<name>.so" (as written, then in lower case), from its drivers folder or the system
 * library folders, never from the current or a project folder, and resolves these four entry points by name.
 * A provider that is missing, or that lacks any of them or answers another ABI version, counts as "control not
 * installed".
 *
 *   int32_t mxctl_version(void);
 *       MXCTL_ABI_VERSION.
 *   void* mxctl_create(const char* classId);
 *       A new control object of that class ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case), or null
 *       when the provider cannot make one. One provider may serve several classes.
 *   int32_t mxctl_invoke(void* object, int32_t dispid, int32_t kind, mxctl_value* args, int32_t argc,
 *                        mxctl_value* result);
 *       One call of the control: a method (MXCTL_METHOD), the read of a property (MXCTL_GET) or its write
 *       (MXCTL_PUT). Arguments come in their natural order: an indexed property takes its indexes first and, on
 *       a write, the value last; a plain property write takes the value alone. An argument marked byref may be
 *       given a new value of the same type, which the caller reads back. `result` (never null) starts as
 *       MXCTL_EMPTY; a read or a method with a result sets it. Answers 0 on success; anything else is a failed
 *       call (the control's error), after which the caller uses no result or byref value.
 *   void mxctl_release(void* object);
 *       Frees an object from mxctl_create; called once per object.
 *
 * Everything is called on the program's main thread. Texts are UTF-8, owned by the caller and valid for the
 * call only; providers return no texts.
 */
#ifndef MX_PLATFORM_CONTROL_ABI_H
#define MX_PLATFORM_CONTROL_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { MXCTL_ABI_VERSION = 1 };

/* Kinds of call. */
enum { MXCTL_METHOD = 1, MXCTL_GET = 2, MXCTL_PUT = 4 };

/* Value types; the field of the union each one uses. */
enum {
    MXCTL_EMPTY = 0, /* none */
    MXCTL_I16 = 2,   /* i, within -32768..32767 */
    MXCTL_I32 = 3,   /* i */
    MXCTL_F32 = 4,   /* f */
    MXCTL_F64 = 5,   /* d */
    MXCTL_TEXT = 8,  /* text */
    MXCTL_BOOL = 11  /* i, 0 or 1 */
};

typedef struct mxctl_value {
    int32_t type;
    int32_t byref;
    union {
        int32_t i;
        float f;
        double d;
        const char* text;
    } v;
} mxctl_value;

typedef int32_t (*mxctl_version_fn)(void);
typedef void* (*mxctl_create_fn)(const char* classId);
typedef int32_t (*mxctl_invoke_fn)(void* object, int32_t dispid, int32_t kind, mxctl_value* args, int32_t argc,
                                   mxctl_value* result);
typedef void (*mxctl_release_fn)(void* object);

#ifdef __cplusplus
}
#endif

#endif
