/* json_out: JSON output of the Windows readers (winview.c, uiaview.c),
 * compiled into each by tests/e2e/win32view.py. */
#ifndef DIVEDIZ_JSON_OUT_H
#define DIVEDIZ_JSON_OUT_H

#include <wchar.h>

/* A JSON string in UTF-8 on standard output; NULL as the empty string. */
void PutString(const wchar_t* s);

#endif
