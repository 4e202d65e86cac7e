#pragma once

// System functions that programs look up at run time (GetModuleHandleW, LoadLibraryW,
// GetProcAddress) and the version queries. The modules "ntdll.dll", "user32.dll", "shcore.dll"
// and "dwmapi.dll" export the functions of this layer; tests can take a function or a module
// away to see the paths for older systems.

#include <cstdint>
#include <string>

#include "platform/win/src/win_types.h"

using FARPROC = void (*)();
using NTSTATUS = int32_t;
constexpr NTSTATUS STATUS_SUCCESS = 0;

struct RTL_OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize = 0;
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  char16_t szCSDVersion[128] = {};
};
static_assert(sizeof(RTL_OSVERSIONINFOW) == 276);

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  char16_t szCSDVersion[128] = {};
  uint16_t wServicePackMajor = 0;
  uint16_t wServicePackMinor = 0;
  uint16_t wSuiteMask = 0;
  uint8_t wProductType = 0;
  uint8_t wReserved = 0;
};

constexpr DWORD VER_MINORVERSION = 0x0000001;
constexpr DWORD VER_MAJORVERSION = 0x0000002;
constexpr DWORD VER_BUILDNUMBER = 0x0000004;
constexpr uint8_t VER_EQUAL = 1;
constexpr uint8_t VER_GREATER = 2;
constexpr uint8_t VER_GREATER_EQUAL = 3;
constexpr uint8_t VER_LESS = 4;
constexpr uint8_t VER_LESS_EQUAL = 5;

constexpr int PROCESS_DPI_UNAWARE = 0;
constexpr int PROCESS_SYSTEM_DPI_AWARE = 1;
constexpr int PROCESS_PER_MONITOR_DPI_AWARE = 2;

HMODULE GetModuleHandleW(const wchar_t* name);
HMODULE LoadLibraryW(const wchar_t* name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, const char* name);

// The system version this layer reports (ntdll).
NTSTATUS RtlGetVersion(RTL_OSVERSIONINFOW* info);
uint64_t VerSetConditionMask(uint64_t mask, DWORD typeBit, uint8_t condition);
// Major, minor and build compare hierarchically, as the system does: a higher major version
// passes a greater-or-equal test whatever the minor version.
BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, uint64_t conditionMask);

// shcore.
HRESULT GetProcessDpiAwareness(HANDLE process, int* awareness);

namespace platform {

struct SystemVersion {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 22621;
};
SystemVersion systemVersion();
void setSystemVersion(const SystemVersion& version);

// Removes a module (LoadLibraryW and GetModuleHandleW fail) or one of its functions
// (GetProcAddress fails); `available` true brings it back.
void setModuleAvailable(const std::string& module, bool available);
void setSystemFunctionAvailable(const std::string& module, const std::string& function, bool available);

}  // namespace platform
