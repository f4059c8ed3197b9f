// Reads back the resources that divediz.exe carries, from a program linked
// with the same resource script: the manifest (and what Windows made of
// it: the activation context and the DPI awareness), the icon group and
// the version block. Prints one line per finding; exit code 1 on a fault.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++g_failures;
}

std::string_view ResourceBytes(LPCWSTR name, LPCWSTR type) {
  HRSRC info = FindResourceW(nullptr, name, type);
  if (!info) return {};
  HGLOBAL data = LoadResource(nullptr, info);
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
  // context; reading a setting back through it shows the XML was accepted.
  WCHAR value[64] = {};
  SIZE_T written = 0;
  const BOOL found = QueryActCtxSettingsW(
      0, nullptr, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness",
      value, sizeof value / sizeof value[0], &written);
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
  for (WORD i = 0; i < header.count; ++i) {
    GroupIconEntry e;
    const std::size_t at = sizeof header + i * sizeof e;
    if (at + sizeof e > group.size()) break;
    std::memcpy(&e, group.data() + at, sizeof e);
    sizes += std::to_string(e.width ? e.width : 256) + (e.bits == 32 ? " " : "(not 32-bit) ");
  }
  std::printf("     icon sizes: %s\n", sizes.c_str());
  Check(sizes == "16 24 32 48 64 128 256 ", "icon group holds 16 to 256 px, 32-bit");

  for (int px : {16, 32, 256}) {
    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, px, px, 0);
    Check(icon != nullptr, ("icon loads at " + std::to_string(px) + " px").c_str());
    if (icon) DestroyIcon(static_cast<HICON>(icon));
  }
}

void CheckVersion() {
  WCHAR path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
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
}

}  // namespace

int main() {
  CheckManifest();
  CheckIcon();
  CheckVersion();
  return g_failures ? 1 : 0;
}
