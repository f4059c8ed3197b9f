// Reads back the resources that divediz.exe carries, from a program linked
// with the same resource script: the manifest (and what Windows made of
// it: the activation context and the DPI awareness), the icon group (and
// the image Windows picks for each size) and the version block. Prints one
// line per finding; exit code 1 on a fault.
//   resource_probe            its own resources
//   resource_probe FILE.exe   those of another program (the built
//                             divediz.exe), loaded as data
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace {

int g_failures = 0;
HMODULE g_module = nullptr;  // the file read: null for the probe itself
std::wstring g_path;

void Check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++g_failures;
}

std::string_view ResourceBytes(LPCWSTR name, LPCWSTR type) {
  HRSRC info = FindResourceW(g_module, name, type);
  if (!info) return {};
  HGLOBAL data = LoadResource(g_module, info);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return {};
  return {static_cast<const char*>(bytes), SizeofResource(nullptr, info)};
}

void CheckManifest() {
  const std::string_view xml =
      ResourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
  Check(!xml.empty(), "manifest resource 1 present");
  for (const char* needle :
       {"Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"", "level=\"asInvoker\"",
        ">PerMonitorV2, PerMonitor<", ">true/pm<", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
    Check(xml.find(needle) != std::string_view::npos, needle);

  // The loader turns the manifest into the process's default activation
  // context (for another file, one is made from its manifest as the loader
  // would); reading a setting back through it shows the XML was accepted.
  HANDLE context = nullptr;
  if (g_module) {
    ACTCTXW request = {sizeof request};
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = g_path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    context = CreateActCtxW(&request);
    Check(context != INVALID_HANDLE_VALUE, "activation context from the manifest");
    if (context == INVALID_HANDLE_VALUE) return;
  }
  WCHAR value[64] = {};
  SIZE_T written = 0;
  const BOOL found = QueryActCtxSettingsW(
      0, context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness",
      value, sizeof value / sizeof value[0], &written);
  if (context) ReleaseActCtx(context);
  Check(found && std::wstring_view(value).find(L"PerMonitorV2") == 0,
        "loader reads dpiAwareness: PerMonitorV2 first");
}

#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
struct GroupIconHeader {
  WORD reserved, type, count;
};
#pragma pack(pop)

void CheckIcon() {
  const std::string_view group = ResourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
  Check(group.size() >= sizeof(GroupIconHeader), "icon group 1 present");
  if (group.size() < sizeof(GroupIconHeader)) return;
  GroupIconHeader header;
  std::memcpy(&header, group.data(), sizeof header);
  std::string sizes;
  std::map<WORD, int> width_of_id;
  for (WORD i = 0; i < header.count; ++i) {
    GroupIconEntry e;
    const std::size_t at = sizeof header + i * sizeof e;
    if (at + sizeof e > group.size()) break;
    std::memcpy(&e, group.data() + at, sizeof e);
    sizes += std::to_string(e.width ? e.width : 256) + (e.bits == 32 ? " " : "(not 32-bit) ");
    width_of_id[e.id] = e.width ? e.width : 256;
  }
  std::printf("     icon sizes: %s\n", sizes.c_str());
  // Besides the application's sizes, those Windows asks for at 125 % and
  // 150 %: 16, 24 and 32 px at 125 % (20, 30, 40) and 24 px at 150 % (36).
  Check(sizes == "16 20 24 30 32 36 40 48 64 128 256 ",
        "icon group holds 16 to 256 px with 20, 30, 36 and 40, 32-bit");

  // The image Windows picks for each size it asks for is that size itself,
  // not one scaled from the nearest.
  std::string picked;
  for (int px : {16, 20, 24, 30, 32, 36, 40, 48, 64, 256}) {
    const int id = LookupIconIdFromDirectoryEx(
        reinterpret_cast<PBYTE>(const_cast<char*>(group.data())), TRUE, px, px, LR_DEFAULTCOLOR);
    picked += std::to_string(px) + ":" + std::to_string(width_of_id.count(id) ? width_of_id[id] : 0) + " ";
    HANDLE icon = LoadImageW(g_module ? g_module : GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                             IMAGE_ICON, px, px, 0);
    Check(icon != nullptr, ("icon loads at " + std::to_string(px) + " px").c_str());
    if (icon) DestroyIcon(static_cast<HICON>(icon));
  }
  std::printf("     images picked (asked:got): %s\n", picked.c_str());
  Check(picked == "16:16 20:20 24:24 30:30 32:32 36:36 40:40 48:48 64:64 256:256 ",
        "Windows picks the image of each size asked for");
}

std::wstring VersionString(const std::string& block, const wchar_t* name) {
  wchar_t* text = nullptr;
  UINT chars = 0;
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &chars) || !text)
    return {};
  return text;
}

void CheckVersion() {
  const wchar_t* path = g_path.c_str();
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &unused);
  std::string block(size, '\0');
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  const bool ok = size && GetFileVersionInfoW(path, 0, size, block.data()) &&
                  VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize);
  Check(ok && fixed, "version block present");
  if (!ok || !fixed) return;
  Check(fixed->dwFileVersionMS == MAKELONG(DIVEDIZ_VERSION_MINOR, DIVEDIZ_VERSION_MAJOR) &&
            HIWORD(fixed->dwFileVersionLS) == DIVEDIZ_VERSION_PATCH,
        "file version matches the project version");
  Check(fixed->dwFileType == VFT_APP, "file type is an application");
  // The strings Explorer's Details tab shows.
  const std::pair<const wchar_t*, const wchar_t*> strings[] = {
      {L"FileDescription", L"Divediz stopwatch"},
      {L"ProductName", L"Divediz"},
      {L"ProductVersion", DIVEDIZ_VERSION_TEXT},
      {L"LegalCopyright", DIVEDIZ_COPYRIGHT},
  };
  for (const auto& [name, want] : strings) {
    const std::wstring got = VersionString(block, name);
    std::printf("     %ls: %ls\n", name, got.c_str());
    char what[64];
    std::snprintf(what, sizeof what, "version block's %ls as built", name);
    Check(got == want, what);
  }
}

}  // namespace

int main(int argc, char** argv) {
  WCHAR self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  g_path = self;
  if (argc > 1) {
    g_path.assign(argv[1], argv[1] + std::strlen(argv[1]));
    g_module = LoadLibraryExW(g_path.c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    std::printf("     reading %s\n", argv[1]);
    Check(g_module != nullptr, "file loads as data");
    if (!g_module) return 1;
  }
  CheckManifest();
  CheckIcon();
  CheckVersion();
  return g_failures ? 1 : 0;
}
