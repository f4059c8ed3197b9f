/* json_out: JSON output of the Windows readers (json_out.h). */
#include "json_out.h"

#include <windows.h>

#include <stdio.h>

void PutString(const wchar_t* s) {
  putchar('"');
  for (; s && *s; ++s) {
    wchar_t c = *s;
    if (c == L'"' || c == L'\\') {
      printf("\\%c", (char)c);
    } else if (c < 0x20) {
      printf("\\u%04x", (unsigned)c);
    } else {
      char buf[8];
      /* Every other character goes out as the UTF-8 bytes the conversion wrote. */
      int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, buf, sizeof buf, NULL, NULL);
      fwrite(buf, 1, (size_t)n, stdout);
    }
  }
  putchar('"');
}
