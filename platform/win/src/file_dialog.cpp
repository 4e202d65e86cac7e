#include "platform/win/src/file_dialog.h"

#include <deque>
#include <filesystem>
#include <mutex>

namespace platform {

namespace {

struct Script {
  std::mutex mutex;
  std::deque<FileDialogAnswer> queue;
  FileDialogAnswer fallback;
  bool creationFails = false;
  std::vector<ShownFileDialog> shown;
};

Script& script() {
  static Script* s = new Script;
  return *s;
}

}  // namespace

std::unique_ptr<FileDialog> FileDialog::create(FileDialogKind kind) {
  {
    std::lock_guard<std::mutex> lock(script().mutex);
    if (script().creationFails) return nullptr;
  }
  return std::unique_ptr<FileDialog>(new FileDialog(kind));
}

HRESULT FileDialog::SetTitle(const std::string& title) {
  shown_.title = title;
  return S_OK;
}

HRESULT FileDialog::SetFolder(const std::string& folder) {
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return E_INVALIDARG;
  shown_.folder = folder;
  return S_OK;
}

HRESULT FileDialog::SetFileName(const std::string& name) {
  shown_.fileName = name;
  return S_OK;
}

HRESULT FileDialog::SetDefaultExtension(const std::string& extension) {
  shown_.defaultExtension = extension;
  return S_OK;
}

HRESULT FileDialog::GetOptions(DWORD* options) const {
  if (!options) return E_INVALIDARG;
  *options = shown_.options;
  return S_OK;
}

HRESULT FileDialog::SetOptions(DWORD options) {
  shown_.options = options;
  return S_OK;
}

HRESULT FileDialog::SetFileTypes(const std::vector<COMDLG_FILTERSPEC>& types) {
  if (types.empty()) return E_INVALIDARG;
  shown_.fileTypes = types;
  return S_OK;
}

HRESULT FileDialog::SetFileTypeIndex(unsigned index) {
  shown_.fileTypeIndex = index;
  return S_OK;
}

HRESULT FileDialog::Show(HWND owner) {
  shown_.owner = owner;
  FileDialogAnswer answer;
  {
    std::lock_guard<std::mutex> lock(script().mutex);
    script().shown.push_back(shown_);
    if (!script().queue.empty()) {
      answer = std::move(script().queue.front());
      script().queue.pop_front();
    } else {
      answer = script().fallback;
    }
  }
  results_.clear();
  switch (answer.kind) {
    case FileDialogAnswer::Kind::kCancel:
      return kFileDialogCancelled;
    case FileDialogAnswer::Kind::kShowFails:
      return E_FAIL;
    case FileDialogAnswer::Kind::kOk:
      break;
  }
  if (!answer.paths.empty()) {
    results_ = std::move(answer.paths);
    if (!(shown_.options & FOS_ALLOWMULTISELECT) && results_.size() > 1) results_.resize(1);
  } else if (!shown_.fileName.empty()) {
    results_.push_back(shown_.folder.empty() ? shown_.fileName : shown_.folder + "/" + shown_.fileName);
  }
  return S_OK;
}

void pushFileDialogAnswer(FileDialogAnswer answer) {
  std::lock_guard<std::mutex> lock(script().mutex);
  script().queue.push_back(std::move(answer));
}

void setDefaultFileDialogAnswer(FileDialogAnswer answer) {
  std::lock_guard<std::mutex> lock(script().mutex);
  script().fallback = std::move(answer);
}

void setFileDialogCreationFails(bool fails) {
  std::lock_guard<std::mutex> lock(script().mutex);
  script().creationFails = fails;
}

std::vector<ShownFileDialog> shownFileDialogs() {
  std::lock_guard<std::mutex> lock(script().mutex);
  return script().shown;
}

void resetFileDialogs() {
  std::lock_guard<std::mutex> lock(script().mutex);
  script().queue.clear();
  script().shown.clear();
  script().fallback = FileDialogAnswer{};
  script().creationFails = false;
}

}  // namespace platform
