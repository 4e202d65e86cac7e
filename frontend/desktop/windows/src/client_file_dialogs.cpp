#include "client_file_dialogs.h"

#include <algorithm>

#include "app/app_config.h"

namespace tovra {

namespace {

constexpr int kCustomFilesStringId = 13937;
constexpr int kAllFilesStringId = 49054;

// The stand-in's browser host has no native window; dialogs have no owner.
HWND ownerWindowOf(CefRefPtr<CefBrowser>) {
  return nullptr;
}

std::string itemAt(const std::vector<CefString>& list, size_t i) {
  return i < list.size() ? list[i].ToString() : std::string();
}

// Splits at the last '/' or '\'; npos when there is none.
size_t lastSeparator(const std::string& path) {
  return path.find_last_of("/\\");
}

// The user's Downloads folder (XDG_DOWNLOAD_DIR, else $HOME/Downloads); empty when unknown.
std::string downloadsFolder() {
  if (const char* xdg = std::getenv("XDG_DOWNLOAD_DIR"); xdg && *xdg) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/Downloads";
  return {};
}

}  // namespace

std::u16string GetLocalizedString(int id, const std::u16string& fallback) {
  // The stand-in ships no resource bundle: every id yields nothing.
  (void)id;
  return fallback;
}

std::vector<COMDLG_FILTERSPEC> BuildDialogFilters(const std::vector<CefString>& acceptFilters,
                                                  const std::vector<CefString>& acceptExtensions,
                                                  const std::vector<CefString>& acceptDescriptions) {
  std::vector<COMDLG_FILTERSPEC> entries;
  std::u16string combined;
  for (size_t i = 0; i < acceptFilters.size(); ++i) {
    std::string extensions = itemAt(acceptExtensions, i);
    std::u16string pattern;
    size_t start = 0;
    while (start <= extensions.size()) {
      size_t end = extensions.find(';', start);
      if (end == std::string::npos) end = extensions.size();
      std::string piece = extensions.substr(start, end - start);
      if (!piece.empty()) {
        if (!pattern.empty()) pattern += u';';
        pattern += u'*';
        // One UTF-16 unit per byte, as the dialog's pattern matching expects of extensions.
        for (unsigned char c : piece) pattern += static_cast<char16_t>(c);
      }
      start = end + 1;
    }
    if (pattern.empty()) continue;
    std::string description = itemAt(acceptDescriptions, i);
    std::u16string label = cef::utf8ToUtf16(description.empty() ? acceptFilters[i].ToString() : description);
    entries.push_back({label, pattern});
    if (!combined.empty()) combined += u';';
    combined += pattern;
  }
  if (entries.size() >= 2 && !combined.empty())
    entries.insert(entries.begin(), {GetLocalizedString(kCustomFilesStringId, u"Custom files"), combined});
  std::u16string all = GetLocalizedString(kAllFilesStringId, u"All files");
  if (all.find(u"*.*") == std::u16string::npos) all += u" (*.*)";
  entries.push_back({all, u"*.*"});
  return entries;
}

bool ShowFileDialog(CefRefPtr<CefBrowser> browser, cef_file_dialog_mode_t mode, const CefString& title,
                    const CefString& defaultFilePath, const std::vector<CefString>& acceptFilters,
                    const std::vector<CefString>& acceptExtensions,
                    const std::vector<CefString>& acceptDescriptions,
                    CefRefPtr<CefFileDialogCallback> callback) {
  if (mode == FILE_DIALOG_OPEN_FOLDER) return false;
  auto dialog = platform::FileDialog::create(mode == FILE_DIALOG_SAVE ? platform::FileDialogKind::kSave
                                                                      : platform::FileDialogKind::kOpen);
  if (!dialog) return false;
  if (!title.empty()) dialog->SetTitle(title.ToString());
  std::string defaultPath = defaultFilePath.ToString();
  if (!defaultPath.empty()) {
    size_t separator = lastSeparator(defaultPath);
    if (separator != std::string::npos) {
      dialog->SetFolder(defaultPath.substr(0, separator));  // skipped when it cannot be made
      std::string name = defaultPath.substr(separator + 1);
      if (!name.empty()) dialog->SetFileName(name);
    } else {
      dialog->SetFileName(defaultPath);
    }
  }
  if (mode == FILE_DIALOG_OPEN_MULTIPLE) {
    DWORD options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_ALLOWMULTISELECT);
  }
  dialog->SetFileTypes(BuildDialogFilters(acceptFilters, acceptExtensions, acceptDescriptions));
  dialog->SetFileTypeIndex(1);
  if (dialog->Show(ownerWindowOf(browser)) != S_OK) {
    if (callback) callback->Cancel();
    return true;
  }
  std::vector<CefString> paths;
  for (const std::string& path : dialog->results())
    if (!path.empty()) paths.emplace_back(path);
  if (mode == FILE_DIALOG_SAVE) {
    // Without a readable result the callback is released unanswered.
    if (!paths.empty() && callback) callback->Continue({paths.front()});
    return true;
  }
  if (mode == FILE_DIALOG_OPEN && paths.size() > 1) paths.resize(1);
  if (callback) callback->Continue(paths);
  return true;
}

bool ShowDownloadDialog(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem>,
                        const CefString& suggestedName, CefRefPtr<CefBeforeDownloadCallback> callback) {
  std::string name = suggestedName.ToString();
  std::string folder = downloadsFolder();
  std::string last = AppConfig::loadLastExportDir();
  if (!last.empty()) folder = last;
  std::string extension;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot + 1 < name.size()) extension = name.substr(dot + 1);

  auto dialog = platform::FileDialog::create(platform::FileDialogKind::kSave);
  if (!dialog) {
    if (callback) callback->Continue(suggestedName, true);
    return true;
  }
  if (!folder.empty()) dialog->SetFolder(folder);
  dialog->SetFileName(name);
  if (!extension.empty()) {
    dialog->SetDefaultExtension(extension);
    std::string upper = extension;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    dialog->SetFileTypes(
        {{cef::utf8ToUtf16(upper + " (*." + extension + ")"), cef::utf8ToUtf16("*." + extension)},
         {u"All files", u"*.*"}});
    dialog->SetFileTypeIndex(1);
  }
  if (dialog->Show(ownerWindowOf(browser)) != S_OK) {
    if (callback) callback->Continue(CefString(), false);  // cancels the download
    return true;
  }
  if (dialog->results().empty() || dialog->results().front().empty()) return true;
  std::string path = dialog->results().front();
  size_t separator = lastSeparator(path);
  if (separator != std::string::npos) AppConfig::saveLastExportDir(path.substr(0, separator));
  if (callback) callback->Continue(path, false);
  return true;
}

}  // namespace tovra
