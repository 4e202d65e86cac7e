#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace foundation {

// Category bits of performance events; an event names exactly one.
enum class PerfCategory : uint64_t {
  kInteraction = 1ull << 0,
  kEditing = 1ull << 1,
  kLayout = 1ull << 2,
  kRender = 1ull << 3,
  kIo = 1ull << 4,
  kPerf = 1ull << 5,
  kDebug = 1ull << 6,
  kAudit = 1ull << 57,
};

constexpr uint64_t operator+(PerfCategory c) {
  return static_cast<uint64_t>(c);
}
constexpr uint64_t kPerfAllCategories = ~0ull;

enum class PerfEventType : uint8_t { kSpan = 0, kCounter = 1, kGauge = 2, kEvent = 3 };

// The name set of an event follows from its type: spans, gauges, instant events.
enum class PerfNameSet : uint8_t { kSpan = 0, kMetric = 1, kEvent = 2 };

enum class PerfSpanName : uint16_t {
  kDrag = 1,
  kZoom = 2,
  kPan = 3,
  kSelect = 4,
  kNodeCreate = 20,
  kNodeDelete = 21,
  kNodeTransform = 22,
  kUndo = 23,
  kRedo = 24,
  kCopy = 25,
  kPaste = 26,
  kLayoutCompute = 40,
  kLayoutResolve = 41,
  kRenderFrame = 50,
  kRenderLayer = 51,
  kPrepareRender = 52,
  kFirstFrameDraw = 53,
  kPageFullyLoaded = 54,
  kDocumentLoad = 60,
  kDocumentSave = 61,
  kNetworkSync = 62,
  kDocumentBuildTree = 63,
  kVersionDecode = 64,
  kPageGraftDecode = 65,
  kDebugProfile = 70,
  kUiHandleEvent = 80,
};

enum class PerfMetricName : uint16_t {
  kFps = 1,
  kFrameTime = 2,
  kMainThreadTime = 3,
  kFrameInterval = 4,
  kMemoryUsed = 10,
  kMemoryPeak = 11,
  kGpuMemoryUsed = 12,
  kMemoryBeforeDecode = 13,
  kMemoryAfterDecode = 14,
  kDrawCalls = 20,
  kNodeCount = 21,
  kCacheHitRate = 30,
  kCollabUnconfirmedCount = 60,
};

enum class PerfEventName : uint16_t {
  kDocumentOpened = 10,
  kDocumentClosed = 11,
  kDocumentSaved = 12,
  kPageChanged = 13,
  kSchemaReceived = 14,
  kConnectionStateChanged = 15,
  kNegotiationStateChanged = 16,
  kUndoPerformed = 20,
  kRedoPerformed = 21,
  kSelectionChanged = 22,
  kModeChanged = 23,
  kErrorOccurred = 30,
  kSlowFrame = 40,
  kSingleTap = 50,
  kDoubleTap = 51,
  kTripleTap = 52,
  kQuadrupleTap = 53,
  kDragStart = 54,
  kDragEnd = 55,
  kScrollStart = 56,
  kScrollEnd = 57,
  kPinchScaleStart = 58,
  kPinchScaleEnd = 59,
  kTouchDown = 60,
  kReceiverResponse = 61,
  kKeyDown = 62,
  kKeyUp = 63,
  kConfirmedTap = 64,
  kCopy = 70,
  kCut = 71,
  kPaste = 72,
  kPasteHere = 73,
  kPasteOver = 74,
  kPasteReplace = 75,
  kDuplicate = 76,
  kCopyProperty = 77,
  kPasteProperty = 78,
  kSelectAreaEdit = 90,
  kAutoLayoutChildPosition = 101,
};

using PerfArgs = std::unordered_map<std::string, std::string>;

// The record that sinks receive.
struct PerfEvent {
  uint8_t type = 0;         // PerfEventType
  uint16_t nameCode = 0;    // code in the name set below
  uint8_t nameSet = 0;      // PerfNameSet
  uint64_t category = 0;    // one PerfCategory bit
  int64_t timestampUs = 0;  // wall clock, microseconds since 1970-01-01 UTC; spans: the start
  int64_t durationUs = 0;   // spans only
  double value = 0;         // gauges only
  PerfArgs args;
};

// The texts that sinks print for the codes above.
std::string_view perfCategoryName(uint64_t mask);
std::string_view perfEventTypeName(uint8_t type);
std::string_view perfEventNameText(uint8_t nameSet, uint16_t code);

}  // namespace foundation
