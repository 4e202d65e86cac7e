#pragma once
// The native file dialogs of the browser client delegate: the page's file requests (open,
// open several, save) and downloads are answered with the common item dialogs instead of CEF's
// own. Both run on the browser UI thread and block it while the dialog is open.

#include <string>
#include <vector>

#include "platform/cef/src/cef_app.h"
#include "platform/win/src/file_dialog.h"

namespace tovra {

// The localized string of CEF's resource bundle for `id`, or the fallback when there is none.
std::u16string GetLocalizedString(int id, const std::u16string& fallback);

// The type list for the page's accept lists (extension and description lists may be shorter).
std::vector<COMDLG_FILTERSPEC> BuildDialogFilters(const std::vector<CefString>& acceptFilters,
                                                  const std::vector<CefString>& acceptExtensions,
                                                  const std::vector<CefString>& acceptDescriptions);

// True: answered through the callback; false: CEF shows its default dialog.
bool ShowFileDialog(CefRefPtr<CefBrowser> browser, cef_file_dialog_mode_t mode, const CefString& title,
                    const CefString& defaultFilePath, const std::vector<CefString>& acceptFilters,
                    const std::vector<CefString>& acceptExtensions,
                    const std::vector<CefString>& acceptDescriptions,
                    CefRefPtr<CefFileDialogCallback> callback);

// Always true; the answer is the callback's Continue (or none when the chosen path is unreadable).
bool ShowDownloadDialog(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                        const CefString& suggestedName, CefRefPtr<CefBeforeDownloadCallback> callback);

}  // namespace tovra
