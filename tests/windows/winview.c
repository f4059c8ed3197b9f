/* winview: what Windows itself says of the desktop's windows, for the
 * end-to-end tests of divediz.exe under Wine (run beside the program, in
 * the same Wine prefix and desktop). Built with mingw-w64 by tests/e2e/win32view.py.
 *
 *   winview.exe             one JSON object on standard output:
 *     foreground   the foreground window (GetForegroundWindow)
 *     dpi          the system DPI (96 at 100 %, 144 at 150 %)
 *     monitor_dpi  the primary monitor's effective DPI (GetDpiForMonitor),
 *                  the one a per-monitor aware program such as Qt's lays
 *                  its windows out by; 0 where Windows has no such call
 *     screen       the primary screen's size; work_area its work area
 *                  (SPI_GETWORKAREA: left, top, right, bottom)
 *     windows      the visible top-level windows, topmost first, each with
 *                  its handle, title, class, style and extended style,
 *                  owner, whether enabled, whether minimised (IsIconic),
 *                  window rectangle (GetWindowRect)
 *                  and client rectangle on the screen (left, top, right,
 *                  bottom), the texts of its child windows (a message
 *                  box's text), the path of the program it belongs to
 *                  (QueryFullProcessImageName), and its system menu's Size and Maximize
 *                  entries as Windows enables them when that menu opens
 *                  (Size with a sizing frame, Maximize with a maximise box)
 *   winview.exe activate HWND   makes HWND the foreground window
 *   winview.exe minimize HWND   minimises HWND as its title bar's button
 *                           does (WM_SYSCOMMAND SC_MINIMIZE)
 *   winview.exe run PROGRAM ARG...
 *                           starts PROGRAM as Explorer does (no handles
 *                           inherited, no standard handles), waits for its
 *                           end and prints "exit code N"
 *
 * The reader is DPI aware: rectangles are in the screen's own pixels. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "json_out.h"

static void PutRect(const char* name, RECT r) {
  printf("\"%s\": [%ld, %ld, %ld, %ld]", name, r.left, r.top, r.right, r.bottom);
}

static int childCount;

static BOOL CALLBACK PutChildText(HWND child, LPARAM unused) {
  (void)unused;
  wchar_t text[1024];
  text[0] = 0;
  GetWindowTextW(child, text, 1024);
  if (!text[0]) return TRUE;
  if (childCount++) printf(", ");
  PutString(text);
  return TRUE;
}

static int windowCount;

static BOOL CALLBACK PutWindow(HWND hwnd, LPARAM unused) {
  (void)unused;
  if (!IsWindowVisible(hwnd)) return TRUE;
  wchar_t title[512], cls[256];
  title[0] = cls[0] = 0;
  GetWindowTextW(hwnd, title, 512);
  GetClassNameW(hwnd, cls, 256);
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  const LONG exStyle = GetWindowLongW(hwnd, GWL_EXSTYLE);
  RECT rect, client;
  GetWindowRect(hwnd, &rect);
  GetClientRect(hwnd, &client);
  POINT corner = {0, 0};
  ClientToScreen(hwnd, &corner);
  OffsetRect(&client, corner.x, corner.y);
  if (windowCount++) printf(",\n  ");
  printf("{\"hwnd\": %llu, \"title\": ", (unsigned long long)(ULONG_PTR)hwnd);
  PutString(title);
  printf(", \"class\": ");
  PutString(cls);
  printf(", \"style\": %lu, \"exstyle\": %lu, \"owner\": %llu, \"enabled\": %s, "
         "\"iconic\": %s, ",
         (unsigned long)(DWORD)style, (unsigned long)(DWORD)exStyle,
         (unsigned long long)(ULONG_PTR)GetWindow(hwnd, GW_OWNER),
         IsWindowEnabled(hwnd) ? "true" : "false", IsIconic(hwnd) ? "true" : "false");
  PutRect("rect", rect);
  printf(", ");
  PutRect("client", client);
  printf(", \"sysmenu\": {\"size\": %s, \"maximize\": %s}",
         (style & WS_SYSMENU) && (style & WS_THICKFRAME) ? "true" : "false",
         (style & WS_SYSMENU) && (style & WS_MAXIMIZEBOX) ? "true" : "false");
  /* The program the window belongs to, by its path. */
  wchar_t image[MAX_PATH];
  DWORD imageChars = MAX_PATH, pid = 0;
  image[0] = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process) {
    if (!QueryFullProcessImageNameW(process, 0, image, &imageChars)) image[0] = 0;
    CloseHandle(process);
  }
  printf(", \"program\": ");
  PutString(image);
  printf(", \"texts\": [");
  childCount = 0;
  EnumChildWindows(hwnd, PutChildText, 0);
  printf("]}");
  return TRUE;
}

typedef BOOL(WINAPI* SetContext)(HANDLE);
typedef HRESULT(WINAPI* DpiForMonitor)(HMONITOR, int, UINT*, UINT*);

/* The primary monitor's effective DPI (MDT_EFFECTIVE_DPI), 0 if unknown. */
static UINT PrimaryMonitorDpi(void) {
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  DpiForMonitor get = shcore ? (DpiForMonitor)(void*)GetProcAddress(shcore, "GetDpiForMonitor") : NULL;
  const POINT origin = {0, 0};
  UINT x = 0, y = 0;
  if (!get || FAILED(get(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), 0, &x, &y))) x = 0;
  return x;
}

int main(int argc, char** argv) {
  /* Per-monitor aware (version 2) where Windows has it, else system aware:
     rectangles in the screen's pixels, not scaled for an unaware program. */
  SetContext setContext =
      (SetContext)(void*)GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext");
  if (!setContext || !setContext((HANDLE)-4)) SetProcessDPIAware();

  if (argc == 3 && !strcmp(argv[1], "activate")) {
    HWND hwnd = (HWND)(ULONG_PTR)_strtoui64(argv[2], NULL, 10);
    return SetForegroundWindow(hwnd) ? 0 : 1;
  }

  if (argc == 3 && !strcmp(argv[1], "minimize")) {
    HWND hwnd = (HWND)(ULONG_PTR)_strtoui64(argv[2], NULL, 10);
    return SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0) == 0 ? 0 : 1;
  }

  if (argc >= 3 && !strcmp(argv[1], "run")) {
    wchar_t* line = GetCommandLineW();
    /* The program's command line: this one's from its third word on. */
    int words = 0;
    int quoted = 0;
    for (; *line; ++line) {
      if (*line == L'"') quoted = !quoted;
      if (!quoted && (*line == L' ' || *line == L'\t')) {
        while (line[1] == L' ' || line[1] == L'\t') ++line;
        if (++words == 2) {
          ++line;
          break;
        }
      }
    }
    /* Explorer has no standard handles to hand on; Wine copies this
       console program's own to the child unless told otherwise. */
    STARTUPINFOW startup = {sizeof startup};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = NULL;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
      printf("cannot start: error %lu\n", GetLastError());
      return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    printf("exit code %lu\n", code);
    return 0;
  }

  HDC screen = GetDC(NULL);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(NULL, screen);
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  printf("{\"foreground\": %llu, \"dpi\": %d, \"monitor_dpi\": %u, \"screen\": [%d, %d], ",
         (unsigned long long)(ULONG_PTR)GetForegroundWindow(), dpi, PrimaryMonitorDpi(),
         GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  PutRect("work_area", work);
  printf(",\n \"windows\": [");
  EnumWindows(PutWindow, 0);
  printf("]}\n");
  fflush(stdout);
  return 0;
}
