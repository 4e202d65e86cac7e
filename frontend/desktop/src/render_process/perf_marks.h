#pragma once
// The renderer's performance marks on top of the process trace: the mouse-input count, the
// canvas frame times, the memory sample and the measurement window the page asks for.
// Thread-safe.

#include <string>

namespace tovra::perf_marks {

void countMouseInput();
// Takes the mouse count; above 0 it becomes one "input_recv" trace event.
void flushMouseInputCount();
// Records a canvas frame's time while the trace records.
void noteCanvasFrame();
// Resident memory and canvas frame figures as JSON text (whether or not the trace records).
std::string memorySample();
void measureStart();
void measureEnd();

}  // namespace tovra::perf_marks
