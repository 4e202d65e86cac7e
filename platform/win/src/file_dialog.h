#pragma once

// Stand-in for the common item dialogs (file open and save). There is no user to ask: each
// shown dialog takes the next answer of a process-wide script queue, or the default answer when
// the queue is empty (cancel, unless set otherwise). Every shown dialog is recorded with the
// settings it was shown with, so tests can read what the user would have seen.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/src/win_types.h"

// HRESULT_FROM_WIN32(ERROR_CANCELLED): the user closed the dialog without choosing.
constexpr HRESULT kFileDialogCancelled = static_cast<HRESULT>(0x800704C7);

// One entry of the type list: label shown to the user, patterns separated by ';'.
struct COMDLG_FILTERSPEC {
  std::u16string pszName;
  std::u16string pszSpec;
};

constexpr DWORD FOS_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD FOS_FORCEFILESYSTEM = 0x00000040;

namespace platform {

enum class FileDialogKind { kOpen, kSave };

struct FileDialogAnswer {
  enum class Kind { kCancel, kOk, kShowFails };
  Kind kind = Kind::kCancel;
  // The chosen file-system paths (UTF-8). An OK without paths chooses the proposed file name in
  // the dialog's folder (or the name alone when no folder was set); none when neither was set.
  std::vector<std::string> paths;
};

// What a dialog held when it was shown.
struct ShownFileDialog {
  FileDialogKind kind = FileDialogKind::kOpen;
  HWND owner = nullptr;
  std::string title;
  std::string folder;
  std::string fileName;
  std::string defaultExtension;
  DWORD options = 0;
  std::vector<COMDLG_FILTERSPEC> fileTypes;
  unsigned fileTypeIndex = 0;  // 1-based, 0 when none was selected
};

class FileDialog {
 public:
  // CoCreateInstance of the open or save dialog; null when creation is made to fail.
  static std::unique_ptr<FileDialog> create(FileDialogKind kind);

  FileDialogKind kind() const { return shown_.kind; }
  HRESULT SetTitle(const std::string& title);
  // Fails (E_INVALIDARG) for a folder that does not exist: SHCreateItemFromParsingName would.
  HRESULT SetFolder(const std::string& folder);
  HRESULT SetFileName(const std::string& name);
  HRESULT SetDefaultExtension(const std::string& extension);
  HRESULT GetOptions(DWORD* options) const;
  HRESULT SetOptions(DWORD options);
  HRESULT SetFileTypes(const std::vector<COMDLG_FILTERSPEC>& types);
  HRESULT SetFileTypeIndex(unsigned index);
  // Modal show: S_OK with results, kFileDialogCancelled, or E_FAIL when showing fails.
  HRESULT Show(HWND owner);
  // The chosen paths after S_OK (one for the save dialog and a single-select open dialog).
  const std::vector<std::string>& results() const { return results_; }

 private:
  explicit FileDialog(FileDialogKind kind) { shown_.kind = kind; }

  ShownFileDialog shown_;
  std::vector<std::string> results_;
};

void pushFileDialogAnswer(FileDialogAnswer answer);
void setDefaultFileDialogAnswer(FileDialogAnswer answer);
void setFileDialogCreationFails(bool fails);
std::vector<ShownFileDialog> shownFileDialogs();
// Empties the queue and the record, restores the default (cancel) and creation.
void resetFileDialogs();

}  // namespace platform
