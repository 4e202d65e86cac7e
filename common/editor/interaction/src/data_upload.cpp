#include "interaction/src/data_upload.h"

#include "dataproc/src/commander.h"

namespace interaction {

void DataUploadSwitch::setEnabled(bool enabled) {
  if (commander) commander->setDataUploadEnabled(enabled);
}

}  // namespace interaction
