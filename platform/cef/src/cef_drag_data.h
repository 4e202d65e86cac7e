#pragma once
// CEF's drag data: what a drag carries (a link, a text or HTML fragment, files, the contents of
// one file being dragged out, a drag image). Made empty with Create; CEF fills it for drags that
// a page starts.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/cef/src/cef_image.h"
#include "platform/cef/src/cef_ref_ptr.h"
#include "platform/cef/src/cef_stream.h"
#include "platform/cef/src/cef_string.h"
#include "platform/cef/src/cef_types.h"

class CefDragData : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefDragData> Create();

  virtual CefRefPtr<CefDragData> Clone() = 0;
  virtual bool IsReadOnly() = 0;
  // A link: the link URL is set. A fragment: text or HTML is set. A file: file names or file
  // contents are present.
  virtual bool IsLink() = 0;
  virtual bool IsFragment() = 0;
  virtual bool IsFile() = 0;
  virtual CefString GetLinkURL() = 0;
  virtual CefString GetLinkTitle() = 0;
  virtual CefString GetLinkMetadata() = 0;
  virtual CefString GetFragmentText() = 0;
  virtual CefString GetFragmentHtml() = 0;
  virtual CefString GetFragmentBaseURL() = 0;
  // The name of the file whose contents are dragged out.
  virtual CefString GetFileName() = 0;
  // Writes the file contents to `writer` and returns the number of bytes written; without a
  // writer, returns the size the contents would take.
  virtual size_t GetFileContents(CefRefPtr<CefStreamWriter> writer) = 0;
  virtual bool GetFileNames(std::vector<CefString>& names) = 0;
  virtual bool GetFilePaths(std::vector<CefString>& paths) = 0;
  virtual void SetLinkURL(const CefString& url) = 0;
  virtual void SetLinkTitle(const CefString& title) = 0;
  virtual void SetLinkMetadata(const CefString& data) = 0;
  virtual void SetFragmentText(const CefString& text) = 0;
  virtual void SetFragmentHtml(const CefString& html) = 0;
  virtual void SetFragmentBaseURL(const CefString& baseUrl) = 0;
  virtual void ResetFileContents() = 0;
  virtual void AddFile(const CefString& path, const CefString& displayName) = 0;
  virtual void ClearFilenames() = 0;
  virtual CefRefPtr<CefImage> GetImage() = 0;
  virtual CefPoint GetImageHotspot() = 0;
  virtual bool HasImage() = 0;
};

namespace cef {
// What the browser fills in when a page starts a drag: the file dragged out and the drag image.
// They apply to drag data made by CefDragData::Create.
void setDragFileContents(CefRefPtr<CefDragData> data, const CefString& fileName, std::string bytes);
void setDragImage(CefRefPtr<CefDragData> data, CefRefPtr<CefImage> image, const CefPoint& hotspot);
}  // namespace cef
