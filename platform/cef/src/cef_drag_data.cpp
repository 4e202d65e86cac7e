#include "platform/cef/src/cef_drag_data.h"

#include <utility>

namespace {

class DragData : public CefDragData {
 public:
  CefRefPtr<CefDragData> Clone() override {
    CefRefPtr<DragData> copy = new DragData;
    copy->linkUrl_ = linkUrl_;
    copy->linkTitle_ = linkTitle_;
    copy->linkMetadata_ = linkMetadata_;
    copy->text_ = text_;
    copy->html_ = html_;
    copy->baseUrl_ = baseUrl_;
    copy->fileName_ = fileName_;
    copy->contents_ = contents_;
    copy->files_ = files_;
    copy->image_ = image_;
    copy->hotspot_ = hotspot_;
    return copy;
  }
  bool IsReadOnly() override { return false; }
  bool IsLink() override { return !linkUrl_.empty(); }
  bool IsFragment() override { return !text_.empty() || !html_.empty(); }
  bool IsFile() override { return !files_.empty() || !contents_.empty(); }
  CefString GetLinkURL() override { return linkUrl_; }
  CefString GetLinkTitle() override { return linkTitle_; }
  CefString GetLinkMetadata() override { return linkMetadata_; }
  CefString GetFragmentText() override { return text_; }
  CefString GetFragmentHtml() override { return html_; }
  CefString GetFragmentBaseURL() override { return baseUrl_; }
  CefString GetFileName() override { return fileName_; }
  size_t GetFileContents(CefRefPtr<CefStreamWriter> writer) override {
    if (!writer) return contents_.size();
    if (contents_.empty()) return 0;
    return writer->Write(contents_.data(), 1, contents_.size());
  }
  bool GetFileNames(std::vector<CefString>& names) override {
    for (const File& f : files_) names.push_back(f.displayName.empty() ? f.path : f.displayName);
    return !files_.empty();
  }
  bool GetFilePaths(std::vector<CefString>& paths) override {
    for (const File& f : files_) paths.push_back(f.path);
    return !files_.empty();
  }
  void SetLinkURL(const CefString& url) override { linkUrl_ = url; }
  void SetLinkTitle(const CefString& title) override { linkTitle_ = title; }
  void SetLinkMetadata(const CefString& data) override { linkMetadata_ = data; }
  void SetFragmentText(const CefString& text) override { text_ = text; }
  void SetFragmentHtml(const CefString& html) override { html_ = html; }
  void SetFragmentBaseURL(const CefString& baseUrl) override { baseUrl_ = baseUrl; }
  void ResetFileContents() override {
    contents_.clear();
    fileName_.clear();
  }
  void AddFile(const CefString& path, const CefString& displayName) override {
    files_.push_back({path, displayName});
  }
  void ClearFilenames() override { files_.clear(); }
  CefRefPtr<CefImage> GetImage() override { return image_; }
  CefPoint GetImageHotspot() override { return hotspot_; }
  bool HasImage() override { return image_ != nullptr; }

  void setFileContents(const CefString& fileName, std::string bytes) {
    fileName_ = fileName;
    contents_ = std::move(bytes);
  }
  void setImage(CefRefPtr<CefImage> image, const CefPoint& hotspot) {
    image_ = std::move(image);
    hotspot_ = hotspot;
  }

 private:
  struct File {
    CefString path;
    CefString displayName;
  };
  CefString linkUrl_, linkTitle_, linkMetadata_, text_, html_, baseUrl_, fileName_;
  std::string contents_;
  std::vector<File> files_;
  CefRefPtr<CefImage> image_;
  CefPoint hotspot_;

  IMPLEMENT_REFCOUNTING(DragData);
};

}  // namespace

CefRefPtr<CefDragData> CefDragData::Create() {
  return new DragData;
}

namespace cef {

void setDragFileContents(CefRefPtr<CefDragData> data, const CefString& fileName, std::string bytes) {
  if (auto* own = dynamic_cast<DragData*>(data.get())) own->setFileContents(fileName, std::move(bytes));
}

void setDragImage(CefRefPtr<CefDragData> data, CefRefPtr<CefImage> image, const CefPoint& hotspot) {
  if (auto* own = dynamic_cast<DragData*>(data.get())) own->setImage(std::move(image), hotspot);
}

}  // namespace cef
