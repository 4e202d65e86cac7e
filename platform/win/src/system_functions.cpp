#include "platform/win/src/system_functions.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include "platform/win/src/dwm.h"
#include "platform/win/src/system_metrics.h"
#include "platform/win/src/window_system.h"

namespace {

struct Module {
  std::map<std::string, FARPROC> exports;
  std::set<std::string> removed;
  bool available = true;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Module> modules;
  platform::SystemVersion version;
};

template <typename F>
FARPROC exported(F function) {
  return reinterpret_cast<FARPROC>(function);
}

Registry& registry() {
  static Registry* r = [] {
    auto* created = new Registry;
    created->modules["ntdll.dll"].exports = {{"RtlGetVersion", exported(&RtlGetVersion)}};
    created->modules["user32.dll"].exports = {
        {"GetDpiForWindow", exported(&GetDpiForWindow)},
        {"GetDpiForSystem", exported(&GetDpiForSystem)},
        {"GetSystemMetricsForDpi", exported(&GetSystemMetricsForDpi)},
        {"SetWindowCompositionAttribute", exported(&SetWindowCompositionAttribute)}};
    created->modules["shcore.dll"].exports = {{"GetProcessDpiAwareness", exported(&GetProcessDpiAwareness)}};
    created->modules["dwmapi.dll"].exports = {
        {"DwmExtendFrameIntoClientArea", exported(&DwmExtendFrameIntoClientArea)},
        {"DwmSetWindowAttribute", exported(&DwmSetWindowAttribute)}};
    return created;
  }();
  return *r;
}

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

HMODULE findModule(const wchar_t* name) {
  if (!name) return nullptr;
  std::string narrow;
  for (const wchar_t* p = name; *p; ++p) {
    if (*p > 0x7F) return nullptr;
    narrow.push_back(static_cast<char>(*p));
  }
  narrow = lowerAscii(narrow);
  if (narrow.find('.') == std::string::npos) narrow += ".dll";
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.modules.find(narrow);
  if (it == r.modules.end() || !it->second.available) return nullptr;
  return &it->second;
}

bool compare(DWORD actual, DWORD wanted, uint8_t condition) {
  switch (condition) {
    case VER_EQUAL:
      return actual == wanted;
    case VER_GREATER:
      return actual > wanted;
    case VER_GREATER_EQUAL:
      return actual >= wanted;
    case VER_LESS:
      return actual < wanted;
    case VER_LESS_EQUAL:
      return actual <= wanted;
    default:
      return false;
  }
}

uint8_t conditionOf(uint64_t mask, DWORD typeBit) {
  int index = 0;
  while (index < 8 && !(typeBit & (1u << index))) ++index;
  return static_cast<uint8_t>((mask >> (index * 3)) & 7);
}

}  // namespace

HMODULE GetModuleHandleW(const wchar_t* name) {
  return findModule(name);
}

HMODULE LoadLibraryW(const wchar_t* name) {
  return findModule(name);
}

BOOL FreeLibrary(HMODULE module) {
  return module ? TRUE : FALSE;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto* m = static_cast<Module*>(module);
  if (!m->available || m->removed.count(name)) return nullptr;
  auto it = m->exports.find(name);
  return it == m->exports.end() ? nullptr : it->second;
}

NTSTATUS RtlGetVersion(RTL_OSVERSIONINFOW* info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(RTL_OSVERSIONINFOW))
    return static_cast<NTSTATUS>(0xC000000D);
  platform::SystemVersion version = platform::systemVersion();
  info->dwMajorVersion = version.major;
  info->dwMinorVersion = version.minor;
  info->dwBuildNumber = version.build;
  info->dwPlatformId = 2;
  return STATUS_SUCCESS;
}

uint64_t VerSetConditionMask(uint64_t mask, DWORD typeBit, uint8_t condition) {
  for (int index = 0; index < 8; ++index) {
    if (typeBit & (1u << index)) {
      mask &= ~(uint64_t{7} << (index * 3));
      mask |= uint64_t{condition & 7u} << (index * 3);
    }
  }
  return mask;
}

BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, uint64_t conditionMask) {
  if (!info || !typeMask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::SystemVersion version = platform::systemVersion();
  // Major, minor and build form one number compared level by level: the first level that
  // differs decides, with that level's condition.
  struct Level {
    DWORD bit;
    DWORD actual;
    DWORD wanted;
  };
  const Level levels[] = {{VER_MAJORVERSION, version.major, info->dwMajorVersion},
                          {VER_MINORVERSION, version.minor, info->dwMinorVersion},
                          {VER_BUILDNUMBER, version.build, info->dwBuildNumber}};
  for (const Level& level : levels) {
    if (!(typeMask & level.bit)) continue;
    uint8_t condition = conditionOf(conditionMask, level.bit);
    if (level.actual != level.wanted) return compare(level.actual, level.wanted, condition) ? TRUE : FALSE;
    if (!compare(level.actual, level.wanted, condition)) return FALSE;
  }
  return TRUE;
}

HRESULT GetProcessDpiAwareness(HANDLE process, int* awareness) {
  if (process || !awareness) return E_INVALIDARG;
  *awareness = platform::VirtualDesktop::processDpiAwareness();
  return S_OK;
}

namespace platform {

SystemVersion systemVersion() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.version;
}

void setSystemVersion(const SystemVersion& version) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.version = version;
}

void setModuleAvailable(const std::string& module, bool available) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.modules.find(lowerAscii(module));
  if (it != r.modules.end()) it->second.available = available;
}

void setSystemFunctionAvailable(const std::string& module, const std::string& function, bool available) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.modules.find(lowerAscii(module));
  if (it == r.modules.end()) return;
  if (available) {
    it->second.removed.erase(function);
  } else {
    it->second.removed.insert(function);
  }
}

}  // namespace platform
